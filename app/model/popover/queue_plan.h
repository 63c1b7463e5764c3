// What the queue tab's two sections show: the newest queue's rows, failures,
// summary and refresh button ("Fronta"), and the merge requests with new
// commits since the bot's review ("K re-review").
#pragma once

#include "core/date.h"
#include "core/dry_run_report.h"
#include "core/finished_reviews.h"
#include "core/manual_review.h"
#include "core/mr_search.h"
#include "core/own_merge_request.h"
#include "core/project_scope.h"
#include "core/rereview_candidate.h"
#include "core/run_record.h"
#include "model/popover/row_plan.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

// The newest queue and whether it is the application's own dry run: the
// report the model holds, not a copy (a plan is made and shown before the
// model reads another queue).
using NewestQueue = std::optional<std::pair<const DryRunReport*, bool>>;

// "dry run 14:05" or "z ticku 14:05"; none without a queue or its time.
std::optional<std::string> queueStamp(const NewestQueue& queue, Date wallNow, const Calendar& calendar);

struct QueueRowPlan {
    MRRowPlan row;
    DryRunReport::Entry entry;
    bool operator==(const QueueRowPlan&) const = default;
};

// The queue rows a list keeps between its drawings: by entry, for a scope.
using QueueRowMemo = RowPlanMemo<ProjectScope, DryRunReport::Entry, QueueRowPlan>;

struct QueueFailurePlan {
    std::string key;
    std::string text; // "<subject> chyba: <message>"
    std::string help; // the message alone
    bool operator==(const QueueFailurePlan&) const = default;
};

struct QueuePlan {
    static constexpr std::string_view refreshHelp =
        "Spustí `tick --dry-run` (jen čte GitLab); nejvýš jednou za 10 minut. Jinak se fronta bere z posledního "
        "ticku bota.";

    bool visible = false;
    std::optional<std::string> stamp;
    std::string refreshTitle;
    bool refreshEnabled = false;
    std::optional<std::string> cooldown; // "Znovu za 10 min"
    std::optional<std::string> error;    // the failed fetch, else queue.json's error
    std::optional<std::string> note;     // "Bot zatím nezapsal…", "Nic nečeká na review." …
    std::vector<QueueRowPlan> rows;
    std::vector<QueueFailurePlan> failures;
    std::optional<std::string> more; // rows left out past the limit
    std::optional<std::string> summary;

    bool operator==(const QueuePlan&) const = default;

    struct Input {
        const NewestQueue& queue;
        const std::vector<BotState::InProgressJob>& running;
        const std::vector<RunRecord>& runs;
        const ProjectScope& scope;
        const MRSearch& search;
        bool loading = false;
        const std::optional<std::string>& queueError;
        const std::optional<std::string>& tickQueueError;
        double cooldownRemaining = 0;
        Date wallNow;
        const Calendar& calendar;
        // Keeps the rows between drawings, when given.
        QueueRowMemo* memo = nullptr;
        // The finished reviews since the queue, when at hand (else found here).
        const FinishedReviews* finished = nullptr;
    };
    static QueuePlan make(const Input& input);

    // Whole minutes rounded up: 599 s and 541 s give 10, 60 s gives 1.
    static std::int64_t cooldownMinutes(double seconds);
};

struct RereviewRowPlan {
    MRRowPlan row;
    RereviewCandidate candidate;
    bool running = false;
    bool buttonEnabled = true;
    std::string buttonHelp;
    bool operator==(const RereviewRowPlan&) const = default;
};

// What a re-review row depends on besides its candidate: the scope, the
// calendar and the days its times are told from.
struct RereviewRowContext {
    ProjectScope scope;
    Date today;     // of the model's clock
    Date wallToday; // of the wall clock
    Calendar calendar;
    bool operator==(const RereviewRowContext&) const = default;
};
struct RereviewRowSeen {
    const RereviewCandidate& candidate;
    const std::optional<ManualStart::Blocker>& blocker;
};
struct RereviewRowSource {
    RereviewCandidate candidate;
    std::optional<ManualStart::Blocker> blocker;
    RereviewRowSource() = default;
    explicit RereviewRowSource(const RereviewRowSeen& seen) : candidate(seen.candidate), blocker(seen.blocker) {}
    bool operator==(const RereviewRowSeen& seen) const {
        return blocker == seen.blocker && candidate == seen.candidate;
    }
};
// The re-review rows a list keeps between its drawings.
using RereviewRowMemo = RowPlanMemo<RereviewRowContext, RereviewRowSource, RereviewRowPlan>;

struct RereviewPlan {
    static constexpr std::string_view startHelp =
        "Spustí review změn od posledního review bota (shadow nebo live podle režimu projektu). Když už aktuální "
        "commit někdo zkontroloval, nic nespustí.";

    bool visible = false;
    std::optional<std::string> count;
    std::vector<RereviewRowPlan> rows;
    std::optional<std::string> more;
    std::optional<std::string> note;

    bool operator==(const RereviewPlan&) const = default;

    // `now` is the model's clock (commit times); `wallNow` the wall clock
    // (the verdict's help).
    static RereviewPlan make(const NewestQueue& queue, const ManualStart::Gate& gate,
                             const std::vector<RunRecord>& runs, const MRSearch& search, bool autoRereview, Date now,
                             Date wallNow, const Calendar& calendar);
    // The same from a queue's candidates (DryRunReport::rereviews) already at hand.
    // `memo`, when given, keeps the rows between drawings.
    static RereviewPlan fromCandidates(const std::vector<RereviewCandidate>& candidates,
                                       const ManualStart::Gate& gate, const MRSearch& search, bool autoRereview,
                                       Date now, Date wallNow, const Calendar& calendar,
                                       RereviewRowMemo* memo = nullptr);
};

// DryRunReport::entries and ownReviews over a FinishedReviews.
std::vector<DryRunReport::Entry> queueEntries(const DryRunReport& report,
                                              const std::vector<BotState::InProgressJob>& running,
                                              const FinishedReviews& finished, const ProjectScope& scope);
// The own merge requests with the first `limit` of them made (a decision is
// long to copy), counted over all.
struct OwnMergeRequests {
    std::vector<OwnMergeRequest> first;
    std::size_t count = 0;
    std::int64_t wanting = 0; // how many want a review
};
OwnMergeRequests ownMergeRequests(const DryRunReport& report, const ManualStart::Gate& gate,
                                  const FinishedReviews& finished, std::size_t limit);

// The tone of a verdict chip: good for approve, hold for hold, else neutral.
PlanTone verdictTone(const std::optional<std::string>& recommendation);

} // namespace tessaline
