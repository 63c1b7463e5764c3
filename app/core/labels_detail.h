// Texts of the merge-request detail window and of the popover's links to it:
// the merge request's state, the hints of the window's buttons, the heading
// and details of every run, verdict badges, the headings of an archived
// review, the outcome of sending a shadow review, the notes on runs without a
// review, and log lines.
//
// A forge reaches these texts as its raw value ("gitlab", "github",
// "bitbucket"); absent counts as GitLab. Commits are shown by the first nine
// characters of their hash.
#pragma once

#include "core/date.h"
#include "core/log_record.h"
#include "core/merge_request_detail.h"
#include "core/model_catalog.h"
#include "core/publish_notice.h"
#include "core/review_document.h"
#include "core/run_record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::Labels {

// A run's verdict as a badge.
struct VerdictBadge {
    enum class Kind { approve, hold, neutral };

    std::string text;
    Kind kind = Kind::neutral;

    bool operator==(const VerdictBadge&) const = default;
};

// One part of a run's detail line; a part without a tone is drawn neutrally.
struct RunDetailPart {
    std::string text;
    std::optional<PublishNotice::Tone> tone;

    bool operator==(const RunDetailPart&) const = default;
};

// The help of a merge-request link in the popover.
inline constexpr std::string_view mrLinkHint = "Klik: detail MR · Ctrl+klik: otevřít v prohlížeči";

inline constexpr std::string_view noReviewYet = "Zatím bez review";
inline constexpr std::string_view runLogEmpty = "Log tohoto běhu už v logu bota není";
inline constexpr std::string_view remainingHeading = "Zůstává";
inline constexpr std::string_view nitsHeading = "Nity";
inline constexpr std::string_view goodHeading = "Co je dobré";

// "Otevřeno", "Sloučeno", "Zavřeno", "Zamčeno"; absent for an unknown state.
std::optional<std::string> mrState(const std::optional<MergeRequestState>& state);

// Where the state comes from and when: "stav z GitHubu, 14:05", "stav podle
// posledního ticku, 3. 2. 9:05", or "Stav MR" without a time.
std::string mrStateHelp(const MergeRequestDetail::Header& header, Date now, const Calendar& calendar);

// Notes and help worded for the forge ("MR" or "PR").
std::string shadowReviewNote(const std::optional<std::string>& forge);
std::string noReviewYetHint(const std::optional<std::string>& forge);
std::string neverReviewed(const std::optional<std::string>& forge);
std::string openInBrowserHelp(const std::optional<std::string>& forge);
std::string refreshHelp(const std::optional<std::string>& forge);

// Notices after a failed refresh from the forge and a failed reload.
std::string refreshFailed(std::string_view error, const std::optional<std::string>& forge);
std::string detailReloadFailed(std::string_view error);

// What kind of run of a merge request it was: "review", "plné review",
// "re-review", "odeslání znovu", "rebase" or the bot's own kind.
std::string runKind(const MergeRequestRun& run);
// Who started it: "tick", "ručně" or the bot's word; absent when unknown.
std::optional<std::string> runTrigger(const std::optional<std::string>& trigger);
// The kind and the trigger: "re-review · ručně".
std::string runOrigin(const MergeRequestRun& run);
// The run's time (finish, else start; "?" when neither is known) and origin.
std::string runHeading(const MergeRequestRun& run, Date now, const Calendar& calendar);

// How the run ended, with a later sending of its comment: "shadow → odesláno
// ručně v 14:05, approve odeslán".
std::string runOutcome(const MergeRequestRun& run, Date now, const Calendar& calendar);
// The tone of that text: none without a later sending, good when it went out
// cleanly, bad when the forge refused it, else a warning.
std::optional<PublishNotice::Tone> runOutcomeTone(const MergeRequestRun& run);

// The detail line of a run: the short commit, the outcome (with its tone),
// the duration and the models, each when known (the outcome and the duration
// always).
std::vector<RunDetailPart> runDetailParts(const MergeRequestRun& run,
                                          const std::vector<std::optional<ModelCatalog>>& catalogs, Date now,
                                          const Calendar& calendar);
// The parts' texts joined by " · ".
std::string runDetails(const MergeRequestRun& run, const std::vector<std::optional<ModelCatalog>>& catalogs,
                       Date now, const Calendar& calendar);

// "ručně" or "tickem"; absent for anyone else.
std::optional<std::string> publishedBy(const std::optional<std::string>& by);
// Why a sending failed, with the bot's error in parentheses.
std::string publishFailure(const MergeRequestRun::Published& published);
// The run's outcome and, after " — ", the explanation of its error.
std::string runEnding(const RunRecord& record);

// Notes on runs that left no review.
std::string runWithoutReview(const MergeRequestRun& run, Date now, const Calendar& calendar);
// The newest run comes first; empty for no runs.
std::string newerRunsWithoutReview(const std::vector<MergeRequestRun>& runs, Date now,
                                   const Calendar& calendar);
std::string olderRunNote(const MergeRequestRun& newest, const std::optional<std::string>& forge, Date now,
                         const Calendar& calendar);
std::string reviewOfEarlierHead(std::string_view reviewed, std::string_view current,
                                const std::optional<std::string>& forge);

// "Approve", "Hold", any other recommendation unchanged; absent for none.
std::optional<std::string> verdict(const std::optional<std::string>& recommendation);
std::optional<VerdictBadge> verdictBadge(const std::optional<std::string>& recommendation,
                                         bool approveWithheld);
// The archived review's recommendation, else the run record's.
std::optional<VerdictBadge> verdictBadge(const MergeRequestRun& run);

// "P1", "P2", "P3", "Nit", "Otázka", or the bot's own severity.
std::string severity(const ReviewDocument::Severity& severity);
// "Code review — head `abc`", "Re-review — head `def` (navazuje na `abc`)".
std::string reviewHeading(const ReviewDocument& document);
// "Uzavřeno v `abc`", or "Uzavřeno".
std::string closedHeading(const ReviewDocument::Closed& closed);

// A log line: the message, its pass and its error.
std::string logMessage(const LogRecord& record);

} // namespace tessaline::Labels
