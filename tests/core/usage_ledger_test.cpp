/*
 * Checks how usage ledger lines in JSON become entries, current readings and review spend. A line
 * can carry its before and after sides in a legacy form, a windows form or both.
 * UsageLedger::entries builds entries for one provider, and reviewSpend adds up what their batches
 * used in the current windows. latestReadings works on the parsed rows instead and keeps
 * percentages that the whole-number entries cannot hold. Most expectations build on usage.jsonl,
 * so changing a line there shifts several tests at once.
 */
#include "core/usage_ledger.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace tessaline;
using Kind = ProviderUsage::Window::Kind;

namespace {

// value() throws on text that does not parse, so a mistyped time fails the test instead of
// comparing as empty.
Date at(const char* iso) {
    return ISODate::parse(std::string_view(iso)).value();
}

// An empty text is reported by name, but the helper still returns it, since the fatal assertions
// of GoogleTest cannot be used in a function that returns a value.
std::string fixture(const char* name) {
    std::string text = fixtureText(name);
    EXPECT_FALSE(text.empty()) << name;
    return text;
}

std::vector<JSONValue> rows(std::string_view text) {
    return JSONValue::parseLines(text);
}

// In the fixture, Prague is one hour ahead of UTC: 3pm is 14:00Z, 8:30pm
// 19:30Z, "Jan 14 at 9am" 2025-01-14T08:00Z.
const UsageReading tickBefore{10, "3pm (Europe/Prague)", 40, "Jan 14 at 9am (Europe/Prague)"};
// The order is the 5-hour percentage and reset text, then the weekly ones. Reset texts stay as
// worded in a UsageReading and are resolved to instants when a ProviderUsage is made from them.
const UsageReading tickAfter{18, "3pm (Europe/Prague)", 42, "Jan 14 at 9am (Europe/Prague)"};

TEST(UsageLedger, ReadsEveryFormOfTheLedger) {
    std::vector<UsageEntry> claude = UsageLedger::entries(fixture("usage.jsonl"), Provider::claude);
    // The count is asserted fatally because the checks below index into the vector.
    ASSERT_EQ(claude.size(), 4u);

    // No "provider": Claude's; legacy readings on both sides.
    EXPECT_EQ(claude[0],
              (UsageEntry{at("2025-01-10T12:00:00Z"), Provider::claude, "tick", tickBefore, tickAfter, 2}));
    EXPECT_EQ(claude[0].batch(), (UsageEntry::Batch{"tick", 2}));

    // "provider": null is Claude's; a gate line has no batch; "jobs": {} is none.
    EXPECT_EQ(claude[1].ts, at("2025-01-10T12:30:00Z"));
    EXPECT_EQ(claude[1].label, "gate");
    EXPECT_EQ(claude[1].batch(), std::nullopt);
    EXPECT_EQ(claude[1].jobCount, 0);
    EXPECT_EQ(claude[1].after, std::nullopt);
    // With no after side, latest() falls back to the before side.
    EXPECT_EQ(claude[1].latest(),
              (UsageReading{18, "3 pm (Europe/Prague)", 42, "Jan 14, 9am (Europe/Prague)"}));

    EXPECT_EQ(claude[2].after,
              (UsageReading{5, "8:30pm (Europe/Prague)", 44, "Jan 14 at 9am (Europe/Prague)"}));

    // Both forms on a side: the windows form's percentages, the legacy form's
    // reset texts where it has them, else the windows form's.
    EXPECT_EQ(claude[3].before,
              (UsageReading{5, "8:30pm (Europe/Prague)", 44, "Jan 14 at 9am (Europe/Prague)"}));
    EXPECT_EQ(claude[3].after,
              (UsageReading{9, "2025-01-10T19:30:00.000Z", 47, "Jan 14 at 9am (Europe/Prague)"}));
    EXPECT_EQ(claude[3].jobCount, 2);

    // Codex lines hold only the windows form.
    std::vector<UsageEntry> codex = UsageLedger::entries(fixture("usage.jsonl"), Provider::codex);
    ASSERT_EQ(codex.size(), 1u);
    EXPECT_EQ(codex[0].provider, Provider::codex);
    // The windows form has no wording to keep, so its ISO reset times land in the same text
    // fields.
    EXPECT_EQ(codex[0].after, (UsageReading{26, "2025-01-10T16:00:00.000Z", 31, "2025-01-15T08:00:00.000Z"}));
}

TEST(UsageLedger, LatestReadingsComeFromEachProvidersNewestLine) {
    // The whole ledger goes in at once; the result is keyed by provider and has an entry for each
    // one with a usable newest line.
    auto latest = UsageLedger::latestReadings(rows(fixture("usage.jsonl")));
    ASSERT_EQ(latest.size(), 2u);
    // The "sevenDayOpus" window is not one the ledger follows; the weekly
    // window has no reset time of its own and takes the legacy reset text.
    EXPECT_EQ(latest.at(Provider::claude),
              (ProviderUsage{Provider::claude,
                             at("2025-01-10T15:00:00Z"),
                             {{Kind::fiveHour, 300, 9.0, at("2025-01-10T19:30:00Z")},
                              {Kind::weekly, 10080, 47.0, at("2025-01-14T08:00:00Z")}}}));
    EXPECT_EQ(latest.at(Provider::codex),
              (ProviderUsage{Provider::codex,
                             at("2025-01-10T12:40:00Z"),
                             {{Kind::fiveHour, 300, 26.0, at("2025-01-10T16:00:00Z")},
                              {Kind::weekly, 10080, 31.0, at("2025-01-15T08:00:00Z")}}}));
}

TEST(UsageLedger, ReviewSpendOfTheFixture) {
    // Each WindowSpend holds percentage points first, then jobs. The 5-hour total is 5 + 4 = 9
    // with the three jobs of the last two batches; the two jobs of the first batch stay out
    // together with its points. The weekly window takes in all three batches and so counts five
    // jobs.
    std::vector<UsageEntry> claude = UsageLedger::entries(fixture("usage.jsonl"), Provider::claude);
    // 5-hour: the first batch was in the window before; the batch that crossed
    // into the current window counts whole (5), the last one its growth (4).
    // Weekly: 2 + 2 + 3; the gate line has only one side.
    EXPECT_EQ(UsageLedger::reviewSpend(claude), (ReviewSpend{WindowSpend{9, 3}, WindowSpend{7, 5}}));
}

TEST(UsageLedger, ClaudeWindowsOfAnEntry) {
    std::vector<UsageEntry> claude = UsageLedger::entries(fixture("usage.jsonl"), Provider::claude);
    // The entry's own time anchors the wording, so "3pm (Europe/Prague)" becomes 14:00Z on the day
    // of the entry.
    EXPECT_EQ(ProviderUsage::fromClaudeEntry(claude[0]),
              (ProviderUsage{Provider::claude,
                             at("2025-01-10T12:00:00Z"),
                             {{Kind::fiveHour, 300, 18.0, at("2025-01-10T14:00:00Z")},
                              {Kind::weekly, 10080, 42.0, at("2025-01-14T08:00:00Z")}}}));
    UsageEntry codex = UsageLedger::entries(fixture("usage.jsonl"), Provider::codex).at(0);
    // The function labels its result as Claude's without looking at the entry's provider, so
    // callers have to pass it the right entries.
    EXPECT_EQ(ProviderUsage::fromClaudeEntry(codex)->provider, Provider::claude);
    UsageEntry empty{at("2025-01-10T12:00:00Z"), Provider::claude, "gate", std::nullopt, std::nullopt, 0};
    // An entry with neither side gives no usage, rather than one without windows.
    EXPECT_EQ(ProviderUsage::fromClaudeEntry(empty), std::nullopt);
}

TEST(UsageLedger, TailCutAnywhereInTheFirstLineSkipsThatLine) {
    std::string text = fixture("usage.jsonl");
    std::size_t firstLineEnd = text.find('\n');
    std::size_t multibyte = text.find("ř");
    // This also catches a fixture that has lost its "ř", since npos is larger than any position.
    ASSERT_LT(multibyte, firstLineEnd);
    // In the middle of a UTF-8 sequence, and at every other byte of the line.
    for (std::size_t cut = 1; cut <= firstLineEnd; ++cut) {
        // Each cut drops at least the first byte, so the rest of that line is no longer a JSON
        // object. The last cut leaves just its newline. In each case the three later Claude
        // entries must survive, starting with the gate line.
        std::string_view tail = std::string_view(text).substr(cut);
        std::vector<UsageEntry> claude = UsageLedger::entries(tail, Provider::claude);
        ASSERT_EQ(claude.size(), 3u) << "cut at " << cut;
        EXPECT_EQ(claude[0].label, "gate");
    }
    // "ř" takes two bytes in UTF-8, so this tail starts with a lone continuation byte. The loop
    // covers this cut too; here it is checked by name.
    EXPECT_EQ(UsageLedger::entries(std::string_view(text).substr(multibyte + 1), Provider::claude).size(),
              3u);
}

TEST(UsageLedger, LineRules) {
    auto entry = [](std::string_view line) { return UsageEntry::from(JSONValue::parse(line)); };
    const char* reading = R"j("after":{"fiveHourPct":1,"sevenDayPct":2})j";
    // The reading closes the object, so the members passed in have to end with a comma of their
    // own.
    auto line = [&](std::string_view members) {
        return std::string(R"j({"ts":"2025-01-10T12:00:00Z",)j") + std::string(members) + reading + "}";
    };

    // Provider: exact names only; anything but text or null skips the line.
    EXPECT_EQ(entry(line(R"j("provider":"codex",)j"))->provider, Provider::codex);
    // An unknown provider is not taken for Claude's. That default covers a missing or null member
    // alone, so another provider's usage is not booked to Claude.
    for (const char* provider :
         {R"j("provider":"Claude",)j", R"j("provider":"openai",)j", R"j("provider":42,)j",
          R"j("provider":true,)j", R"j("provider":["claude"],)j", R"j("provider":{},)j"})
        EXPECT_EQ(entry(line(provider)), std::nullopt) << provider;
    // "ts" is required and must read.
    EXPECT_EQ(entry(R"j({"ts":"10. 1. 2025","after":{"fiveHourPct":1,"sevenDayPct":2}})j"), std::nullopt);
    // A number is not read as a time; "ts" has to be text.
    EXPECT_EQ(entry(R"j({"ts":1736510400,"after":{"fiveHourPct":1,"sevenDayPct":2}})j"), std::nullopt);
    EXPECT_EQ(entry(R"j([])j"), std::nullopt);

    // No label: the empty label, still a batch. Jobs that are not an array: none.
    auto unlabelled = entry(line(R"j("label":7,"jobs":"three",)j"));
    // The number 7 is no label and "three" is no list of jobs, yet the line is kept with defaults
    // in their place.
    EXPECT_EQ(unlabelled->batch(), (UsageEntry::Batch{"", 0}));
    // The gate label is matched by case: "Gate" is a batch like any other label.
    EXPECT_EQ(entry(line(R"j("label":"Gate",)j"))->batch(), (UsageEntry::Batch{"Gate", 0}));
}

TEST(UsageLedger, LegacyReadings) {
    auto reading = [](std::string_view json) { return UsageReading::from(JSONValue::parse(json)); };
    // A percentage written as 20.0 counts as whole. The reset text 3 is not a string and is
    // dropped without costing the reading.
    EXPECT_EQ(
        reading(R"j({"fiveHourPct":10,"sevenDayPct":20.0,"fiveHourResetsAt":3,"sevenDayResetsAt":"x"})j"),
        (UsageReading{10, std::nullopt, 20, "x"}));
    // Both percentages must be present, numeric and whole. Values far out of range are refused as
    // well, among them 9007199254740992, which is 2 to the power of 53.
    for (const char* json :
         {R"j({"fiveHourPct":10})j", R"j({"fiveHourPct":10.5,"sevenDayPct":20})j",
          R"j({"fiveHourPct":"10","sevenDayPct":20})j", R"j({"fiveHourPct":1e300,"sevenDayPct":20})j",
          R"j({"fiveHourPct":9007199254740992,"sevenDayPct":20})j", "[]", "null"})
        EXPECT_EQ(reading(json), std::nullopt) << json;
    EXPECT_EQ(UsageReading::from(std::nullopt), std::nullopt);
}

// The name doubles as the failure message. The lines are raw JSON in ledger order, and a claude of
// nullopt means that the provider is absent from the result.
struct LatestCase {
    const char* name;
    std::vector<const char*> lines;
    std::optional<ProviderUsage> claude;
};

TEST(UsageLedger, LatestReadingOfALine) {
    const Date ts = at("2025-01-10T12:00:00Z");
    // Wraps the expected usage in an optional so that it can stand in the same table column as
    // nullopt. Each expected reading carries the time of its newest line, which is the same in all
    // cases.
    auto claude = [&](std::vector<ProviderUsage::Window> windows) {
        return std::optional<ProviderUsage>(ProviderUsage{Provider::claude, ts, std::move(windows)});
    };
    // A usable windows form is not topped up with legacy percentages: in the first case the weekly
    // 2 is ignored. Windows keep the order of the line. 1e400 does not fit a double, so that
    // window goes and the weekly one stays. An after side that is present but empty ends the
    // search, without falling back to its before side or to an older line, whereas "after":null
    // does fall back to before.
    const std::vector<LatestCase> cases = {
        {"only a 5-hour window in the windows form: that window alone, of 300 minutes",
         {R"j({"ts":"2025-01-10T12:00:00Z","afterReading":{"windows":[{"kind":"fiveHour","usedPct":4}]},"after":{"fiveHourPct":1,"sevenDayPct":2}})j"},
         claude({{Kind::fiveHour, 300, 4.0, std::nullopt}})},
        {"a fractional weekly percentage is read as it is",
         {R"j({"ts":"2025-01-10T12:00:00Z","afterReading":{"windows":[{"kind":"weekly","usedPct":12.5},{"kind":"fiveHour","usedPct":3}]}})j"},
         claude({{Kind::weekly, 10080, 12.5, std::nullopt}, {Kind::fiveHour, 300, 3.0, std::nullopt}})},
        {"a window without a reset time takes the legacy side's reset text",
         {R"j({"ts":"2025-01-10T12:00:00Z","afterReading":{"windows":[{"kind":"fiveHour","usedPct":4}]},"after":{"fiveHourResetsAt":"3pm (Europe/Prague)"}})j"},
         claude({{Kind::fiveHour, 300, 4.0, at("2025-01-10T14:00:00Z")}})},
        {"a reset text in the windows form itself is resolved too",
         {R"j({"ts":"2025-01-10T12:00:00Z","afterReading":{"windows":[{"kind":"fiveHour","usedPct":4,"resetsAt":"3pm (Europe/Prague)"}]}})j"},
         claude({{Kind::fiveHour, 300, 4.0, at("2025-01-10T14:00:00Z")}})},
        {"legacy percentages may be fractions; unusable ones drop their window",
         {R"j({"ts":"2025-01-10T12:00:00Z","after":{"fiveHourPct":1e400,"sevenDayPct":12.5,"sevenDayResetsAt":"Jan 14 at 9am (Europe/Prague)"}})j"},
         claude({{Kind::weekly, 10080, 12.5, at("2025-01-14T08:00:00Z")}})},
        {"a newest line whose after side is empty leaves Claude out",
         {R"j({"ts":"2025-01-10T11:00:00Z","after":{"fiveHourPct":1,"sevenDayPct":2}})j",
          R"j({"ts":"2025-01-10T12:00:00Z","before":{"fiveHourPct":1,"sevenDayPct":2},"after":{}})j"},
         std::nullopt},
        {"huge percentages do not count as a window",
         {R"j({"ts":"2025-01-10T12:00:00Z","before":{"fiveHourPct":1,"sevenDayPct":2},"after":{"fiveHourPct":1e300,"sevenDayPct":"NaN"}})j"},
         std::nullopt},
        {"a newest line with only a before side is read from it",
         {R"j({"ts":"2025-01-10T12:00:00Z","before":{"fiveHourPct":1,"sevenDayPct":2},"after":null})j"},
         claude({{Kind::fiveHour, 300, 1.0, std::nullopt}, {Kind::weekly, 10080, 2.0, std::nullopt}})},
        {"lines without a readable time or of another provider do not count",
         {R"j({"ts":"2025-01-10T12:00:00Z","after":{"fiveHourPct":1,"sevenDayPct":2}})j",
          R"j({"ts":"nope","after":{"fiveHourPct":50,"sevenDayPct":50}})j",
          R"j({"ts":"2025-01-10T13:00:00Z","provider":"CLAUDE","after":{"fiveHourPct":50,"sevenDayPct":50}})j"},
         claude({{Kind::fiveHour, 300, 1.0, std::nullopt}, {Kind::weekly, 10080, 2.0, std::nullopt}})},
    };
    for (const LatestCase& c : cases) {
        std::vector<JSONValue> parsed;
        for (const char* line : c.lines)
            parsed.push_back(JSONValue::parse(line));
        auto latest = UsageLedger::latestReadings(parsed);
        // A missing key is turned into nullopt, so absence can be compared like any other expected
        // value.
        auto found = latest.find(Provider::claude);
        std::optional<ProviderUsage> got =
            found == latest.end() ? std::nullopt : std::optional<ProviderUsage>(found->second);
        EXPECT_EQ(got, c.claude) << c.name;
    }
}

// An entry needs both windows as whole numbers, which makes it stricter than latestReadings, where
// the same 12.5 is kept. The first weekly window decides: the later 13 does not stand in for the
// fractional one.
TEST(UsageLedger, WindowsFormFallsBackToLegacyForEntries) {
    // A fractional weekly percentage makes the windows form unusable for the
    // entry; the legacy side counts.
    auto entry = UsageEntry::from(JSONValue::parse(
        R"j({"ts":"2025-01-10T12:00:00Z","after":{"fiveHourPct":1,"sevenDayPct":2},"afterReading":{"windows":[{"kind":"fiveHour","usedPct":4},{"kind":"weekly","usedPct":12.5},{"kind":"weekly","usedPct":13}]}})j"));
    EXPECT_EQ(entry->after, (UsageReading{1, std::nullopt, 2, std::nullopt}));
    // Only a 5-hour window: the same.
    entry = UsageEntry::from(JSONValue::parse(
        R"j({"ts":"2025-01-10T12:00:00Z","after":{"fiveHourPct":1,"sevenDayPct":2},"afterReading":{"windows":[{"kind":"fiveHour","usedPct":4}]}})j"));
    EXPECT_EQ(entry->after, (UsageReading{1, std::nullopt, 2, std::nullopt}));
}

// Entries whose weekly reset texts are ISO instants; the 5-hour side is empty.
UsageEntry batch(const char* ts, std::optional<std::pair<int, const char*>> before,
                 std::optional<std::pair<int, const char*>> after, int jobs = 1) {
    // The 5-hour part is a constant 0 without a reset text, so these entries can say nothing about
    // that window. A null text pointer stands for a missing weekly reset text.
    auto reading = [](std::optional<std::pair<int, const char*>> side) -> std::optional<UsageReading> {
        if (!side) return std::nullopt;
        std::optional<std::string> reset =
            side->second ? std::optional<std::string>(side->second) : std::nullopt;
        return UsageReading{0, std::nullopt, side->first, reset};
    };
    // The label "tick" matters: an entry labelled "gate" has no batch to count.
    return UsageEntry{at(ts), Provider::claude, "tick", reading(before), reading(after), jobs};
}

TEST(UsageLedger, ReviewSpendInTheCurrentWindow) {
    // The two resets lie exactly one week apart, far beyond the tolerance of less than 1800
    // seconds within which two reset times count as the same window.
    const char* window = "2025-01-14T08:00:00Z";
    const char* previous = "2025-01-07T08:00:00Z";
    struct Case {
        const char* name;
        std::vector<UsageEntry> entries;
        std::optional<WindowSpend> weekly;
    };
    // The newest reading's reset text sets the current window. A batch counts if its after side
    // lies in that window, by growth if its before side does too, else whole. In the 1800-second
    // case the third batch began in another window and adds 11, not 1, while the second ended in
    // another and adds nothing. A fall from 15 to 13 adds 0 points but still its job.
    // WindowSpend{0, 0} means a known window without spend; nullopt means that the window is
    // unknown.
    const std::vector<Case> cases = {
        {"no entries", {}, std::nullopt},
        {"growth only, never negative",
         {batch("2025-01-10T10:00:00Z", {{10, window}}, {{14, window}}),
          batch("2025-01-10T11:00:00Z", {{14, window}}, {{15, window}}),
          batch("2025-01-10T12:00:00Z", {{15, window}}, {{13, window}})},
         WindowSpend{5, 3}},
        {"a batch that began in the previous window counts whole",
         {batch("2025-01-07T07:30:00Z", {{90, previous}}, {{3, window}}, 2)},
         WindowSpend{3, 2}},
        {"a batch in the previous window does not count",
         {batch("2025-01-06T10:00:00Z", {{10, previous}}, {{20, previous}}),
          batch("2025-01-10T10:00:00Z", {{1, window}}, {{2, window}})},
         WindowSpend{1, 1}},
        {"1800 seconds apart is another window, 1799 the same",
         {batch("2025-01-10T10:00:00Z", {{0, "2025-01-14T07:30:01Z"}}, {{5, "2025-01-14T08:29:59Z"}}),
          batch("2025-01-10T11:00:00Z", {{0, window}}, {{7, "2025-01-14T08:30:00Z"}}),
          batch("2025-01-10T12:00:00Z", {{10, "2025-01-14T07:30:00Z"}}, {{11, window}})},
         WindowSpend{5 + 11, 2}},
        {"entries with one side only are passed over; the newest one's before is the reference",
         {batch("2025-01-10T10:00:00Z", {{1, window}}, {{4, window}}),
          batch("2025-01-10T11:00:00Z", std::nullopt, {{9, previous}}),
          batch("2025-01-10T12:00:00Z", {{4, window}}, std::nullopt)},
         WindowSpend{3, 1}},
        {"no reading at all", {batch("2025-01-10T10:00:00Z", std::nullopt, std::nullopt)}, std::nullopt},
        {"a reference without a readable reset text",
         {batch("2025-01-10T10:00:00Z", {{1, window}}, {{4, window}}),
          batch("2025-01-10T11:00:00Z", {{4, window}}, {{5, "soon"}})},
         std::nullopt},
        {"nothing in the window: zero",
         {batch("2025-01-10T10:00:00Z", {{1, previous}}, {{4, previous}}),
          batch("2025-01-10T11:00:00Z", std::nullopt, {{5, window}})},
         WindowSpend{0, 0}},
    };
    for (const Case& c : cases) {
        // The two windows are worked out separately, so a missing 5-hour window must not take the
        // weekly result with it.
        ReviewSpend spend = UsageLedger::reviewSpend(c.entries);
        EXPECT_EQ(spend.sevenDay, c.weekly) << c.name;
        EXPECT_EQ(spend.fiveHour, std::nullopt) << c.name; // no 5-hour reset texts
    }
}

} // namespace
