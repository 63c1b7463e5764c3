// The bot's running state (`state.json`) and its limit notices
// (`limit-notice.json`, `weekly-budget-notice.json`), with the small decisions
// made on them: pause and update requirement in force, notices still current,
// the totals of today and of the week, and the jobs combined with the
// application's own reviews.
#pragma once

#include "core/date.h"
#include "core/update_requirement.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class JSONValue;
struct ProjectScope;

struct BotState {
    // One review the bot is running.
    struct InProgressJob {
        static constexpr std::string_view manualTrigger = "manual";
        static constexpr std::string_view tickTrigger = "tick";

        std::int64_t iid = 0;
        std::optional<std::string> project; // absent: the default project
        std::optional<std::int32_t> pid;    // positive process ids only
        std::optional<Date> startedAt;
        std::optional<std::string> title;
        std::optional<std::string> author;
        std::optional<std::string> trigger; // "tick" or "manual"
        std::optional<std::string> stage;   // "context", "pass1", "pass2", "delta", "publish" …
        std::optional<std::string> model;
        std::optional<Date> stageAt;

        bool operator==(const InProgressJob&) const = default;

        // "<project>!<iid>", or "<iid>" without a project.
        std::string id() const;
        bool isManual() const { return trigger && *trigger == manualTrigger; }

        // The bot's jobs, then each placeholder of the application's own
        // reviews that no job listed so far stands for (same merge request by
        // the scope's rule).
        static std::vector<InProgressJob> merging(const std::vector<InProgressJob>& jobs,
                                                  const std::vector<InProgressJob>& ownReviews,
                                                  const ProjectScope& scope);
        // The bot's manual jobs that no placeholder stands for: reviews started
        // by hand outside the application.
        static std::vector<InProgressJob> startedElsewhere(const std::vector<InProgressJob>& jobs,
                                                           const std::vector<InProgressJob>& ownReviews,
                                                           const ProjectScope& scope);
    };

    struct DailyTotal {
        std::int64_t reviews = 0;
        double costUsd = 0;
        bool operator==(const DailyTotal&) const = default;
    };

    std::vector<InProgressJob> inProgress;
    std::optional<Date> pausedUntil;
    std::map<std::string, DailyTotal> daily; // by local day key "yyyy-MM-dd"
    std::optional<UpdateRequirement> updateRequired;
    std::map<std::string, Date> humanReviewDone; // by merge-request key
    std::optional<Date> stoppedAt;

    bool operator==(const BotState&) const = default;

    // The text of `state.json`; absent when it is not JSON or not an object.
    static std::optional<BotState> parse(std::string_view text);
    // Every malformed part reads as absent, zero or empty; never fails.
    static BotState parse(const JSONValue& json);

    // Stopped through the bot's CLI: no reviews start until it is started.
    bool isStopped() const { return stoppedAt.has_value(); }

    // `pausedUntil` when it lies strictly after now.
    std::optional<Date> activePause(Date now) const;

    // The requirement when the given version is lower than its minimum.
    std::optional<UpdateRequirement> activeUpdateRequirement(std::string_view version) const;

    // The entry of now's local day, or zero.
    DailyTotal today(Date now, const Calendar& calendar) const;
    // The sum over today and the six days before.
    DailyTotal week(Date now, const Calendar& calendar) const;
};

// Compares two versions: white space around and a leading "v" or "V" are
// ignored, runs of ASCII digits compare as numbers (of any length), everything
// else by code point; a version that is a prefix of the other is lower.
// Negative: a before b, zero: equal, positive: a after b.
int compareVersions(std::string_view a, std::string_view b);

// A notice that a subscription window or the weekly budget is used up.
struct LimitNotice {
    std::string reason; // "five-hour-limit", "seven-day-limit", "weekly-budget" or another code
    std::optional<Date> at;

    bool operator==(const LimitNotice&) const = default;

    // Absent unless the text is a JSON object with a string "reason".
    static std::optional<LimitNotice> parse(std::string_view text);

    // Within seven days ("seven-day-limit", "weekly-budget") or five hours
    // (any other reason) of `at`; always without `at`.
    bool isCurrent(Date now) const;
};

} // namespace tessaline
