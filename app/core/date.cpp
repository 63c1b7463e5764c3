/*
 * Converts between moments, counted in microseconds since 1970, and calendar fields, day keys and
 * ISO 8601 text. Work in a time zone goes through ICU calendars cached per thread; ICU gets whole
 * milliseconds, so the finer part is split off and, where it matters, added back. ISO parsing and
 * formatting use plain integer arithmetic in UTC and need no ICU. Values outside the 64-bit range
 * come back as absent or are held at the limit, depending on the function. The current zone is
 * detected once and looked up again when its sources change.
 */
#include "core/date.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

namespace tessaline {

using std::chrono::microseconds;

namespace {

constexpr std::int64_t microsPerSecond = 1'000'000;
constexpr std::int64_t microsPerMilli = 1'000;

// The representable range, in microseconds since 1970 (about ±292 000 years).
constexpr std::int64_t minMicros = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t maxMicros = std::numeric_limits<std::int64_t>::max();

Date fromMicros(std::int64_t micros) {
    return Date(microseconds(micros));
}

// C++ division rounds towards zero, which would put moments just before 1970 into the wrong unit.
// Here -1 / 1000 gives -1 instead of 0. The divisor must not be zero.
std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// The ICU moment (whole milliseconds) of a date, and the microseconds left over.
UDate toUDate(Date date) {
    return static_cast<UDate>(floorDiv(date.time_since_epoch().count(), microsPerMilli));
}

// The counterpart of toUDate, always 0 to 999: for -1 microsecond the millisecond is -1 and the
// rest 999, and -1000 + 999 is -1 again.
std::int64_t subMillisecond(Date date) {
    const std::int64_t rest = date.time_since_epoch().count() % microsPerMilli;
    return rest < 0 ? rest + microsPerMilli : rest;
}

// ICU milliseconds (plus extra microseconds) back to a date; absent beyond the range.
std::optional<Date> fromUDate(UDate millis, std::int64_t extraMicros = 0) {
    if (!std::isfinite(millis)) return std::nullopt;
    const double micros = millis * static_cast<double>(microsPerMilli);
    // 2^63 is exactly representable; stay strictly inside it.
    if (micros >= 9.2233720368547e18 || micros <= -9.2233720368547e18) return std::nullopt;
    // The bound above lies roughly 75 000 microseconds inside the 64-bit range, so adding a rest
    // of up to 999 cannot overflow.
    return fromMicros(static_cast<std::int64_t>(micros) + extraMicros);
}

bool isLeapYear(long long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(long long year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && isLeapYear(year)) return 29;
    // The month indexes the table unchecked, so callers must have tested 1 to 12 before; they do
    // so earlier in the same condition.
    return days[month - 1];
}

// ICU hands over a new zone object that the caller owns, hence the unique_ptr.
std::unique_ptr<icu::TimeZone> makeZone(const std::string& id) {
    return std::unique_ptr<icu::TimeZone>(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(icu::StringPiece(id.data(), id.size()))));
}

// ICU answers an id it does not know with its unknown zone, which behaves as UTC.
bool isKnownZone(const icu::TimeZone* zone) {
    if (!zone) return false;
    icu::UnicodeString id;
    zone->getID(id);
    return id != UNICODE_STRING_SIMPLE(UCAL_UNKNOWN_ZONE_ID);
}

// A proleptic Gregorian calendar in the zone, kept per thread and per zone so
// that readers of long files do not build one for every record.
icu::GregorianCalendar* calendarFor(const std::string& zoneId) {
    struct Cached {
        std::string zoneId;
        std::unique_ptr<icu::GregorianCalendar> calendar;
    };
    // Four slots are reused in turn, so a fifth zone destroys the oldest calendar. A returned
    // pointer is therefore good only until later calls on the same thread ask for other zones.
    // Being per thread, the calendars can be changed without a lock.
    thread_local Cached cached[4];
    thread_local unsigned next = 0;
    for (Cached& entry : cached) {
        if (entry.calendar && entry.zoneId == zoneId) return entry.calendar.get();
    }
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the zone, hence release().
    auto calendar = std::make_unique<icu::GregorianCalendar>(makeZone(zoneId).release(), status);
    if (U_FAILURE(status)) return nullptr;
    // By default ICU switches to the Julian calendar for dates before October 1582. Moving the
    // change to the earliest date keeps Gregorian rules throughout, in line with civilFromDays.
    calendar->setGregorianChange(U_DATE_MIN, status);
    // These options decide local times around clock changes. If clocks jump from 02:00 to 03:00,
    // 02:30 becomes 03:00; a time that occurs twice means its first occurrence. ICU honours the
    // skipped-time option only in lenient mode, which is set below.
    calendar->setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
    calendar->setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);
    calendar->setLenient(true);
    if (U_FAILURE(status)) return nullptr;
    // A slot is taken only once the calendar is fully set up, so a failed one is never cached.
    Cached& slot = cached[next++ % 4];
    slot.zoneId = zoneId;
    slot.calendar = std::move(calendar);
    return slot.calendar.get();
}

int field(icu::GregorianCalendar& calendar, UCalendarDateFields which, UErrorCode& status) {
    return calendar.get(which, status);
}

void appendPadded(std::string& out, long long value, int width) {
    if (value < 0) {
        // As "%0*d" does: the sign counts towards the width.
        out.push_back('-');
        value = -value;
        --width;
    }
    const std::string digits = std::to_string(value);
    // Pads but never cuts: with width 4, 5 becomes "0005", -5 becomes "-005" and 12345 stays
    // whole.
    for (int i = static_cast<int>(digits.size()); i < width; ++i) out.push_back('0');
    out += digits;
}

// "yyyy-MM-dd" as "%04d-%02d-%02d" writes it.
std::string dayKey(long long year, int month, int day) {
    std::string key;
    appendPadded(key, year, 4);
    key.push_back('-');
    appendPadded(key, month, 2);
    key.push_back('-');
    appendPadded(key, day, 2);
    return key;
}

// Proleptic Gregorian year, month and day of a day number since 1970-01-01,
// for the whole range of Date (std::chrono::year stops at ±32767).
struct CivilDay {
    std::int64_t year;
    int month;
    int day;
};

CivilDay civilFromDays(std::int64_t days) {
    // Moves day 0 to 1 March of year 0. With years starting in March the leap day comes last, so
    // it does not shift the months before it.
    days += 719'468;
    // The Gregorian calendar repeats every 400 years, which are 146 097 days. Rounding down keeps
    // dayOfEra within 0 to 146 096 for days before year 0 too.
    const std::int64_t era = floorDiv(days, 146'097);
    const std::int64_t dayOfEra = days - era * 146'097;
    // Takes out the leap days so that dividing by 365 gives the year. For 1970-01-01 the shifted
    // number 719 468 is era 4, day 135 080; (135 080 - 92 + 3 - 0) / 365 is 369, and dayOfYear
    // comes out as 306.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months are counted from March as 0, with lengths that follow a 153-day pattern for five
    // months. Day 306 gives index 10 and day 1.
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    // Index 0 to 9 is March to December; 10 and 11 are January and February, which belong to the
    // next civil year. So index 10 is month 1, and 369 + 1600 + 1 is 1970.
    const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

} // namespace

double secondsSince1970(Date date) {
    return static_cast<double>(date.time_since_epoch().count()) / static_cast<double>(microsPerSecond);
}

std::optional<Date> dateFromSeconds(double seconds) {
    if (!std::isfinite(seconds)) return std::nullopt;
    const double micros = std::round(seconds * static_cast<double>(microsPerSecond));
    // The range must be tested before the cast, because converting a double that does not fit into
    // an integer is undefined.
    if (micros >= 9.2233720368547e18 || micros <= -9.2233720368547e18) return std::nullopt;
    return fromMicros(static_cast<std::int64_t>(micros));
}

// Positive when b is later. From -0.5 s to 1.25 s the whole seconds give 1 - 0 and the remainders
// 0.25 + 0.5, together 1.75.
double secondsBetween(Date a, Date b) {
    // Differences of whole seconds and of the remainders stay exact and never overflow.
    const std::int64_t am = a.time_since_epoch().count();
    const std::int64_t bm = b.time_since_epoch().count();
    const double whole = static_cast<double>(bm / microsPerSecond) - static_cast<double>(am / microsPerSecond);
    const double rest = static_cast<double>(bm % microsPerSecond - am % microsPerSecond);
    return whole + rest / static_cast<double>(microsPerSecond);
}

Date addingSeconds(Date date, double seconds) {
    // NaN leaves the date as it is; other offsets that lead out of the range stop at its nearer
    // end.
    if (std::isnan(seconds)) return date;
    const Date limit = fromMicros(seconds > 0 ? maxMicros : minMicros);
    // Any offset of 9.2e12 s or more leaves the range from every start.
    if (std::fabs(seconds) >= 9.2e12) return limit;
    // Below 9.2e12 seconds the product fits into 64 bits, so only the sum needs an overflow check.
    const auto delta = static_cast<std::int64_t>(std::llround(seconds * static_cast<double>(microsPerSecond)));
    std::int64_t sum = 0;
    if (__builtin_add_overflow(date.time_since_epoch().count(), delta, &sum)) return limit;
    return fromMicros(sum);
}

Date now() {
    return std::chrono::time_point_cast<microseconds>(std::chrono::system_clock::now());
}

Calendar::Calendar(std::string timeZoneId, std::string identifier)
    : timeZoneId_(std::move(timeZoneId)), identifier_(std::move(identifier)) {}

namespace {

// What the user's zone is read from: TZ, and /etc/localtime (a link or a
// copy of a zone file). The same sources give the same zone, so the zone is
// looked up again only when one of them changed.
std::string zoneSources() {
    std::string key;
    if (const char* tz = std::getenv("TZ")) {
        // The prefix tells an empty TZ from one that is not set.
        key += "TZ=";
        key += tz;
    }
    key += '\n';
    struct stat status {};
    // lstat describes the link itself and readlink adds its target, so pointing the link elsewhere
    // changes the key. For a copied file readlink fails, and inode, size and modification time
    // have to show the change.
    if (::lstat("/etc/localtime", &status) == 0) {
        key += std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino) + ":" +
               std::to_string(status.st_size) + ":" + std::to_string(status.st_mtim.tv_sec) + "." +
               std::to_string(status.st_mtim.tv_nsec);
        char target[4096];
        const ssize_t length = ::readlink("/etc/localtime", target, sizeof target);
        if (length > 0) key.append(target, static_cast<std::size_t>(length));
    }
    return key;
}

} // namespace

Calendar Calendar::current() {
    static std::mutex guard;
    static std::string lastSources;
    static std::optional<Calendar> last;
    // Read before detection: if the zone changes in between, the stored key is already outdated
    // and the next call detects again.
    const std::string sources = zoneSources();
    {
        std::lock_guard lock(guard);
        if (last && sources == lastSources) return *last;
    }
    // Detection runs without the lock, so a slow lookup does not hold up other threads. Two
    // threads may detect at the same time; the later one overwrites the stored result.
    Calendar found = detected();
    std::lock_guard lock(guard);
    lastSources = sources;
    last = found;
    return found;
}

// Tries TZ first, then the zone of the host, and settles for UTC when neither gives an id that ICU
// knows.
Calendar Calendar::detected() {
    std::string id;
    if (const char* tz = std::getenv("TZ"); tz && *tz) {
        std::string_view value = tz;
        // POSIX allows a colon before the name, so ":Europe/Prague" means Europe/Prague.
        if (value.front() == ':') value.remove_prefix(1);
        // A file path such as /usr/share/zoneinfo/Europe/Prague names the zone after "zoneinfo/".
        if (const auto at = value.find("zoneinfo/"); at != std::string_view::npos) {
            // 9 is the length of "zoneinfo/", so what remains is the zone id.
            value.remove_prefix(at + 9);
        }
        id = std::string(value);
        // A value ICU cannot name is dropped here, which lets the host's zone be tried next.
        if (!Calendar(id).hasKnownTimeZone()) id.clear();
    }
    if (id.empty()) {
        std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
        if (isKnownZone(host.get())) {
            icu::UnicodeString hostId;
            host->getID(hostId);
            hostId.toUTF8String(id);
        }
    }
    if (id.empty()) id = "UTC";
    return Calendar(std::move(id));
}

bool Calendar::hasKnownTimeZone() const {
    return isKnownZone(makeZone(timeZoneId_).get());
}

Calendar::Components Calendar::components(Date date) const {
    // Lists ask the same few moments again and again (now, beside each row's
    // time): the last ones asked on this thread are remembered.
    struct Known {
        std::string zone;
        Date date;
        Components parts;
    };
    // Slots are overwritten in turn, and a hit does not renew an entry. The key needs only zone
    // and date, because componentsNow uses nothing else of the calendar.
    thread_local std::array<std::optional<Known>, 4> known;
    thread_local std::size_t nextKnown = 0;
    for (const auto& entry : known) {
        if (entry && entry->date == date && entry->zone == timeZoneId_) return entry->parts;
    }
    Components parts = componentsNow(date);
    known[nextKnown] = Known{timeZoneId_, date, parts};
    nextKnown = (nextKnown + 1) % known.size();
    return parts;
}

Calendar::Components Calendar::componentsNow(Date date) const {
    Components parts;
    icu::GregorianCalendar* calendar = calendarFor(timeZoneId_);
    if (!calendar) return parts;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    // The extended year runs on through zero and below, so no era has to be read: 1 BC is year 0.
    parts.year = field(*calendar, UCAL_EXTENDED_YEAR, status);
    // ICU counts months from 0.
    parts.month = field(*calendar, UCAL_MONTH, status) + 1;
    parts.day = field(*calendar, UCAL_DATE, status);
    parts.hour = field(*calendar, UCAL_HOUR_OF_DAY, status);
    parts.minute = field(*calendar, UCAL_MINUTE, status);
    parts.second = field(*calendar, UCAL_SECOND, status);
    // ICU numbers weekdays from 1 for Sunday to 7 for Saturday.
    parts.weekday = field(*calendar, UCAL_DAY_OF_WEEK, status);
    // One check is enough for all the calls above, since ICU functions do nothing once the status
    // holds a failure.
    if (U_FAILURE(status)) return Components{};
    return parts;
}

Date Calendar::startOfDay(Date date) const {
    icu::GregorianCalendar* calendar = calendarFor(timeZoneId_);
    if (!calendar) return date;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    const int year = field(*calendar, UCAL_EXTENDED_YEAR, status);
    const int month = field(*calendar, UCAL_MONTH, status);
    const int day = field(*calendar, UCAL_DATE, status);
    if (U_FAILURE(status)) return date;
    // Clearing drops the time of day, so the fields set below mean midnight. Where a clock change
    // skips midnight, the day starts at the next valid time, for example 01:00.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    calendar->set(UCAL_MONTH, month);
    calendar->set(UCAL_DATE, day);
    const UDate start = calendar->getTime(status);
    if (U_FAILURE(status)) return date;
    return fromUDate(start).value_or(date);
}

Date Calendar::addingDays(Date date, int days) const {
    icu::GregorianCalendar* calendar = calendarFor(timeZoneId_);
    const Date limit = fromMicros(days > 0 ? maxMicros : minMicros);
    if (!calendar) return date;
    // Beyond ±400 000 years the result is out of range whatever the zone.
    if (std::abs(static_cast<long long>(days)) > 146'097LL * 1'000) return limit;
    UErrorCode status = U_ZERO_ERROR;
    calendar->setTime(toUDate(date), status);
    // Adds calendar days, not spans of 24 hours: the local time of day stays the same across a
    // clock change, so a step may last 23 or 25 hours.
    calendar->add(UCAL_DATE, days, status);
    const UDate moved = calendar->getTime(status);
    if (U_FAILURE(status)) return limit;
    // The calendar saw only whole milliseconds, so the finer part of the original date is put
    // back.
    return fromUDate(moved, subMillisecond(date)).value_or(limit);
}

bool Calendar::isSameDay(Date a, Date b) const {
    // Days are compared in the calendar's zone, so two moments a second apart can be on different
    // days.
    const Components x = components(a);
    const Components y = components(b);
    return x.year == y.year && x.month == y.month && x.day == y.day;
}

bool Calendar::isSameYear(Date a, Date b) const {
    return components(a).year == components(b).year;
}

std::optional<Date> Calendar::date(int year, int month, int day, int hour, int minute, int second) const {
    // Fields that do not form a date are refused here: ICU's strict mode
    // would also refuse skipped wall times, which resolve forward instead.
    if (year < -290'000 || year > 290'000) return std::nullopt;
    // The month test must come before daysInMonth, which uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return std::nullopt;
    icu::GregorianCalendar* calendar = calendarFor(timeZoneId_);
    if (!calendar) return std::nullopt;
    // The cached calendar still holds fields from its last use, milliseconds included; leftovers
    // would end up in the result.
    calendar->clear();
    calendar->set(UCAL_EXTENDED_YEAR, year);
    calendar->set(UCAL_MONTH, month - 1);
    calendar->set(UCAL_DATE, day);
    calendar->set(UCAL_HOUR_OF_DAY, hour);
    calendar->set(UCAL_MINUTE, minute);
    calendar->set(UCAL_SECOND, second);
    UErrorCode status = U_ZERO_ERROR;
    const UDate moment = calendar->getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    return fromUDate(moment);
}

int Calendar::utcOffsetSeconds(Date date) const {
    const auto zone = makeZone(timeZoneId_);
    if (!zone) return 0;
    int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    // The false says that the moment is in UTC rather than local time. Both parts are
    // milliseconds: one hour of standard offset plus one of summer time gives 7200 seconds.
    zone->getOffset(toUDate(date), false, raw, dst, status);
    if (U_FAILURE(status)) return 0;
    return (raw + dst) / 1000;
}

namespace ISODate {

namespace {

// Reads exactly `count` digits at `at`.
bool readDigits(std::string_view text, std::size_t& at, std::size_t count, int& value) {
    if (at + count > text.size()) return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    // The position moves only on success, while value may already have changed on failure.
    at += count;
    return true;
}

bool expect(std::string_view text, std::size_t& at, char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
}

} // namespace

// Accepts a full date and time with "T", an optional fraction and a required zone, either "Z" or
// an offset. Anything missing, out of range or left over makes the result absent.
std::optional<Date> parse(std::string_view text) {
    std::size_t at = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!readDigits(text, at, 4, year) || !expect(text, at, '-') || !readDigits(text, at, 2, month) ||
        !expect(text, at, '-') || !readDigits(text, at, 2, day) || !expect(text, at, 'T') ||
        !readDigits(text, at, 2, hour) || !expect(text, at, ':') || !readDigits(text, at, 2, minute) ||
        !expect(text, at, ':') || !readDigits(text, at, 2, second)) {
        return std::nullopt;
    }
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month)) return std::nullopt;
    // readDigits takes no sign, so only upper limits need testing. A leap second, written as 60,
    // is refused.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

    // Fraction of a second: any number of digits, kept to the microsecond
    // (finer digits are dropped).
    std::int64_t fractionMicros = 0;
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t digits = 0;
        std::int64_t scale = 100'000;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Each digit counts a tenth of the one before: ".25" gives 200 000 + 50 000
            // microseconds. Later digits are still consumed, so that the zone is found behind
            // them.
            if (digits < 6) {
                fractionMicros += (text[at] - '0') * scale;
                scale /= 10;
            }
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
    }

    int offsetSeconds = 0;
    if (at >= text.size()) return std::nullopt;
    if (text[at] == 'Z') {
        ++at;
    } else if (text[at] == '+' || text[at] == '-') {
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        int offsetHours = 0, offsetMinutes = 0;
        if (!readDigits(text, at, 2, offsetHours)) return std::nullopt;
        // The colon is optional: "+02:00" and "+0200" mean the same.
        if (at < text.size() && text[at] == ':') ++at;
        if (!readDigits(text, at, 2, offsetMinutes)) return std::nullopt;
        if (offsetHours > 23 || offsetMinutes > 59) return std::nullopt;
        offsetSeconds = sign * (offsetHours * 3600 + offsetMinutes * 60);
    } else {
        return std::nullopt;
    }
    if (at != text.size()) return std::nullopt;

    using namespace std::chrono;
    const sys_days days{std::chrono::year(year) / std::chrono::month(static_cast<unsigned>(month)) /
                        std::chrono::day(static_cast<unsigned>(day))};
    const std::int64_t localMicros =
        duration_cast<microseconds>(days.time_since_epoch()).count() +
        (static_cast<std::int64_t>(hour) * 3600 + minute * 60 + second) * microsPerSecond + fractionMicros;
    // Local time is UTC plus the offset, so the offset is subtracted: 12:00+02:00 is 10:00 UTC.
    return fromMicros(localMicros - static_cast<std::int64_t>(offsetSeconds) * microsPerSecond);
}

std::optional<Date> parse(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return parse(std::string_view(*text));
}

std::optional<Date> parse(const std::string& text) {
    return parse(std::string_view(text));
}

std::optional<Date> parse(const char* text) {
    // A null pointer reads as empty text, which gives no date.
    return parse(text ? std::string_view(text) : std::string_view());
}

std::optional<Date> parse(const SharedText& text) {
    return parse(text.view());
}

std::optional<Date> parse(const std::optional<SharedText>& text) {
    if (!text) return std::nullopt;
    return parse(text->view());
}

std::string format(Date date) {
    const std::int64_t micros = date.time_since_epoch().count();
    // Rounding down keeps times before 1970 right: -1 microsecond is millisecond -1, day -1 and 86
    // 399 999 ms into it, written "1969-12-31T23:59:59.999Z". Finer digits are lost, so parsing
    // the text again may give a slightly earlier moment.
    const std::int64_t millis = floorDiv(micros, microsPerMilli);
    const std::int64_t dayNumber = floorDiv(millis, 86'400'000);
    const std::int64_t millisOfDay = millis - dayNumber * 86'400'000;
    const CivilDay civil = civilFromDays(dayNumber);
    // Years outside 0 to 9999 do not fit the four digits that parse expects, so such text cannot
    // be read back.
    std::string out = dayKey(civil.year, civil.month, civil.day);
    out.push_back('T');
    appendPadded(out, millisOfDay / 3'600'000, 2);
    out.push_back(':');
    appendPadded(out, millisOfDay / 60'000 % 60, 2);
    out.push_back(':');
    appendPadded(out, millisOfDay / 1000 % 60, 2);
    out.push_back('.');
    appendPadded(out, millisOfDay % 1000, 3);
    out.push_back('Z');
    return out;
}

} // namespace ISODate

std::string localDayKey(Date date, const Calendar& calendar) {
    // The day is that of the calendar's zone, while ISODate::format writes UTC: 23:30 UTC on 31
    // December is already 1 January in Prague.
    const Calendar::Components parts = calendar.components(date);
    return dayKey(parts.year, parts.month, parts.day);
}

} // namespace tessaline
