/*
 * Checks how the bot's settings travel between JSON and a BotSettings value. Reading lays a
 * document over the defaults with parse, or over existing settings with applying. Writing works
 * out the difference between two settings with changes and puts it into a document with apply, so
 * whatever the difference leaves out survives. Further groups cover resetting fields by path, the
 * rendered text of ConfigDocument, and the cap and budget lookups for pass-2 models. Many expected
 * values start from a default BotSettings, so changing one default can move several results at
 * once.
 */
#include "core/bot_settings.h"
#include "core/config_document.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <utility>

using namespace tessaline;

namespace {

// Unlike ConfigDocument::parse, this does not insist on an object at the root, so it also serves
// for single values such as 3 or null.
JSONValue json(std::string_view text) {
    return JSONValue::parse(text);
}

std::string readFixture(const std::string& name) {
    return fixtureText(name);
}

// ---- Reading ----

TEST(BotSettingsDefaults, AreTheBuiltInValues) {
    const BotSettings& d = BotSettings::defaults();
    EXPECT_EQ(d, BotSettings{});
    EXPECT_EQ(d.concurrency, 2);
    EXPECT_EQ(d.mode, "shadow");
    EXPECT_EQ(d.fiveHourPct, 80);
    EXPECT_EQ(d.weeklyBudgetUsd, std::nullopt);
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    EXPECT_EQ(d.pass2BudgetsUsd, (BotSettings::BudgetMap{{"opus", 12}, {"sonnet", 8}}));
    EXPECT_EQ(d.provider, Provider::claude);
    EXPECT_EQ(d.codexPass2Model, "sol");
    // A field added to the table must raise this count. Give it a non-default value in everyField
    // and in everyFieldSettings() at the same time, or the read and write tests will not cover it.
    EXPECT_EQ(BotSettings::fields().size(), 42u);
    // An object without members supplies no values, so parse returns exactly what it starts from.
    EXPECT_EQ(BotSettings::parse(JSONValue::object()), d);
}

// Every field at a non-default value, written by hand at the bot's key paths:
// a wrong path in the field table shows up as a default left in place.
constexpr std::string_view everyField = R"({
  "post": {"mode": "live", "approve": false},
  "daemon": {
    "usageCaps": {"fiveHourPct": 70, "sevenDayPct": 75, "codex": {"fiveHourPct": 60, "sevenDayPct": 65}},
    "maxReviewsPerDay": 20, "weeklyBudgetUsd": 99.5, "concurrency": 4, "maxPerTick": 5,
    "activeHours": {"start": "07:30", "end": "16:00"}
  },
  "filter": {"quietPeriodMin": 5, "waitForPipeline": false, "skipDrafts": false, "reviewOwnMrs": true,
             "autoRereview": true, "scope": "reviewer"},
  "claude": {
    "pass1": {"model": "opus", "effort": "high", "budgetUsd": 4.5, "softTimeoutMin": 20, "hardTimeoutMin": 25},
    "pass2": {"modelDefault": "haiku", "modelOnP2": "sonnet", "modelDelta": "claude-opus-4-1", "effort": "max",
              "budgetUsd": {"haiku": 2}, "softTimeoutMin": 50, "hardTimeoutMin": 55.5},
    "allowDocker": true, "allowAgentTool": true
  },
  "humanReview": {"enabled": true, "maxFiles": 12},
  "provider": "codex",
  "codex": {
    "pass1": {"model": "gpt-5-codex", "effort": "low", "softTimeoutMin": 10, "hardTimeoutMin": 11},
    "pass2": {"model": "o3", "effort": "ultra", "softTimeoutMin": 12, "hardTimeoutMin": 13}
  }
})";

// The same values as in everyField, set through the members instead of the paths. The two must
// change together, and each value has to differ from its default, or a field that is not read
// would go unnoticed.
BotSettings everyFieldSettings() {
    BotSettings s;
    s.mode = "live";
    s.approve = false;
    s.fiveHourPct = 70;
    s.sevenDayPct = 75;
    s.maxReviewsPerDay = 20;
    s.weeklyBudgetUsd = 99.5;
    s.quietPeriodMin = 5;
    s.concurrency = 4;
    s.maxPerTick = 5;
    s.waitForPipeline = false;
    s.skipDrafts = false;
    s.reviewOwnMrs = true;
    s.autoRereview = true;
    s.scope = ReviewScope::reviewer;
    s.activeHours = BotSettings::ActiveHours{"07:30", "16:00"};
    s.pass1Model = "opus";
    s.pass1Effort = "high";
    s.pass1BudgetUsd = 4.5;
    s.pass1SoftTimeoutMin = 20;
    s.pass1HardTimeoutMin = 25;
    s.pass2ModelDefault = "haiku";
    s.pass2ModelOnP2 = "sonnet";
    s.pass2ModelDelta = "claude-opus-4-1";
    s.pass2Effort = "max";
    // The document names only haiku. The opus and sonnet entries are the defaults, because budgets
    // are merged key by key instead of replacing the map.
    s.pass2BudgetsUsd = {{"opus", 12}, {"sonnet", 8}, {"haiku", 2}};
    s.pass2SoftTimeoutMin = 50;
    s.pass2HardTimeoutMin = 55.5;
    s.allowDocker = true;
    s.allowAgentTool = true;
    s.humanReviewEnabled = true;
    s.humanReviewMaxFiles = 12;
    s.provider = Provider::codex;
    s.codexPass1Model = "gpt-5-codex";
    s.codexPass1Effort = "low";
    s.codexPass1SoftTimeoutMin = 10;
    s.codexPass1HardTimeoutMin = 11;
    s.codexPass2Model = "o3";
    s.codexPass2Effort = "ultra";
    s.codexPass2SoftTimeoutMin = 12;
    s.codexPass2HardTimeoutMin = 13;
    s.codexFiveHourPct = 60;
    s.codexSevenDayPct = 65;
    return s;
}

TEST(BotSettingsReading, EveryFieldComesFromItsPath) {
    EXPECT_EQ(BotSettings::parse(json(everyField)), everyFieldSettings());
}

TEST(BotSettingsReading, WrittenSettingsReadBackEqual) {
    // Every field differs from the defaults, so every field is written.
    const BotSettings custom = everyFieldSettings();
    // Applying the difference from the defaults to an empty object writes nothing but that
    // difference. A field the writer misses is therefore absent, reads back as its default and
    // breaks the equality below.
    const JSONValue written = custom.apply(JSONValue::object(), BotSettings::defaults());
    EXPECT_EQ(BotSettings::parse(written), custom);
    // The same trip through text, so that the rendered form, for example of 99.5 or 55.5, has to
    // parse to equal values too.
    EXPECT_EQ(BotSettings::parse(ConfigDocument::parse(ConfigDocument::render(written))), custom);
}

// The expectation is a function instead of a whole BotSettings, so each case states only the
// fields that its document changes.
struct ReadCase {
    std::string name;
    std::string document;
    std::function<void(BotSettings&)> expected; // applied to the defaults
};

// A value of the wrong kind, or one that does not fit the field, leaves the default in place and
// raises no error. The usable values between those cases mark where the border lies.
TEST(BotSettingsReading, UnusableValuesKeepTheField) {
    const auto keep = [](BotSettings&) {};
    // Integer fields take a JSON number in whatever notation and round it, halves away from zero:
    // 2.5 gives 3, 2.4 gives 2 and -2.5 gives -3. The result must fit 64 bits, so 9.3e18, just
    // above the largest value of about 9.22e18, is ignored. The mode is a free string, so "loud"
    // is taken, while the provider is an enumeration and "Codex" matches none of its names.
    const ReadCase cases[] = {
        ReadCase{"StringModeOnly", R"({"post": {"mode": 5}})", keep},
        ReadCase{"UnknownModeKept", R"({"post": {"mode": "loud"}})", [](BotSettings& s) { s.mode = "loud"; }},
        ReadCase{"BoolNotFromNumber", R"({"post": {"approve": 0}})", keep},
        ReadCase{"HalfRoundsUp", R"({"filter": {"quietPeriodMin": 2.5}})",
                 [](BotSettings& s) { s.quietPeriodMin = 3; }},
        ReadCase{"BelowHalfRoundsDown", R"({"filter": {"quietPeriodMin": 2.4}})",
                 [](BotSettings& s) { s.quietPeriodMin = 2; }},
        ReadCase{"NegativeHalfAwayFromZero", R"({"filter": {"quietPeriodMin": -2.5}})",
                 [](BotSettings& s) { s.quietPeriodMin = -3; }},
        ReadCase{"DigitsInAStringAreNoNumber", R"({"filter": {"quietPeriodMin": "15"}})", keep},
        ReadCase{"WholeNumberInExponentForm", R"({"daemon": {"concurrency": 4e0}})",
                 [](BotSettings& s) { s.concurrency = 4; }},
        ReadCase{"WholeNumberBeyond64Bits", R"({"daemon": {"concurrency": 9.3e18, "maxPerTick": -1e300}})",
                 keep},
        ReadCase{"Lowest64BitValue", R"({"daemon": {"concurrency": -9223372036854775808}})",
                 [](BotSettings& s) { s.concurrency = std::numeric_limits<std::int64_t>::min(); }},
        ReadCase{"NumberBeyondDouble",
                 R"({"claude": {"pass1": {"budgetUsd": 1e999}}, "daemon": {"concurrency": 1e999}})", keep},
        ReadCase{"NullClearsCap", R"({"daemon": {"usageCaps": {"fiveHourPct": null}}})",
                 [](BotSettings& s) { s.fiveHourPct = std::nullopt; }},
        ReadCase{"CapRounds", R"({"daemon": {"usageCaps": {"fiveHourPct": 79.6}}})",
                 [](BotSettings& s) { s.fiveHourPct = 80; }},
        ReadCase{"CapFromStringKept", R"({"daemon": {"usageCaps": {"fiveHourPct": "off"}}})", keep},
        ReadCase{"WeeklyBudget", R"({"daemon": {"weeklyBudgetUsd": 12.25}})",
                 [](BotSettings& s) { s.weeklyBudgetUsd = 12.25; }},
        ReadCase{"ProviderCaseMatters", R"({"provider": "Codex"})", keep},
        ReadCase{"Provider", R"({"provider": "codex"})",
                 [](BotSettings& s) { s.provider = Provider::codex; }},
        ReadCase{"Scope", R"({"filter": {"scope": "reviewer"}})",
                 [](BotSettings& s) { s.scope = ReviewScope::reviewer; }},
        ReadCase{"ScopeNullKept", R"({"filter": {"scope": null}})", keep},
        ReadCase{"ActiveHoursNeedBothEnds", R"({"daemon": {"activeHours": {"start": "09:00"}}})", keep},
        ReadCase{"ActiveHoursEndNotAString", R"({"daemon": {"activeHours": {"start": "09:00", "end": 17}}})",
                 keep},
        ReadCase{"ActiveHoursTakenAsWritten", R"({"daemon": {"activeHours": {"end": "late", "start": "9"}}})",
                 [](BotSettings& s) {
                     // Both ends must be strings, but their text is not checked as a time, and the
                     // order of the members does not matter.
                     s.activeHours = BotSettings::ActiveHours{"9", "late"};
                 }},
        ReadCase{"DeltaNull", R"({"claude": {"pass2": {"modelDelta": null}}})", keep},
        ReadCase{"DeltaString", R"({"claude": {"pass2": {"modelDelta": "opus"}}})",
                 [](BotSettings& s) { s.pass2ModelDelta = "opus"; }},
        ReadCase{"DeltaNumberKept", R"({"claude": {"pass2": {"modelDelta": 3}}})", keep},
        ReadCase{"StringsUntrimmed", R"({"claude": {"pass1": {"model": " opus "}}})",
                 [](BotSettings& s) { s.pass1Model = " opus "; }},
        ReadCase{"BudgetsMerge",
                 R"({"claude": {"pass2": {"budgetUsd": {"opus": 20, "haiku": 3, "x": "a"}}}})",
                 [](BotSettings& s) {
                     // opus is replaced, haiku is added, sonnet stays because the document does
                     // not name it, and x is skipped because its value is no number.
                     s.pass2BudgetsUsd = {{"opus", 20}, {"sonnet", 8}, {"haiku", 3}};
                 }},
        ReadCase{"BudgetRepeatedKeyLastWins",
                 R"({"claude": {"pass2": {"budgetUsd": {"opus": 20, "opus": 21}}}})",
                 [](BotSettings& s) { s.pass2BudgetsUsd["opus"] = 21; }},
        ReadCase{"BudgetsNotAnObject", R"({"claude": {"pass2": {"budgetUsd": 5}}})", keep},
        ReadCase{"ClaudeNotAnObject", R"({"claude": "x"})", keep},
        ReadCase{"FirstOfDuplicateMembers", R"({"daemon": {"concurrency": 5}, "daemon": {"concurrency": 7}})",
                 [](BotSettings& s) { s.concurrency = 5; }}};
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the effect of one from leaking into the next.
        BotSettings expected = BotSettings::defaults();
        c.expected(expected);
        EXPECT_EQ(BotSettings::parse(json(c.document)), expected);
    }
}

// Uses applying, which starts from the settings it is called on. With parse, a null modelDelta
// could not be told from an ignored one, since the defaults have no delta model either.
TEST(BotSettingsReading, ActiveHoursNullClearsAnEarlierValue) {
    BotSettings start;
    start.activeHours = BotSettings::officeHours();
    EXPECT_EQ(start.applying(json(R"({"daemon": {"activeHours": null}})")).activeHours, std::nullopt);
    // An object with only one end is unusable, so the earlier hours stay whole and are not mixed
    // with the new start.
    EXPECT_EQ(start.applying(json(R"({"daemon": {"activeHours": {"start": "09:00"}}})")).activeHours,
              BotSettings::officeHours());
    start.pass2ModelDelta = "opus";
    EXPECT_EQ(start.applying(json(R"({"claude": {"pass2": {"modelDelta": null}}})")).pass2ModelDelta,
              std::nullopt);
}

TEST(BotSettingsReading, RealisticConfigFile) {
    const BotSettings s = BotSettings::parse(ConfigDocument::parse(readFixture("config.json")));
    EXPECT_EQ(s.mode, "shadow"); // the project's own "live" is not the bot's mode
    EXPECT_EQ(s.maxReviewsPerDay, 40);
    EXPECT_EQ(s.weeklyBudgetUsd, 150.5);
    EXPECT_EQ(s.codexFiveHourPct, 70);
    EXPECT_EQ(s.codexSevenDayPct, std::nullopt);
    EXPECT_EQ(s.scope, ReviewScope::reviewer);
    EXPECT_TRUE(s.autoRereview);
    EXPECT_EQ(s.pass2ModelOnP2, "claude-opus-4-1");
    EXPECT_EQ(s.pass2ModelDelta, "opus");
    // The defaults for opus and sonnet merged with the budget for the full model name.
    EXPECT_EQ(s.pass2BudgetsUsd,
              (BotSettings::BudgetMap{{"opus", 12}, {"sonnet", 8}, {"claude-opus-4-1", 20}}));
    EXPECT_EQ(s.codexPass1Effort, "medium");
    EXPECT_EQ(s.codexPass1SoftTimeoutMin, 30); // absent: default
    EXPECT_EQ(s.humanReviewMaxFiles, 25);
}

// ---- Change sets ----

ConfigChange set(JSONValue::Path path, std::string_view value) {
    // Builds a change that sets a value. A removal carries std::nullopt in place of the value, so
    // it cannot be made with this helper.
    return {std::move(path), json(value)};
}

TEST(BotSettingsChanges, EqualSettingsChangeNothing) {
    const std::string text = readFixture("config.json");
    const JSONValue document = ConfigDocument::parse(text);
    const BotSettings s = BotSettings::parse(document);
    EXPECT_TRUE(s.changes(s).empty());
    // With nothing to change, the user's file must come back byte for byte, not merely as equal
    // JSON.
    EXPECT_EQ(ConfigDocument::render(s.apply(document, s)), text);
}

TEST(BotSettingsChanges, OneFieldIsOneEdit) {
    BotSettings next;
    next.concurrency = 3;
    // The comparison is against the settings passed in, and the untouched fields yield no entries.
    EXPECT_EQ(next.changes(BotSettings{}), (ConfigChangeSet{set({"daemon", "concurrency"}, "3")}));
    // Missing objects are created and appended at the end of the root.
    EXPECT_EQ(
        ConfigDocument::render(next.apply(json(R"({"post": {"mode": "live"}})"), BotSettings{})),
        "{\n  \"post\": {\n    \"mode\": \"live\"\n  },\n  \"daemon\": {\n    \"concurrency\": 3\n  }\n}\n");
}

TEST(BotSettingsChanges, FollowTableOrder) {
    BotSettings next;
    // The fields are assigned in another order than the table has, so the expected order can come
    // only from the table: the cap assigned first here is the last change.
    next.codexSevenDayPct = 90;
    next.provider = Provider::codex;
    next.mode = "live";
    next.scope = ReviewScope::reviewer;
    next.activeHours = BotSettings::officeHours();
    EXPECT_EQ(next.changes(BotSettings{}),
              (ConfigChangeSet{set({"post", "mode"}, R"("live")"), set({"filter", "scope"}, R"("reviewer")"),
                               set({"daemon", "activeHours"}, R"({"start": "08:00", "end": "18:00"})"),
                               set({"provider"}, R"("codex")"),
                               set({"daemon", "usageCaps", "codex", "sevenDayPct"}, "90")}));
}

TEST(BotSettingsChanges, ClearedCapIsNull) {
    BotSettings next;
    // A cleared cap has to be written as null. If the member were removed instead, the next read
    // would find nothing at the path and bring back the default of 80.
    next.fiveHourPct = std::nullopt;
    next.activeHours = std::nullopt;
    BotSettings old;
    old.activeHours = BotSettings::officeHours();
    EXPECT_EQ(next.changes(old), (ConfigChangeSet{set({"daemon", "usageCaps", "fiveHourPct"}, "null"),
                                                  set({"daemon", "activeHours"}, "null")}));
}

TEST(BotSettingsChanges, ModelDeltaIsRemovedNotNulled) {
    BotSettings none;
    BotSettings opus;
    opus.pass2ModelDelta = "opus";
    BotSettings sonnet;
    sonnet.pass2ModelDelta = "sonnet";
    const JSONValue::Path path{"claude", "pass2", "modelDelta"};
    // A change without a value removes the member at its path. Since absence already reads as no
    // delta model, nothing is lost by leaving it out.
    EXPECT_EQ(none.changes(opus), (ConfigChangeSet{{path, std::nullopt}}));
    EXPECT_EQ(none.changes(none), ConfigChangeSet{});
    EXPECT_EQ(opus.changes(none), (ConfigChangeSet{set(path, R"("opus")")}));
    EXPECT_EQ(opus.changes(opus), ConfigChangeSet{});
    EXPECT_EQ(sonnet.changes(opus), (ConfigChangeSet{set(path, R"("sonnet")")}));

    const JSONValue document = json(R"({"claude": {"pass2": {"modelDelta": "opus"}}})");
    // Only the member itself goes. The pass2 object stays, even though it is now empty.
    EXPECT_EQ(none.apply(document, opus), json(R"({"claude": {"pass2": {}}})"));
}

TEST(BotSettingsChanges, NumbersAreWrittenShortest) {
    BotSettings six;
    BotSettings sixAndAHalf;
    sixAndAHalf.pass1BudgetUsd = 6.5;
    const JSONValue::Path path{"claude", "pass1", "budgetUsd"};
    // Expects the first change to set a number. at() throws on an empty change set, but the two
    // dereferences are unchecked, so do not use this for a removal or a string.
    const auto literal = [](const ConfigChangeSet& changes) { return *changes.at(0).value->numberText(); };
    EXPECT_EQ(literal(sixAndAHalf.changes(six)), "6.5");
    // A double that holds a whole number is written without a fraction, as 6 and not as 6.0.
    EXPECT_EQ(literal(six.changes(sixAndAHalf)), "6");
    BotSettings huge;
    huge.weeklyBudgetUsd = 1e15;
    // The exponent form wins here because its five characters are shorter than the sixteen digits
    // of the plain number.
    EXPECT_EQ(literal(huge.changes(six)), "1e+15");
}

TEST(BotSettingsChanges, BudgetsAreSetInKeyOrderAndNeverRemoved) {
    BotSettings next;
    // Against the defaults, sonnet is unchanged, opus goes from 12 to 15 and haiku is new. The
    // changes come out by key, haiku before opus, whatever order the list has here.
    next.pass2BudgetsUsd = {{"sonnet", 8}, {"opus", 15}, {"haiku", 2.5}};
    EXPECT_EQ(next.changes(BotSettings{}),
              (ConfigChangeSet{set({"claude", "pass2", "budgetUsd", "haiku"}, "2.5"),
                               set({"claude", "pass2", "budgetUsd", "opus"}, "15")}));

    BotSettings fewer;
    // A key that is missing on the new side gives no change, so the sonnet entry stays in the
    // file. Erasing an entry from the map does not delete it from the user's configuration.
    fewer.pass2BudgetsUsd = {{"opus", 12}};
    EXPECT_TRUE(fewer.changes(BotSettings{}).empty());
    const JSONValue document = json(R"({"claude": {"pass2": {"budgetUsd": {"opus": 12, "sonnet": 8}}}})");
    EXPECT_EQ(fewer.apply(document, BotSettings{}), document);
}

// A stepper or a computation may leave NaN or an infinity in a number field;
// neither may reach config.json as a bare "nan" or "inf".
TEST(BotSettingsChanges, NonFiniteNumbersAreNeverWritten) {
    // Static storage lets the lambdas below use these values without capturing them.
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double inf = std::numeric_limits<double>::infinity();
    const std::pair<std::string, std::function<void(BotSettings&)>> cases[] = {
        {"Budget", [](BotSettings& s) { s.pass1BudgetUsd = nan; }},
        {"Timeout", [](BotSettings& s) { s.codexPass2HardTimeoutMin = inf; }},
        {"OptionalBudget", [](BotSettings& s) { s.weeklyBudgetUsd = -inf; }},
        {"BudgetMapEntry", [](BotSettings& s) { s.pass2BudgetsUsd["opus"] = nan; }},
        {"NewBudgetMapEntry", [](BotSettings& s) { s.pass2BudgetsUsd["haiku"] = inf; }}};
    const std::string text = readFixture("config.json");
    const JSONValue document = ConfigDocument::parse(text);
    // Parsed from the same document that apply later receives, so the spoiled field is the only
    // difference between the two settings.
    const BotSettings original = BotSettings::parse(document);
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        BotSettings edited = original;
        spoil(edited);
        // NaN is unequal even to itself, so a plain comparison would report the field as changed.
        // The writer has to drop such a value before it becomes a change.
        EXPECT_EQ(edited.changes(original), ConfigChangeSet{});
        EXPECT_EQ(ConfigDocument::render(edited.apply(document, original)), text);
        // The finite edits beside it still go through.
        edited.concurrency = 3;
        // The spoiled value is still in the settings and is simply left out. This relies on
        // config.json having a concurrency other than 3, as otherwise there would be no change to
        // report.
        EXPECT_EQ(edited.changes(original), (ConfigChangeSet{set({"daemon", "concurrency"}, "3")}));
    }
}

TEST(BotSettingsChanges, NonObjectOnTheWayBecomesAnObject) {
    // Two edits under the same blocked member. The first turns the string "x" into an object, and
    // the second has to add to that object and not replace it again. The unrelated z stays.
    BotSettings next;
    next.pass1Model = "opus";
    next.allowDocker = true;
    EXPECT_EQ(next.apply(json(R"({"claude": "x", "z": 1})"), BotSettings{}),
              json(R"({"claude": {"pass1": {"model": "opus"}, "allowDocker": true}, "z": 1})"));
}

// The save path of the settings window: change three fields of the user's
// file and write it back; every other byte stays as the bot or the user wrote
// it (member order, "12.0", Czech text, escapes, empty arrays).
TEST(BotSettingsChanges, RoundTripOfARealConfigFile) {
    const std::string text = readFixture("config.json");
    const JSONValue document = ConfigDocument::parse(text);
    // Rendering must reproduce the untouched file first. Otherwise the comparison with the changed
    // file could not tell a formatting difference from an edit.
    EXPECT_EQ(ConfigDocument::render(document), text);

    const BotSettings original = BotSettings::parse(document);
    BotSettings edited = original;
    edited.concurrency = 3;
    edited.pass2ModelDelta = std::nullopt;
    edited.activeHours = BotSettings::officeHours();

    // The second argument must be the settings as read from this document. Changes are computed
    // against it, so another baseline would write fields the user never touched or miss ones they
    // did.
    const std::string written = ConfigDocument::render(edited.apply(document, original));
    EXPECT_EQ(written, readFixture("config.changed.json"));
    // Reading the written file back gives the edited settings, including the delta model that is
    // now absent.
    EXPECT_EQ(BotSettings::parse(ConfigDocument::parse(written)), edited);
}

// ---- Resets ----

TEST(BotSettingsReset, AnyValueAtThePathResetsTheField) {
    // Offers the same document to each field, so a field must recognise on its own whether its
    // path is present. The settings are taken by value, which leaves the caller's copy unchanged
    // for the next check.
    const auto resetAll = [](BotSettings settings, std::string_view document) {
        for (const BotSettings::Field& field : BotSettings::fields())
            field.reset(settings, json(document));
        return settings;
    };
    BotSettings changed;
    changed.maxPerTick = 9;
    changed.fiveHourPct = std::nullopt;
    changed.pass2ModelDelta = "opus";
    changed.pass2BudgetsUsd = {{"opus", 20}, {"sonnet", 5}, {"haiku", 3}};

    BotSettings expected = changed;
    // Only the presence of the member counts, so even null resets the field to its default of 3.
    expected.maxPerTick = 3;
    EXPECT_EQ(resetAll(changed, R"({"daemon": {"maxPerTick": null}})"), expected);
    // The right name under the wrong parent is another path, so nothing is reset.
    EXPECT_EQ(resetAll(changed, R"({"filter": {"maxPerTick": 1}})"), changed);

    expected = changed;
    // The value at the path is not read as a setting. Neither "x" nor 1 would be usable for these
    // fields, yet both fields return to their defaults.
    expected.fiveHourPct = 80;
    expected.pass2ModelDelta = std::nullopt;
    EXPECT_EQ(resetAll(changed, R"({"daemon": {"usageCaps": {"fiveHourPct": "x"}},
                                   "claude": {"pass2": {"modelDelta": 1}}})"),
              expected);

    expected = changed;
    // Budgets are reset only for the keys that the document names. opus returns to 12, haiku has
    // no default and is erased, and sonnet keeps its 5.
    expected.pass2BudgetsUsd = {{"opus", 12}, {"sonnet", 5}};
    EXPECT_EQ(resetAll(changed, R"({"claude": {"pass2": {"budgetUsd": {"opus": 20, "haiku": 3}}}})"),
              expected);
    // null names no budget keys, so here the presence of budgetUsd alone resets nothing.
    EXPECT_EQ(resetAll(changed, R"({"claude": {"pass2": {"budgetUsd": null}}})"), changed);
}

TEST(BotSettingsFields, OnlyTheDeltaIsOmittable) {
    for (const BotSettings::Field& field : BotSettings::fields()) {
        // For an omittable field, having no value is expressed by leaving the member out, as
        // ModelDeltaIsRemovedNotNulled shows. The caps and the active hours use null for that.
        EXPECT_EQ(field.omittable, field.path == JSONValue::Path({"claude", "pass2", "modelDelta"}));
    }
}

// ---- The configuration document ----

TEST(ConfigDocument, ParsesOnlyObjects) {
    // Caught by hand and not with EXPECT_THROW, because the message and the offset are checked as
    // well.
    try {
        ConfigDocument::parse("[]");
        FAIL() << "an array is no configuration";
    } catch (const JSONParseError& error) {
        EXPECT_EQ(error.description(), "the config file must contain a JSON object at offset 0");
        EXPECT_EQ(error.offset(), 0u);
    }
    // A trailing comma and an empty text are errors. Neither is quietly read as an empty
    // configuration.
    EXPECT_THROW(ConfigDocument::parse(R"({"daemon": {"concurrency": 2,}})"), JSONParseError);
    EXPECT_THROW(ConfigDocument::parse(""), JSONParseError);
    // The rendered text ends with a newline even for an empty object.
    EXPECT_EQ(ConfigDocument::render(JSONValue::object()), "{}\n");
}

// ---- Caps and pass-2 budgets ----

TEST(BotSettingsCaps, FallbacksAreTheDefaults) {
    // The fallback of a cap must agree with the default of the field it describes, for example 80
    // here and in AreTheBuiltInValues.
    EXPECT_EQ(BotSettings::fiveHourCap().fallback(), 80);
    EXPECT_EQ(BotSettings::sevenDayCap().fallback(), 85);
    EXPECT_EQ(BotSettings::dailyCap().fallback(), 100);
    EXPECT_EQ(BotSettings::codexFiveHourCap().fallback(), 80);
    EXPECT_EQ(BotSettings::codexSevenDayCap().fallback(), 85);
    EXPECT_EQ(BotSettings::dailyCap().title, "Max. review za den");
    // The cap refers to its field by a pointer to member, so one description works for whichever
    // BotSettings it is applied to.
    EXPECT_EQ(BotSettings::codexSevenDayCap().keyPath, &BotSettings::codexSevenDayPct);
}

TEST(BotSettingsCaps, CapOfAWindow) {
    using Kind = ProviderUsage::Window::Kind;
    // Addresses are compared, not contents: cap has to return the very object that the named
    // accessor refers to. The two five-hour caps share the fallback 80, so comparing that number
    // could not tell the providers apart.
    EXPECT_EQ(BotSettings::cap(Kind::fiveHour, Provider::claude), &BotSettings::fiveHourCap());
    EXPECT_EQ(BotSettings::cap(Kind::weekly, Provider::claude), &BotSettings::sevenDayCap());
    EXPECT_EQ(BotSettings::cap(Kind::fiveHour, Provider::codex), &BotSettings::codexFiveHourCap());
    EXPECT_EQ(BotSettings::cap(Kind::weekly, Provider::codex), &BotSettings::codexSevenDayCap());
    // A window of another kind has no cap for either provider, so callers must check the pointer
    // before using it.
    EXPECT_EQ(BotSettings::cap(Kind::other, Provider::claude), nullptr);
    EXPECT_EQ(BotSettings::cap(Kind::other, Provider::codex), nullptr);
}

TEST(BotSettingsBudgets, DefaultModels) {
    const BotSettings& d = BotSettings::defaults();
    // The third entry is for the delta model. None is set in the defaults, so the model for P2 is
    // repeated there, and pass2CapKeys then drops the duplicate.
    EXPECT_EQ(d.pass2Models(), (std::vector<std::string>{"sonnet", "opus", "opus"}));
    EXPECT_EQ(d.pass2CapKeys(), (std::vector<std::string>{"sonnet", "opus"}));
    EXPECT_EQ(d.pass2Budget("opus"), 12);
    EXPECT_EQ(d.pass2Budget("sonnet"), 8);
    // A key without a budget of its own gets the largest one in the map, here 12 from opus.
    EXPECT_EQ(d.pass2Budget("haiku"), 12);
}

TEST(BotSettingsBudgets, ModelWithItsOwnBudget) {
    BotSettings s;
    s.pass2BudgetsUsd = {{"opus", 12}, {"claude-opus-4-1", 20}};
    s.pass2ModelOnP2 = "claude-opus-4-1";
    // The name is trimmed before the lookup, and a budget under the full name takes precedence
    // over the shorter opus.
    EXPECT_EQ(s.capKey(" claude-opus-4-1\n"), "claude-opus-4-1");
    // No entry has this full name, so the key is the model family found in it.
    EXPECT_EQ(s.capKey("claude-opus-4-5"), "opus");
    EXPECT_EQ(s.pass2Budget(s.capKey(s.pass2ModelOnP2)), 20);
    EXPECT_EQ(s.pass2CapKeys(), (std::vector<std::string>{"sonnet", "claude-opus-4-1"}));
    // The static form takes the known keys as an argument. Without an entry for the full name, the
    // same model as above now falls under opus.
    EXPECT_EQ(BotSettings::capKey("claude-opus-4-1", {"opus"}), "opus");
    // A name without a known family is its own key, even when there are no budgets at all.
    EXPECT_EQ(BotSettings::capKey("gpt-5-codex", {}), "gpt-5-codex");
}

TEST(BotSettingsBudgets, BlankModelHasNoKey) {
    BotSettings s;
    s.pass2ModelDefault = "   ";
    s.pass2ModelDelta = "sonnet";
    EXPECT_EQ(s.capKey("   "), "");
    // The blank default model contributes no key, so the list starts with the model for P2, which
    // is still opus.
    EXPECT_EQ(s.pass2CapKeys(), (std::vector<std::string>{"opus", "sonnet"}));
}

TEST(BotSettingsBudgets, EmptyMapFallsBackToTheDefaults) {
    BotSettings s;
    s.pass2BudgetsUsd.clear();
    // With no entries there is no largest value to use, so the largest default, 12, applies. The
    // default of 8 for sonnet is not looked up by its key.
    EXPECT_EQ(s.pass2Budget("sonnet"), 12);
    s.ensureCaps();
    // ensureCaps adds an entry only for the keys in use, and sonnet gets the same 12 that
    // pass2Budget reported.
    EXPECT_EQ(s.pass2BudgetsUsd, (BotSettings::BudgetMap{{"opus", 12}, {"sonnet", 12}}));
}

TEST(BotSettingsBudgets, EnsureCapsFillsWithTheLargestInTheMap) {
    BotSettings s;
    s.pass2BudgetsUsd = {{"sonnet", 5}};
    // sonnet keeps its 5, and the missing opus is filled from the map's own largest value and not
    // from the default of 12.
    s.ensureCaps();
    EXPECT_EQ(s.pass2BudgetsUsd, (BotSettings::BudgetMap{{"opus", 5}, {"sonnet", 5}}));
}

TEST(BotSettingsBudgets, DropUnusedNewCapsKeepsWhatTheEditStartedWith) {
    const BotSettings start;
    BotSettings s = start;
    s.pass2BudgetsUsd["haiku"] = 4;
    s.pass2BudgetsUsd["gpt-5"] = 1;
    s.pass2ModelDefault = "opus"; // "sonnet" is no longer used but came from the start
    s.pass2ModelDelta = "gpt-5";
    // An entry goes only if it is both new and unused. haiku is dropped, gpt-5 is new but serves
    // as the delta model, and sonnet is unused but was there at the start.
    s.dropUnusedNewCaps(start);
    EXPECT_EQ(s.pass2BudgetsUsd, (BotSettings::BudgetMap{{"gpt-5", 1}, {"opus", 12}, {"sonnet", 8}}));
}

TEST(BotSettingsBudgets, SavingAfterEditingTheModels) {
    // The settings window's order: drop unused new keys, complete, then write.
    const BotSettings start;
    BotSettings edited = start;
    edited.pass2BudgetsUsd["haiku"] = 4; // added, then the model changed again
    edited.pass2ModelOnP2 = "claude-haiku-4-5";
    edited.pass2ModelOnP2 = "gpt-5-codex";
    // Dropping comes before completing because ensureCaps fills with the largest budget in the
    // map. An abandoned key worth 40 would otherwise give the new model a cap of 40.
    edited.dropUnusedNewCaps(start);
    edited.ensureCaps();
    // The abandoned haiku budget leaves no trace, and the new model is saved with an explicit cap
    // of 12, the largest remaining.
    EXPECT_EQ(edited.changes(start),
              (ConfigChangeSet{set({"claude", "pass2", "modelOnP2"}, R"("gpt-5-codex")"),
                               set({"claude", "pass2", "budgetUsd", "gpt-5-codex"}, "12")}));
}

} // namespace

// A hand-edited file may repeat keys: an edit reaches every member with the
// key on each level, so that the bot (which takes the last member) and the
// app (which takes the first) read the same value afterwards.
TEST(BotSettingsChanges, RepeatedKeysAtEachLevelAllChange) {
    struct Case {
        std::string name;
        std::string document;
        std::function<void(BotSettings&)> edit;
        std::string expected;
    };
    // In the last case the first claude object has no pass1, so the edit must create it there.
    // Changing only the second one would leave the app, which reads the first, without the new
    // model.
    const std::vector<Case> cases = {
        {"BudgetKey", R"({"claude": {"pass2": {"budgetUsd": {"opus": 1, "opus": 2}}}})",
         [](BotSettings& s) { s.pass2BudgetsUsd["opus"] = 5; },
         R"({"claude": {"pass2": {"budgetUsd": {"opus": 5, "opus": 5}}}})"},
        {"Pass", R"({"claude": {"pass2": {"budgetUsd": {"opus": 1}}, "pass2": {"budgetUsd": {"opus": 2}}}})",
         [](BotSettings& s) { s.pass2BudgetsUsd["opus"] = 5; },
         R"({"claude": {"pass2": {"budgetUsd": {"opus": 5}}, "pass2": {"budgetUsd": {"opus": 5}}}})"},
        {"Top",
         R"({"claude": {"pass1": {"model": "a"}, "x": 1}, "z": 0, "claude": {"pass1": {"model": "b"}}})",
         [](BotSettings& s) { s.pass1Model = "opus"; },
         R"({"claude": {"pass1": {"model": "opus"}, "x": 1}, "z": 0, "claude": {"pass1": {"model": "opus"}}})"},
        {"TopWithoutThePath", R"({"claude": {"x": 1}, "claude": {"pass1": {"model": "b"}}})",
         [](BotSettings& s) { s.pass1Model = "opus"; },
         R"({"claude": {"x": 1, "pass1": {"model": "opus"}}, "claude": {"pass1": {"model": "opus"}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue document = json(c.document);
        // The starting value depends on the level of the repetition. In BudgetKey the last entry
        // counts and opus is 2, while in Pass the first object counts and opus is 1. Both differ
        // from 5, so each edit yields a change.
        const BotSettings original = BotSettings::parse(document);
        BotSettings edited = original;
        c.edit(edited);
        const JSONValue written = edited.apply(document, original);
        // Comparing the texts checks each repeated member in its place, as well as the order of
        // the others.
        EXPECT_EQ(written.serialized(), json(c.expected).serialized());
        // Read back, the edit holds.
        EXPECT_EQ(BotSettings::parse(written).pass2BudgetsUsd, edited.pass2BudgetsUsd);
        EXPECT_EQ(BotSettings::parse(written).pass1Model, edited.pass1Model);
    }
    // The reader takes the last of repeated budget keys, as the bot does.
    EXPECT_EQ(BotSettings::parse(json(R"({"claude": {"pass2": {"budgetUsd": {"opus": 1, "opus": 2}}}})"))
                  .pass2BudgetsUsd.at("opus"),
              2);
}
