// The one-word state of the bot shown by the status icon, its badge and the
// popover's header; derived on demand, never stored.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/log_record.h"
#include "core/update_requirement.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

struct BotStatus {
    // The launch agent is not loaded; the jobs that still run.
    struct Off {
        std::vector<BotState::InProgressJob> running;
        bool operator==(const Off&) const = default;
    };
    // Stopped through the bot's CLI; the number of jobs that still run.
    struct Stopped {
        std::int64_t running = 0;
        bool operator==(const Stopped&) const = default;
    };
    // The bot needs a newer application.
    struct UpdateRequired {
        UpdateRequirement requirement;
        bool operator==(const UpdateRequired&) const = default;
    };
    // The summary of the newest recent error of the bot's log.
    struct Error {
        std::string message;
        bool operator==(const Error&) const = default;
    };
    // Reviews running now; 0 when only a tick runs.
    struct Working {
        std::int64_t count = 0;
        bool operator==(const Working&) const = default;
    };
    struct Paused {
        Date until;
        bool operator==(const Paused&) const = default;
    };
    // A limit notice is current; its reason code.
    struct WaitingForLimit {
        std::string reason;
        bool operator==(const WaitingForLimit&) const = default;
    };
    struct Idle {
        bool operator==(const Idle&) const = default;
    };

    std::variant<Off, Stopped, UpdateRequired, Error, Working, Paused, WaitingForLimit, Idle> value = Idle{};

    bool operator==(const BotStatus&) const = default;

    static BotStatus off(std::vector<BotState::InProgressJob> running) { return {Off{std::move(running)}}; }
    static BotStatus stopped(std::int64_t running) { return {Stopped{running}}; }
    static BotStatus updateRequired(UpdateRequirement requirement) {
        return {UpdateRequired{std::move(requirement)}};
    }
    static BotStatus error(std::string message) { return {Error{std::move(message)}}; }
    static BotStatus working(std::int64_t count) { return {Working{count}}; }
    static BotStatus paused(Date until) { return {Paused{until}}; }
    static BotStatus waitingForLimit(std::string reason) { return {WaitingForLimit{std::move(reason)}}; }
    static BotStatus idle() { return {Idle{}}; }

    // The first condition that holds, in this order: agent known not loaded,
    // stopped, update required, recent error, jobs running, tick running,
    // paused, weekly budget notice, limit notice, idle. `jobs` absent: the
    // state's jobs. An absent `agentLoaded` counts as loaded.
    static BotStatus derive(std::optional<bool> agentLoaded, const std::optional<BotState>& state,
                            bool tickLockPresent, const std::optional<LimitNotice>& limitNotice,
                            const std::optional<LimitNotice>& weeklyBudgetNotice,
                            const std::vector<LogRecord>& recentErrors, Date now,
                            const std::optional<UpdateRequirement>& updateRequired,
                            const std::optional<std::vector<BotState::InProgressJob>>& jobs);

    // The name of the status's symbol ("power.circle", "pause.circle" …); the
    // views map it to an icon.
    std::string_view symbolName() const;

    // The count shown beside the icon: the jobs of off and stopped, the count
    // of working, else 0.
    std::int64_t runningCount() const;
};

} // namespace tessaline
