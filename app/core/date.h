// Moments, calendars and the bot's ISO 8601 timestamps.
#pragma once

#include "core/shared_text.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// An absolute moment with microsecond resolution (a nanosecond clock cannot
// hold the year 812).
using Date = std::chrono::sys_time<std::chrono::microseconds>;

// Seconds since 1970-01-01T00:00:00Z and back. Non-finite or out-of-range
// seconds give absent.
double secondsSince1970(Date date);
std::optional<Date> dateFromSeconds(double secondsSince1970);
// b − a in seconds.
double secondsBetween(Date a, Date b);
// date + seconds (clamped to the representable range).
Date addingSeconds(Date date, double seconds);
// The current moment.
Date now();

// A calendar: an ICU calendar identifier ("gregorian", proleptic) and an IANA
// time-zone identifier. A small copyable value; ICU objects are made per call.
class Calendar {
public:
    struct Components {
        int year = 0;
        int month = 0;  // 1…12
        int day = 0;    // 1…31
        int hour = 0;
        int minute = 0;
        int second = 0;
        int weekday = 0; // 1 = Sunday … 7 = Saturday
        bool operator==(const Components&) const = default;
    };

    explicit Calendar(std::string timeZoneId = "UTC", std::string identifier = "gregorian");

    // The user's calendar: Gregorian in the zone of the environment (TZ, else
    // the system zone), as it is now: a change of TZ or of /etc/localtime is
    // seen at the next call.
    static Calendar current();

    const std::string& timeZoneId() const { return timeZoneId_; }
    const std::string& identifier() const { return identifier_; }

    // True when ICU knows the zone (an unknown id behaves as UTC otherwise).
    bool hasKnownTimeZone() const;

    Components components(Date date) const;

    // Local midnight of the date's day (the first valid wall time of the day
    // when midnight is skipped).
    Date startOfDay(Date date) const;

    // The same wall-clock time `days` days later (negative: earlier).
    Date addingDays(Date date, int days) const;

    bool isSameDay(Date a, Date b) const;
    bool isSameYear(Date a, Date b) const;

    // The moment of a local wall time. A skipped wall time (spring forward)
    // resolves to the next valid time, a repeated one (fall back) to the first
    // occurrence. Absent when the fields do not form a date.
    std::optional<Date> date(int year, int month, int day, int hour = 0, int minute = 0,
                             int second = 0) const;

    // Offset from UTC in seconds at that moment.
    int utcOffsetSeconds(Date date) const;

    bool operator==(const Calendar&) const = default;

private:
    // `components`, always asking ICU.
    Components componentsNow(Date date) const;
    // The zone looked up afresh.
    static Calendar detected();

    std::string timeZoneId_;
    std::string identifier_;
};

namespace ISODate {
// Reads an ISO 8601 internet date-time ("2025-03-07T10:15:30.123Z", or the
// same without fraction; Z or a ±hhmm / ±hh:mm offset). Anything else, an
// absent or empty text included, gives absent.
std::optional<Date> parse(std::string_view text);
std::optional<Date> parse(const std::optional<std::string>& text);
// Exact matches for the common argument types (the forms above would be ambiguous).
std::optional<Date> parse(const std::string& text);
std::optional<Date> parse(const char* text);
std::optional<Date> parse(const SharedText& text);
std::optional<Date> parse(const std::optional<SharedText>& text);
// "2025-03-07T10:15:30.123Z" (UTC, milliseconds).
std::string format(Date date);
} // namespace ISODate

// "yyyy-MM-dd" of the date's local day in the calendar ("%04d-%02d-%02d").
std::string localDayKey(Date date, const Calendar& calendar);

} // namespace tessaline
