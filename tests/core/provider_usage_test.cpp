/*
 * Turns the usage part of a status report into windows per provider and checks what survives: an
 * unreadable percentage drops its window, an unreadable side field is merely emptied, and a
 * provider left without windows disappears. Windows are then shown as rounded percentages and
 * Czech titles. Kinds are matched as exact raw strings, with other as the fallback when parsing.
 */
#include "core/labels_usage_windows.h"
#include "core/provider_usage.h"

#include <gtest/gtest.h>

#include <limits>

using namespace tessaline;
using Kind = ProviderUsage::Window::Kind;

namespace {

// value() throws on a date that does not read, so a mistyped constant fails the test instead of
// comparing as empty.
Date at(const char* iso) {
    return ISODate::parse(std::string_view(iso)).value();
}

std::map<Provider, ProviderUsage> parseAll(std::string_view json) {
    return ProviderUsage::parseAll(JSONValue::parse(json));
}

TEST(ProviderUsage, ReadsTheStatusReportsUsageByProvider) {
    auto usage = parseAll(R"({
      "codex": {"measuredAt": "2025-01-10T12:00:00Z", "windows": [
        {"kind": "weekly", "durationMins": 10080, "usedPct": 12.5}]},
      "claude": {"measuredAt": "2025-01-10T12:05:00.250Z", "windows": [
        {"kind": "fiveHour", "durationMins": 300, "usedPct": 42, "resetsAt": "2025-01-10T15:00:00Z"},
        {"kind": "sevenDay", "durationMins": 300.5, "usedPct": 7},
        {"kind": "weekly", "usedPct": "42"},
        {"kind": "weekly", "durationMins": 10080, "usedPct": 80, "resetsAt": "tomorrow"},
        {"kind": "weekly", "durationMins": 1440, "usedPct": 90},
        {"usedPct": 1},
        "not a window"]},
      "Claude": {"windows": [{"kind": "weekly", "usedPct": 1}]},
      "openai": {"windows": [{"kind": "weekly", "usedPct": 1}]}
    })");
    // Provider keys match exactly: "Claude" and "openai" add nothing.
    ASSERT_EQ(usage.size(), 2u);

    const ProviderUsage& claude = usage.at(Provider::claude);
    EXPECT_EQ(claude.provider, Provider::claude);
    EXPECT_EQ(claude.measuredAt, at("2025-01-10T12:05:00.250Z"));
    // Seven entries come in and five remain: the one whose percentage is the string "42" and the
    // bare string are dropped.
    ASSERT_EQ(claude.windows.size(), 5u);
    EXPECT_EQ(claude.windows[0],
              (ProviderUsage::Window{Kind::fiveHour, 300, 42.0, at("2025-01-10T15:00:00Z")}));
    // The kind sevenDay is unknown and becomes other. 300.5 is not a whole number of minutes, so
    // the duration is empty and the id ends at the hyphen.
    EXPECT_EQ(claude.windows[1], (ProviderUsage::Window{Kind::other, std::nullopt, 7.0, std::nullopt}));
    EXPECT_EQ(claude.windows[1].id(), "other-");
    // The reset time "tomorrow" does not read, yet the window stays.
    EXPECT_EQ(claude.windows[2].resetsAt, std::nullopt);
    EXPECT_EQ(claude.windows[4].kind, Kind::other);
    // The first weekly window, not the later ones.
    EXPECT_EQ(claude.window(Kind::weekly), claude.windows[2]);
    EXPECT_EQ(claude.window(Kind::weekly)->id(), "weekly-10080");

    const ProviderUsage& codex = usage.at(Provider::codex);
    EXPECT_EQ(codex.windows.size(), 1u);
    EXPECT_EQ(codex.windows[0].usedPct, 12.5);
    EXPECT_EQ(codex.window(Kind::fiveHour), std::nullopt);
}

TEST(ProviderUsage, LeavesOutWhatCannotBeRead) {
    EXPECT_TRUE(ProviderUsage::parseAll(std::nullopt).empty());
    // A provider whose windows are absent, not an array or without one readable percentage gets no
    // entry, even if its measurement time reads.
    for (const char* json :
         {"null", "[]", "\"claude\"", "{}", R"({"claude": null})", R"({"claude": {"windows": []}})",
          R"({"claude": {"measuredAt": "2025-01-10T12:00:00Z"}})",
          R"({"claude": {"windows": {"kind": "weekly", "usedPct": 3}}})",
          R"({"claude": {"windows": [{"kind": "weekly", "usedPct": null}]}})",
          R"({"claude": {"windows": [{"kind": "weekly", "usedPct": true}]}})",
          R"({"claude": {"windows": [{"kind": "weekly"}]}})"})
        EXPECT_TRUE(parseAll(json).empty()) << json;

    // A measurement time that does not read leaves only that field empty.
    auto usage = parseAll(R"({"claude": {"measuredAt": "10. 1. 2025", "windows": [{"usedPct": 3}]}})");
    ASSERT_EQ(usage.count(Provider::claude), 1u);
    EXPECT_EQ(usage.at(Provider::claude).measuredAt, std::nullopt);
}

TEST(ProviderUsage, DropsPercentagesThatCannotBeShown) {
    // Out of range, too large for a whole number, or negative zero and
    // fractions that are fine.
    for (const char* pct : {"1e400", "-1e400", "9.3e18", "-9.3e18", "1e308"})
        EXPECT_EQ(ProviderUsage::Window::from(JSONValue::parse(std::string(R"({"usedPct": )") + pct + "}")),
                  std::nullopt)
            << pct;
    // Values must fit a signed 64-bit integer, whose limit is about 9.22e18: 9.2e18 stays and
    // 9.3e18 goes. There is no cut at 0 or 100, so -3.5 and 150 stay.
    for (const char* pct : {"-0", "150", "-3.5", "9.2e18"})
        EXPECT_TRUE(ProviderUsage::Window::from(JSONValue::parse(std::string(R"({"usedPct": )") + pct + "}")))
            << pct;
}

TEST(ProviderUsage, ShownPercentRoundsHalvesAwayFromZeroWithoutOverflow) {
    struct Case {
        double used;
        std::int64_t shown;
    };
    const Case cases[] = {{12.5, 13},
                          {-0.5, -1},
                          {99.5, 100},
                          {0.49, 0},
                          {150.2, 150},
                          {std::numeric_limits<double>::quiet_NaN(), 0},
                          {std::numeric_limits<double>::infinity(), std::numeric_limits<std::int64_t>::max()},
                          {-1e300, std::numeric_limits<std::int64_t>::min()}};
    for (const Case& c : cases) {
        // Built directly, since Window::from refuses huge values. shownPct has to clamp them
        // before converting, as casting a double outside the integer's range is undefined
        // behaviour; NaN becomes 0.
        ProviderUsage::Window window{Kind::other, std::nullopt, c.used, std::nullopt};
        EXPECT_EQ(window.shownPct(), c.shown) << c.used;
    }
}

TEST(ProviderUsage, KindRawValuesAreExact) {
    for (Kind kind : {Kind::fiveHour, Kind::weekly, Kind::other})
        EXPECT_EQ(fromRaw<Kind>(rawValue(kind)), kind);
    EXPECT_EQ(fromRaw<Kind>("Weekly"), std::nullopt);
    EXPECT_EQ(fromRaw<Kind>("sevenDay"), std::nullopt);
}

TEST(ProviderUsage, WindowTitles) {
    struct Case {
        Kind kind;
        std::optional<std::int64_t> minutes;
        const char* title;
    };
    // The kind decides first, so fiveHour with 60 minutes is still the 5h window. For other, the
    // largest unit that divides evenly is used: 2880 / 1440 gives 2 days, 300 / 60 gives 5 hours,
    // and 90 stays in minutes. Exactly one day has its own word; zero, negative or missing minutes
    // give the bare title.
    const Case cases[] = {
        {Kind::fiveHour, 60, "5h okno"},   {Kind::weekly, 300, "Týden"},       {Kind::other, 1440, "Den"},
        {Kind::other, 2880, "Okno 2 dní"}, {Kind::other, 10080, "Okno 7 dní"}, {Kind::other, 300, "Okno 5 h"},
        {Kind::other, 120, "Okno 2 h"},    {Kind::other, 90, "Okno 90 min"},   {Kind::other, 0, "Okno"},
        {Kind::other, -60, "Okno"},        {Kind::other, std::nullopt, "Okno"}};
    for (const Case& c : cases)
        EXPECT_EQ(Labels::usageWindowTitle({c.kind, c.minutes, 1.0, std::nullopt}), c.title)
            << rawValue(c.kind) << " " << c.minutes.value_or(-1);
}

} // namespace
