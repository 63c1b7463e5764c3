// How long a pause asked for from the application lasts, in whole minutes.
#pragma once

#include "core/date.h"

#include <cstdint>
#include <optional>

namespace tessaline::PauseLength {

// The hours in minutes, to the nearest whole minute (halves away from zero).
// The bot's command raises anything below one minute to one.
std::int64_t minutes(double hours);

// The minutes from now until 08:00 of the next calendar day, rounded up. When
// 08:00 does not exist that day, the next existing time; when it exists twice,
// the first. None when the calendar cannot form that time.
std::optional<std::int64_t> minutesUntilTomorrowMorning(Date now, const Calendar& calendar);

} // namespace tessaline::PauseLength
