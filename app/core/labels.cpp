/*
 * Builds Czech display text from dates, durations, numbers and code-host references. The date
 * functions pick an ICU pattern by how near the date is to now, and formatDate looks that pattern
 * up in the shared FormatterCache. The cache keeps one DateFormatter per pattern, calendar
 * identifier and time zone, and each formatter guards its ICU object and its recent texts with its
 * own lock. The remaining functions keep no state between calls, and duration and number fall back
 * to simpler text when a value cannot be shown normally.
 */
#include "core/labels.h"

#include "core/isolated_text.h"
#include "core/numbers.h"

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace tessaline::Labels {

namespace {

constexpr const char* kLocale = "cs_CZ";

icu::UnicodeString unicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string utf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// An ICU calendar for our calendar value: Gregorian is proleptic, other
// identifiers go through the locale's calendar keyword. Null when ICU fails.
std::unique_ptr<icu::Calendar> makeCalendar(const Calendar& calendar) {
    UErrorCode status = U_ZERO_ERROR;
    // A raw pointer because both branches pass it to an ICU call that adopts it, so it must not be
    // deleted here. An id ICU does not know yields its unknown zone, which acts as GMT, rather
    // than null.
    icu::TimeZone* zone = icu::TimeZone::createTimeZone(unicode(calendar.timeZoneId()));
    std::unique_ptr<icu::Calendar> result;
    if (calendar.identifier() == "gregorian") {
        auto gregorian = std::make_unique<icu::GregorianCalendar>(zone, icu::Locale(kLocale), status);
        // Moves the Julian cutover before any date; by default ICU would give Julian days before
        // 15 October 1582.
        if (U_SUCCESS(status)) gregorian->setGregorianChange(-DBL_MAX, status);
        result = std::move(gregorian);
    } else {
        icu::Locale locale(kLocale);
        locale.setKeywordValue("calendar", calendar.identifier().c_str(), status);
        // ICU calls do nothing when handed a failed status, so it is cleared to let the creation
        // below be judged on its own.
        status = U_ZERO_ERROR;
        result.reset(icu::Calendar::createInstance(zone, locale, status));
    }
    if (U_FAILURE(status) || !result) return nullptr;
    result->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    result->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    return result;
}

// Date counts microseconds while ICU takes milliseconds as a double: 1,500,000 becomes 1500.0.
double udate(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / 1000.0;
}

bool isOtherForge(const std::optional<std::string>& forge) {
    return forge && (*forge == "github" || *forge == "bitbucket");
}

} // namespace

struct DateFormatter::Impl {
    // ICU formatters are not documented as safe for concurrent use; each one
    // formats under its own lock.
    mutable std::mutex lock;
    // Stays null when ICU rejects the pattern or locale; format() then gives empty text.
    std::unique_ptr<icu::SimpleDateFormat> format;
    // The texts of the dates formatted lately: lists redraw the same times
    // over and over. Emptied whenever it fills.
    static constexpr std::size_t recentLimit = 4096;
    // Keyed by the exact microsecond count, so two instants within the same minute have separate
    // entries even if their text is equal.
    std::unordered_map<Date::rep, std::string> recent;
};

DateFormatter::DateFormatter(std::string pattern, const Calendar& calendar)
    : pattern_(std::move(pattern)), impl_(std::make_unique<Impl>()) {
    UErrorCode status = U_ZERO_ERROR;
    auto format = std::make_unique<icu::SimpleDateFormat>(unicode(pattern_), icu::Locale(kLocale), status);
    if (U_FAILURE(status)) return;
    // adoptCalendar takes ownership, hence release(). Without a calendar of ours the formatter
    // keeps the one ICU chose for the locale.
    if (auto icuCalendar = makeCalendar(calendar)) format->adoptCalendar(icuCalendar.release());
    impl_->format = std::move(format);
}

// Defined here because deleting impl_ needs the complete Impl.
DateFormatter::~DateFormatter() = default;

std::string DateFormatter::format(Date date) const {
    // The pointer is set only in the constructor, so it can be tested before the lock is taken.
    if (!impl_->format) return {};
    const Date::rep key = date.time_since_epoch().count();
    // Held over lookup, formatting and insertion alike; the text is returned by value because a
    // later clear() would destroy the stored one.
    std::lock_guard guard(impl_->lock);
    if (const auto found = impl_->recent.find(key); found != impl_->recent.end()) return found->second;
    icu::UnicodeString out;
    impl_->format->format(udate(date), out);
    std::string text = utf8(out);
    if (impl_->recent.size() >= Impl::recentLimit) impl_->recent.clear();
    impl_->recent.emplace(key, text);
    return text;
}

FormatterCache& FormatterCache::shared() {
    static FormatterCache cache; // initialised once, thread-safe
    return cache;
}

std::string FormatterCache::key(std::string_view pattern, const Calendar& calendar) {
    std::string key(pattern);
    key += '|';
    key += calendar.identifier();
    key += '|';
    key += calendar.timeZoneId();
    return key;
}

// Lookup and creation share one lock, so threads asking for the same key get the same formatter,
// though others wait while ICU builds it. The shared pointer lets the caller format after the lock
// is released.
std::shared_ptr<const DateFormatter> FormatterCache::formatter(std::string_view pattern,
                                                               const Calendar& calendar) {
    std::string k = key(pattern, calendar);
    std::lock_guard guard(lock_);
    if (auto found = formatters_.find(k); found != formatters_.end()) return found->second;
    auto made = std::make_shared<const DateFormatter>(std::string(pattern), calendar);
    formatters_.emplace(std::move(k), made);
    return made;
}

std::size_t FormatterCache::size() const {
    std::lock_guard guard(lock_);
    return formatters_.size();
}

std::string formatDate(Date date, std::string_view pattern, const Calendar& calendar) {
    return FormatterCache::shared().formatter(pattern, calendar)->format(date);
}

std::string time(Date date, Date now, const Calendar& calendar) {
    return formatDate(date, calendar.isSameDay(date, now) ? "H:mm" : "E H:mm", calendar);
}

// With now on 5 March 2024: the same day gives "14:05", 1 February gives "1. 2. 14:05", and 31
// December 2023 gives "31. 12. 2023 14:05".
std::string runTime(Date date, Date now, const Calendar& calendar) {
    if (calendar.isSameDay(date, now)) return formatDate(date, "H:mm", calendar);
    if (calendar.isSameYear(date, now)) return formatDate(date, "d. M. H:mm", calendar);
    return formatDate(date, "d. M. yyyy H:mm", calendar);
}

// The quotes make v a literal word; bare, it is ICU's pattern letter for a time zone name.
std::string atTime(Date date, Date now, const Calendar& calendar) {
    if (calendar.isSameDay(date, now)) return formatDate(date, "'v' H:mm", calendar);
    if (calendar.isSameYear(date, now)) return formatDate(date, "d. M. 'v' H:mm", calendar);
    return formatDate(date, "d. M. yyyy 'v' H:mm", calendar);
}

std::string logTime(Date date, const Calendar& calendar) {
    return formatDate(date, "H:mm:ss", calendar);
}

// Seconds are cut, minutes rounded: 59.9 gives "59 s", 90 gives "2 min", and 3570 rounds to 60
// minutes, so "1 h 0 min".
std::string duration(std::optional<double> seconds) {
    if (!seconds || std::isnan(*seconds) || *seconds < 0) return "–";
    if (*seconds < 60) return formatInteger(static_cast<std::int64_t>(*seconds)) + " s";
    // A minute count beyond a signed 64-bit integer (infinity included) is no
    // length anyone can read: it is shown as unknown.
    double minutes = std::round(*seconds / 60);
    // The bound is exclusive because 2^63 itself does not fit; casting it would be undefined.
    if (!(minutes < 0x1p63)) return "–";
    auto m = static_cast<std::int64_t>(minutes);
    if (m >= 60) return formatInteger(m / 60) + " h " + formatInteger(m % 60) + " min";
    return formatInteger(m) + " min";
}

std::string age(Date start, Date now) {
    // In floating point: the difference of two far-apart dates does not fit
    // the microsecond count.
    double elapsed = (static_cast<double>(now.time_since_epoch().count()) -
                      static_cast<double>(start.time_since_epoch().count())) /
                     1e6;
    // Under a minute, or with a start after now, nothing is shown. The separator comes with the
    // text, so callers can append the result directly: 60 seconds gives " · 1 min".
    if (!(elapsed >= 60)) return "";
    return " · " + duration(elapsed);
}

std::string number(double value, FractionDigits digits) {
    // ICU accepts 0…999 fraction digits; keep the range inside it and ordered.
    int min = std::clamp(digits.min, 0, 999);
    // Clamped against the already limited min, so {5, 2} becomes 5 and 5.
    int max = std::clamp(digits.max, min, 999);
    UErrorCode status = U_ZERO_ERROR;
    auto formatted = icu::number::NumberFormatter::withLocale(icu::Locale(kLocale))
                         .precision(icu::number::Precision::minMaxFraction(min, max))
                         .formatDouble(value, status);
    icu::UnicodeString text = formatted.toString(status);
    // One check covers both steps, since a failed status passes through toString.
    if (U_FAILURE(status)) return formatShortest(value);
    return utf8(text);
}

std::string money(double usd) {
    return number(usd, {2, 2}) + " $";
}

// The last item is joined with "a" (and): x, y, z gives "x, y a z".
std::string list(const std::vector<std::string>& items) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += i + 1 == items.size() ? " a " : ", ";
        out += items[i];
    }
    return out;
}

std::string leadIn(std::string_view lead, std::string_view text) {
    std::string led(lead);
    if (showsNothing(text)) return led;
    led += ": ";
    led += text;
    return led;
}

std::string bracketed(std::string_view lead, std::string_view text) {
    std::string led(lead);
    if (showsNothing(text)) return led;
    led += " (";
    led += text;
    led += ')';
    return led;
}

// The whole count decides, not its last digit: 3 takes few, while 0, 22 and negative counts take
// many.
std::string plural(std::int64_t count, std::string_view one, std::string_view few, std::string_view many) {
    if (count == 1) return std::string(one);
    if (count >= 2 && count <= 4) return std::string(few);
    return std::string(many);
}

std::string requestWord(const std::optional<std::string>& forge) {
    return isOtherForge(forge) ? "PR" : "MR";
}

std::string requestNumber(std::int64_t number, const std::optional<std::string>& forge) {
    return (isOtherForge(forge) ? "#" : "!") + formatInteger(number);
}

std::string mr(std::int64_t number) {
    return "!" + formatInteger(number);
}

std::string thisRequest(const std::optional<std::string>& forge) {
    return isOtherForge(forge) ? "tento PR" : "toto MR";
}

// An absent forge reads as GitLab; an unknown one keeps its own name here, though requestWord and
// requestNumber treat it like GitLab.
std::string forgeGenitive(const std::optional<std::string>& forge) {
    if (!forge || *forge == "gitlab") return "GitLabu";
    if (*forge == "github") return "GitHubu";
    if (*forge == "bitbucket") return "Bitbucketu";
    return "forge " + *forge;
}

std::string fromForge(const std::optional<std::string>& forge) {
    return "z " + forgeGenitive(forge);
}

// "na" takes the locative, which for these three names has the same form as the genitive.
std::string onForge(const std::optional<std::string>& forge) {
    return "na " + forgeGenitive(forge);
}

std::string toForge(const std::optional<std::string>& forge) {
    return "do " + forgeGenitive(forge);
}

} // namespace tessaline::Labels
