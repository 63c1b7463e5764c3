// Claude's reset texts ("3pm (Europe/Prague)", "Jan 5 at 3pm (Europe/Prague)")
// turned into instants.
#pragma once

#include "core/date.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

namespace ResetTime {

// The instant a reset text names, resolved against the moment the reading was
// taken: of the instants the text can mean around `readAt` (the day before, the
// same day and the day after; or, with a month and day, the year before, the
// same year and the year after) the nearest one wins, the earlier on a tie.
// A text that is not a reset text is read as an ISO 8601 instant. Every
// unusable text (unknown zone, hour outside 1…12, unknown month) gives absent.
// Safe to call from any thread.
std::optional<Date> parse(std::optional<std::string_view> text, Date readAt);

} // namespace ResetTime

} // namespace tessaline
