/*
 * Words the subscription windows: titles, row lines, notes, help and the age of a reading. Most
 * texts that name a coming reset or a reached cap get their time from resetPhrase, which gives
 * nothing for a moment that is not ahead; its callers then drop that part or the whole line.
 * usageRowLines gathers the lines under a bar, and usageWindowHelp joins given lines below the
 * reset. Shares arrive as fractions and pass through percentOf, while values already in per cent
 * are printed directly.
 */
#include "core/labels_usage_windows.h"

#include "core/labels.h"
#include "core/labels_costs.h"
#include "core/numbers.h"
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tessaline::Labels {

namespace {

// A share as whole per cent, halves away from zero; saturates instead of
// overflowing, NaN gives 0.
std::string percentOf(double share) {
    // For example 0.625 gives 62.5, which rounds to 63.
    const double rounded = std::round(share * 100);
    if (std::isnan(rounded)) return "0";
    // The largest int64 has no exact double, but 2^63 does. Hence the upper test includes the
    // bound, while the lower one lets -2^63 through, since that value still fits; the cast below
    // would be undefined outside this range.
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (rounded >= bound) return formatInteger(std::numeric_limits<std::int64_t>::max());
    if (rounded < -bound) return formatInteger(std::numeric_limits<std::int64_t>::min());
    return formatInteger(static_cast<std::int64_t>(rounded));
}

std::string weekdayPhrase(int weekday) {
    static constexpr std::array<std::string_view, 7> phrases{
        "v neděli", "v pondělí", "v úterý", "ve středu", "ve čtvrtek", "v pátek", "v sobotu"};
    // Weekdays count from 1 for Sunday. A number outside 1 to 7 is taken as Sunday, which keeps
    // the index inside the array.
    if (weekday < 1 || weekday > 7) weekday = 1;
    return std::string(phrases[static_cast<std::size_t>(weekday - 1)]);
}

} // namespace

std::string usageWindowTitle(const ProviderUsage::Window& window) {
    using Kind = ProviderUsage::Window::Kind;
    if (window.kind == Kind::fiveHour) return "5h okno";
    if (window.kind == Kind::weekly) return "Týden";
    // Lengths below 1 must leave here: 0 is divisible by 1440 and would become "Okno 0 dní".
    if (!window.durationMins || *window.durationMins < 1) return "Okno";
    std::int64_t minutes = *window.durationMins;
    if (minutes == 1440) return "Den";
    // Days are tested before hours because a multiple of 1440 is also one of 60. So 2880 gives
    // "Okno 2 dní", 300 "Okno 5 h" and 90 "Okno 90 min".
    if (minutes % 1440 == 0) return "Okno " + formatInteger(minutes / 1440) + " dní";
    if (minutes % 60 == 0) return "Okno " + formatInteger(minutes / 60) + " h";
    return "Okno " + formatInteger(minutes) + " min";
}

std::string usageHeading(Provider provider) {
    return "Okna předplatného: " + std::string(title(provider));
}

std::string usageLeft(const ProviderUsage::Window& window) {
    return std::string(usageLeftWord) + " " + formatInteger(window.shownLeftPct()) + " %";
}

std::string usageEvenLeft(double share, std::optional<std::int64_t> cap) {
    std::string text = "rovnoměrně";
    if (cap) text += " do stropu " + formatInteger(*cap) + " %";
    text += " by teď zbývalo " + percentOf(share) + " %";
    return text;
}

std::optional<std::string> usageOutlook(const UsageOutlook& outlook, std::optional<std::int64_t> cap,
                                        Date now, const Calendar& calendar) {
    const std::optional<Date> reached = outlook.reachedAt();
    if (!reached) return "Stejným tempem vydrží do resetu";
    std::optional<std::string> phrase = resetPhrase(reached, now, calendar);
    // When the time reached is already past there is no phrase, and the line is left out rather
    // than shown without its time.
    if (!phrase) return std::nullopt;
    if (!cap) return "Stejným tempem se týden vyčerpá " + *phrase;
    return "Stejným tempem dojde na strop " + formatInteger(*cap) + " % " + *phrase;
}

std::vector<std::string> usageRowLines(const ProviderUsage::Window& window, const UsageRowState& state,
                                       Date now, const Calendar& calendar) {
    std::vector<std::string> lines;
    std::string used = "Využito " + formatInteger(window.shownPct()) + " %";
    if (state.reserve) used += " · bot nechá posledních " + percentOf(*state.reserve) + " %";
    lines.push_back(std::move(used));
    if (state.evenLeft) lines.push_back("Čárka: " + usageEvenLeft(*state.evenLeft, state.cap));
    if (state.outlook)
        if (auto text = usageOutlook(*state.outlook, state.cap, now, calendar))
            lines.push_back(std::move(*text));
    return lines;
}

std::string usageNote(const UsageWindowNote& note, Date now, const Calendar& calendar) {
    // Whatever the note holds besides CapReached reads as a window waiting for a new measurement.
    const auto* reached = std::get_if<UsageWindowNote::CapReached>(&note.value);
    if (!reached) return "po resetu, čeká na nové měření";
    std::string text = "strop dosažen";
    if (auto phrase = resetPhrase(reached->resetsAt, now, calendar)) text += " · reset " + *phrase;
    return text;
}

std::string usageMeasured(Date measuredAt, const std::optional<UsageEntry::Batch>& batch, Date now,
                          const Calendar& calendar) {
    std::string text = "Měřeno " + time(measuredAt, now, calendar);
    if (batch) text += " po " + usageLabel(batch->label) + ", " + formatInteger(batch->jobCount) + " job(ů)";
    return text;
}

std::string staleUsage(Date measuredAt, const std::vector<ProviderUsage::Window>& windows, Date now,
                       const Calendar& calendar) {
    std::string text = "Stará data · měřeno " + time(measuredAt, now, calendar);
    const auto reset =
        std::count_if(windows.begin(), windows.end(),
                      [&](const ProviderUsage::Window& window) { return window.hasReset(now); });
    // The singular needs exactly one window, and that one reset; one reset window out of two still
    // gets the plural.
    if (reset == 0) return text;
    text +=
        reset == 1 && windows.size() == 1 ? " · okno se mezitím resetovalo" : " · okna se mezitím resetovala";
    return text;
}

std::string usageWindowHelp(const std::optional<Date>& resetsAt,
                            const std::optional<std::string>& resetWording,
                            const std::vector<std::string>& lines, Date now, const Calendar& calendar) {
    std::vector<std::string> parts;
    // A known time takes precedence: resetWording is looked at only when resetsAt is absent, even
    // if that time has passed.
    if (resetsAt) {
        if (*resetsAt <= now)
            parts.emplace_back("Okno se od měření resetovalo");
        else if (auto phrase = resetPhrase(resetsAt, now, calendar))
            parts.push_back("Reset " + *phrase);
    } else if (auto wording = nonBlank(resetWording)) {
        parts.push_back("reset: " + *wording);
    }
    for (const std::string& line : lines)
        if (!line.empty()) parts.push_back(line);
    return joinedTexts(parts, "\n");
}

std::optional<std::string> resetPhrase(const std::optional<Date>& date, Date now, const Calendar& calendar) {
    if (!date || !(*date > now)) return std::nullopt;
    // Rounding comes before the ranges are tested, so 59.6 minutes become 60 and read "za 1 h",
    // not "za 60 min".
    const double minutes = std::round(secondsBetween(now, *date) / 60);
    // Built by appending: g++ 12 warns (-Wrestrict) about "literal" + text.
    std::string text = "za ";
    if (minutes <= 59) {
        // Less than half a minute rounds to 0; the lower limit of 1 turns 20 seconds into "za 1
        // min".
        text += formatInteger(std::max<std::int64_t>(1, static_cast<std::int64_t>(minutes)));
        text += " min";
        return text;
    }
    // Up to 11 hours 59 minutes the wait is given as a length: 125 is "za 2 h 5 min", 120 just "za
    // 2 h". From 720 minutes on a clock time follows.
    if (minutes <= 719) {
        const auto m = static_cast<std::int64_t>(minutes);
        text += formatInteger(m / 60);
        text += " h";
        if (m % 60 != 0) {
            text += ' ';
            text += formatInteger(m % 60);
            text += " min";
        }
        return text;
    }
    const Calendar::Components parts = calendar.components(*date);
    std::string clock =
        formatInteger(parts.hour) + ":" + (parts.minute < 10 ? "0" : "") + formatInteger(parts.minute);
    // Whole calendar days between the two local days; a day of 23 or 25 hours
    // around a change of time still counts as one.
    const double days =
        std::round(secondsBetween(calendar.startOfDay(now), calendar.startOfDay(*date)) / 86400);
    // The count runs from midnight to midnight, so 23:00 to 12:00 the next day is 1, "zítra",
    // though only 13 hours apart. A 23-hour day gives 82800 / 86400, about 0.96, and rounds to 1.
    if (days <= 0) return "dnes " + clock;
    if (days == 1) return "zítra " + clock;
    // Seven days ahead has the same weekday as today, so from there on the date is written
    // instead.
    if (days <= 6) return weekdayPhrase(parts.weekday) + " " + clock;
    return formatInteger(parts.day) + ". " + formatInteger(parts.month) + ". " + clock;
}

} // namespace tessaline::Labels
