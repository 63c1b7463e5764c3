/*
 * Covers the basic text helpers: durations and ages, clock times and dates, the formatter cache,
 * Czech numbers, money, lists and plurals, and the words for forges. Most tests are tables whose
 * rows sit on both sides of a limit, so a shifted threshold or a changed rounding shows up as one
 * failed row. Clock tests read the same instant through a Prague and a UTC calendar, because the
 * day is judged in the given zone. The cache is shared by the whole process, so its tests use
 * patterns of their own and compare sizes instead of expecting a fixed one.
 */
#include "core/labels.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

using namespace tessaline;
using namespace std::chrono;

namespace {

// Separates groups of thousands. It looks like a plain space in an editor, so the expected texts
// spell it out by name.
const std::string nbsp = "\u00A0";

// A moment given in UTC.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}};
}

const Calendar prague("Europe/Prague");
const Calendar utcCalendar("UTC");

} // namespace

TEST(LabelsDuration, Table) {
    struct Case {
        std::optional<double> seconds;
        std::string text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Below a minute the seconds are cut, so 59.9 gives 59 s. From a minute on, the value is
    // rounded to whole minutes with halves going up: 89 s is 1.48 and gives 1 min, 90 s is 1.5 and
    // gives 2 min. Rounding comes before the split into hours, so 3570 s is 59.5 minutes and
    // becomes 1 h 0 min, not 60 min. Hours never turn into days. Missing, negative and NaN values
    // give a dash.
    const Case cases[] = {
        {std::nullopt, "–"},
        {-1, "–"},
        {std::nan(""), "–"},
        {-inf, "–"},
        {0, "0 s"},
        {-0.0, "0 s"},
        {59.9, "59 s"},
        {60, "1 min"},
        {89, "1 min"},
        {90, "2 min"},
        {3569, "59 min"},
        {3570, "1 h 0 min"},
        {7260, "2 h 1 min"},
        {90000, "25 h 0 min"},
        // Minute counts beyond a signed 64-bit integer cannot be written.
        {inf, "–"},
        {1e30, "–"},
        {6e19, "16666666666666666 h 40 min"},
    };
    for (const auto& c : cases) {
        // The -999 only marks a missing value in the failure message.
        EXPECT_EQ(Labels::duration(c.seconds), c.text) << (c.seconds ? *c.seconds : -999);
    }
}

TEST(LabelsDuration, AgeFromAMinuteOn) {
    const Date now = utc(2025, 3, 7, 10, 0);
    EXPECT_EQ(Labels::age(now - seconds{59}, now), "");
    // One microsecond short of a minute still counts as less, so the age is not rounded up to
    // reach the limit.
    EXPECT_EQ(Labels::age(now - microseconds{59'999'999}, now), "");
    EXPECT_EQ(Labels::age(now - seconds{60}, now), " · 1 min");
    EXPECT_EQ(Labels::age(now - hours{2} - minutes{1}, now), " · 2 h 1 min");
    EXPECT_EQ(Labels::age(now + minutes{5}, now), "");
    // The whole range of dates does not overflow.
    EXPECT_EQ(Labels::age(Date::min(), Date::max()).substr(0, 5), " · 5");
    EXPECT_EQ(Labels::age(Date::max(), Date::min()), "");
}

TEST(LabelsClock, PatternsByDayAndYear) {
    // The calendar is held by reference, which works because both calendars are defined at
    // namespace scope and outlive the table.
    struct Case {
        const char* name;
        Date date;
        Date now;
        const Calendar& calendar;
        std::string time, runTime, atTime;
    };
    // 2025-03-07 is a Friday; Prague is on UTC+1 then.
    const Date now = utc(2025, 3, 7, 10, 15);
    // On the same local day all three show just the clock. Otherwise time puts the weekday first
    // however far the date is, so even 2023 gives "pá 13:00", while runTime and atTime write the
    // date and add the year only when it differs. In the Prague new year case the question is
    // asked at 0:30 on 1 January, so 2.5 hours are enough to bring in the year.
    const Case cases[] = {
        {"same day", utc(2025, 3, 7, 8, 5), now, prague, "9:05", "9:05", "v 9:05"},
        {"same day, UTC", utc(2025, 3, 7, 8, 5), now, utcCalendar, "8:05", "8:05", "v 8:05"},
        {"yesterday", utc(2025, 3, 6, 22, 30), now, prague, "čt 23:30", "6. 3. 23:30", "6. 3. v 23:30"},
        {"same year", utc(2025, 2, 4, 8, 5), now, prague, "út 9:05", "4. 2. 9:05", "4. 2. v 9:05"},
        {"other year", utc(2023, 11, 17, 12, 0), now, prague, "pá 13:00", "17. 11. 2023 13:00",
         "17. 11. 2023 v 13:00"},
        // 31 December asked on 1 January; in UTC both moments still fall on
        // the same day.
        {"new year, Prague", utc(2024, 12, 31, 21, 0), utc(2024, 12, 31, 23, 30), prague, "út 22:00",
         "31. 12. 2024 22:00", "31. 12. 2024 v 22:00"},
        {"new year, UTC", utc(2024, 12, 31, 21, 0), utc(2024, 12, 31, 23, 30), utcCalendar, "21:00", "21:00",
         "v 21:00"},
        // Summer time: UTC+2.
        {"summer", utc(2025, 7, 1, 6, 0), utc(2025, 7, 1, 20, 0), prague, "8:00", "8:00", "v 8:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Labels::time(c.date, c.now, c.calendar), c.time);
        EXPECT_EQ(Labels::runTime(c.date, c.now, c.calendar), c.runTime);
        EXPECT_EQ(Labels::atTime(c.date, c.now, c.calendar), c.atTime);
    }
}

TEST(LabelsClock, LogTimeAndFarDates) {
    // The hour has no leading zero, but minutes and seconds keep two digits.
    EXPECT_EQ(Labels::logTime(utc(2025, 3, 7, 8, 5, 7), prague), "9:05:07");
    EXPECT_EQ(Labels::logTime(utc(2025, 3, 7, 8, 5, 7), utcCalendar), "8:05:07");
    // Gregorian rules apply before 1582 too.
    EXPECT_EQ(Labels::formatDate(utc(812, 3, 1, 12, 0), "d. M. yyyy", utcCalendar), "1. 3. 0812");
    // The ends of the representable range format without failing.
    EXPECT_FALSE(Labels::logTime(Date::min(), prague).empty());
    EXPECT_FALSE(Labels::logTime(Date::max(), prague).empty());
}

TEST(LabelsFormatterCache, OneFormatterPerPatternCalendarAndZone) {
    auto& cache = Labels::FormatterCache::shared();
    // The key joins pattern, calendar and zone, so the same pattern in two zones cannot share a
    // formatter.
    EXPECT_EQ(Labels::FormatterCache::key("H:mm", prague), "H:mm|gregorian|Europe/Prague");

    // The quoted literal makes the pattern unique to this test, so formatters cached by others do
    // not interfere.
    auto inPrague = cache.formatter("H:mm 'cache test'", prague);
    auto inUtc = cache.formatter("H:mm 'cache test'", utcCalendar);
    EXPECT_NE(inPrague, inUtc);
    // A separately built calendar of the same zone must return the same object: the cache goes by
    // the key, not by the identity of the calendar.
    EXPECT_EQ(cache.formatter("H:mm 'cache test'", Calendar("Europe/Prague")), inPrague);
    EXPECT_EQ(inPrague->format(utc(2025, 3, 7, 8, 5)), "9:05 cache test");
    EXPECT_EQ(inUtc->format(utc(2025, 3, 7, 8, 5)), "8:05 cache test");

    // Compared before and after a repeated request, since other tests may already have filled the
    // shared cache.
    const std::size_t size = cache.size();
    cache.formatter("H:mm 'cache test'", prague);
    EXPECT_EQ(cache.size(), size);
}

TEST(LabelsFormatterCache, SharedAcrossThreads) {
    constexpr int threads = 8;
    // Sized in advance so that each thread writes only its own element and the vectors never
    // reallocate while the threads run.
    std::vector<std::shared_ptr<const Labels::DateFormatter>> got(threads);
    std::vector<std::string> texts(threads);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        // The index is captured by value because the loop changes it while earlier threads are
        // running. The rest is captured by reference and outlives the joins.
        workers.emplace_back([&, i] {
            for (int n = 0; n < 50; ++n) {
                got[i] = Labels::FormatterCache::shared().formatter("H:mm:ss 'threads'", prague);
                texts[i] = got[i]->format(utc(2025, 3, 7, 8, 5, 7));
            }
        });
    }
    // Joining first makes the threads' writes visible to the checks below.
    for (auto& w : workers)
        w.join();
    for (int i = 0; i < threads; ++i) {
        // Threads that ask at the same moment must still end up with one shared formatter, not
        // equal copies.
        EXPECT_EQ(got[i], got[0]);
        EXPECT_EQ(texts[i], "9:05:07 threads");
    }
}

TEST(LabelsNumbers, CzechFormat) {
    struct Case {
        double value;
        Labels::FractionDigits digits;
        std::string text;
    };
    // The digits are a minimum and a maximum: the maximum rounds and the minimum pads with zeros,
    // so 12.5 with {0, 2} stays "12,5" while 1.5 with {2, 2} becomes "1,50". Exact ties go to the
    // even digit, which makes 2.5 a 2. For {3, 1} the minimum wins and three digits are written,
    // and negative limits act as zero.
    const Case cases[] = {
        {12.5, {0, 2}, "12,5"},
        {40, {0, 2}, "40"},
        {1234.5, {0, 2}, "1" + nbsp + "234,5"},
        {1234567.891, {0, 2}, "1" + nbsp + "234" + nbsp + "567,89"},
        {999, {0, 0}, "999"},
        {-1.5, {0, 2}, "-1,5"},
        {0.125, {2, 2}, "0,12"}, // half to even
        {2.5, {0, 0}, "2"},
        {1.5, {2, 2}, "1,50"},
        // A reversed or negative range is kept within bounds.
        {1.25, {3, 1}, "1,250"},
        {1.25, {-2, -1}, "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Labels::number(c.value, c.digits), c.text) << c.value;
    }
    EXPECT_EQ(Labels::number(std::nan(""), {0, 2}), "NaN");
    EXPECT_EQ(Labels::number(std::numeric_limits<double>::infinity(), {0, 2}), "∞");
    // The six bytes are the 1, the two-byte separator and three zeros. 1e300 has 301 digits, so
    // its first group holds a single digit.
    EXPECT_EQ(Labels::number(1e300, {0, 2}).substr(0, 6), "1" + nbsp + "000");
}

TEST(LabelsNumbers, Money) {
    // Two decimals are written even for whole amounts, and anything under half a cent shows as
    // zero.
    EXPECT_EQ(Labels::money(1.5), "1,50 $");
    EXPECT_EQ(Labels::money(0), "0,00 $");
    EXPECT_EQ(Labels::money(1234), "1" + nbsp + "234,00 $");
    EXPECT_EQ(Labels::money(0.004), "0,00 $");
}

TEST(LabelsLists, CzechConjunction) {
    // Commas separate all but the last item, which is joined by "a" with no comma before it.
    EXPECT_EQ(Labels::list({}), "");
    EXPECT_EQ(Labels::list({"!1"}), "!1");
    EXPECT_EQ(Labels::list({"!1", "!2"}), "!1 a !2");
    EXPECT_EQ(Labels::list({"!1", "!2", "!3"}), "!1, !2 a !3");
    EXPECT_EQ(Labels::list({"a", "b", "c", "d"}), "a, b, c a d");
}

TEST(LabelsPlural, OneFewMany) {
    struct Case {
        std::int64_t count;
        std::string form;
    };
    // One form is for 1, another for 2 to 4 and the third for everything else, including 0, 22 and
    // negative counts. INT64_MIN has no positive counterpart, so the choice must not depend on
    // taking an absolute value.
    const Case cases[] = {{0, "jobů"}, {1, "job"},   {2, "joby"},  {3, "joby"},  {4, "joby"},
                          {5, "jobů"}, {11, "jobů"}, {22, "jobů"}, {-2, "jobů"}, {INT64_MIN, "jobů"}};
    for (const auto& c : cases)
        EXPECT_EQ(Labels::plural(c.count, "job", "joby", "jobů"), c.form) << c.count;
    EXPECT_EQ(Labels::plural(3, "čeká", "čekají", "čeká"), "čekají");
    EXPECT_EQ(Labels::plural(7, "čeká", "čekají", "čeká"), "čeká");
}

TEST(LabelsForge, RequestAndForgeWords) {
    struct Case {
        std::optional<std::string> forge;
        std::string word, number, thisRequest, genitive;
    };
    // A missing forge is treated as GitLab. Unknown names also get the MR wording and the "!"
    // sign, but are named with the word "forge" in front.
    const Case cases[] = {
        {std::nullopt, "MR", "!12", "toto MR", "GitLabu"},
        {"gitlab", "MR", "!12", "toto MR", "GitLabu"},
        {"github", "PR", "#12", "tento PR", "GitHubu"},
        {"bitbucket", "PR", "#12", "tento PR", "Bitbucketu"},
        // Raw values are compared exactly.
        {"GitHub", "MR", "!12", "toto MR", "forge GitHub"},
        {"gitea", "MR", "!12", "toto MR", "forge gitea"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.forge.value_or("(none)"));
        EXPECT_EQ(Labels::requestWord(c.forge), c.word);
        EXPECT_EQ(Labels::requestNumber(12, c.forge), c.number);
        EXPECT_EQ(Labels::thisRequest(c.forge), c.thisRequest);
        EXPECT_EQ(Labels::forgeGenitive(c.forge), c.genitive);
        // The three phrases differ only in the preposition, since all of them use the same
        // genitive.
        EXPECT_EQ(Labels::fromForge(c.forge), "z " + c.genitive);
        EXPECT_EQ(Labels::onForge(c.forge), "na " + c.genitive);
        EXPECT_EQ(Labels::toForge(c.forge), "do " + c.genitive);
    }
    EXPECT_EQ(Labels::mr(12), "!12");
    EXPECT_EQ(Labels::requestNumber(INT64_MIN, "github"), "#-9223372036854775808");
}
