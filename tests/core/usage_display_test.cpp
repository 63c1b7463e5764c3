/*
 * Checks the figures and notes behind the usage display. A usage window holds its kind, length in
 * minutes, used percentage and reset time, and from these it derives the share elapsed, the
 * percentage left and an outlook at the current pace. UsageWindowNote compares a window with a
 * cap, and UsageRowState joins all of this with staleness into what one row shows. UsageProviders
 * decides which providers are listed, and ClaudeResetText turns reset wordings into instants.
 * Times are passed in, so no result depends on the clock.
 */
#include "core/usage_display.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace tessaline;
using namespace std::chrono;

namespace {

using Kind = ProviderUsage::Window::Kind;

// Builds an instant straight from calendar fields in UTC, so the expected values do not depend on
// the time zone of the machine.
Date utc(int y, unsigned mo, unsigned d, int h, int mi, int s = 0) {
    return Date{sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s}};
}

// The braces fill the window by position, so the order kind, minutes, used, reset time has to
// match the struct.
ProviderUsage::Window window(Kind kind, std::optional<std::int64_t> minutes, double used,
                             std::optional<Date> resetsAt) {
    return {kind, minutes, used, resetsAt};
}

// Seven days in minutes: 7 × 24 × 60. The tests multiply by 60 where they need seconds, which
// gives 604800.
constexpr std::int64_t week = 10080;

} // namespace

TEST(UsageProviders, RevealedDefault) {
    EXPECT_EQ(UsageProviders::revealedDefaultsKey, "revealedUnusedProviders");
    // Parts are split at commas and trimmed; empty parts and unknown names such as "gemini" are
    // dropped without an error.
    EXPECT_EQ(UsageProviders::parseRevealed(" codex\t, ,claude,gemini"),
              (std::set<Provider>{Provider::claude, Provider::codex}));
    EXPECT_EQ(UsageProviders::parseRevealed(""), std::set<Provider>{});
    EXPECT_EQ(UsageProviders::parseRevealed(",,"), std::set<Provider>{});
    // Nothing survives here: names are matched by case, and a line break is not trimmed, so
    // "codex\n" is no provider, although tabs, no-break spaces and em spaces around a name are
    // removed.
    EXPECT_EQ(UsageProviders::parseRevealed("Claude,codex\n"), std::set<Provider>{});
    EXPECT_EQ(UsageProviders::parseRevealed("\u00A0codex\u2003"), std::set<Provider>{Provider::codex});
    // The output order is fixed, whatever order the set was written in, so equal sets give equal
    // stored text.
    EXPECT_EQ(UsageProviders::serialize({Provider::codex, Provider::claude}), "claude,codex");
    EXPECT_EQ(UsageProviders::serialize({Provider::codex}), "codex");
    EXPECT_EQ(UsageProviders::serialize({}), "");
}

TEST(UsageProviders, Listing) {
    using P = Provider;
    struct Case {
        std::optional<std::set<P>> inUse;
        std::set<P> revealed;
        std::set<P> measured;
        std::vector<P> shown;
        std::vector<P> hidden;
    };
    // With known use, a provider is shown if it is in use or revealed, and a measured one that is
    // neither goes to hidden. With unknown use (nullopt), the measured providers are shown, or
    // Claude if nothing was measured; revealed has no effect and nothing is hidden. An empty inUse
    // set is a known answer and not the same as nullopt.
    const Case cases[] = {
        {std::set<P>{P::codex}, {}, {P::claude, P::codex}, {P::codex}, {P::claude}},
        {std::set<P>{P::codex}, {P::claude}, {P::claude, P::codex}, {P::claude, P::codex}, {}},
        {std::set<P>{P::codex, P::claude}, {}, {}, {P::claude, P::codex}, {}},
        {std::set<P>{}, {}, {P::codex}, {}, {P::codex}},
        {std::nullopt, {}, {}, {P::claude}, {}},
        {std::nullopt, {P::codex}, {}, {P::claude}, {}},
        {std::nullopt, {}, {P::codex}, {P::codex}, {}},
        {std::nullopt, {}, {P::codex, P::claude}, {P::claude, P::codex}, {}},
    };
    for (const Case& c : cases) {
        UsageProviders listing = UsageProviders::listing(c.inUse, c.revealed, c.measured);
        EXPECT_EQ(listing.shown, c.shown);
        EXPECT_EQ(listing.hidden, c.hidden);
    }
}

TEST(ClaudeResetText, WordingsAndInstants) {
    UsageReading reading;
    // Wordings are trimmed, and the weekly one, blank after trimming, gets no entry in the map.
    reading.fiveHourResetsAt = " 3pm (Europe/Prague)\n";
    reading.sevenDayResetsAt = " \t";
    EXPECT_EQ(ClaudeResetText::wordings(reading),
              (std::map<Kind, std::string>{{Kind::fiveHour, "3pm (Europe/Prague)"}}));
    reading.fiveHourResetsAt.reset();
    reading.sevenDayResetsAt = "Mar 10 at 9am (UTC)";
    EXPECT_EQ(ClaudeResetText::wordings(reading),
              (std::map<Kind, std::string>{{Kind::weekly, "Mar 10 at 9am (UTC)"}}));

    // The measurement time supplies the day that "3pm" leaves out. Prague is one hour ahead of UTC
    // on 7 March, so 3pm there is 14:00 UTC on the same day.
    const Date measured = utc(2025, 3, 7, 10, 0);
    EXPECT_EQ(ClaudeResetText::instant(std::string("3pm (Europe/Prague)"), measured), utc(2025, 3, 7, 14, 0));
    EXPECT_EQ(ClaudeResetText::instant(std::string("2025-03-08T09:00:00Z"), measured), utc(2025, 3, 8, 9, 0));
    EXPECT_EQ(ClaudeResetText::instant(std::string("soon"), measured), std::nullopt);
    EXPECT_EQ(ClaudeResetText::instant(std::nullopt, measured), std::nullopt);
}

TEST(UsageFreshness, SixHours) {
    const Date measured = utc(2025, 3, 7, 10, 0);
    EXPECT_EQ(UsageFreshness::staleAfter, 21600);
    // The limit is exclusive: a reading exactly 21600 seconds old is still fresh, and a
    // microsecond more makes it stale.
    EXPECT_FALSE(UsageFreshness::isStale(measured, addingSeconds(measured, 21600)));
    EXPECT_TRUE(UsageFreshness::isStale(measured, addingSeconds(measured, 21601)));
    EXPECT_TRUE(UsageFreshness::isStale(measured, addingSeconds(measured, 21600.000001)));
    // A measurement later than now, or none at all, does not count as stale.
    EXPECT_FALSE(UsageFreshness::isStale(measured, addingSeconds(measured, -99999)));
    EXPECT_FALSE(UsageFreshness::isStale(std::nullopt, measured));
}

TEST(UsageWindow, ResetElapsedAndLeft) {
    const Date now = utc(2025, 3, 7, 10, 0);
    // The reset instant itself already counts as reset; a window without a reset time does not
    // count as reset.
    EXPECT_TRUE(window(Kind::weekly, week, 10, now).hasReset(now));
    EXPECT_FALSE(window(Kind::weekly, week, 10, addingSeconds(now, 0.000001)).hasReset(now));
    EXPECT_FALSE(window(Kind::weekly, week, 10, std::nullopt).hasReset(now));

    // Five hours of 300 minutes, 1 h before the reset: 80 % gone.
    EXPECT_DOUBLE_EQ(*window(Kind::fiveHour, 300, 10, addingSeconds(now, 3600)).elapsedShare(now), 0.8);
    // A reset further away than the window's length: not negative.
    EXPECT_EQ(window(Kind::fiveHour, 300, 10, addingSeconds(now, 36000)).elapsedShare(now), 0.0);
    // Once the reset has come there is no elapsed share. A length of zero or an unknown one gives
    // none either, as there would be nothing to divide by.
    EXPECT_EQ(window(Kind::fiveHour, 300, 10, now).elapsedShare(now), std::nullopt);
    EXPECT_EQ(window(Kind::fiveHour, 0, 10, addingSeconds(now, 60)).elapsedShare(now), std::nullopt);
    EXPECT_EQ(window(Kind::fiveHour, std::nullopt, 10, addingSeconds(now, 60)).elapsedShare(now),
              std::nullopt);

    struct Case {
        double used;
        std::int64_t left;
    };
    // The used percentage is rounded first and then taken from 100: 35.5 becomes 36 and leaves 64,
    // while rounding the 64.5 left would show 65. Results stay within 0 to 100, even for values
    // such as 1e300 that no 64-bit integer can hold.
    const Case cases[] = {{0, 100}, {35.4, 65}, {35.5, 64},    {99.5, 0},
                          {130, 0}, {-12, 100}, {-1e300, 100}, {1e300, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(window(Kind::other, std::nullopt, c.used, std::nullopt).shownLeftPct(), c.left) << c.used;
}

TEST(UsageWindow, Outlook) {
    // The measurement falls 302400 seconds into a week of 604800. The outlook extends the pace so
    // far in a straight line, so the cap is due at elapsed × cap / used. For 60 % and cap 100 that
    // is 302400 × 100 / 60 = 504000 seconds after the start, which is before the reset.
    const Date start = utc(2025, 3, 3, 0, 0);
    const Date reset = addingSeconds(start, week * 60.0);
    const Date measured = addingSeconds(start, 3.5 * 86400);
    // 40 % in half the week with cap 100: the cap would come after the reset.
    EXPECT_EQ(window(Kind::weekly, week, 40, reset).outlook(100, measured), UsageOutlook::lastsUntilReset());
    // 60 %: after 3.5 × 100 / 60 days.
    EXPECT_EQ(window(Kind::weekly, week, 60, reset).outlook(100, measured),
              UsageOutlook::reaches(addingSeconds(start, 504000)));
    // The cap itself counts: 40 % with cap 70 reaches it after 6.125 days.
    EXPECT_EQ(window(Kind::weekly, week, 40, reset).outlook(70, measured),
              UsageOutlook::reaches(addingSeconds(start, 529200)));
    // Exactly at the reset is not before it.
    EXPECT_EQ(window(Kind::weekly, week, 50, reset).outlook(100, measured), UsageOutlook::lastsUntilReset());

    // Nothing used, cap reached (by the rounded percentage), unknown length or
    // reset, reset not after the measurement, less than 5 % elapsed.
    EXPECT_EQ(window(Kind::weekly, week, 0, reset).outlook(100, measured), std::nullopt);
    // 79.5 rounds to 80 and so already meets the cap, which leaves nothing to predict.
    EXPECT_EQ(window(Kind::weekly, week, 79.5, reset).outlook(80, measured), std::nullopt);
    EXPECT_EQ(window(Kind::weekly, std::nullopt, 40, reset).outlook(100, measured), std::nullopt);
    EXPECT_EQ(window(Kind::weekly, 0, 40, reset).outlook(100, measured), std::nullopt);
    EXPECT_EQ(window(Kind::weekly, week, 40, std::nullopt).outlook(100, measured), std::nullopt);
    EXPECT_EQ(window(Kind::weekly, week, 40, measured).outlook(100, measured), std::nullopt);
    EXPECT_EQ(window(Kind::weekly, week, 1, reset).outlook(100, addingSeconds(start, 0.049 * week * 60)),
              std::nullopt);
    // The 5 % limit is inclusive: an outlook exists from 30240 seconds into the week.
    EXPECT_TRUE(window(Kind::weekly, week, 1, reset).outlook(100, addingSeconds(start, 0.05 * week * 60)));
}

TEST(UsageWindowNote, Of) {
    const Date now = utc(2025, 3, 7, 10, 0);
    const Date later = addingSeconds(now, 3600);
    // A reset since the measurement outranks the cap: 90 % is over 80, but that figure belongs to
    // a window that has ended.
    EXPECT_EQ(UsageWindowNote::of(window(Kind::fiveHour, 300, 90, now), 80, now),
              UsageWindowNote::resetSinceMeasured());
    // The cap is compared with the rounded percentage, so 79.5 reaches 80 and 79.4 does not.
    EXPECT_EQ(UsageWindowNote::of(window(Kind::fiveHour, 300, 79.5, later), 80, now),
              UsageWindowNote::capReached(later));
    EXPECT_EQ(UsageWindowNote::of(window(Kind::fiveHour, 300, 79.4, later), 80, now), std::nullopt);
    EXPECT_EQ(UsageWindowNote::of(window(Kind::fiveHour, 300, 100, std::nullopt), 100, now),
              UsageWindowNote::capReached(std::nullopt));
    // Without a cap there is no cap note, even at 100 %.
    EXPECT_EQ(UsageWindowNote::of(window(Kind::fiveHour, 300, 100, later), std::nullopt, now), std::nullopt);
    EXPECT_TRUE(UsageWindowNote::capReached(std::nullopt).isCapReached());
    EXPECT_FALSE(UsageWindowNote::resetSinceMeasured().isCapReached());
}

TEST(UsageRowState, FreshWeeklyWindow) {
    const Date start = utc(2025, 3, 3, 0, 0);
    const Date reset = addingSeconds(start, week * 60.0);
    const Date measured = addingSeconds(start, 3.5 * 86400);
    const Date now = addingSeconds(measured, 3600);
    // The arguments after the window are the cap, the stale flag, the measurement time and now. An
    // hour lies between the last two, so the checks can tell which of them a figure is based on.
    const auto weekly = window(Kind::weekly, week, 60, reset);

    UsageRowState state(weekly, 90, false, measured, now);
    EXPECT_EQ(state.note, std::nullopt);
    EXPECT_FALSE(state.outdated);
    EXPECT_FALSE(state.reached);
    EXPECT_EQ(state.cap, 90);
    // Left and reserve are shares of the whole window: 60 % used leaves 0.4, and a cap of 90 keeps
    // back 0.1.
    EXPECT_DOUBLE_EQ(state.left, 0.4);
    ASSERT_TRUE(state.reserve);
    EXPECT_DOUBLE_EQ(*state.reserve, 0.1);
    const double elapsed = (3.5 * 86400 + 3600) / (week * 60.0);
    ASSERT_TRUE(state.evenLeft);
    // The even mark shows what would be left if the cap were used up evenly over the week. It
    // moves with now, not with the measurement: 306000 of 604800 seconds are gone, so about 0.545
    // would be left.
    EXPECT_DOUBLE_EQ(*state.evenLeft, 1 - 0.9 * elapsed);
    // At the measurement's pace the cap of 90 comes after 5.25 days.
    EXPECT_EQ(state.outlook, UsageOutlook::reaches(addingSeconds(start, 453600)));

    // Without a cap: 100 % counts, no reserve.
    UsageRowState uncapped(weekly, std::nullopt, false, measured, now);
    EXPECT_EQ(uncapped.reserve, std::nullopt);
    EXPECT_DOUBLE_EQ(*uncapped.evenLeft, 1 - elapsed);
    EXPECT_EQ(uncapped.outlook, UsageOutlook::reaches(addingSeconds(start, 504000)));
    // A cap of 100 keeps nothing back, so it gives no reserve, just like no cap.
    EXPECT_EQ(UsageRowState(weekly, 100, false, measured, now).reserve, std::nullopt);
    EXPECT_DOUBLE_EQ(*UsageRowState(weekly, 99, false, measured, now).reserve, 0.01);

    // No measurement time: the pace is judged at now.
    UsageRowState unmeasured(weekly, std::nullopt, false, std::nullopt, now);
    EXPECT_EQ(unmeasured.outlook, weekly.outlook(100, now));
}

TEST(UsageRowState, CapReachedAndStale) {
    const Date now = utc(2025, 3, 7, 10, 0);
    const Date later = addingSeconds(now, 3600);
    // Rounding decides this row: 79.5 counts as 80, so the cap of 80 is reached and 0.2 is left
    // instead of 0.205.
    const auto fiveHour = window(Kind::fiveHour, 300, 79.5, later);

    UsageRowState fresh(fiveHour, 80, false, now, now);
    EXPECT_EQ(fresh.note, UsageWindowNote::capReached(later));
    EXPECT_TRUE(fresh.reached);
    EXPECT_FALSE(fresh.outdated);
    EXPECT_DOUBLE_EQ(fresh.left, 0.2);
    EXPECT_EQ(fresh.evenLeft, std::nullopt);
    EXPECT_EQ(fresh.outlook, std::nullopt);

    // Staleness comes from the flag and is not worked out again from the times, which are equal
    // here. It withholds the note and the reached state, although the figures are the same as in
    // the fresh row.
    UsageRowState stale(fiveHour, 80, true, now, now);
    EXPECT_EQ(stale.note, std::nullopt);
    EXPECT_FALSE(stale.reached);

    // A stale reading whose weekly window has reset.
    const auto weekly = window(Kind::weekly, week, 70, addingSeconds(now, -60));
    // A reset marks the row as outdated whether the reading is stale or not; the note about it is
    // given for the fresh reading below and left out here.
    UsageRowState resetStale(weekly, 80, true, addingSeconds(now, -86400), now);
    EXPECT_EQ(resetStale.note, std::nullopt);
    EXPECT_TRUE(resetStale.outdated);
    EXPECT_FALSE(resetStale.reached);
    EXPECT_EQ(resetStale.outlook, std::nullopt);
    EXPECT_EQ(resetStale.evenLeft, std::nullopt);

    UsageRowState resetFresh(weekly, 80, false, addingSeconds(now, -3600), now);
    EXPECT_EQ(resetFresh.note, UsageWindowNote::resetSinceMeasured());
    EXPECT_TRUE(resetFresh.outdated);
    EXPECT_EQ(resetFresh.outlook, std::nullopt);

    // A stale weekly reading that has not reset keeps its even mark but no outlook.
    const auto running = window(Kind::weekly, week, 30, addingSeconds(now, 3 * 86400));
    // Three days remain, so four of the seven have passed. The even mark needs just the clock and
    // the window, while the outlook relies on the old percentage and is dropped.
    UsageRowState staleRunning(running, std::nullopt, true, addingSeconds(now, -86400), now);
    EXPECT_TRUE(staleRunning.evenLeft);
    EXPECT_EQ(staleRunning.outlook, std::nullopt);

    // Other windows never get the weekly marks.
    const auto other = window(Kind::other, week, 30, addingSeconds(now, 3 * 86400));
    // The length and reset time match the weekly window above, so the kind alone is what withholds
    // the marks.
    UsageRowState otherState(other, std::nullopt, false, addingSeconds(now, -3600), now);
    EXPECT_EQ(otherState.evenLeft, std::nullopt);
    EXPECT_EQ(otherState.outlook, std::nullopt);
}
