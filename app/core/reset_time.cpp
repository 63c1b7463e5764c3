/*
 * Turns a reset text into the instant nearest to the moment it was read. The text is trimmed and
 * matched as a whole against one shared ICU pattern, and its zone picks the calendar in which the
 * wall time is placed. Up to three candidate instants are built, a year apart when the text has a
 * month and day and a day apart otherwise, and the one closest to readAt is returned. A text the
 * pattern does not match goes to ISODate::parse, while a matching text with an unusable part gives
 * absent.
 */
#include "core/reset_time.h"

#include "core/numbers.h"
#include "core/text.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace tessaline {

namespace {

// The compiled reset-text pattern and the numbers of its named groups. Built
// once (a function-local static initialises thread-safely) and only read
// afterwards: every call makes its own matcher.
struct ResetPattern {
    std::unique_ptr<icu::RegexPattern> pattern;
    int month = -1, day = -1, hour = -1, minute = -1, meridiem = -1, zone = -1;

    ResetPattern() {
        UErrorCode status = U_ZERO_ERROR;
        UParseError parseError{};
        // Month and day come together or not at all, as in "Jan 5 at 3pm (Europe/Prague)" or "Jan
        // 5, 3:30pm (Europe/Prague)". Case is ignored, so "3PM" matches too.
        pattern.reset(icu::RegexPattern::compile(
            icu::UnicodeString::fromUTF8("(?:(?<month>[A-Za-z]{3}) (?<day>\\d{1,2})(?: at|,) )?"
                                         "(?<hour>\\d{1,2})(?::(?<minute>\\d{2}))?\\s?(?<meridiem>[ap]m) "
                                         "\\((?<zone>[^)]+)\\)"),
            UREGEX_CASE_INSENSITIVE, parseError, status));
        if (U_FAILURE(status) || !pattern) {
            // A null pattern tells parse to read the text as ISO 8601 only; the group numbers then
            // stay -1.
            pattern.reset();
            return;
        }
        auto number = [&](const char16_t* name) {
            UErrorCode groupStatus = U_ZERO_ERROR;
            int32_t n = pattern->groupNumberFromName(icu::UnicodeString(name), groupStatus);
            return U_SUCCESS(groupStatus) ? n : -1;
        };
        month = number(u"month");
        day = number(u"day");
        hour = number(u"hour");
        minute = number(u"minute");
        meridiem = number(u"meridiem");
        zone = number(u"zone");
    }
};

const ResetPattern& resetPattern() {
    static const ResetPattern compiled;
    return compiled;
}

// A single line's white space: the Unicode space separators and the tab.
bool isLineSpace(UChar32 c) {
    return c == U'\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

// Steps by code point rather than by UTF-16 unit, so a surrogate pair is tested as one character.
// A text of white space only gives the empty string.
icu::UnicodeString trimmedLineSpace(const icu::UnicodeString& text) {
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end) {
        UChar32 c = text.char32At(start);
        if (!isLineSpace(c)) break;
        start += U16_LENGTH(c);
    }
    while (end > start) {
        int32_t last = text.moveIndex32(end, -1);
        if (!isLineSpace(text.char32At(last))) break;
        end = last;
    }
    return icu::UnicodeString(text, start, end - start);
}

// The text of a group; absent when the group did not take part in the match.
std::optional<std::string> capture(icu::RegexMatcher& matcher, int group) {
    if (group < 0) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // ICU gives start -1 for a group that was skipped, such as the minute in "3pm". Asking for its
    // text alone would give an empty string, which looks like a present group.
    if (matcher.start(group, status) < 0 || U_FAILURE(status)) return std::nullopt;
    icu::UnicodeString value = matcher.group(group, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string out;
    value.toUTF8String(out);
    return out;
}

std::optional<std::int64_t> decimal(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // Only plain digits: the pattern already guarantees no sign.
    return parseInteger(*text);
}

constexpr std::array<std::string_view, 12> monthNames{"jan", "feb", "mar", "apr", "may", "jun",
                                                      "jul", "aug", "sep", "oct", "nov", "dec"};

} // namespace

std::optional<Date> ResetTime::parse(std::optional<std::string_view> optionalText, Date readAt) {
    if (!optionalText) return std::nullopt;
    std::string_view text = *optionalText;
    const ResetPattern& compiled = resetPattern();
    if (!compiled.pattern) return ISODate::parse(text);

    icu::UnicodeString subject =
        trimmedLineSpace(icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), (int32_t)text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled.pattern->matcher(subject, status));
    if (U_FAILURE(status) || !matcher) return ISODate::parse(text);
    bool matched = matcher->matches(status);
    if (U_FAILURE(status) || !matched) return ISODate::parse(text);

    std::optional<std::string> zone = capture(*matcher, compiled.zone);
    if (!zone) return std::nullopt;
    Calendar calendar(*zone, "gregorian");
    if (!calendar.hasKnownTimeZone()) return std::nullopt;

    std::optional<std::int64_t> hour = decimal(capture(*matcher, compiled.hour));
    if (!hour || *hour < 1 || *hour > 12) return std::nullopt;

    bool afternoon = lowercased(capture(*matcher, compiled.meridiem).value_or("")) == "pm";
    // The remainder turns 12 into 0 before the afternoon is added: 12am gives 0, 12pm gives 12 and
    // 3pm gives 15.
    int hourOfDay = static_cast<int>(*hour % 12) + (afternoon ? 12 : 0);
    int minute = static_cast<int>(decimal(capture(*matcher, compiled.minute)).value_or(0));

    std::vector<Date> candidates;
    std::optional<std::string> monthText = capture(*matcher, compiled.month);
    std::optional<std::int64_t> day = decimal(capture(*matcher, compiled.day));
    if (monthText && day) {
        std::string lowered = lowercased(*monthText);
        // Months count from 1, so 0 is free to mean that the three letters name no month, as with
        // "abc".
        int month = 0;
        for (std::size_t i = 0; i < monthNames.size(); ++i)
            if (lowered == monthNames[i]) month = static_cast<int>(i) + 1;
        if (month == 0) return std::nullopt;
        // The year is the one readAt has in the text's zone. Near New Year the neighbours matter:
        // "Jan 1 at 3pm" read on 31 December 2025 means 2026, which is closer than 2025 or 2027.
        int year = calendar.components(readAt).year;
        for (int offset : {-1, 0, 1})
            if (auto date = calendar.date(year + offset, month, static_cast<int>(*day), hourOfDay, minute))
                candidates.push_back(*date);
    } else {
        // Read at 00:30, "11pm" means yesterday's, 1.5 hours away, and not today's, 22.5 hours
        // away. Each day's date is taken apart and the hour set on it, so that the result is a
        // clock time and not a number of hours after midnight.
        Date start = calendar.startOfDay(readAt);
        for (int offset : {-1, 0, 1}) {
            Calendar::Components on = calendar.components(calendar.addingDays(start, offset));
            if (auto date = calendar.date(on.year, on.month, on.day, hourOfDay, minute, 0))
                candidates.push_back(*date);
        }
    }

    if (candidates.empty()) return std::nullopt;
    auto distance = [&](Date date) { return date > readAt ? date - readAt : readAt - date; };
    Date best = candidates.front();
    // Candidates stand in ascending order and the comparison is strict, so on a tie the earlier
    // one stays.
    for (Date candidate : candidates)
        if (distance(candidate) < distance(best)) best = candidate;
    return best;
}

} // namespace tessaline
