// The Models tab's decisions without widgets: which provider's sections are
// shown and when the tab's own choice gives way, what it refreshes, the hint
// lines in their order, the pass-2 cap rows, the time-out titles for every
// number a configuration can hold, and how the re-review model and caps are
// written.
#include "model/settings/models_tab_plan.h"

#include "core/fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace tessaline {
namespace {

using Tone = ChoiceNote::Tone;

// Drops the tone, so the tables can compare wording and order as plain strings; tones are checked
// separately where they matter.
std::vector<std::string> texts(const std::vector<ChoiceNote>& notes) {
    std::vector<std::string> result;
    for (const ChoiceNote& note : notes)
        result.push_back(note.text);
    return result;
}

// The tab shows its own choice if it has one and the draft's provider otherwise. follow() clears
// that choice when the draft's provider changes, and its result tells whether the shown provider
// changed, not whether a choice was cleared. The steps depend on each other, as they share one
// object.
TEST(ModelsTabEditing, TheTabsChoiceGivesWayWhenTheDraftsProviderChanges) {
    ModelsTabEditing editing(Provider::claude);
    EXPECT_EQ(editing.shown(), Provider::claude);
    EXPECT_FALSE(editing.editing());
    editing.choose(Provider::codex);
    EXPECT_EQ(editing.shown(), Provider::codex);
    EXPECT_FALSE(editing.follow(Provider::claude)) << "the same draft provider keeps the choice";
    EXPECT_EQ(editing.editing(), Provider::codex);

    // The default provider becomes Codex: the choice is cleared, Codex stays shown.
    EXPECT_FALSE(editing.follow(Provider::codex));
    // The choice is gone although follow() returned false: Codex was shown before as a choice and
    // is shown now as the default.
    EXPECT_FALSE(editing.editing());
    EXPECT_EQ(editing.shown(), Provider::codex);

    // Choosing the default provider is a choice too, until the default changes.
    editing.choose(Provider::codex);
    EXPECT_EQ(editing.editing(), Provider::codex);
    // Here the shown provider does move, from Codex to Claude, so the result is true.
    EXPECT_TRUE(editing.follow(Provider::claude)) << "a reload to Claude shows Claude";
    EXPECT_EQ(editing.shown(), Provider::claude);
    EXPECT_FALSE(editing.editing());
}

// The catalog to refresh follows the shown provider alone. The Codex status is wanted as soon as
// either the shown or the draft provider is Codex.
TEST(ModelsTabRefresh, TheShownCatalogAndTheStatusWhereCodexIsInvolved) {
    struct Case {
        Provider shown;
        Provider draft;
        ModelsTabRefresh wanted;
    };
    // The four rows are all the pairs of two providers, so no combination is left open.
    for (const Case& c : {Case{Provider::claude, Provider::claude, {Provider::claude, false}},
                          Case{Provider::codex, Provider::claude, {Provider::codex, true}},
                          Case{Provider::claude, Provider::codex, {Provider::claude, true}},
                          Case{Provider::codex, Provider::codex, {Provider::codex, true}}})
        EXPECT_EQ(ModelsTabRefresh::make(c.shown, c.draft), c.wanted);
}

// Checks two separate lists, one under the provider choice and one above the sections. The vectors
// are compared whole, so an extra, absent or moved line fails.
TEST(ModelsTabPlan, HintLinesInTheirOrder) {
    const ModelCatalog claude = ModelCatalog::parse(fixtureText("models/claude.json"));
    const std::string warning = "Codex není přihlášený.";
    const std::string refresh = "Seznam modelů nejde obnovit, platí naposledy uložený: timeout";
    // A copy of the defaults with just the provider changed, so differences between rows come from
    // the provider and not from other settings.
    BotSettings codexDefault = BotSettings::defaults();
    codexDefault.provider = Provider::codex;
    struct Case {
        const char* name;
        BotSettings settings;
        Provider shown;
        const ModelCatalog* catalog;
        // Gives a page hint just when a catalog is there to fall back on, and then with its first
        // line alone: "timeout\nmore" ends up as "timeout".
        std::optional<std::string> error;
        // Where it goes depends on the default provider first. Codex by default puts it ahead of
        // the provider hint; Codex merely shown puts it after the Codex page hint; with Claude
        // both shown and default it is left out.
        std::optional<std::string> codexWarning;
        std::vector<std::string> provider;
        std::vector<std::string> page;
    };
    const std::string providerHint(ModelsTabTexts::providerHint);
    const std::string claudeHint(ModelsTabTexts::claudeHint);
    const std::string codexHint(ModelsTabTexts::codexHint);
    const std::vector<Case> cases{
        {"no report, Claude",
         BotSettings::defaults(),
         Provider::claude,
         nullptr,
         std::nullopt,
         warning,
         {providerHint},
         {claudeHint}},
        {"a failed refresh over a saved catalog",
         BotSettings::defaults(),
         Provider::claude,
         &claude,
         std::string("timeout\nmore"),
         std::nullopt,
         {providerHint},
         {refresh, claudeHint}},
        {"a failed first load is the pickers' note",
         BotSettings::defaults(),
         Provider::claude,
         nullptr,
         std::string("timeout"),
         std::nullopt,
         {providerHint},
         {claudeHint}},
        {"Codex edited under a Claude default: the warning tops the sections",
         BotSettings::defaults(),
         Provider::codex,
         nullptr,
         std::nullopt,
         warning,
         {providerHint},
         {codexHint, warning}},
        {"Codex by default: the warning moves under the provider",
         codexDefault,
         Provider::codex,
         nullptr,
         std::nullopt,
         warning,
         {warning, providerHint},
         {codexHint}},
        {"Codex by default, no warning",
         codexDefault,
         Provider::codex,
         nullptr,
         std::nullopt,
         std::nullopt,
         {providerHint},
         {codexHint}},
    };
    for (const Case& c : cases) {
        const ModelsTabPlan plan =
            ModelsTabPlan::make(c.settings, c.shown, c.catalog, c.error, c.codexWarning, nullptr, {});
        EXPECT_EQ(texts(plan.providerHints), c.provider) << c.name;
        EXPECT_EQ(texts(plan.pageHints), c.page) << c.name;
    }
    const ModelsTabPlan codex =
        ModelsTabPlan::make(codexDefault, Provider::codex, nullptr, std::nullopt, warning, nullptr, {});
    // The table compares texts alone, so the tones are checked here: the warning comes first and
    // the plain hint after it.
    EXPECT_EQ(codex.providerHints.front().tone, Tone::warning);
    EXPECT_EQ(codex.providerHints.back().tone, Tone::info);
    EXPECT_TRUE(codex.pass2Caps.empty()) << "Codex has no cost caps";
}

// Models that share a budget key get one row between them. The same settings object is changed
// step by step, so the order of the blocks matters.
TEST(ModelsTabPlan, OneCapRowPerBudgetKeyOfThePass2Models) {
    BotSettings settings = BotSettings::defaults();
    // Reduces a plan to title and amount pairs in row order, which is all these comparisons need.
    const auto keys = [](const ModelsTabPlan& plan) {
        std::vector<std::pair<std::string, double>> result;
        for (const auto& cap : plan.pass2Caps)
            result.emplace_back(cap.title, cap.value);
        return result;
    };
    using Rows = std::vector<std::pair<std::string, double>>;
    EXPECT_EQ(keys(ModelsTabPlan::make(settings, Provider::claude, nullptr, std::nullopt, std::nullopt,
                                       nullptr, {})),
              (Rows{{"Strop průchodu s modelem Sonnet", 8}, {"Strop průchodu s modelem Opus", 12}}))
        << "the re-review pass uses the P2 model";
    // Haiku has no stored cap yet, so its row shows 12, the larger of the existing 8 and 12.
    settings.pass2ModelDelta = "haiku";
    EXPECT_EQ(keys(ModelsTabPlan::make(settings, Provider::claude, nullptr, std::nullopt, std::nullopt,
                                       nullptr, {})),
              (Rows{{"Strop průchodu s modelem Sonnet", 8},
                    {"Strop průchodu s modelem Opus", 12},
                    {"Strop průchodu s modelem Haiku", 12}}))
        << "a new family shows the largest cap until it is set";
    setPass2Cap(settings, "haiku", 3);
    // at() throws if the key was not written, which fails the test instead of adding an empty
    // entry as operator[] would.
    EXPECT_EQ(settings.pass2BudgetsUsd.at("haiku"), 3);
    // The plan is built again because the earlier ones were made before the cap was set. The last
    // row is Haiku's, and it now shows the stored 3 in place of the borrowed 12.
    EXPECT_EQ(
        ModelsTabPlan::make(settings, Provider::claude, nullptr, std::nullopt, std::nullopt, nullptr, {})
            .pass2Caps.back()
            .value,
        3);
}

// Covers any double, since converting one that is out of range, infinite or NaN to an integer is
// undefined in C++.
TEST(ModelsTabTimeoutTitle, WholeMinutesAndNumbersWithoutAWholeForm) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double minutes;
        std::string title;
    };
    // Fractions are cut towards zero, so 179.99 gives 179 and -0.5 gives 0 without a sign. The
    // literal 9007199254740993.0 is not representable and already becomes ...992 as a double.
    // -2^63 still fits a 64-bit integer and prints plainly; 2^63 does not, and is written with
    // digits grouped by no-break spaces.
    const std::vector<Case> cases{
        {30, "Měkký timeout: 30 min"},
        {30.5, "Měkký timeout: 30 min"},
        {179.99, "Měkký timeout: 179 min"},
        {-0.5, "Měkký timeout: 0 min"},
        {-7, "Měkký timeout: -7 min"},
        {9007199254740993.0, "Měkký timeout: 9007199254740992 min"},
        {-9223372036854775808.0, "Měkký timeout: -9223372036854775808 min"},
        {9223372036854775808.0, "Měkký timeout: 9\u00a0223\u00a0372\u00a0036\u00a0854\u00a0776\u00a0000 min"},
        {1e20, "Měkký timeout: 100\u00a0000\u00a0000\u00a0000\u00a0000\u00a0000\u00a0000 min"},
        {inf, "Měkký timeout: ∞ min"},
        {-inf, "Měkký timeout: -∞ min"},
        {std::numeric_limits<double>::quiet_NaN(), "Měkký timeout: NaN min"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeoutTitle(softTimeoutPrefix, c.minutes), c.title) << c.minutes;
    EXPECT_EQ(timeoutTitle(hardTimeoutPrefix, 45), "Tvrdý timeout: 45 min");
}

// The setter trims and stores, and the getter turns an absent value into "", so a text field can
// be bound to the pair without handling the optional.
TEST(ModelsTabReReviewModel, BlankIsAbsentAndTextIsTrimmed) {
    BotSettings settings = BotSettings::defaults();
    EXPECT_EQ(reReviewModel(settings), "");
    setReReviewModel(settings, "  opus \n");
    EXPECT_EQ(settings.pass2ModelDelta, "opus");
    EXPECT_EQ(reReviewModel(settings), "opus");
    setReReviewModel(settings, " \t ");
    // Blank text must remove the value and not store "", because an absent re-review model is what
    // makes that pass use the P2 model.
    EXPECT_FALSE(settings.pass2ModelDelta);
}

} // namespace
} // namespace tessaline
