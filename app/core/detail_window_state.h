// The merge-request detail window's state as a plain value, and the decisions
// around it: when the detail must be read again, when to refresh it from the
// forge, which running review the progress tile shows, and what the window
// offers for sending an archived review.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/merge_request_detail.h"
#include "core/project_identity.h"
#include "core/project_scope.h"
#include "core/publish_notice.h"
#include "core/publish_offer.h"
#include "core/review_pane.h"
#include "core/run_record.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaline {

struct MergeRequestDetailState {
    // The end of one load: the detail read, or the text of the error (for the
    // detail reader's ParseError its description).
    using LoadResult = std::variant<MergeRequestDetail, std::string>;

    MergeRequestRef ref{};                        // the merge request shown
    std::optional<MergeRequestDetail> data{};     // the last detail read
    std::optional<std::string> error{};           // the last failed load
    bool refreshing = false;                      // a forge refresh runs
    std::optional<std::string> selectedRun{};     // the run picked in the history
    std::optional<PublishNotice> publishNotice{}; // the banner of the last publish

    bool operator==(const MergeRequestDetailState&) const = default;

    // A merge request not shown before: nothing read, nothing running.
    // (The same as MergeRequestDetailState{ref}.)
    static MergeRequestDetailState opening(MergeRequestRef ref) {
        return MergeRequestDetailState{std::move(ref)};
    }

    // The new detail, keeping what an earlier forge refresh learned; the
    // error is cleared.
    void apply(const MergeRequestDetail& detail);
    // The error is kept; the last detail stays shown.
    void fail(std::string error);
    // Either half above; a forge refresh (`refresh`) ends whatever the result.
    void finishLoad(const LoadResult& result, bool refresh);

    // The header's forge, else the forge of the project's place; absent
    // without either.
    std::optional<std::string> forge(const ProjectScope& scope) const;
    // "<label>!<iid> <title>", with "#" for GitHub and Bitbucket.
    std::string windowTitle(const ProjectScope& scope) const;

    // Sending archived reviews (core/publish_offer.h).

    // A job reviews the shown merge request, or the detail reports a running
    // review.
    bool reviewRunning(const std::vector<BotState::InProgressJob>& jobs, const ProjectScope& scope) const;
    // The publish button of a run; absent when the run cannot be sent or was
    // just sent. `publishing`: a publish of this merge request runs.
    std::optional<PublishOffer> publishOffer(const MergeRequestRun& run,
                                             const std::vector<BotState::InProgressJob>& jobs,
                                             const ProjectScope& scope, bool publishing) const;
    // The offer of the pane's run when the pane shows a review.
    std::optional<PublishOffer> publishOffer(const ReviewPane& pane,
                                             const std::vector<BotState::InProgressJob>& jobs,
                                             const ProjectScope& scope, bool publishing) const;
    // False exactly when the pane shows a review that has an offer.
    bool reviewButtonIsPrimary(const ReviewPane& pane, const std::vector<BotState::InProgressJob>& jobs,
                               const ProjectScope& scope, bool publishing) const;
    // The dialog before sending the run; absent without data.
    std::optional<PublishConfirmation> publishConfirmation(const MergeRequestRun& run,
                                                           const ProjectScope& scope, Date now,
                                                           const Calendar& calendar) const;
    // The publish banner when it belongs to the run.
    std::optional<PublishNotice> publishNoticeFor(const MergeRequestRun& run) const;
};

// The bot's files as far as they concern the shown merge request; a new
// snapshot that differs from the kept one means the detail must be read again.
struct DetailWatch {
    std::vector<RunRecord> runs; // the runs of the merge request, in list order
    bool running = false;        // the state lists a review of it
    std::optional<Date> runningSince;

    bool operator==(const DetailWatch&) const = default;

    static DetailWatch of(const MergeRequestRef& ref, const std::vector<RunRecord>& runs,
                          const std::optional<BotState>& state, const ProjectScope& scope);
};

// When the app asks the bot to refresh the shown merge request from the forge
// on its own.
namespace DetailRefresh {

inline constexpr double interval = 300; // seconds

// No attempt yet, or the last one at least `interval` ago (or in the future:
// the clock went back).
bool isDue(const std::optional<Date>& lastAttempt, Date now);
// Never before the last attempt is due; then on opening, or when the forge's
// header is older than the bot's latest activity.
bool wantsRefresh(const MergeRequestDetail& after, bool opening, const std::optional<Date>& lastAttempt,
                  Date now);

} // namespace DetailRefresh

// The running review shown in the window's progress tile.
namespace DetailProgress {

// The first job of the merge request (pass the bot's jobs merged with the
// application's own running reviews), else one built from the fallback
// detail's running review, else none.
std::optional<BotState::InProgressJob> job(const MergeRequestRef& ref,
                                           const std::vector<BotState::InProgressJob>& jobs,
                                           const ProjectScope& scope,
                                           const std::optional<MergeRequestDetail>& fallback);

} // namespace DetailProgress

} // namespace tessaline
