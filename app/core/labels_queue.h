// Czech texts of the queue and the open merge requests: the one-line summary,
// the marks of a row whose decision a review has overtaken, the state of each
// open merge request and of the user's own ones.
#pragma once

#include "core/dry_run_report.h"
#include "core/own_merge_request.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline::Labels {

// A review of the merge request runs now.
inline constexpr std::string_view queueRunning = "běží";
// A review of the merge request ended after the queue was written.
inline constexpr std::string_view queueFinished = "doběhlo";
// The help of the latter mark.
inline constexpr std::string_view queueFinishedHelp =
    "Review tohoto MR doběhlo až po zápisu fronty, takže její rozhodnutí už neplatí. "
    "Nové přinese další tick nebo Obnovit teď.";

// "12 otevřených MR, 1 běží, 3 způsobilých, 8 přeskočeno"; the running part
// only when something runs. The words do not change with the counts.
std::string queueSummary(std::int64_t open, std::int64_t running, std::int64_t eligible,
                         std::int64_t skipped);

// "běží" while running, else "doběhlo" once finished, else absent.
std::optional<std::string> reviewProgress(bool running, bool finished);

// The state of an open merge request: running and finished first, then what
// the tick decided ("čeká na review", "přeskočeno, draft" …).
std::string openMergeRequestState(const DryRunReport::Decision& decision, bool running, bool finished);

// The state of one of the user's own merge requests: running, finished, "bez
// review" or the reason of its own-review state; absent without one.
std::optional<std::string> ownReview(const OwnMergeRequest& request);

// The entry that starts every own merge request without a current review:
// "Všechny bez aktuálního review (5), teď se vejdou 2".
std::string ownReviewAll(std::int64_t count, std::int64_t room);

} // namespace tessaline::Labels
