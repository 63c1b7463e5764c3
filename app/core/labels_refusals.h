// Why a review cannot start: the application's own start gate and the bot's
// refusals of `review`. Merge requests reach these texts already written out
// ("!12", "api!12", "#7").
#pragma once

#include "core/date.h"
#include "core/manual_review.h"
#include "core/review_refusal.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaline::Labels {

// Why the start gate holds a review back; "Toto MR" stands in for a missing
// merge request.
std::string startBlocked(const ManualStart::Blocker& blocker, const std::optional<std::string>& mergeRequest);

// "Neběželo: !12 už recenzuje bot (od 14:05)." The time is judged by the
// user's calendar unless one is given.
std::string reviewRefused(const ReviewRefusal& refusal, std::string_view mergeRequest, Date now,
                          const Calendar& calendar = Calendar::current());

// "Neběželo. Běží 2 z 2 review najednou. …"
std::string reviewCapped(const ReviewCapRefusal& refusal);

// The merge request does not exist in the project: most likely a ticket number.
std::string reviewNotFound(std::string_view mergeRequest);

// The merge request does not wait for a re-review; the bot's reason code in
// Czech, an unknown code as written.
std::string rereviewRefused(std::string_view mergeRequest, std::string_view reason);

} // namespace tessaline::Labels
