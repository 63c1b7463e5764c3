#include "core/reset_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace tessaline;

namespace {

Date at(const char* iso) {
    std::optional<Date> date = ISODate::parse(std::string_view(iso));
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date{});
}

struct ResetCase {
    const char* text;
    const char* readAt;
    const char* expected; // nullptr: absent
};

// Printable ASCII as it is, every other byte as \xNN, so that test names stay plain.
void PrintTo(const ResetCase& c, std::ostream* os) {
    static const char hex[] = "0123456789abcdef";
    *os << '"';
    for (const char* p = c.text; *p; ++p) {
        unsigned char byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7f)
            *os << *p;
        else
            *os << "\\x" << hex[byte >> 4] << hex[byte & 15];
    }
    *os << "\" read at " << c.readAt;
}

class ResetTimeCases : public testing::TestWithParam<ResetCase> {};

TEST_P(ResetTimeCases, ResolvesToTheNearestInstant) {
    const ResetCase& c = GetParam();
    std::optional<Date> result = ResetTime::parse(c.text, at(c.readAt));
    if (c.expected)
        EXPECT_EQ(result, at(c.expected));
    else
        EXPECT_EQ(result, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ResetTimeCases,
    testing::Values(
        // The day's own reset is nearest.
        ResetCase{"3pm (UTC)", "2025-01-10T14:00:00Z", "2025-01-10T15:00:00Z"},
        // 30 minutes ahead (Prague 0:00 on the 11th) beats 23.5 hours back.
        ResetCase{"12am (Europe/Prague)", "2025-01-10T22:30:00Z", "2025-01-10T23:00:00Z"},
        // The reset that just passed is nearer than the next one.
        ResetCase{"11pm (UTC)", "2025-01-10T00:30:00Z", "2025-01-09T23:00:00Z"},
        // A tie: the earlier candidate wins.
        ResetCase{"12pm (UTC)", "2025-01-10T00:00:00Z", "2025-01-09T12:00:00Z"},
        ResetCase{"11:30am (Europe/Prague)", "2025-01-10T08:00:00Z", "2025-01-10T10:30:00Z"},
        // With a date, the year before, the same and the next are tried.
        ResetCase{"Jan 2 at 1am (UTC)", "2024-12-31T23:00:00Z", "2025-01-02T01:00:00Z"},
        ResetCase{"Dec 31, 11:59pm (UTC)", "2025-01-01T00:30:00Z", "2024-12-31T23:59:00Z"},
        ResetCase{"Jan 5 at 3pm (Europe/Prague)", "2025-01-03T10:00:00Z", "2025-01-05T14:00:00Z"},
        ResetCase{"Jan 5, 3pm (Europe/Prague)", "2025-01-03T10:00:00Z", "2025-01-05T14:00:00Z"},
        // Case is ignored in the pattern, the month name and the meridiem.
        ResetCase{"JAN 5 AT 3PM (UTC)", "2025-01-03T10:00:00Z", "2025-01-05T15:00:00Z"},
        // One white-space character before the meridiem; spaces around the text.
        ResetCase{"3 pm (UTC)", "2025-01-10T14:00:00Z", "2025-01-10T15:00:00Z"},
        ResetCase{"  3pm (UTC)\t", "2025-01-10T14:00:00Z", "2025-01-10T15:00:00Z"},
        ResetCase{"\u00a03pm (UTC)\u2003", "2025-01-10T14:00:00Z", "2025-01-10T15:00:00Z"},
        // Line breaks are not trimmed: no match, and not an ISO instant either.
        ResetCase{"3pm (UTC)\n", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"3pm(UTC)", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"3  pm (UTC)", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"13pm (UTC)", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"0am (UTC)", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"3pm (Nowhere/Land)", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"Foo 5 at 3pm (UTC)", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"   ", "2025-01-10T14:00:00Z", nullptr}, ResetCase{"", "2025-01-10T14:00:00Z", nullptr},
        ResetCase{"\xff\xfe 3pm (UTC)", "2025-01-10T14:00:00Z", nullptr},
        // An ISO instant stands as it is, whatever the reading time.
        ResetCase{"2025-01-10T15:00:00Z", "1999-06-01T00:00:00Z", "2025-01-10T15:00:00Z"},
        ResetCase{"2025-01-10T15:00:00.250Z", "2025-01-10T14:00:00Z", "2025-01-10T15:00:00.250Z"},

        // Spring forward in Prague, 30 March 2025: 2:00 CET jumps to 3:00 CEST
        // (01:00 UTC). 2:30 does not exist that day and becomes 3:00 CEST.
        ResetCase{"2:30am (Europe/Prague)", "2025-03-30T00:45:00Z", "2025-03-30T01:00:00Z"},
        ResetCase{"Mar 30 at 2:30am (Europe/Prague)", "2025-03-29T12:00:00Z", "2025-03-30T01:00:00Z"},
        // The day after the change is in summer time: 3pm CEST is 13:00 UTC.
        ResetCase{"3pm (Europe/Prague)", "2025-03-31T12:00:00Z", "2025-03-31T13:00:00Z"},
        // Midnight after a short day: the 23-hour day does not shift the candidates.
        ResetCase{"12am (Europe/Prague)", "2025-03-30T21:30:00Z", "2025-03-30T22:00:00Z"},
        // Fall back, 26 October 2025: 3:00 CEST returns to 2:00 CET (01:00 UTC),
        // so 2:30 happens twice; the first occurrence (CEST, 00:30 UTC) counts
        // even when the reading was taken during the second one.
        ResetCase{"2:30am (Europe/Prague)", "2025-10-26T00:10:00Z", "2025-10-26T00:30:00Z"},
        ResetCase{"2:30am (Europe/Prague)", "2025-10-26T01:20:00Z", "2025-10-26T00:30:00Z"},
        ResetCase{"Oct 26, 2:30am (Europe/Prague)", "2025-10-20T00:00:00Z", "2025-10-26T00:30:00Z"},
        // The day after is in winter time again: 3pm CET is 14:00 UTC.
        ResetCase{"3pm (Europe/Prague)", "2025-10-27T12:00:00Z", "2025-10-27T14:00:00Z"}));

TEST(ResetTime, AbsentTextIsAbsent) {
    EXPECT_EQ(ResetTime::parse(std::nullopt, at("2025-01-10T14:00:00Z")), std::nullopt);
}

TEST(ResetTime, ParsesFromManyThreadsAtOnce) {
    Date readAt = at("2025-01-10T14:00:00Z");
    Date expected = at("2025-01-10T15:00:00Z");
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                if (ResetTime::parse("3pm (UTC)", readAt) != expected) ++wrong;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
