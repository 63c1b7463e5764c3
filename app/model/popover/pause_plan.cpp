/*
 * Decides what holds the bot and words it: hold picks stopped or paused and tile words that
 * choice, while menu reads the state itself and looks only at the pause.
 */
#include "model/popover/pause_plan.h"

#include "core/labels.h"

namespace tessaline::PausePlan {

std::optional<PauseHold> hold(const std::optional<BotState>& state, bool stopPending, Date now) {
    if (!state) return std::nullopt;
    if (state->isStopped() && !stopPending) return PauseHold::stopped();
    // A pause ending exactly at now is already over. A stopped bot with a stop pending also
    // reaches this check.
    if (state->pausedUntil && *state->pausedUntil > now) return PauseHold::paused(*state->pausedUntil);
    return std::nullopt;
}

PauseTilePlan tile(const PauseHold& hold, Date now, const Calendar& calendar) {
    if (hold.kind == PauseHold::Kind::stopped) return {"stop.circle", "Bot je zastavený (`stop`)", "Spustit", hold};
    // A paused hold without a time falls back to now.
    const Date until = hold.until.value_or(now);
    return {"pause.circle", "Pauza do " + Labels::time(until, now, calendar), "Pokračovat", hold};
}

PauseMenuPlan menu(const std::optional<BotState>& state, Date now, const Calendar& calendar) {
    if (state && state->pausedUntil && *state->pausedUntil > now)
        return {"Pokračovat (pauza do " + Labels::time(*state->pausedUntil, now, calendar) + ")"};
    return {};
}

} // namespace tessaline::PausePlan
