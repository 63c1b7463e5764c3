/*
 * Reduces the bot's state, notices, tick lock and recent errors to a single status, then reads the
 * symbol and the badge count back from it. The derivation returns at the first condition that
 * holds, so the order of its tests is the priority, and moving a line changes what the user sees.
 */
#include "core/bot_status.h"

namespace tessaline {

BotStatus BotStatus::derive(std::optional<bool> agentLoaded, const std::optional<BotState>& state,
                            bool tickLockPresent, const std::optional<LimitNotice>& limitNotice,
                            const std::optional<LimitNotice>& weeklyBudgetNotice,
                            const std::vector<LogRecord>& recentErrors, Date now,
                            const std::optional<UpdateRequirement>& updateRequired,
                            const std::optional<std::vector<BotState::InProgressJob>>& jobs) {
    // A given job list replaces the state's list even when it is empty: the count is then 0
    // although the state may still name jobs.
    const std::vector<BotState::InProgressJob> running =
        jobs ? *jobs : (state ? state->inProgress : std::vector<BotState::InProgressJob>{});
    const auto count = static_cast<std::int64_t>(running.size());

    // An empty optional does not equal false, so an unknown agent state goes on to the next tests;
    // `!agentLoaded` would test for presence instead.
    if (agentLoaded == false) return off(running);
    if (state && state->isStopped()) return stopped(count);
    if (updateRequired) return BotStatus::updateRequired(*updateRequired);
    // Taking the last record as the newest relies on the caller passing the errors oldest first.
    if (!recentErrors.empty()) return error(recentErrors.back().summary());
    if (count > 0) return working(count);
    if (tickLockPresent) return working(0);
    if (state && state->pausedUntil && *state->pausedUntil > now) return paused(*state->pausedUntil);
    if (weeklyBudgetNotice && weeklyBudgetNotice->isCurrent(now))
        return waitingForLimit(weeklyBudgetNotice->reason);
    if (limitNotice && limitNotice->isCurrent(now)) return waitingForLimit(limitNotice->reason);
    return idle();
}

std::string_view BotStatus::symbolName() const {
    struct Names {
        std::string_view operator()(const Off& off) const {
            // Jobs that outlive the agent show the same symbol as Working.
            return off.running.empty() ? "power.circle" : "magnifyingglass.circle.fill";
        }
        std::string_view operator()(const Stopped&) const { return "stop.circle"; }
        std::string_view operator()(const UpdateRequired&) const { return "arrow.down.circle.fill"; }
        std::string_view operator()(const Error&) const { return "exclamationmark.triangle"; }
        std::string_view operator()(const Working&) const { return "magnifyingglass.circle.fill"; }
        std::string_view operator()(const Paused&) const { return "pause.circle"; }
        std::string_view operator()(const WaitingForLimit&) const { return "hourglass.circle"; }
        std::string_view operator()(const Idle&) const { return "magnifyingglass.circle"; }
    };
    // Names has an overload for each alternative and no catch-all, so a new alternative without
    // one fails to compile here.
    return std::visit(Names{}, value);
}

std::int64_t BotStatus::runningCount() const {
    if (const auto* off = std::get_if<Off>(&value)) return static_cast<std::int64_t>(off->running.size());
    if (const auto* stopped = std::get_if<Stopped>(&value)) return stopped->running;
    if (const auto* working = std::get_if<Working>(&value)) return working->count;
    return 0;
}

} // namespace tessaline
