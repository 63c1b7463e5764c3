/*
 * Turns what is known of the agent and the bot into one decision per call, keeping no state; an
 * unknown `loaded` is a case of its own.
 */
#include "core/lifecycle.h"

namespace tessaline::BotLifecycle {

bool wanted(std::optional<bool> stored, std::optional<bool> loaded) {
    if (stored) return *stored;
    if (loaded) return *loaded;
    return true;
}

LaunchAction launchAction(bool wanted, std::optional<bool> loaded, bool stopped) {
    if (wanted) {
        // An empty optional equals neither false nor true, so an unknown `loaded` leads to enable
        // only when `stopped` is set.
        if (loaded == false || stopped) return LaunchAction::enable;
        return LaunchAction::none;
    }
    if (loaded == true && stopped) return LaunchAction::finishStop;
    return LaunchAction::none;
}

QuitStep quitStep(bool sessionEnding, bool settled, bool ownsAgent, bool reviewsRunning) {
    if (sessionEnding || settled) return QuitStep::quit;
    if (!ownsAgent) return QuitStep::quit;
    if (reviewsRunning) return QuitStep::ask;
    return QuitStep::unloadAndQuit;
}

bool kicksTick(bool ownsAgent, std::optional<bool> loaded) {
    return ownsAgent && loaded == true;
}

} // namespace tessaline::BotLifecycle
