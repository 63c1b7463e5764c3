/*
 * Checks how per-project overrides for two providers are read from a project's JSON entry, written
 * back into it, and laid over the global settings. The write tests mostly follow one path: parse
 * an entry, read the override it holds, build a new value, then write that value against the old
 * one and the same entry, so that only differences reach the JSON. Two states are kept apart
 * throughout: std::nullopt means no override and removes the provider object, while a
 * default-constructed value means an empty override and leaves the object as {}. Where number
 * spelling must survive, the tests compare serialized text instead of values.
 */
#include "core/model_override.h"
#include "core/override_document.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>

using namespace tessaline;

namespace {

JSONValue json(std::string_view text) {
    return JSONValue::parse(text);
}

// Presence depends on the provider key holding an object. An empty object gives an empty override,
// while a missing key, a string, an array, null, or an entry that is itself an array gives none. A
// present "claude" says nothing about "codex".
TEST(ModelOverrideRead, PresenceFollowsTheProviderObject) {
    EXPECT_EQ(ModelOverride::read(json(R"({"path": "a", "claude": {}})")), ModelOverride{});
    for (const char* entry : {R"({"path": "a"})", R"({"claude": "opus"})", R"({"claude": []})",
                              R"({"claude": null})", R"([{"claude": {}}])"})
        EXPECT_EQ(ModelOverride::read(json(entry)), std::nullopt) << entry;
    EXPECT_EQ(CodexOverride::read(json(R"({"claude": {}, "codex": {}})")), CodexOverride{});
    EXPECT_EQ(CodexOverride::read(json(R"({"claude": {}})")), std::nullopt);
}

// A value of the wrong type is dropped alone and does not fail the read: model 5, budget "6" and
// the null timeout stay unset, while 12.5 beside them is taken.
TEST(ModelOverrideRead, TakesOnlyFittingValues) {
    const auto read = ModelOverride::read(json(R"({"claude": {
        "pass1": {"model": 5, "effort": "", "budgetUsd": "6", "softTimeoutMin": null, "hardTimeoutMin": 12.5},
        "pass2": {"modelDelta": "opus", "budgetUsd": {"opus": 12, "sonnet": "8", "haiku": 4.5, "haiku": 5}}}})"));
    // An empty effort string still counts as set. In the budget map the text "8" is skipped, and
    // of the repeated "haiku" keys the later 5 wins over 4.5.
    ModelOverride expected;
    expected.pass1Effort = "";
    expected.pass1HardTimeoutMin = 12.5;
    expected.pass2ModelDelta = "opus";
    expected.pass2BudgetsUsd = {{"opus", 12}, {"haiku", 5}};
    EXPECT_EQ(read, expected);

    const auto codex = CodexOverride::read(json(
        R"({"codex": {"pass1": {"model": "gpt-5-codex"}, "pass2": {"effort": "ultra", "hardTimeoutMin": 50}}})"));
    CodexOverride expectedCodex;
    expectedCodex.pass1Model = "gpt-5-codex";
    expectedCodex.pass2Effort = "ultra";
    expectedCodex.pass2HardTimeoutMin = 50;
    EXPECT_EQ(codex, expectedCodex);
}

TEST(ModelOverrideWrite, ChangesOnlyWhatChanged) {
    // The budget is spelled 12.0 on purpose: rewriting the untouched value would turn it into 12
    // and show up in the serialized text.
    const JSONValue entry =
        json(R"({"path": "a", "claude": {"pass2": {"budgetUsd": {"opus": 12.0}}, "x": 1}})");
    const ModelOverride old = *ModelOverride::read(entry);
    ModelOverride next = old;
    next.pass1BudgetUsd = 6.0;
    // The new "pass1" lands after the existing members of "claude", and its 6.0 is written as 6.
    // The unknown member "x" stays where it was.
    EXPECT_EQ(ModelOverride::write(next, old, entry).serialized(),
              json(R"({"path": "a", "claude": {"pass2": {"budgetUsd": {"opus": 12.0}}, "x": 1,
                                               "pass1": {"budgetUsd": 6}}})")
                  .serialized());
    EXPECT_EQ(ModelOverride::write(old, old, entry).serialized(), entry.serialized()); // "12.0" kept
}

TEST(ModelOverrideWrite, EmptyOverrideSurvivesARead) {
    const JSONValue entry = json(R"({"path": "a"})");
    // No field differs between an absent and an empty override, so a write driven by field
    // differences alone would do nothing here. The object must still appear, or the next read
    // would give std::nullopt.
    const JSONValue written = ModelOverride::write(ModelOverride{}, std::nullopt, entry);
    EXPECT_EQ(written, json(R"({"path": "a", "claude": {}})"));
    EXPECT_EQ(ModelOverride::read(written), ModelOverride{});

    // A "claude" that is not an object keeps its place and becomes one.
    EXPECT_EQ(CodexOverride::write(CodexOverride{}, std::nullopt, json(R"({"codex": "sol", "path": "a"})")),
              json(R"({"codex": {}, "path": "a"})"));
}

TEST(ModelOverrideWrite, NoOverrideRemovesTheWholeObject) {
    const JSONValue entry = json(R"({"claude": {"pass1": {"model": "opus"}, "botOnly": true}, "path": "a"})");
    // Dropping the override takes unknown members such as "botOnly" with it, because a leftover
    // object would read back as an empty override. Without a "codex" object there is nothing to
    // remove, so the entry comes back unchanged.
    EXPECT_EQ(ModelOverride::write(std::nullopt, ModelOverride::read(entry), entry),
              json(R"({"path": "a"})"));
    EXPECT_EQ(CodexOverride::write(std::nullopt, std::nullopt, entry), entry);
}

TEST(ModelOverrideWrite, RemovingPrunesEmptiedObjectsBelowTheTop) {
    // Clearing the only model empties "pass1", which is then pruned. Pruning stops at "claude",
    // since removing that too would turn an empty override into none.
    const JSONValue entry = json(R"({"claude": {"pass1": {"model": "opus"}}})");
    const ModelOverride old = *ModelOverride::read(entry);
    EXPECT_EQ(ModelOverride::write(ModelOverride{}, old, entry), json(R"({"claude": {}})"));

    // Here "pass1" still holds "botOnly" after the model goes, so it is not empty and must stay.
    const JSONValue kept = json(R"({"claude": {"pass1": {"model": "opus", "botOnly": 1}}})");
    EXPECT_EQ(ModelOverride::write(ModelOverride{}, *ModelOverride::read(kept), kept),
              json(R"({"claude": {"pass1": {"botOnly": 1}}})"));
}

TEST(ModelOverrideWrite, BudgetMapSetsThenRemovesInKeyOrder) {
    ModelOverride old;
    old.pass2BudgetsUsd = {{"opus", 12}, {"sonnet", 8}};
    ModelOverride next;
    next.pass2BudgetsUsd = {{"opus", 10}, {"haiku", 5}};
    const JSONValue::Path budgets{"claude", "pass2", "budgetUsd"};
    auto at = [&](const std::string& key) {
        JSONValue::Path path = budgets;
        path.push_back(key);
        return path;
    };
    // The field is picked by its position, so inserting or moving an entry before it in fields()
    // changes what this checks. Going from old to next, "haiku" is new, "opus" goes from 12 to 10
    // and "sonnet" is gone: two sets, then one removal, which is marked by std::nullopt.
    EXPECT_EQ(
        ModelOverride::fields().at(9).changes(next, old),
        (ConfigChangeSet{{at("haiku"), json("5")}, {at("opus"), json("10")}, {at("sonnet"), std::nullopt}}));

    // Removing the last budget prunes "budgetUsd" and "pass2", never "claude".
    const JSONValue entry = json(R"({"claude": {"pass2": {"budgetUsd": {"opus": 12}}}})");
    EXPECT_EQ(ModelOverride::write(ModelOverride{}, ModelOverride::read(entry), entry),
              json(R"({"claude": {}})"));
}

// NaN and the infinities have no JSON form: the entry keeps what it holds, and
// the project's effective settings keep the global value.
TEST(ModelOverrideWrite, NonFiniteNumbersAreLeftOut) {
    // Static storage lets the lambdas below use these constants without a capture, even where an
    // assignment binds a reference to them.
    static constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static constexpr double inf = std::numeric_limits<double>::infinity();
    const JSONValue entry =
        json(R"({"claude": {"pass1": {"budgetUsd": 6.0}, "pass2": {"budgetUsd": {"opus": 12}}},
              "codex": {"pass2": {"hardTimeoutMin": 50}}})");
    const ModelOverride old = *ModelOverride::read(entry);
    const std::pair<std::string, std::function<void(ModelOverride&)>> cases[] = {
        {"ChangedBudget", [](ModelOverride& m) { m.pass1BudgetUsd = nan; }},
        {"NewTimeout", [](ModelOverride& m) { m.pass2SoftTimeoutMin = inf; }},
        {"BudgetMapEntry", [](ModelOverride& m) { m.pass2BudgetsUsd["opus"] = -inf; }},
        {"NewBudgetMapEntry", [](ModelOverride& m) { m.pass2BudgetsUsd["sonnet"] = nan; }}};
    for (const auto& [name, spoil] : cases) {
        SCOPED_TRACE(name);
        ModelOverride next = old;
        // NaN compares unequal even to itself, so a plain comparison with old sees a change. The
        // write must neither store it nor treat it as a removal: the budget stays 6.0 and the
        // "opus" entry stays 12.
        spoil(next);
        EXPECT_EQ(ModelOverride::write(next, old, entry).serialized(), entry.serialized());
        // This override sets nothing but the non-finite number, so getting the default settings
        // back shows that the number was skipped when applied.
        ModelOverride alone;
        spoil(alone);
        EXPECT_EQ(BotSettings{}.applying(alone), BotSettings{});
    }
    const CodexOverride codexOld = *CodexOverride::read(entry);
    CodexOverride codexNext = codexOld;
    codexNext.pass2HardTimeoutMin = nan;
    EXPECT_EQ(CodexOverride::write(codexNext, codexOld, entry).serialized(), entry.serialized());
}

TEST(OverrideDocument, PruningStopsAtNonEmptyOrMissingParents) {
    // Removing "b" empties "a", and removing "a" empties "pass1", so both go. The walk ends at
    // "claude", which still holds "pass2"; that one was empty beforehand but is not on the path,
    // so it stays. A path that leads nowhere and an empty path both leave the document as it is.
    const JSONValue document = json(R"({"claude": {"pass1": {"a": {"b": 1}}, "pass2": {}}})");
    EXPECT_EQ(OverrideDocument::removingAndPruning({"claude", "pass1", "a", "b"}, document),
              json(R"({"claude": {"pass2": {}}})"));
    EXPECT_EQ(OverrideDocument::removingAndPruning({"claude", "nothing", "b"}, document), document);
    EXPECT_EQ(OverrideDocument::removingAndPruning({}, document), document);
}

TEST(ModelOverrideEffective, OverrideReplacesOnlyWhatItSets) {
    const BotSettings global;
    EXPECT_EQ(global.applying(ModelOverride{}), global);
    EXPECT_EQ(global.applying(CodexOverride{}), global);

    ModelOverride models;
    models.pass1Model = "opus";
    models.pass2ModelDelta = "haiku";
    models.pass2BudgetsUsd = {{"opus", 20}, {"haiku", 2}};
    models.pass2HardTimeoutMin = 60.5;
    BotSettings expected = global;
    expected.pass1Model = "opus";
    expected.pass2ModelDelta = "haiku";
    // Budgets merge key by key instead of replacing the whole map: "opus" takes the project's 20,
    // "sonnet" keeps the global 8, and "haiku" is added.
    expected.pass2BudgetsUsd = {{"opus", 20}, {"sonnet", 8}, {"haiku", 2}};
    expected.pass2HardTimeoutMin = 60.5;
    EXPECT_EQ(global.applying(models), expected);

    CodexOverride codex;
    codex.pass2Model = "o3";
    codex.pass1SoftTimeoutMin = 5;
    BotSettings expectedCodex = global;
    // Codex values go to the codex-prefixed settings, so the two overrides never write to the same
    // field here.
    expectedCodex.codexPass2Model = "o3";
    expectedCodex.codexPass1SoftTimeoutMin = 5;
    EXPECT_EQ(global.applying(codex), expectedCodex);
}

TEST(ModelOverrideCaps, EnsureCapsAddsTheMissingKeys) {
    BotSettings global;
    global.pass2BudgetsUsd = {{"opus", 12}};
    ModelOverride models;
    // The override names no model, so "sonnet" can only come from the global settings. The global
    // map already caps "opus", so just the missing key is added to the project's own map.
    models.ensureCaps(global);
    EXPECT_EQ(models.pass2BudgetsUsd, (BotSettings::BudgetMap{{"sonnet", 12}}));

    // Keys come from the project's own models, budgets from the merged map.
    ModelOverride own;
    own.pass2ModelDefault = "gpt-5";
    own.pass2BudgetsUsd = {{"opus", 30}};
    // "gpt-5" gets 30, the project's "opus" budget, which stands over the global one in the merged
    // map. "sonnet" is not copied, because the merged map already has it from the global settings.
    own.ensureCaps(BotSettings{});
    EXPECT_EQ(own.pass2BudgetsUsd, (BotSettings::BudgetMap{{"gpt-5", 30}, {"opus", 30}}));
}

// A project's override edited inside a whole config.json: only its keys move.
TEST(ModelOverrideWrite, InsideTheConfigFile) {
    const JSONValue config =
        json(R"({"projects": [{"path": "a", "claude": {"pass2": {"budgetUsd": {"opus": 15.0}}}}]})");
    const JSONValue entry = config.find("projects")->items()->at(0);
    const auto old = ModelOverride::read(entry);
    ASSERT_TRUE(old);
    EXPECT_EQ(old->pass2BudgetsUsd, (BotSettings::BudgetMap{{"opus", 15}}));
    ModelOverride next = *old;
    next.pass2ModelOnP2 = "claude-opus-4-1";
    next.pass2BudgetsUsd["claude-opus-4-1"] = 25;
    // New keys go to the end of their own object: the new budget follows "opus", and "modelOnP2"
    // follows "budgetUsd". The untouched 15.0 keeps its spelling.
    EXPECT_EQ(ModelOverride::write(next, old, entry).serialized(),
              "{\n  \"path\": \"a\",\n  \"claude\": {\n    \"pass2\": {\n      \"budgetUsd\": {\n"
              "        \"opus\": 15.0,\n        \"claude-opus-4-1\": 25\n      },\n"
              "      \"modelOnP2\": \"claude-opus-4-1\"\n    }\n  }\n}");
}

} // namespace

namespace {

// Repeated keys in a project's entry: removing or changing the override
// reaches every member with the key, so no later copy comes back.
TEST(ModelOverrideWrite, RepeatedKeysAtEachLevel) {
    // The next value serves twice: it is what gets written, and what a read of the result must
    // give back.
    struct Case {
        std::string name;
        std::string entry;
        std::optional<ModelOverride> next;
        std::string expected;
    };
    ModelOverride sonnet;
    sonnet.pass1Model = "sonnet";
    // In "RemoveTop", deleting just the first "claude" would leave the second one to be read as an
    // override. In "PruneEveryEmptiedCopy" each copy is judged by itself: the first "pass1"
    // becomes empty and goes, the second survives through "y", and both "claude" objects remain.
    const std::vector<Case> cases = {
        {"RemoveTop", R"({"claude": {}, "path": "a", "claude": {"pass1": {"model": "opus"}}})", std::nullopt,
         R"({"path": "a"})"},
        {"ChangeUnderRepeatedTop",
         R"({"claude": {"pass1": {"model": "opus"}}, "claude": {"pass1": {"model": "haiku"}}})", sonnet,
         R"({"claude": {"pass1": {"model": "sonnet"}}, "claude": {"pass1": {"model": "sonnet"}}})"},
        {"ChangeRepeatedPass",
         R"({"claude": {"pass1": {"model": "opus"}, "pass1": {"model": "haiku", "x": 1}}})", sonnet,
         R"({"claude": {"pass1": {"model": "sonnet"}, "pass1": {"model": "sonnet", "x": 1}}})"},
        {"RemoveRepeatedModel", R"({"claude": {"pass1": {"model": "opus", "model": "haiku"}, "botOnly": 1}})",
         ModelOverride{}, R"({"claude": {"botOnly": 1}})"},
        {"PruneEveryEmptiedCopy",
         R"({"claude": {"pass1": {"model": "opus"}}, "claude": {"pass1": {"model": "x", "y": 2}}})",
         ModelOverride{}, R"({"claude": {}, "claude": {"pass1": {"y": 2}}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const JSONValue entry = json(c.entry);
        const JSONValue written = ModelOverride::write(c.next, ModelOverride::read(entry), entry);
        EXPECT_EQ(written.serialized(), json(c.expected).serialized());
        EXPECT_EQ(ModelOverride::read(written), c.next);
    }
}

} // namespace
