/*
 * Compares the texts for models and runs with fixed expectations, mostly through tables of cases.
 * Names are built up in layers: a single model string, then the model of one pass, then both
 * passes of a run joined by an arrow, and finally the summary line with outcome, duration and
 * error. The catalogs come from fixtures, are parsed once and are handed over as pointers, where
 * null means that no catalog is present.
 */
#include "core/labels_runs.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tessaline;

namespace {

using Pass = RunRecord::Pass;

// Parsed on the first call and kept until the program ends, so the pointers that tests put into
// catalog lists stay valid.
const ModelCatalog& claudeCatalog() {
    static const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    return catalog;
}

const ModelCatalog& codexCatalog() {
    static const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/codex.json"));
    return catalog;
}

// The remaining fields keep their defaults, so a case depends on these two values alone.
Pass pass(std::optional<std::string> model, std::optional<std::string> resolved) {
    Pass p;
    p.model = std::move(model);
    p.resolvedModel = std::move(resolved);
    return p;
}

TEST(LabelsModelName, Table) {
    const ModelCatalog* claude = &claudeCatalog();
    const ModelCatalog* codex = &codexCatalog();
    // Gives "sol" another display name than the Codex catalog does, so the result reveals which
    // catalog answered.
    const ModelCatalog other =
        ModelCatalog::parse(R"({"models": [{"value": "sol", "displayName": "Slunce"}]})");
    struct Case {
        std::string_view model;
        Labels::CatalogList catalogs;
        std::string expected;
    };
    // Lookup ignores letter case and outer spaces, but a miss returns the original string and not
    // its trimmed form. Null entries are skipped, and an empty list behaves like a list of misses.
    const Case cases[] = {
        {" Opus ", {claude}, "Opus 4.5"},
        {"claude-sonnet-4-5-20260929", {claude}, "Sonnet 4.5"},
        {"claude-haiku-4-5-20261015", {claude}, "Haiku 4.5"}, // by resolved model
        {"sol", {claude, codex}, "Sol"},
        {"sol", {nullptr, &other, codex}, "Slunce"}, // the first present catalog that knows it
        {"sol", {codex, &other}, "Sol"},
        {"gpt-6", {claude, codex}, "gpt-6"},
        {" gpt-6 ", {claude}, " gpt-6 "}, // unknown: unchanged, spaces too
        {"  ", {claude}, "  "},
        {"opus", {}, "opus"},
        {"opus", {nullptr}, "opus"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(Labels::modelName(c.model, c.catalogs), c.expected);
    }
    // The same lookup with one catalog, null, an optional or a vector of optionals in place of a
    // list. The temporaries live until the end of the full expression, so the catalog outlasts the
    // call.
    EXPECT_EQ(Labels::modelName("opus", claude), "Opus 4.5");
    EXPECT_EQ(Labels::modelName("opus", nullptr), "opus");
    EXPECT_EQ(Labels::modelName("opus", std::optional<ModelCatalog>(claudeCatalog())), "Opus 4.5");
    EXPECT_EQ(
        Labels::modelName("sol", std::vector<std::optional<ModelCatalog>>{std::nullopt, codexCatalog()}),
        "Sol");
}

TEST(LabelsPassModel, ResolvedModelFirst) {
    const Labels::CatalogList catalogs{&claudeCatalog()};
    struct Case {
        Pass pass;
        std::optional<std::string> expected;
    };
    // Only a resolved model is looked up. "opus" alone stays "opus" here although modelName would
    // give "Opus 4.5", and a resolved id that the catalog lacks is shown itself instead of falling
    // back to the model.
    const Case cases[] = {
        {pass("opus", "claude-opus-4-5-20261101"), "Opus 4.5"},
        {pass("opus", "claude-opus-9"), "claude-opus-9"}, // resolved but not catalogued
        {pass("opus", std::nullopt), "opus"},             // the model as written
        {pass("claude-opus-4-1-20250805", std::nullopt), "claude-opus-4-1-20250805"},
        {pass(std::nullopt, "claude-sonnet-4-5-20260929"), "Sonnet 4.5"},
        {pass(std::nullopt, std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Labels::passModel(c.pass, catalogs), c.expected);
    }
    EXPECT_EQ(Labels::passModel(pass("x", "claude-opus-4-5-20261101"), nullptr), "claude-opus-4-5-20261101");
}

TEST(LabelsRunModels, Table) {
    const Labels::CatalogList catalogs{&claudeCatalog(), &codexCatalog()};
    struct Case {
        std::string name;
        std::optional<Pass> pass1;
        std::optional<Pass> pass2;
        std::optional<std::string> expected;
    };
    // Passes that yield no name drop out, and two equal names collapse into one: "opus" and "x"
    // share a resolved id, so "Opus 4.5" appears once without an arrow. With no name left the
    // result is nullopt, not an empty string.
    const Case cases[] = {
        {"two models", pass("opus", "claude-opus-4-5-20261101"), pass("sonnet", "claude-sonnet-4-5-20260929"),
         "Opus 4.5 → Sonnet 4.5"},
        {"a model without a resolved one is not looked up", pass("opus", "claude-opus-4-5-20261101"),
         pass("claude-opus-4-5-20261101", std::nullopt), "Opus 4.5 → claude-opus-4-5-20261101"},
        {"same display name", pass("opus", "claude-opus-4-5-20261101"), pass("x", "claude-opus-4-5-20261101"),
         "Opus 4.5"},
        {"pass without a model is skipped", pass(std::nullopt, std::nullopt), pass("sol", std::nullopt),
         "sol"},
        {"only pass 1", pass("gpt-5-codex", "gpt-5-codex"), std::nullopt, "GPT-5 Codex"},
        {"only pass 2", std::nullopt, pass(std::nullopt, "sol"), "Sol"},
        {"no passes", std::nullopt, std::nullopt, std::nullopt},
        {"no models", pass(std::nullopt, std::nullopt), pass(std::nullopt, std::nullopt), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord run;
        run.pass1 = c.pass1;
        run.pass2 = c.pass2;
        EXPECT_EQ(Labels::runModels(run, catalogs), c.expected);
    }
}

TEST(LabelsRunModels, RunsOfTheBotsFile) {
    const std::vector<RunRecord> runs = RunsLog::parse(fixtureText("runs/runs.jsonl"));
    // ASSERT ends the test here, because the lines below index the first two runs.
    ASSERT_GE(runs.size(), 2u);
    // Resolved models that the catalog does not list stay as the bot wrote them.
    EXPECT_EQ(Labels::runModels(runs[0], &claudeCatalog()), "Opus 4.1 → claude-sonnet-4-5-20250929");
    EXPECT_EQ(Labels::runModels(runs[0], nullptr), "claude-opus-4-1-20250805 → claude-sonnet-4-5-20250929");
    // An empty optional counts as no catalog, just like null above.
    EXPECT_EQ(Labels::runModels(runs[1], std::optional<ModelCatalog>{}),
              "claude-sonnet-4-5-20250929 → claude-opus-4-1");
}

TEST(LabelsRunSummary, Table) {
    struct Case {
        std::string name;
        std::string outcome;
        std::optional<std::string> recommendation;
        std::optional<double> seconds;
        std::optional<std::string> error;
        std::string expected;
    };
    // Known outcome codes are translated and unknown ones stay raw. The recommendation follows a
    // dot, the duration a comma and the error a dash. 240 s reads "4 min", and a missing duration
    // still leaves "–" in its place. An error that has no translation, such as "weird", is
    // appended as it stands.
    const Case cases[] = {
        {"posted", "posted", "APPROVE", 240, std::nullopt, "odesláno · APPROVE, 4 min"},
        {"failed", "failed", std::nullopt, 120, "pass1 failed: Timed out after 300 seconds",
         "selhalo, 2 min — Průchod 1: vypršel čas"},
        {"error without a text", "failed", std::nullopt, 120, "weird", "selhalo, 2 min — weird"},
        {"unknown code, no duration", "exploded", "HOLD", std::nullopt, std::nullopt, "exploded · HOLD, –"},
        {"seconds", "posted", std::nullopt, 42, std::nullopt, "odesláno, 42 s"},
    };
    const Date start = *ISODate::parse("2026-12-16T09:00:00Z");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunRecord run;
        run.outcome = c.outcome;
        run.recommendation = c.recommendation;
        run.error = c.error;
        // Both ends are set together, since the duration is the difference between them: start
        // plus 42 s gives "42 s".
        if (c.seconds) {
            run.startedAt = start;
            run.finishedAt = addingSeconds(start, *c.seconds);
        }
        EXPECT_EQ(Labels::runSummary(run), c.expected);
    }
}

} // namespace
