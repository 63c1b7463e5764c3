// The decisions that govern the bot's agent when the application starts,
// quits, or wants the bot to run a tick now. Pure functions over what is known.
#pragma once

#include <optional>

namespace tessaline::BotLifecycle {

enum class LaunchAction {
    none,      // leave the bot as it is
    enable,    // load the agent and start the bot
    finishStop // the bot is stopped but its agent still loaded: finish the stop
};

enum class QuitStep {
    quit,          // quit at once, leaving the agent as it is
    unloadAndQuit, // unload the agent, then quit
    ask            // ask the user first (let reviews finish, stop now, cancel)
};

// Whether the bot should run: the stored wish ("botWanted"), else whether the
// agent is loaded, else true (a first start with nothing known).
bool wanted(std::optional<bool> stored, std::optional<bool> loaded);

// `loaded` is unknown until launchctl has answered; `stopped` is false when
// there is no state file.
LaunchAction launchAction(bool wanted, std::optional<bool> loaded, bool stopped);

QuitStep quitStep(bool sessionEnding, bool settled, bool ownsAgent, bool reviewsRunning);

// A tick may be requested by kick-starting the agent only when we own it and it
// is known to be loaded.
bool kicksTick(bool ownsAgent, std::optional<bool> loaded);

} // namespace tessaline::BotLifecycle
