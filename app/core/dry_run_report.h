// The bot's queue: what its tick decided (or would decide) for every open
// merge request, the errors it met, the merge requests left for a human
// review and the check of every watched project. `tick --dry-run --json` and
// queue.json share this document.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/project_identity.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

class JSONValue;
struct ProjectScope;
struct RunRecord;
struct OwnMergeRequest;
struct RereviewCandidate;
class SettledRunHeads;
class MRSearch;
namespace ManualStart {
struct Gate;
}

struct DryRunReport {
    // New commits since the bot's last review of a merge request.
    struct Rereview {
        std::string previousHead;           // the commit the bot reviewed
        std::optional<std::string> verdict; // that review's recommendation ("APPROVE", "HOLD" …)
        std::optional<Date> reviewedAt;
        std::optional<std::string> head; // the merge request's current commit
        std::optional<Date> changedAt;

        bool operator==(const Rereview&) const = default;

        // Absent for a missing value, a non-object or one without a string "previousHead".
        static std::optional<Rereview> from(const JSONValue* json);
    };

    // The tick's decision on one open merge request. Codes are the bot's words.
    struct Decision {
        std::optional<std::string> project; // absent: the default project
        std::int64_t iid = 0;
        std::string author;
        std::string title;
        std::string action; // "go", "delta", "wait", "skip", "error"
        std::string reason; // "eligible", "own-mr", "draft", "daily-cap" …
        std::optional<std::string> ownReview; // only on the user's own merge requests
        std::optional<Rereview> rereview;

        bool operator==(const Decision&) const = default;

        // "<project>!<iid>", or "<iid>" without a project.
        std::string id() const;
        MergeRequestRef ref() const { return MergeRequestRef{project, iid}; }
        // The action is "go" or "delta".
        bool isEligible() const;
        // The reason is "own-mr" or the decision carries an own-review state.
        bool isOwn() const;

        // Absent unless the value is an object with an integral "iid".
        static std::optional<Decision> from(const JSONValue& json);
    };

    // An error of the tick, about one merge request or a whole project.
    struct Failure {
        std::optional<std::string> project;
        std::optional<std::int64_t> iid; // absent: a project-level error
        std::optional<std::string> title;
        std::string message;

        bool operator==(const Failure&) const = default;

        // Without an iid: the project (empty when absent) and "!"; with one, as a decision's id.
        std::string id() const;

        // Never fails: a value that is not an object gives an empty failure.
        static Failure from(const JSONValue& json);
    };

    // A merge request the bot reviewed and left for a human reviewer.
    struct HumanReviewItem {
        struct Reason {
            std::string category = "other";
            std::string label = "other";
            std::string detail;

            bool operator==(const Reason&) const = default;

            // A non-object gives category and label "other" and an empty detail.
            static Reason from(const JSONValue& json);
        };

        std::optional<std::string> project;
        std::int64_t iid = 0;
        std::string author;
        std::string title;
        std::optional<Date> reviewedAt;
        std::optional<std::string> recommendation;
        bool approveWithheld = false;
        std::vector<Reason> reasons;

        bool operator==(const HumanReviewItem&) const = default;

        std::string id() const;

        // Absent unless the value is an object with an integral "iid".
        static std::optional<HumanReviewItem> from(const JSONValue& json);
    };

    // The tick's check of one watched project.
    struct ProjectCheck {
        std::string project;
        std::optional<std::vector<std::string>> targetBranches;
        std::optional<std::int64_t> open; // number of open merge requests
        std::optional<std::string> error;
        std::optional<std::vector<std::string>> missingBranches;
        std::optional<std::string> defaultBranch;
        std::optional<std::string> fetchError;

        bool operator==(const ProjectCheck&) const = default;

        // Absent unless the value is an object with a string "project".
        static std::optional<ProjectCheck> from(const JSONValue& json);
    };

    // One row of the queue tab: a visible decision and whether a review has
    // overtaken it since the report was made.
    struct Entry {
        Decision decision;
        bool running = false;  // a review of the merge request runs now
        bool finished = false; // a review of it ended after the report was made

        bool operator==(const Entry&) const = default;

        // The decision's id.
        std::string id() const { return decision.id(); }
        // Neither running nor finished: the decision still describes the merge request.
        bool isCurrent() const { return !running && !finished; }
        // "běží", "doběhlo", else the Czech text of the decision's action.
        std::string actionLabel() const;
    };

    // Run outcomes that count as a finished handling of a head.
    static constexpr std::array<std::string_view, 5> settledOutcomes{"posted", "shadow", "superseded",
                                                                     "needs_attention", "rebased"};

    std::optional<Date> generatedAt;
    std::vector<Decision> decisions;
    std::vector<Failure> errors;
    std::vector<HumanReviewItem> humanReview;
    std::vector<ProjectCheck> projects;

    bool operator==(const DryRunReport&) const = default;

    // Throws JSONParseError: the parser's own, or "dry-run report without
    // decisions" (offset 0) when the root has no "decisions" array.
    static DryRunReport parse(std::string_view text);

    // The decisions whose action is not "skip", in report order.
    std::vector<Decision> visible() const;
    // The number of decisions whose action is "go" or "delta".
    std::size_t eligible() const;
    // The number of decisions left out of `visible`.
    std::size_t skippedCount() const;
    // The decisions and the errors that carry an iid.
    std::size_t openCount() const;

    // Throughout, two references name the same merge request by the scope's
    // rule (an absent project is the default one), and a run's time is its
    // finish, else its start; a run with neither is older than any report.

    // The current one of the report the user fetched (`manual`) and the last
    // queue.json (`tick`), and whether it is the manual one. A missing report or
    // time counts as the distant past; the manual report wins ties.
    static std::optional<std::pair<DryRunReport, bool>> newest(const std::optional<DryRunReport>& manual,
                                                               const std::optional<DryRunReport>& tick);
    // The same report without copying it (null without either); `isManual`
    // tells which one it is.
    static const DryRunReport* newestOf(const std::optional<DryRunReport>& manual,
                                        const std::optional<DryRunReport>& tick, bool* isManual = nullptr);

    // One row per visible decision, in report order: running when a job is
    // that merge request, else finished when a run of it is later than the report.
    std::vector<Entry> entries(const std::vector<BotState::InProgressJob>& running,
                               const std::vector<RunRecord>& runs, const ProjectScope& scope) const;

    // A run of the merge request is strictly later than `generatedAt`; false
    // without `generatedAt`.
    bool hasFinishedReview(std::int64_t iid, const std::optional<std::string>& project,
                           const std::vector<RunRecord>& runs, const ProjectScope& scope) const;

    // The queue's summary line over the rows made by `entries`.
    std::string summary(const std::vector<Entry>& entries) const;
    // The same from the counts of running entries and of current eligible ones.
    std::string summary(std::int64_t running, std::int64_t ready) const;

    // The first decision of the merge request, in report order.
    std::optional<Decision> decision(std::int64_t iid, const std::optional<std::string>& project,
                                     const ProjectScope& scope) const;

    // The human-review items still waiting for the user: never marked done, or
    // reviewed again strictly after the mark. `done` is keyed by merge-request
    // key; an item of the default project is found under "<defaultPath>!<iid>"
    // and under the bare "<iid>" alike (the later mark counts).
    static std::vector<HumanReviewItem> pending(const std::vector<HumanReviewItem>& items,
                                                const std::map<std::string, Date>& done,
                                                const std::optional<std::string>& defaultPath);

    // The user's own merge requests (reason "own-mr" or an own-review state),
    // in report order, against everything running now and the runs.
    std::vector<OwnMergeRequest> ownReviews(const ManualStart::Gate& gate,
                                            const std::vector<RunRecord>& runs) const;

    // The merge requests with new commits since the bot's review whose new
    // head has no settled run yet, newest change first.
    std::vector<RereviewCandidate> rereviews(const ManualStart::Gate& gate,
                                             const std::vector<RunRecord>& runs) const;
    // The same over the settled runs of a history already at hand. The
    // candidates of `earlier` (a list made before) that stayed as they were
    // are moved into the new list instead of copied.
    std::vector<RereviewCandidate> rereviews(const ManualStart::Gate& gate, const SettledRunHeads& settled) const;
    std::vector<RereviewCandidate> rereviews(const ManualStart::Gate& gate, const SettledRunHeads& settled,
                                             std::vector<RereviewCandidate> earlier) const;
    // The decisions of those candidates, in report order (nothing copied):
    // enough to count them.
    std::vector<const Decision*> unhandledRereviews(const ProjectScope& scope,
                                                    const std::vector<RunRecord>& runs) const;
    std::vector<const Decision*> unhandledRereviews(const ProjectScope& scope, const SettledRunHeads& settled) const;

    // The count of the queue tab: matching visible decisions plus matching
    // candidates whose decision was skipped.
    std::int64_t queueTabCount(const std::vector<RereviewCandidate>& rereviews, const MRSearch& search,
                               const ProjectScope& scope) const;
    // The same without a search, from the candidates' decisions.
    std::int64_t queueTabCount(const std::vector<const Decision*>& candidates) const;
};

} // namespace tessaline
