// The usage section: which providers and toggles show, the window rows'
// values, stale and outdated readings, the cap menu, and bad percentages.
#include "model/popover/usage_plan.h"

#include "core/json_value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaline {
namespace {

// Builds plans for the popover's usage section from fixture state and checks the texts, colours
// and flags that come out. A test fills the public fields and calls plan(), which reads them anew
// each time, so a changed report or revealed string shows only in the next plan. Single rows and
// the cap menu are also built directly, through windowRow and CapMenuPlan::make. The clock and the
// calendar are fixed members, so no expectation depends on the day of the run.
struct UsagePlanTest : ::testing::Test {
    Calendar calendar{"Europe/Prague"};
    // 10:40 UTC is 11:40 in Prague in early March (UTC+1), the time the row test quotes as its
    // measurement.
    Date now = *ISODate::parse("2025-03-07T10:40:00Z");
    std::map<Provider, ProviderUsage> usage;
    std::optional<UsageEntry> lastUsage;
    ReviewSpend spend;
    std::optional<StatusReport> report;
    // Empty while nothing is unfolded, "claude" after one reveal. Tests change it only with what
    // UsagePlan::toggled returns.
    std::string revealed;

    UsagePlan plan() const { return UsagePlan::make({report, revealed, usage, lastUsage, spend, now, calendar}); }

    static StatusReport statusWith(std::set<Provider> inUse) {
        // The 80 % cap set here is what the stale and row tests count on. The providers in use are
        // put straight into the parsed report, so the JSON need not describe them.
        auto status = StatusReport::parse(R"({"config":{"daemon":{"usageCaps":{"fiveHourPct":80}}},"projects":[]})");
        status.providersInUse = std::move(inUse);
        return status;
    }
    // The default of 300 minutes is the five-hour window; other kinds must pass their own length,
    // such as 1440 for a day or 10080 for a week.
    static ProviderUsage::Window window(ProviderUsage::Window::Kind kind, double used,
                                        std::optional<Date> resetsAt = std::nullopt,
                                        std::optional<std::int64_t> minutes = 300) {
        ProviderUsage::Window made;
        made.kind = kind;
        made.usedPct = used;
        made.resetsAt = resetsAt;
        made.durationMins = minutes;
        return made;
    }
};

TEST_F(UsagePlanTest, NothingMeasuredAndNoReportShowsClaudeWithTheNote) {
    const auto shown = plan();
    ASSERT_EQ(shown.providers.size(), 1u);
    EXPECT_EQ(shown.providers[0].heading, "Okna předplatného: Claude");
    EXPECT_TRUE(shown.providers[0].toggles.empty());
    EXPECT_TRUE(shown.providers[0].noUsage);
}

TEST_F(UsagePlanTest, RevealingAnUnusedProvider) {
    report = statusWith({Provider::codex});
    UsageEntry entry;
    entry.ts = now;
    entry.label = "gate";
    entry.after = UsageReading{30, std::nullopt, 20, std::nullopt};
    // The usage map stays empty in this test, so the Claude windows checked further down can only
    // come from this entry.
    lastUsage = entry;
    auto shown = plan();
    ASSERT_EQ(shown.providers.size(), 1u);
    EXPECT_EQ(shown.providers[0].provider, Provider::codex);
    ASSERT_EQ(shown.providers[0].toggles.size(), 1u);
    const auto reveal = shown.providers[0].toggles[0];
    EXPECT_EQ(reveal.title, "+ Claude");
    EXPECT_EQ(reveal.help, "Claude se nepoužívá; zobrazí jeho okna");
    EXPECT_EQ(reveal.label, "Zobrazit okna: Claude");

    // toggled() changes nothing itself: it returns the new string, which has to be stored before
    // the next plan() can see it.
    revealed = UsagePlan::toggled(revealed, reveal);
    EXPECT_EQ(revealed, "claude");
    shown = plan();
    ASSERT_EQ(shown.providers.size(), 2u);
    EXPECT_EQ(shown.providers[0].provider, Provider::claude) << "provider order, not click order";
    ASSERT_EQ(shown.providers[0].toggles.size(), 1u);
    EXPECT_EQ(shown.providers[0].toggles[0].title, "skrýt");
    EXPECT_EQ(shown.providers[0].toggles[0].label, "Skrýt okna: Claude");
    EXPECT_TRUE(shown.providers[1].toggles.empty()) << "a provider in use never shows skrýt";
    // A gate line: measured without the after-part.
    ASSERT_FALSE(shown.providers[0].windows.empty());
    EXPECT_EQ(shown.providers[0].windows[0].help.find(" po "), std::string::npos);
    // Hiding undoes revealing: the string goes from "" to "claude" and back to "".
    EXPECT_EQ(UsagePlan::toggled(revealed, shown.providers[0].toggles[0]), "");
}

TEST_F(UsagePlanTest, StaleOnlyPastSixHours) {
    // 21600 s is exactly six hours and still counts as fresh; one minute more is stale.
    for (const auto& [age, stale] : std::vector<std::pair<int, bool>>{{21600, false}, {21660, true}}) {
        ProviderUsage codex;
        codex.provider = Provider::codex;
        codex.measuredAt = now - std::chrono::seconds(age);
        // 95 % used is over the 80 % cap, so a fresh reading must give a note. The reset lies two
        // hours ahead, which keeps the window from counting as outdated.
        codex.windows = {window(ProviderUsage::Window::Kind::fiveHour, 95, now + std::chrono::hours(2))};
        usage = {{Provider::codex, codex}};
        report = statusWith({Provider::codex});
        const auto shown = plan();
        ASSERT_EQ(shown.providers.size(), 1u);
        EXPECT_EQ(shown.providers[0].stale.has_value(), stale) << age;
        const auto& row = shown.providers[0].windows.at(0);
        if (stale) {
            EXPECT_FALSE(row.note) << "a stale reading has no notes";
            // rfind from position 0 is a prefix test; the measured time after the prefix is left
            // open.
            EXPECT_EQ(shown.providers[0].stale->rfind("Stará data · měřeno", 0), 0u);
        } else {
            ASSERT_TRUE(row.note) << "95 % of the window is past the 80 % cap";
            EXPECT_TRUE(row.over);
            EXPECT_EQ(row.noteColor, PlanColor::holdInk);
            ASSERT_TRUE(row.capMenu);
            EXPECT_TRUE(row.capMenu->reached);
        }
    }
}

TEST_F(UsagePlanTest, WindowRowValues) {
    report = statusWith({Provider::claude});
    const auto five = windowRow(window(ProviderUsage::Window::Kind::fiveHour, 42.5, now + std::chrono::hours(1)),
                                Provider::claude, report, false, now, std::nullopt, {"Měřeno 11:40"}, now, calendar);
    EXPECT_EQ(five.title, "5h okno");
    // The row shows what remains: 100 - 42.5 = 57.5, cut to 57 and not rounded up to 58.
    EXPECT_EQ(five.percent, "57 %");
    EXPECT_EQ(five.spokenValue, "zbývá 57 %");
    EXPECT_EQ(five.percentColor, PlanColor::ink2);
    EXPECT_FALSE(five.outdated);
    EXPECT_NE(five.help.find("Měřeno 11:40"), std::string::npos);
    ASSERT_TRUE(five.capMenu);
    EXPECT_EQ(five.capMenu->label, "strop 80 %");

    // A window that reset since the reading: outdated, dimmed, noted.
    const auto reset = windowRow(window(ProviderUsage::Window::Kind::fiveHour, 90, now - std::chrono::minutes(5)),
                                 Provider::claude, report, false, now - std::chrono::hours(1), std::nullopt, {},
                                 now, calendar);
    // The reset five minutes ago falls between the reading, an hour old, and now, so the 90 %
    // belongs to a window that has ended.
    EXPECT_TRUE(reset.outdated);
    EXPECT_EQ(reset.percentColor, PlanColor::ink3);
    EXPECT_EQ(reset.note, "po resetu, čeká na nové měření");

    // Other windows: no cap menu.
    const auto day = windowRow(window(ProviderUsage::Window::Kind::other, 10, std::nullopt, 1440), Provider::claude,
                               report, false, now, std::nullopt, {}, now, calendar);
    // The title of this kind follows from its length: 1440 minutes are one day.
    EXPECT_EQ(day.title, "Den");
    EXPECT_FALSE(day.capMenu);
}

TEST_F(UsagePlanTest, PercentagesOutsideTheRangeStaySensible) {
    // What remains is held between 0 and 100: -20 used would leave 120 and shows 100, 250 used
    // would leave -150 and shows 0. NaN counts as nothing used. Converting NaN, infinity or 1e300
    // to an integer is undefined in C++, so they must be dealt with before any such conversion.
    const struct {
        double used;
        std::string percent;
    } cases[] = {{-20, "100 %"}, {std::nan(""), "100 %"}, {1e300, "0 %"}, {-1e300, "100 %"},
                 {std::numeric_limits<double>::infinity(), "0 %"}, {250, "0 %"}};
    for (const auto& c : cases) {
        const auto row = windowRow(window(ProviderUsage::Window::Kind::weekly, c.used, now + std::chrono::hours(30),
                                          10080),
                                   Provider::claude, report, false, now, std::nullopt, {}, now, calendar);
        EXPECT_EQ(row.percent, c.percent) << c.used;
        // Comparisons with NaN are false, so this also fails for a NaN fraction.
        EXPECT_TRUE(row.fraction >= 0 && row.fraction <= 1) << c.used << " " << row.fraction;
        if (row.mark) EXPECT_TRUE(std::isfinite(*row.mark)) << c.used;
    }
}

TEST_F(UsagePlanTest, CapMenu) {
    auto status = statusWith({Provider::claude});
    // 75 is not among the menu's choices, so the label has to show it while no item is selected.
    status.settings.fiveHourPct = 75;
    const auto cap = CapMenuPlan::make(BotSettings::fiveHourCap(), status);
    EXPECT_EQ(cap.label, "strop 75 %");
    ASSERT_EQ(cap.items.size(), 9u);
    EXPECT_EQ(cap.items[0].text, "Bez stropu");
    EXPECT_EQ(cap.items[4].text, "80 %");
    for (const auto& item : cap.items) EXPECT_FALSE(item.selected) << item.text;
    // The comparison is with the setting and not with the selected item, as there is none here.
    EXPECT_FALSE(cap.writes(75)) << "choosing the value already set writes nothing";
    EXPECT_TRUE(cap.writes(std::nullopt));
    EXPECT_EQ(cap.help, "5h okno předplatného: zapíše se do config.json a bot hned spustí tick (když zrovna "
                        "nějaký běží, tak po jeho konci)");

    // Without a cap the first item stands for the current state, and choosing it again writes
    // nothing.
    status.settings.fiveHourPct.reset();
    const auto none = CapMenuPlan::make(BotSettings::fiveHourCap(), status);
    EXPECT_EQ(none.label, "bez stropu");
    EXPECT_TRUE(none.items[0].selected);
    EXPECT_FALSE(none.writes(std::nullopt));

    // The same plan serves the daily cap, whose label counts reviews per day instead of percent.
    status.settings.maxReviewsPerDay = 20;
    EXPECT_EQ(CapMenuPlan::make(BotSettings::dailyCap(), status).label, "strop 20/den");
}

} // namespace
} // namespace tessaline
