// Texts of the popover's follow-up lists: the re-review candidates, the merge
// requests left for a human reviewer and the problem count. The queue's own
// texts are in labels_queue.h.
#pragma once

#include "core/date.h"
#include "core/dry_run_report.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline::Labels {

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
