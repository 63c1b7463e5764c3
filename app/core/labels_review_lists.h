// Texts of the popover's merge-request lists: the queue and the open merge
// requests, the user's own merge requests, the re-review candidates, the
// merge requests left for a human and the problem count.
#pragma once

#include "core/date.h"
#include "core/dry_run_report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline::Labels {

// Marks of a queue row whose review runs now or finished after the queue was
// written, and the help of the latter.
inline constexpr std::string_view queueRunning = "běží";
inline constexpr std::string_view queueFinished = "doběhlo";
inline constexpr std::string_view queueFinishedHelp =
    "Review tohoto MR doběhlo až po zápisu fronty, takže její rozhodnutí už neplatí. "
    "Nové přinese další tick nebo Obnovit teď.";

// "běží" while running, else "doběhlo" once finished, else absent.
std::optional<std::string> reviewProgress(bool running, bool finished);

// The state of an open merge request: running and finished first, then what
// the tick decided ("čeká na review", "přeskočeno, draft" …).
std::string openMergeRequestState(const DryRunReport::Decision& decision, bool running, bool finished);

// The entry that starts every own merge request without a current review:
// "Všechny bez aktuálního review (5), teď se vejdou 2".
std::string ownReviewAll(std::int64_t count, std::int64_t room);

// "commit 14:05": when the candidate got its new commit.
std::string rereviewChanged(Date date, Date now, const Calendar& calendar);

// "Poslední verdikt bota (review z 14:05 commitu abc1234)". The time is judged
// by the user's calendar unless one is given.
std::string rereviewVerdictHelp(const DryRunReport::Rereview& rereview, Date now,
                                const Calendar& calendar = Calendar::current());

// The note under the re-review list.
std::string rereviewNote(bool empty, bool automatic);

// The reasons' labels (each once) and the withheld approve, joined by " · ".
std::string humanReviewSummary(const DryRunReport::HumanReviewItem& item);
// The title and each reason's detail (else its label), one a line.
std::string humanReviewDetails(const DryRunReport::HumanReviewItem& item);

// "3 MR čekají na lidské review".
std::string humanReviewWaiting(std::int64_t count);
// "2 problémy u review".
std::string reviewProblems(std::int64_t count);

} // namespace tessaline::Labels
