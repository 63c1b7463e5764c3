/*
 * Checks that dates parse, print and move through time zones correctly, up to the ends of the
 * microsecond range. Many tests turn text into a moment with one parsing helper, hand it to a
 * calendar for a named zone and compare the result with another parsed moment or a day key. The
 * calendar tests need zone data that knows the clock changes of Prague and São Paulo. The last
 * test changes TZ for the whole process and has to put it back.
 */
#include "core/date.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string_view>
#include <limits>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using std::chrono::microseconds;

// A failed parse is recorded as a test failure, but the test goes on with a default Date, so a
// second mismatch may follow from the first.
Date iso(std::string_view text) {
    const auto date = ISODate::parse(text);
    EXPECT_TRUE(date.has_value()) << text;
    return date.value_or(Date{});
}

// The ends of a signed 64-bit microsecond count, about 292,000 years either side of 1970; later
// tests expect clamping to exactly these.
const Date earliest{microseconds(std::numeric_limits<std::int64_t>::min())};
const Date latest{microseconds(std::numeric_limits<std::int64_t>::max())};

// Each text is parsed and then formatted, so a row covers both directions. The offset is
// subtracted to reach UTC: 11:15:30+01:00 and 00:15:30-10:00 both give 10:15:30Z.
TEST(ISODate, AcceptedForms) {
    struct Case {
        std::string text;
        std::string utc;  // the moment, written back in UTC with milliseconds
    };
    const std::vector<Case> cases = {
        {"2025-03-07T10:15:30.123Z", "2025-03-07T10:15:30.123Z"},
        {"2025-03-07T10:15:30Z", "2025-03-07T10:15:30.000Z"},
        {"2025-03-07T10:15:30.1Z", "2025-03-07T10:15:30.100Z"},
        {"2025-03-07T10:15:30.123456789Z", "2025-03-07T10:15:30.123Z"},
        {"2025-03-07T11:15:30.123+0100", "2025-03-07T10:15:30.123Z"},
        {"2025-03-07T11:15:30+01:00", "2025-03-07T10:15:30.000Z"},
        {"2025-03-07T00:15:30-10:00", "2025-03-07T10:15:30.000Z"},
        {"2024-02-29T23:59:59.999Z", "2024-02-29T23:59:59.999Z"},
        {"0812-01-05T12:00:00Z", "0812-01-05T12:00:00.000Z"},
        {"1969-12-31T23:59:59.999Z", "1969-12-31T23:59:59.999Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(ISODate::format(iso(c.text)), c.utc) << c.text;

    EXPECT_EQ(secondsSince1970(iso("1970-01-01T00:00:01.5Z")), 1.5);
    EXPECT_EQ(iso("2025-03-07T10:15:30.123456Z") - iso("2025-03-07T10:15:30.123Z"), microseconds(456));
    EXPECT_EQ(ISODate::parse(std::optional<std::string>("2025-03-07T10:15:30Z")), iso("2025-03-07T10:15:30Z"));
}

// The whole text must match, so a stray space or a second Z is enough to refuse it. Seconds and a
// zone are required, and an offset needs hours below 24 and minutes. 2025-02-29 fails because 2025
// is no leap year; the last row uses full-width digits, which must not count.
TEST(ISODate, RefusedForms) {
    for (const char* text : {
             "",
             "2025-03-07",
             "2025-03-07T10:15Z",
             "2025-03-07 10:15:30Z",
             "2025-03-07T10:15:30",
             "2025-03-07T10:15:30.123",
             "2025-03-07T10:15:30Z ",
             " 2025-03-07T10:15:30Z",
             "2025-03-07t10:15:30z",
             "2025-03-07T10:15:30.Z",
             "2025-03-07T10:15:30+1",
             "2025-03-07T10:15:30+01",
             "2025-03-07T10:15:30+01:0",
             "2025-03-07T10:15:30+24:00",
             "25-03-07T10:15:30Z",
             "+2025-03-07T10:15:30Z",
             "2025-13-07T10:15:30Z",
             "2025-02-29T10:15:30Z",
             "2025-04-31T10:15:30Z",
             "2025-03-00T10:15:30Z",
             "2025-03-07T24:00:00Z",
             "2025-03-07T10:60:30Z",
             "2025-03-07T10:15:60Z",
             "2025-03-07T10:15:30ZZ",
             "２０２５-03-07T10:15:30Z",
         }) {
        EXPECT_EQ(ISODate::parse(text), std::nullopt) << text;
    }
    EXPECT_EQ(ISODate::parse(std::optional<std::string>()), std::nullopt);
}

// The key is the date on a wall clock in the zone. 23:30Z on 7 March is 00:30 on the 8th in Prague
// (+1), while 00:30Z is 14:30 on the 6th in Honolulu (-10).
TEST(LocalDayKey, NamesTheLocalDayOfEachZone) {
    struct Case {
        std::string moment;
        std::string zone;
        std::string key;
    };
    const std::vector<Case> cases = {
        {"2025-03-07T23:30:00Z", "UTC", "2025-03-07"},
        {"2025-03-07T23:30:00Z", "Europe/Prague", "2025-03-08"},
        {"2025-03-07T23:30:00Z", "America/New_York", "2025-03-07"},
        {"2025-03-07T00:30:00Z", "Pacific/Honolulu", "2025-03-06"},
        {"2025-03-07T00:30:00Z", "Asia/Tokyo", "2025-03-07"},
        {"2025-06-30T22:00:00Z", "Europe/Prague", "2025-07-01"},  // summer time: +2
        {"2025-12-31T22:59:59Z", "Europe/Prague", "2025-12-31"},
        {"2025-12-31T23:00:00Z", "Europe/Prague", "2026-01-01"},
        {"0812-01-05T12:00:00Z", "UTC", "0812-01-05"},
        {"0812-01-05T12:00:00Z", "Europe/Prague", "0812-01-05"},
        {"0001-01-01T00:00:00Z", "UTC", "0001-01-01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(localDayKey(iso(c.moment), Calendar(c.zone)), c.key) << c.moment << " " << c.zone;
    }
}

// A calendar that switched to Julian dates before 1582 would put the same fields on another
// moment, which the second count below would reveal.
TEST(Calendar, TheYear812IsProlepticGregorian) {
    const Calendar prague("Europe/Prague");
    const auto date = prague.date(812, 1, 5, 12, 0, 0);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(localDayKey(*date, prague), "0812-01-05");
    // The last component is the weekday, counted from Sunday as 1, so 5 is Thursday.
    EXPECT_EQ(prague.components(*date), (Calendar::Components{812, 1, 5, 12, 0, 0, 5}));

    const Calendar utc("UTC");
    const auto noon = utc.date(812, 1, 5, 12);
    ASSERT_TRUE(noon.has_value());
    // That midnight lies 422,947 days before 1970, or -36,542,620,800 seconds; 43,200 more for
    // noon gives this value.
    EXPECT_EQ(secondsSince1970(*noon), -36542577600.0);
    EXPECT_EQ(*noon, iso("0812-01-05T12:00:00Z"));
    EXPECT_EQ(localDayKey(utc.addingDays(*noon, 366), utc), "0813-01-05"); // 812 is a leap year
    EXPECT_EQ(localDayKey(utc.addingDays(*noon, 365), utc), "0813-01-04");
}

TEST(Calendar, DaylightSavingInPrague) {
    const Calendar prague("Europe/Prague");
    // Spring forward: 2025-03-30 02:00 becomes 03:00.
    EXPECT_EQ(prague.date(2025, 3, 30, 2, 30), iso("2025-03-30T01:00:00Z"));  // skipped: next valid
    EXPECT_EQ(prague.date(2025, 3, 30, 3, 0), iso("2025-03-30T01:00:00Z"));
    EXPECT_EQ(prague.date(2025, 3, 30, 1, 59, 59), iso("2025-03-30T00:59:59Z"));
    // Fall back: 2025-10-26 03:00 becomes 02:00 again.
    EXPECT_EQ(prague.date(2025, 10, 26, 2, 30), iso("2025-10-26T00:30:00Z"));  // repeated: first
    EXPECT_EQ(prague.utcOffsetSeconds(iso("2025-01-15T12:00:00Z")), 3600);
    EXPECT_EQ(prague.utcOffsetSeconds(iso("2025-07-15T12:00:00Z")), 7200);

    // The day of the change has 23 hours; adding a day keeps the wall time.
    const Date before = iso("2025-03-29T11:00:00Z");  // 12:00 local
    // Noon at +1 is 11:00Z, and noon the next day at +2 is 10:00Z. Adding 86,400 seconds instead
    // would land on 13:00 local time.
    const Date after = prague.addingDays(before, 1);
    EXPECT_EQ(after, iso("2025-03-30T10:00:00Z"));
    EXPECT_EQ(secondsBetween(before, after), 23 * 3600.0);
    EXPECT_EQ(prague.addingDays(iso("2025-10-26T11:00:00Z"), -1), iso("2025-10-25T10:00:00Z"));
    // Midnight needs its own offset, not that of the moment passed in: 20:00Z runs at +2, but the
    // day began at +1, so it started at 23:00Z the evening before.
    EXPECT_EQ(prague.startOfDay(iso("2025-03-30T20:00:00Z")), iso("2025-03-29T23:00:00Z"));
    EXPECT_EQ(prague.startOfDay(iso("2025-10-26T20:00:00Z")), iso("2025-10-25T22:00:00Z"));
    EXPECT_EQ(secondsBetween(prague.startOfDay(iso("2025-10-26T20:00:00Z")),
                             prague.startOfDay(iso("2025-10-27T20:00:00Z"))),
              25 * 3600.0);
}

TEST(Calendar, SkippedMidnightStartsTheDayAtTheFirstValidTime) {
    // São Paulo moved 2018-11-04 00:00 to 01:00.
    const Calendar saoPaulo("America/Sao_Paulo");
    // 15:00Z is 13:00 at -2. Midnight does not exist that day, so it begins at 01:00 local time,
    // which is 03:00Z.
    EXPECT_EQ(saoPaulo.startOfDay(iso("2018-11-04T15:00:00Z")), iso("2018-11-04T03:00:00Z"));
    EXPECT_EQ(saoPaulo.date(2018, 11, 4), iso("2018-11-04T03:00:00Z"));
}

TEST(Calendar, ComponentsAndComparisons) {
    const Calendar prague("Europe/Prague");
    const Date friday = iso("2025-03-07T10:15:30.999Z");
    EXPECT_EQ(prague.components(friday), (Calendar::Components{2025, 3, 7, 11, 15, 30, 6}));
    EXPECT_TRUE(prague.isSameDay(iso("2025-03-07T23:30:00Z"), iso("2025-03-08T12:00:00Z")));
    EXPECT_FALSE(Calendar("UTC").isSameDay(iso("2025-03-07T23:30:00Z"), iso("2025-03-08T12:00:00Z")));
    EXPECT_TRUE(prague.isSameYear(iso("2025-12-31T23:30:00Z"), iso("2026-06-01T00:00:00Z")));
    EXPECT_FALSE(prague.isSameYear(iso("2025-12-31T22:30:00Z"), iso("2026-06-01T00:00:00Z")));
    // Sub-millisecond parts survive day arithmetic.
    EXPECT_EQ(prague.addingDays(iso("2025-03-07T10:15:30.123456Z"), 2), iso("2025-03-09T10:15:30.123456Z"));
}

// Fields out of range are refused, not carried over: 29 February 2025 does not become 1 March. A
// time skipped by a clock change is different, since its fields are valid.
TEST(Calendar, InvalidFieldsGiveAbsent) {
    const Calendar prague("Europe/Prague");
    EXPECT_EQ(prague.date(2025, 2, 29), std::nullopt);
    EXPECT_TRUE(prague.date(2024, 2, 29).has_value());
    EXPECT_EQ(prague.date(2025, 13, 1), std::nullopt);
    EXPECT_EQ(prague.date(2025, 0, 1), std::nullopt);
    EXPECT_EQ(prague.date(2025, 1, 32), std::nullopt);
    EXPECT_EQ(prague.date(2025, 1, 1, 24), std::nullopt);
    EXPECT_EQ(prague.date(2025, 1, 1, 0, 60), std::nullopt);
    EXPECT_EQ(prague.date(std::numeric_limits<int>::max(), 1, 1), std::nullopt);
    EXPECT_EQ(prague.date(std::numeric_limits<int>::min(), 1, 1), std::nullopt);
}

TEST(Calendar, UnknownZoneIsDetectedAndBehavesAsUTC) {
    EXPECT_TRUE(Calendar("Europe/Prague").hasKnownTimeZone());
    EXPECT_TRUE(Calendar("UTC").hasKnownTimeZone());
    for (const char* zone : {"Mars/Olympus_Mons", "", "Etc/Unknown"}) {
        const Calendar calendar(zone);
        EXPECT_FALSE(calendar.hasKnownTimeZone()) << zone;
        EXPECT_EQ(localDayKey(iso("2025-03-07T23:30:00Z"), calendar), "2025-03-07") << zone;
        EXPECT_EQ(calendar.utcOffsetSeconds(iso("2025-07-01T00:00:00Z")), 0) << zone;
    }
    EXPECT_TRUE(Calendar::current().hasKnownTimeZone());
}

TEST(Dates, SecondsConversionsStayInRange) {
    EXPECT_EQ(dateFromSeconds(1.5), Date(microseconds(1'500'000)));
    EXPECT_EQ(dateFromSeconds(-36542577600.0), iso("0812-01-05T12:00:00Z"));
    // The limit is about 9.22e12 seconds, so 9.3e12 is finite yet just too large to fit.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 1e300, -1e300, 9.3e12}) {
        EXPECT_EQ(dateFromSeconds(bad), std::nullopt) << bad;
    }
    const Date moment = iso("2025-03-07T10:15:30Z");
    EXPECT_EQ(addingSeconds(moment, 0.25), iso("2025-03-07T10:15:30.250Z"));
    EXPECT_EQ(addingSeconds(moment, -86400), iso("2025-03-06T10:15:30Z"));
    // Unlike dateFromSeconds, adding clamps to the nearer end instead of giving an absent date,
    // and NaN leaves the moment unchanged.
    EXPECT_EQ(addingSeconds(moment, 1e300), latest);
    EXPECT_EQ(addingSeconds(moment, -INFINITY), earliest);
    EXPECT_EQ(addingSeconds(moment, std::nan("")), moment);
    EXPECT_EQ(addingSeconds(latest, 1), latest);
    // The distance is 2^64 - 1 microseconds, more than a signed 64-bit count can hold, so plain
    // subtraction of the counts would overflow.
    EXPECT_EQ(secondsBetween(earliest, latest), 18446744073709.551615);
    EXPECT_EQ(secondsBetween(latest, earliest), -18446744073709.551615);
}

TEST(Dates, ExtremeMomentsDoNotOverflow) {
    const Calendar prague("Europe/Prague");
    for (Date extreme : {earliest, latest}) {
        const auto parts = prague.components(extreme);
        EXPECT_NE(parts.year, 0);
        EXPECT_FALSE(localDayKey(extreme, prague).empty());
        EXPECT_FALSE(ISODate::format(extreme).empty());
        prague.startOfDay(extreme);
        prague.isSameDay(extreme, extreme);
    }
    EXPECT_EQ(prague.addingDays(latest, 1), latest);
    EXPECT_EQ(prague.addingDays(earliest, -1), earliest);
    // 2,147,483,647 days is nearly 5.9 million years, far beyond the range, so the result clamps.
    EXPECT_EQ(prague.addingDays(iso("2025-03-07T10:15:30Z"), std::numeric_limits<int>::max()), latest);
    EXPECT_EQ(prague.addingDays(iso("2025-03-07T10:15:30Z"), std::numeric_limits<int>::min()), earliest);
    EXPECT_EQ(ISODate::format(iso("9999-12-31T23:59:59.999Z")), "9999-12-31T23:59:59.999Z");
}

TEST(Calendar, TheCurrentOneFollowsAChangeOfZone) {
    const char* before = std::getenv("TZ");
    // Copied before the loop, because setenv may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    for (const char* zone : {"America/New_York", "Europe/Prague", ":Asia/Tokyo", "UTC"}) {
        ::setenv("TZ", zone, 1);
        // current() has to follow TZ on each call; a zone kept from the first pass would fail the
        // second. A leading colon is not part of the identifier.
        EXPECT_EQ(Calendar::current().timeZoneId(), std::string_view(zone).substr(zone[0] == ':' ? 1 : 0));
    }
    // An empty TZ does not mean the same as an unset one, so a variable that was not there is
    // removed.
    if (before)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
}

} // namespace
} // namespace tessaline
