// Reviews started from the application, their live lines and outcome, and the
// start gate that decides whether another review may start now.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/project_identity.h"
#include "core/project_scope.h"
#include "core/uuid.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaline {

// One review started from the application. `run`, `iid`, `project` and
// `startedAt` are fixed at creation; a new review gets a fresh random `run`.
struct ManualReview {
    static constexpr std::size_t keptLines = 6;

    UUID run = UUID::random();
    std::int64_t iid = 0;
    std::optional<std::string> project; // absent: the default project
    Date startedAt{};
    std::optional<std::string> title;
    std::optional<std::string> author;
    std::vector<std::string> lines;     // the newest output lines, at most keptLines
    std::optional<std::string> summary; // the outcome; absent while running

    bool operator==(const ManualReview&) const = default;

    const UUID& id() const { return run; }
    MergeRequestRef ref() const { return {project, iid}; }
    bool finished() const { return summary.has_value(); }

    // The placeholder job of a running review (trigger "manual"); absent once
    // it has finished.
    std::optional<BotState::InProgressJob> job() const;

    // Appends a line, keeping the newest keptLines.
    void append(std::string line);
};

// The application's reviews in the order they were started, at most one per
// merge request.
struct ManualReviews {
    std::vector<ManualReview> all;

    bool operator==(const ManualReviews&) const = default;

    std::vector<ManualReview> running() const;
    std::vector<ManualReview> finished() const;
    // The job of every running review, in order.
    std::vector<BotState::InProgressJob> placeholders() const;

    // Adds the review unless one of the same merge request still runs; a
    // finished one of the same merge request is replaced. True when added.
    bool start(ManualReview review, const ProjectScope& scope);
    // The first review with that run gets the line (also when finished).
    void append(std::string line, const UUID& run);
    // The first review with that run gets the summary unless it has one.
    void finish(const UUID& run, std::string summary);
    // Removes the first review with that run when it has finished.
    void dismiss(const UUID& run);

    // The bot's jobs merged with the placeholders.
    std::vector<BotState::InProgressJob> runningJobs(const std::optional<BotState>& state,
                                                     const ProjectScope& scope) const;
    // The bot's manual jobs that the application did not start.
    std::vector<BotState::InProgressJob> startedElsewhere(const std::optional<BotState>& state,
                                                          const ProjectScope& scope) const;
    // A tick runs, the bot has jobs, or one of these reviews runs.
    bool botBusy(const std::optional<BotState>& state, bool tickRunning) const;
};

namespace ManualStart {

// Why a review may not start.
struct Blocker {
    // Every slot is taken.
    struct Full {
        std::int64_t running = 0;
        std::int64_t cap = 0;
        bool operator==(const Full&) const = default;
    };
    // A stop of the bot is pending.
    struct Stopping {
        bool operator==(const Stopping&) const = default;
    };
    // This merge request is already under review.
    struct Running {
        bool operator==(const Running&) const = default;
    };

    std::variant<Full, Stopping, Running> value;

    bool operator==(const Blocker&) const = default;

    static Blocker full(std::int64_t running, std::int64_t cap) { return {Full{running, cap}}; }
    static Blocker stopping() { return {Stopping{}}; }
    static Blocker running() { return {Running{}}; }
};

// A snapshot taken when a start is considered.
struct Gate {
    std::vector<BotState::InProgressJob> jobs; // the bot's jobs merged with the placeholders
    std::int64_t cap = 1;                      // at least 1
    bool stopping = false;
    ProjectScope scope;

    bool operator==(const Gate&) const = default;

    // `concurrency` absent: the bot's default concurrency; below 1 counts as 1.
    static Gate make(const std::optional<BotState>& state, const ManualReviews& reviews,
                     std::optional<std::int64_t> concurrency, bool stopping, const ProjectScope& scope);

    // First match: stopping, the merge request already runs, every slot taken.
    // Absent: the review may start.
    std::optional<Blocker> blocker(const std::optional<MergeRequestRef>& ref) const;
    bool isRunning(const MergeRequestRef& ref) const;

    struct State {
        bool isRunning = false;
        std::optional<Blocker> blocker;
        bool operator==(const State&) const = default;
    };
    State state(const MergeRequestRef& ref) const;

    // Free slots, never negative.
    std::int64_t room() const;
};

// The review numbers of a debug list: comma-separated decimal integers, blanks
// around each allowed; anything else is skipped.
std::vector<std::int64_t> debugIids(const std::optional<std::string>& text);

} // namespace ManualStart

} // namespace tessaline
