/*
 * Pins the Czech texts about subscription windows: when they reset, how much is left, the even
 * pace, the outlook at the current speed, and notes on old or reset data. The phrase for a reset
 * time is the common building block, tested first on its own and then found inside outlooks, notes
 * and help texts. Each time label gets a fixed moment and a calendar, because words such as today
 * and tomorrow depend on the local date. Usage rows are built from a window and a state computed
 * from it, so those tests cover the arithmetic as well as the wording.
 */
#include "core/labels_usage_windows.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tessaline;
using namespace std::chrono;

namespace {

using Kind = ProviderUsage::Window::Kind;

Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}};
}

const Calendar prague("Europe/Prague");
const Calendar utcCalendar("UTC");

// Keeps the order of the aggregate's fields in one place: kind, length in minutes, percent used
// and reset time.
ProviderUsage::Window window(Kind kind, std::optional<std::int64_t> minutes, double used,
                             std::optional<Date> resetsAt) {
    return {kind, minutes, used, resetsAt};
}

// In minutes: 7 × 24 × 60.
constexpr std::int64_t week = 10080;

} // namespace

TEST(LabelsUsage, ResetPhraseByDistance) {
    // Sunday 22 June 2025, 8:05 in Prague.
    const Date now = utc(2025, 6, 22, 6, 5);
    struct Case {
        double seconds;
        std::optional<std::string> text;
    };
    // Times no longer ahead give nothing. Below 12 hours the distance is told in minutes, rounded
    // but at least 1, and zero minutes are dropped, so 180 minutes is "za 3 h". The limit applies
    // after rounding: 719 minutes and 29 s is still relative, one second more makes 720 and
    // switches to the clock. From there the local date decides: today, tomorrow, a weekday for two
    // to six days ahead, and day and month from the seventh day on. The year is left out even for
    // the January case.
    const Case cases[] = {
        {-60, std::nullopt},
        {0, std::nullopt},
        {0.5, "za 1 min"},
        {30, "za 1 min"},
        {89, "za 1 min"},
        {90, "za 2 min"},
        {59 * 60 + 29, "za 59 min"},
        {59 * 60 + 30, "za 1 h"},
        {125 * 60, "za 2 h 5 min"},
        {180 * 60, "za 3 h"},
        {719 * 60, "za 11 h 59 min"},
        {719 * 60 + 29, "za 11 h 59 min"},
        {719 * 60 + 30, "dnes 20:04"}, // 20:04:30
        {13 * 3600, "dnes 21:05"},
        {15 * 3600 + 54 * 60, "dnes 23:59"},
        {15 * 3600 + 55 * 60, "zítra 0:00"},
        {24 * 3600 + 55 * 60, "zítra 9:00"},
        {39 * 3600 + 54 * 60, "zítra 23:59"},
        {39 * 3600 + 55 * 60, "v úterý 0:00"},
        {2 * 86400, "v úterý 8:05"},
        {3 * 86400 - 5 * 60, "ve středu 8:00"},
        {4 * 86400, "ve čtvrtek 8:05"},
        {5 * 86400, "v pátek 8:05"},
        {6 * 86400, "v sobotu 8:05"},
        {7 * 86400 - 8 * 3600 - 6 * 60, "v sobotu 23:59"},
        {7 * 86400, "29. 6. 8:05"},
        {11 * 86400 + 6 * 3600, "3. 7. 14:05"},
        {200 * 86400, "8. 1. 7:05"}, // winter time
    };
    // The offset in seconds is streamed to identify the row.
    for (const Case& c : cases)
        EXPECT_EQ(Labels::resetPhrase(addingSeconds(now, c.seconds), now, prague), c.text) << c.seconds;
    EXPECT_EQ(Labels::resetPhrase(std::nullopt, now, prague), std::nullopt);
}

TEST(LabelsUsage, ResetPhraseWeekdaysAndZones) {
    // Saturday 29 March 2025, 12:00 in Prague; summer time starts that night,
    // so Sunday has 23 hours.
    const Date now = utc(2025, 3, 29, 11, 0);
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 3, 30, 21, 30), now, prague), "zítra 23:30");
    // Local midnight on Saturday was 47.5 hours earlier, which would still be tomorrow if each day
    // had 24 hours. Counting calendar dates gives Monday.
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 3, 30, 22, 30), now, prague), "v pondělí 0:30");
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 3, 31, 7, 0), now, prague), "v pondělí 9:00");
    // Less than seven times 24 hours away, yet seven dates ahead, so the date is written and not
    // the weekday, which would be read as today.
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 4, 5, 7, 0), now, prague), "5. 4. 9:00");
    // The same instants in UTC.
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 3, 30, 21, 30), now, utcCalendar), "zítra 21:30");
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 3, 30, 22, 30), now, utcCalendar), "zítra 22:30");
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 4, 4, 23, 0), now, utcCalendar), "v pátek 23:00");
    // Every weekday once, from a Monday at noon UTC.
    const Date monday = utc(2025, 3, 3, 12, 0);
    // Starts at two days ahead, hence the index days - 2. Wednesday and Thursday need "ve" where
    // the others take "v".
    const char* phrases[] = {"ve středu 12:00", "ve čtvrtek 12:00", "v pátek 12:00", "v sobotu 12:00",
                             "v neděli 12:00"};
    for (int days = 2; days <= 6; ++days)
        EXPECT_EQ(Labels::resetPhrase(addingSeconds(monday, days * 86400.0), monday, utcCalendar),
                  phrases[days - 2]);
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 3, 11, 12, 0), utc(2025, 3, 3, 12, 0), utcCalendar),
              "11. 3. 12:00");
    // Six dates ahead across the end of February, so the day difference cannot come from the day
    // numbers alone.
    EXPECT_EQ(Labels::resetPhrase(utc(2025, 3, 3, 12, 0), utc(2025, 2, 25, 11, 0), utcCalendar),
              "v pondělí 12:00");
}

TEST(LabelsUsage, HeadingLeftAndEvenPace) {
    EXPECT_EQ(Labels::usageHeading(Provider::claude), "Okna předplatného: Claude");
    EXPECT_EQ(Labels::usageHeading(Provider::codex), "Okna předplatného: Codex");
    EXPECT_EQ(Labels::usageLeftWord, "zbývá");
    // Half a percent is not rounded up here: 35.5 left shows as 35. Usage above 100 % stops at
    // zero instead of going negative.
    EXPECT_EQ(Labels::usageLeft(window(Kind::fiveHour, 300, 64.5, std::nullopt)), "zbývá 35 %");
    EXPECT_EQ(Labels::usageLeft(window(Kind::fiveHour, 300, 120, std::nullopt)), "zbývá 0 %");
    // The first argument is a fraction, so 0.62 means 62 %. Halves round away from zero, giving 1
    // for 0.5 and -13 for -12.5, and unlike usageLeft a negative result is kept.
    EXPECT_EQ(Labels::usageEvenLeft(0.62, 80), "rovnoměrně do stropu 80 % by teď zbývalo 62 %");
    EXPECT_EQ(Labels::usageEvenLeft(0.62, std::nullopt), "rovnoměrně by teď zbývalo 62 %");
    EXPECT_EQ(Labels::usageEvenLeft(0.005, std::nullopt), "rovnoměrně by teď zbývalo 1 %");
    EXPECT_EQ(Labels::usageEvenLeft(-0.125, 100), "rovnoměrně do stropu 100 % by teď zbývalo -13 %");
}

TEST(LabelsUsage, OutlookAndRowLines) {
    const Date now = utc(2025, 6, 22, 6, 5);
    EXPECT_EQ(Labels::usageOutlook(UsageOutlook::lastsUntilReset(), 80, now, prague),
              "Stejným tempem vydrží do resetu");
    // Without a cap the sentence speaks of using up the week, with one it names the cap. The time
    // itself is worded as in resetPhrase.
    EXPECT_EQ(
        Labels::usageOutlook(UsageOutlook::reaches(addingSeconds(now, 125 * 60)), std::nullopt, now, prague),
        "Stejným tempem se týden vyčerpá za 2 h 5 min");
    EXPECT_EQ(
        Labels::usageOutlook(UsageOutlook::reaches(addingSeconds(now, 3 * 86400 - 300)), 80, now, prague),
        "Stejným tempem dojde na strop 80 % ve středu 8:00");
    // A moment that is not ahead has no reset phrase, so the whole line is dropped.
    EXPECT_EQ(Labels::usageOutlook(UsageOutlook::reaches(now), 80, now, prague), std::nullopt);

    // A weekly window started 3.5 days ago at 60 %, cap 90, measured now.
    const Date start = addingSeconds(now, -3.5 * 86400);
    // Half of the window has passed. An even pace to the cap of 90 would have used 45 %, which
    // leaves 55. Using 60 % in 84 hours reaches 90 % after 126, so 42 hours from now, on Tuesday
    // at 2:05.
    const auto weekly = window(Kind::weekly, week, 60, addingSeconds(start, week * 60.0));
    UsageRowState state(weekly, 90, false, now, now);
    EXPECT_EQ(Labels::usageRowLines(weekly, state, now, prague),
              (std::vector<std::string>{"Využito 60 % · bot nechá posledních 10 %",
                                        "Čárka: rovnoměrně do stropu 90 % by teď zbývalo 55 %",
                                        "Stejným tempem dojde na strop 90 % v úterý 2:05"}));

    // Without a cap the even pace leaves 50 %, and 100 % is reached after 140 hours, 56 from now.
    // The part about what the bot leaves unused disappears.
    UsageRowState uncapped(weekly, std::nullopt, false, now, now);
    EXPECT_EQ(Labels::usageRowLines(weekly, uncapped, now, prague),
              (std::vector<std::string>{"Využito 60 %", "Čárka: rovnoměrně by teď zbývalo 50 %",
                                        "Stejným tempem se týden vyčerpá v úterý 16:05"}));

    // Less than 5 % of the window gone: no outlook line.
    const auto early = window(Kind::weekly, week, 3, addingSeconds(now, (week - 300) * 60.0));
    UsageRowState earlyState(early, std::nullopt, false, now, now);
    EXPECT_EQ(earlyState.outlook, std::nullopt);
    EXPECT_EQ(Labels::usageRowLines(early, earlyState, now, prague).size(), 2u);

    // This five-hour window yields only the usage line, with 12.4 rounded to 12, and neither an
    // even pace nor an outlook.
    const auto fiveHour = window(Kind::fiveHour, 300, 12.4, addingSeconds(now, 3600));
    EXPECT_EQ(Labels::usageRowLines(fiveHour, UsageRowState(fiveHour, 100, false, now, now), now, prague),
              std::vector<std::string>{"Využito 12 %"});
}

TEST(LabelsUsage, Notes) {
    const Date now = utc(2025, 6, 22, 6, 5);
    EXPECT_EQ(Labels::usageNote(UsageWindowNote::resetSinceMeasured(), now, prague),
              "po resetu, čeká na nové měření");
    // A reset that is unknown or not ahead leaves the bare note, since there is no phrase to
    // append.
    EXPECT_EQ(Labels::usageNote(UsageWindowNote::capReached(std::nullopt), now, prague), "strop dosažen");
    EXPECT_EQ(Labels::usageNote(UsageWindowNote::capReached(now), now, prague), "strop dosažen");
    EXPECT_EQ(Labels::usageNote(UsageWindowNote::capReached(addingSeconds(now, 7200)), now, prague),
              "strop dosažen · reset za 2 h");
}

TEST(LabelsUsage, StaleUsage) {
    const Date now = utc(2025, 6, 22, 6, 5);
    const Date measured = utc(2025, 6, 21, 20, 0);
    // One window has its reset a minute behind now and the other a minute ahead, so only the first
    // counts as reset since the measurement.
    const auto past = window(Kind::fiveHour, 300, 10, addingSeconds(now, -60));
    const auto ahead = window(Kind::weekly, week, 10, addingSeconds(now, 60));
    EXPECT_EQ(Labels::staleUsage(measured, {}, now, prague), "Stará data · měřeno so 22:00");
    EXPECT_EQ(Labels::staleUsage(measured, {ahead}, now, prague), "Stará data · měřeno so 22:00");
    EXPECT_EQ(Labels::staleUsage(measured, {past}, now, prague),
              "Stará data · měřeno so 22:00 · okno se mezitím resetovalo");
    // The plural follows the number of windows listed, not the number that have reset: one of two
    // is enough for it.
    EXPECT_EQ(Labels::staleUsage(measured, {past, ahead}, now, prague),
              "Stará data · měřeno so 22:00 · okna se mezitím resetovala");
    EXPECT_EQ(Labels::staleUsage(measured, {past, past}, now, prague),
              "Stará data · měřeno so 22:00 · okna se mezitím resetovala");
    // 0:05 UTC is 2:05 on the same Prague day as now, so no weekday is written.
    EXPECT_EQ(Labels::staleUsage(utc(2025, 6, 22, 0, 5), {}, now, prague), "Stará data · měřeno 2:05");
}

TEST(LabelsUsage, WindowHelp) {
    const Date now = utc(2025, 6, 22, 6, 5);
    // Empty lines are left out and the rest are joined by line breaks. A wording of nothing but
    // white space counts as missing, so the result is empty.
    EXPECT_EQ(Labels::usageWindowHelp(std::nullopt, std::string(" \n"), {}, now, prague), "");
    EXPECT_EQ(Labels::usageWindowHelp(std::nullopt, std::nullopt, {"", "a"}, now, prague), "a");
    // With no reset time the given wording is used, trimmed at both ends.
    EXPECT_EQ(Labels::usageWindowHelp(std::nullopt, std::string(" 3pm (Europe/Prague)\n"), {"Využito 10 %"},
                                      now, prague),
              "reset: 3pm (Europe/Prague)\nVyužito 10 %");
    // A reset time wins over the wording.
    EXPECT_EQ(
        Labels::usageWindowHelp(addingSeconds(now, 1800), std::string("3pm"), {"x", "", "y"}, now, prague),
        "Reset za 30 min\nx\ny");
    // A reset at exactly now already counts as past, and the wording is still ignored.
    EXPECT_EQ(Labels::usageWindowHelp(now, std::string("3pm"), {"x"}, now, prague),
              "Okno se od měření resetovalo\nx");
    EXPECT_EQ(Labels::usageWindowHelp(addingSeconds(now, -1), std::nullopt, {}, now, prague),
              "Okno se od měření resetovalo");
}

TEST(LabelsUsage, Measured) {
    const Date now = utc(2025, 6, 22, 6, 5);
    // Without a batch the text ends after the time.
    EXPECT_EQ(Labels::usageMeasured(utc(2025, 6, 22, 5, 0), std::nullopt, now, prague), "Měřeno 7:00");
    // "tick" is put into its Czech case, whereas the other sources below are inserted as they are.
    // The count always uses the same "job(ů)" form, even for 1.
    EXPECT_EQ(Labels::usageMeasured(utc(2025, 6, 21, 5, 0), UsageEntry::Batch{"tick", 3}, now, prague),
              "Měřeno so 7:00 po ticku, 3 job(ů)");
    EXPECT_EQ(Labels::usageMeasured(utc(2025, 6, 22, 5, 0), UsageEntry::Batch{"manual", 1}, now, prague),
              "Měřeno 7:00 po manual, 1 job(ů)");
    EXPECT_EQ(Labels::usageMeasured(utc(2025, 6, 22, 5, 0), UsageEntry::Batch{"", 0}, now, prague),
              "Měřeno 7:00 po , 0 job(ů)");
    // The day is judged in the given zone: 23:30 UTC on Saturday is Sunday in Prague.
    EXPECT_EQ(Labels::usageMeasured(utc(2025, 6, 21, 23, 30), std::nullopt, now, prague), "Měřeno 1:30");
    EXPECT_EQ(Labels::usageMeasured(utc(2025, 6, 21, 23, 30), std::nullopt, now, utcCalendar),
              "Měřeno so 23:30");
}
