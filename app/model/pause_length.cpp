#include "model/pause_length.h"

#include <cmath>
#include <limits>

namespace tessaline::PauseLength {

std::int64_t minutes(double hours) {
    const double minutes = std::round(hours * 60); // halves away from zero
    if (std::isnan(minutes)) return 0;
    // A pause beyond any calendar is as good as the longest one that fits.
    constexpr double limit = 1e15;
    if (minutes > limit) return static_cast<std::int64_t>(limit);
    if (minutes < -limit) return -static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(minutes);
}

std::optional<std::int64_t> minutesUntilTomorrowMorning(Date now, const Calendar& calendar) {
    const Date tomorrow = calendar.addingDays(now, 1);
    const auto day = calendar.components(tomorrow);
    const auto target = calendar.date(day.year, day.month, day.day, 8, 0, 0);
    if (!target) return std::nullopt;
    const auto micros = (*target - now).count();
    if (micros <= 0) return std::nullopt;
    constexpr std::int64_t perMinute = 60'000'000;
    return (micros + perMinute - 1) / perMinute;
}

} // namespace tessaline::PauseLength
