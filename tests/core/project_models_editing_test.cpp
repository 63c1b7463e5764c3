/*
 * Covers the editing of a project's own models: the fields that may inherit a value, the budget
 * caps with their origin, switching own models on and off, preparing projects for saving, and the
 * texts shown for all this. The common thread is ModelOverride, an optional layer over the global
 * BotSettings; global.applying() merges the two into the effective settings from which derived
 * caps and models are read. Whether a project has its own models depends on the override being
 * there, not on what it holds. The catalog and status tests read fixture files, so their expected
 * titles depend on those files.
 */
#include "core/labels_costs.h"
#include "core/project_models_editing.h"
#include "fixture.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

using CapOrigin = ModelOverride::CapOrigin;
using ShownCap = ModelOverride::ShownCap;
using Tone = ChoiceNote::Tone;

// The static keeps the catalog parsed once and alive for the rest of the run, so the pointers the
// tests pass to it stay valid.
const ModelCatalog& claudeCatalog() {
    static const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    return catalog;
}

// ---- Inheriting fields ----

TEST(InheritingMenu, TitlesOfTheInheritedEntry) {
    // The wording around an inherited title is supplied by the caller, which lets another field
    // use a different phrase with the same menu code.
    auto inherited = [](std::string_view title) { return Labels::inheritedTitle(title); };

    // An empty own value means inherited. The inherited "opus" is looked up in the catalog first,
    // and the resulting title is then wrapped, so both titles are equal here. The entries
    // themselves are those of the ordinary menu with nothing chosen.
    const auto known = ModelChoices::inheritingMenu(&claudeCatalog(), "", "opus", inherited);
    EXPECT_TRUE(known.isInherited);
    EXPECT_EQ(known.inheritedTitle, "výchozí: Opus · teď Opus 4.5");
    EXPECT_EQ(known.selectedTitle, "výchozí: Opus · teď Opus 4.5");
    EXPECT_EQ(known.menu, ModelChoices::menu(&claudeCatalog(), ""));

    // Whitespace alone counts as no own value. A model the catalog does not know is shown by its
    // trimmed name.
    const auto unknown = ModelChoices::inheritingMenu(&claudeCatalog(), " \n", " gpt-x ", inherited);
    EXPECT_TRUE(unknown.isInherited);
    EXPECT_EQ(unknown.selectedTitle, "výchozí: gpt-x");

    // With neither a catalog nor an inherited name, only the bare word for the default remains.
    const auto blank = ModelChoices::inheritingMenu(std::nullopt, "", "  ", inherited);
    EXPECT_EQ(blank.selectedTitle, "výchozí");

    // With an own value the two titles part: one describes the current choice, the other still
    // tells what going back to the default would give.
    const auto own = ModelChoices::inheritingMenu(&claudeCatalog(), "sonnet", "opus", inherited);
    EXPECT_FALSE(own.isInherited);
    EXPECT_EQ(own.inheritedTitle, "výchozí: Opus · teď Opus 4.5");
    EXPECT_EQ(own.selectedTitle, "Sonnet · teď Sonnet 4.5");

    // The delta model of the global settings inherits the serious-finding model.
    const auto delta =
        ModelChoices::inheritingMenu(&claudeCatalog(), "", "sonnet", [](std::string_view title) {
            return Labels::asSeriousFindingTitle(title);
        });
    EXPECT_EQ(delta.selectedTitle, "Jako při vážném nálezu (Sonnet · teď Sonnet 4.5)");
}

TEST(InheritingOffer, NotesAndSelectability) {
    // Two models cover both situations: one takes no effort at all, the other takes low and high
    // but not the inherited xhigh.
    const ModelCatalog catalog = ModelCatalog::parse(R"({"models": [
        {"value": "flat", "displayName": "Plochý", "efforts": []},
        {"value": "one", "displayName": "Jednička", "efforts": ["low", "high"]}]})");

    // Models that take no effort: not selectable while inheriting.
    const auto flat = EffortChoices::inheritingOffer({"flat"}, " ", "xhigh", catalog, Provider::claude);
    EXPECT_FALSE(flat.selectable);
    EXPECT_FALSE(flat.offer.supported);
    EXPECT_EQ(flat.offer.note, (ChoiceNote{"Model effort nepodporuje", Tone::info}));
    EXPECT_EQ(flat.inheritedTitle, "výchozí: xhigh");
    // An own effort keeps the field selectable although the model takes none. If it were disabled
    // here, the stored value could not be changed back to the inherited one.
    EXPECT_TRUE(
        EffortChoices::inheritingOffer({"flat"}, "low", "xhigh", catalog, Provider::claude).selectable);

    // Inheriting an effort the model does not take warns about it.
    const auto inherited = EffortChoices::inheritingOffer({"one"}, "", "xhigh", catalog, Provider::claude);
    EXPECT_TRUE(inherited.selectable);
    EXPECT_EQ(inherited.offer.options, (std::vector<std::string>{"low", "high"}));
    // The warning is the same one the plain offer gives when xhigh is chosen directly, so
    // inherited and own efforts are judged alike.
    EXPECT_EQ(inherited.offer.note, EffortChoices::offer({"one"}, "xhigh", catalog, Provider::claude).note);
    // Asserted because the next line reads the note's tone.
    ASSERT_TRUE(inherited.offer.note);
    EXPECT_EQ(inherited.offer.note->tone, Tone::warning);

    // An own effort the model takes: no note, whatever is inherited.
    const auto own = EffortChoices::inheritingOffer({"one"}, " high ", "xhigh", catalog, Provider::claude);
    // The own value is trimmed before it is compared with the model's efforts, so " high " is
    // accepted.
    EXPECT_EQ(own.offer.note, std::nullopt);
    // A blank inherited effort leaves the bare default title, with no colon after it.
    EXPECT_EQ(EffortChoices::inheritingOffer({"one"}, "", "  ", nullptr, Provider::codex).inheritedTitle,
              "výchozí");
}

// ---- Caps ----

TEST(ShownCaps, OriginsAndValues) {
    // A ShownCap holds the value in force, where it comes from, and the cap that would be
    // inherited, if there is one. Global caps are opus 12 and sonnet 8; the project raises opus to
    // 20 and uses gpt-5, for which neither side has a cap.
    BotSettings global;
    global.pass1BudgetUsd = 6;
    global.pass2BudgetsUsd = {{"opus", 12}, {"sonnet", 8}};
    ModelOverride models;
    models.pass2ModelDefault = "gpt-5";
    models.pass2BudgetsUsd = {{"opus", 20}};
    const BotSettings effective = global.applying(models);

    // The project's 20 is in force and the global 12 waits beneath it, so the cap can be reset.
    EXPECT_EQ(models.pass2Cap("opus", global, effective), (ShownCap{20, CapOrigin::own, 12}));
    EXPECT_TRUE(models.pass2Cap("opus", global, effective).canReset());
    EXPECT_EQ(models.pass2Cap("sonnet", global, effective), (ShownCap{8, CapOrigin::inherited, 8}));
    EXPECT_FALSE(models.pass2Cap("sonnet", global, effective).canReset());
    // A cap missing on both sides is worked out from the effective settings. Its value is 20, the
    // largest budget after merging, and no inherited value is recorded because the global settings
    // have none.
    EXPECT_EQ(models.pass2Cap("gpt-5", global, effective),
              (ShownCap{effective.pass2Budget("gpt-5"), CapOrigin::derived, std::nullopt}));
    EXPECT_EQ(models.pass2Cap("gpt-5", global, effective).value, 20);

    // An own cap with nothing beneath it cannot be reset, since there is no value to return to.
    // Both an own origin and an inherited value are needed for that.
    ModelOverride ownOnly;
    ownOnly.pass2BudgetsUsd = {{"haiku", 3}};
    EXPECT_EQ(ownOnly.pass2Cap("haiku", global, global.applying(ownOnly)),
              (ShownCap{3, CapOrigin::own, std::nullopt}));
    EXPECT_FALSE(ownOnly.pass2Cap("haiku", global, global.applying(ownOnly)).canReset());

    EXPECT_EQ(ModelOverride{}.pass1Cap(global), (ShownCap{6, CapOrigin::inherited, 6}));
    EXPECT_FALSE(ModelOverride{}.pass1Cap(global).canReset());
    // Setting a number makes the first-pass cap the project's own, and setting nothing removes it,
    // so the global 6 applies again.
    models.setPass1Cap(2.5);
    EXPECT_EQ(models.pass1Cap(global), (ShownCap{2.5, CapOrigin::own, 6}));
    EXPECT_TRUE(models.pass1Cap(global).canReset());
    models.setPass1Cap(std::nullopt);
    EXPECT_EQ(models.pass1BudgetUsd, std::nullopt);

    // A number adds an entry for the model, while an empty value erases the entry instead of
    // storing a zero. Only sonnet is left.
    models.setPass2Cap(4, "sonnet");
    models.setPass2Cap(std::nullopt, "opus");
    EXPECT_EQ(models.pass2BudgetsUsd, (BotSettings::BudgetMap{{"sonnet", 4}}));
}

// While the global delta model is unset, the effective model for serious findings stands in, here
// the project's haiku. Once the global one is set, it takes precedence over that.
TEST(ShownCaps, InheritedDeltaModel) {
    BotSettings global;
    ModelOverride models;
    models.pass2ModelOnP2 = "haiku";
    EXPECT_EQ(ModelOverride::inheritedPass2ModelDelta(global, global.applying(models)), "haiku");
    global.pass2ModelDelta = "sonnet";
    EXPECT_EQ(ModelOverride::inheritedPass2ModelDelta(global, global.applying(models)), "sonnet");
}

TEST(ShownCaps, DropUnusedNewCaps) {
    const BotSettings global; // sonnet by default, opus for serious findings
    // The project uses sonnet for serious findings as well, so neither opus nor gpt-5 is in use
    // any more.
    ModelOverride models;
    models.pass2ModelOnP2 = "sonnet";
    models.pass2BudgetsUsd = {{"opus", 15}, {"sonnet", 9}, {"gpt-5", 3}};

    // With no saved version every cap counts as new, so those of unused models go and only
    // sonnet's 9 stays.
    ModelOverride fresh = models;
    fresh.dropUnusedNewCaps(std::nullopt, global);
    EXPECT_EQ(fresh.pass2BudgetsUsd, (BotSettings::BudgetMap{{"sonnet", 9}}));

    // An unused cap stays if the saved version had one for that model, and it keeps the edited
    // value: opus remains at 15, not the saved 12. The gpt-5 cap was not saved and is dropped.
    ModelOverride saved;
    saved.pass2BudgetsUsd = {{"opus", 12}};
    ModelOverride kept = models;
    kept.dropUnusedNewCaps(saved, global);
    EXPECT_EQ(kept.pass2BudgetsUsd, (BotSettings::BudgetMap{{"opus", 15}, {"sonnet", 9}}));
}

// ---- Switching and saving ----

TEST(OwnModels, SwitchingOffAndOnRestores) {
    WatchedProject project = WatchedProject::make("a/b");
    ModelOverride models;
    models.pass1Model = "opus";
    models.pass2BudgetsUsd = {{"opus", 20}};
    project.models = models;

    // Switching on what is already on ignores the second argument, so the empty override must not
    // replace the project's models.
    EXPECT_EQ(project.setOwnModels(true, ModelOverride{}), std::nullopt); // already own: nothing changes
    EXPECT_EQ(project.models, models);

    // Switching off hands back the removed override. The caller has to hold on to it, because it
    // is what restores the models later; a second call finds nothing and returns nothing.
    const auto removed = project.setOwnModels(false);
    EXPECT_EQ(removed, models);
    EXPECT_EQ(project.models, std::nullopt);
    EXPECT_EQ(ProjectModelsMode(project.models), ProjectModelsMode::inherited);
    EXPECT_EQ(project.setOwnModels(false), std::nullopt);

    EXPECT_EQ(project.setOwnModels(true, removed), std::nullopt);
    EXPECT_EQ(project.models, models);

    WatchedProject other = WatchedProject::make("c/d");
    // With nothing to restore, switching on creates an empty override. It changes no value yet,
    // but the mode already reads as own.
    other.setOwnModels(true);
    EXPECT_EQ(other.models, ModelOverride{});
    EXPECT_EQ(ProjectModelsMode(other.models), ProjectModelsMode::own);

    CodexOverride codex;
    codex.pass2Model = "sol";
    other.codexModels = codex;
    EXPECT_EQ(other.setOwnCodexModels(false), codex);
    other.setOwnCodexModels(true);
    EXPECT_EQ(other.codexModels, CodexOverride{});
    // An empty override is still returned as a value. That differs from the missing result when
    // there was none to remove, so the caller can tell the two apart.
    EXPECT_EQ(other.setOwnCodexModels(false), CodexOverride{});
    other.setOwnCodexModels(true, codex);
    EXPECT_EQ(other.codexModels, codex);
}

TEST(OwnModels, ReadyToSave) {
    const BotSettings global; // budgets opus 12, sonnet 8
    WatchedProject plain = WatchedProject::make("plain/p");
    WatchedProject codexOnly = WatchedProject::make("codex/p");
    codexOnly.codexModels = CodexOverride{};
    WatchedProject own = WatchedProject::make("own/p");
    own.models = ModelOverride{};
    own.models->pass2ModelDefault = "gpt-5";
    // haiku and opus are edited entries, and "old" stands for a model that is no longer in use but
    // was saved before.
    own.models->pass2BudgetsUsd = {{"haiku", 2}, {"opus", 30}, {"old", 1}};

    WatchedProject savedOwn = own;
    savedOwn.models->pass2BudgetsUsd = {{"old", 1}};
    // This saved project comes first and holds a haiku cap. If saved versions were matched by
    // position or mixed together, haiku might survive; it has to go, so each project is compared
    // with its own saved version, which sits at another index.
    WatchedProject decoy = WatchedProject::make("decoy/p");
    decoy.models = ModelOverride{};
    decoy.models->pass2BudgetsUsd = {{"haiku", 2}};

    const auto ready = WatchedProject::readyToSave({plain, own, codexOnly}, {decoy, plain, savedOwn}, global);
    // The projects come back in the order given. The two without an own Claude override must come
    // back unchanged, so saving does not give them one.
    ASSERT_EQ(ready.size(), 3u);
    EXPECT_EQ(ready[0], plain);
    EXPECT_EQ(ready[2], codexOnly);
    // "haiku" is new and unused, "old" was saved, "opus" is used; "gpt-5" is
    // derived from the merged map's largest budget.
    EXPECT_EQ(ready[1].models->pass2BudgetsUsd,
              (BotSettings::BudgetMap{{"gpt-5", 30}, {"old", 1}, {"opus", 30}}));
}

// ---- Mode and summaries ----

TEST(ProjectModelsModeTest, RawValuesAndTitles) {
    // The wrapper around the enum is built explicitly, since the raw value and the title are its
    // methods. fromRaw() matches exact spelling, so "Own" is refused.
    EXPECT_EQ(ProjectModelsMode::allCases.size(), 2u);
    EXPECT_EQ(ProjectModelsMode(ProjectModelsMode::inherited).rawValue(), "inherited");
    EXPECT_EQ(ProjectModelsMode(ProjectModelsMode::own).rawValue(), "own");
    EXPECT_EQ(ProjectModelsMode(ProjectModelsMode::inherited).title(), "jako výchozí");
    EXPECT_EQ(ProjectModelsMode(ProjectModelsMode::own).title(), "vlastní");
    EXPECT_EQ(ProjectModelsMode::fromRaw("own"), ProjectModelsMode::own);
    EXPECT_EQ(ProjectModelsMode::fromRaw("inherited"), ProjectModelsMode::inherited);
    EXPECT_EQ(ProjectModelsMode::fromRaw("Own"), std::nullopt);
    EXPECT_EQ(ProjectModelsMode::fromRaw(""), std::nullopt);

    // An empty override already reads as own, in line with the mode itself.
    EXPECT_EQ(ProjectModelsMode::summary(std::optional<ModelOverride>{}), "Modely: jako výchozí");
    EXPECT_EQ(ProjectModelsMode::summary(ModelOverride{}), "Modely: vlastní");
}

TEST(ProjectModelsModeTest, ProjectSummaries) {
    // The general post mode is passed as "shadow" below, so a project set to shadow shows nothing
    // and live is named. The provider is left out where the project sets none and the default is
    // Claude. Only the override of the provider in effect counts: own Codex models on a Claude
    // project still read as the default. The word for models starts with a capital only when
    // nothing precedes it.
    struct Case {
        std::optional<Provider> provider;
        bool ownClaude;
        bool ownCodex;
        std::optional<PostMode> postMode;
        Provider global;
        std::string summary;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, false, false, std::nullopt, Provider::claude, "Modely: jako výchozí"},
             {std::nullopt, true, false, PostMode::shadow, Provider::claude, "Modely: vlastní"},
             {std::nullopt, true, false, PostMode::live, Provider::claude, "live · modely: vlastní"},
             {Provider::claude, false, true, std::nullopt, Provider::codex, "Claude · modely: jako výchozí"},
             {std::nullopt, true, false, std::nullopt, Provider::codex, "Codex · modely: jako výchozí"},
             {std::nullopt, false, true, std::nullopt, Provider::codex, "Codex · modely: vlastní"},
             {Provider::codex, false, true, PostMode::live, Provider::claude,
              "Codex · live · modely: vlastní"},
         }) {
        WatchedProject project = WatchedProject::make("a/b");
        project.provider = c.provider;
        if (c.ownClaude) project.models = ModelOverride{};
        if (c.ownCodex) project.codexModels = CodexOverride{};
        project.postMode = c.postMode;
        EXPECT_EQ(ProjectModelsMode::summary(project, c.global, "shadow"), c.summary);
        // The mode for a provider has to equal the mode of that provider's own override, the Codex
        // one for Codex and the Claude one otherwise.
        EXPECT_EQ(ProjectModelsMode(project, project.effectiveProvider(c.global)),
                  project.effectiveProvider(c.global) == Provider::codex
                      ? ProjectModelsMode(project.codexModels)
                      : ProjectModelsMode(project.models));
    }
}

// ---- Texts ----

TEST(ProjectModelsTexts, Titles) {
    // The title is trimmed before the lead is put in front, and a blank one leaves the lead
    // without its colon or brackets.
    EXPECT_EQ(Labels::inheritedTitle(" Opus · teď Opus 4.5\n"), "výchozí: Opus · teď Opus 4.5");
    EXPECT_EQ(Labels::inheritedTitle(" \t"), "výchozí");
    EXPECT_EQ(Labels::asSeriousFindingTitle(" opus "), "Jako při vážném nálezu (opus)");
    EXPECT_EQ(Labels::asSeriousFindingTitle(""), "Jako při vážném nálezu");
    // Outside text that draws nothing leaves the lead alone.
    EXPECT_EQ(Labels::asSeriousFindingTitle("\u200B\u2060"), "Jako při vážném nálezu");
    EXPECT_EQ(Labels::inheritedTitle("\uFEFF"), "výchozí");
    // The texts begin with a space because they are appended to a value; an own cap needs no
    // remark and adds nothing.
    EXPECT_EQ(Labels::capOrigin(CapOrigin::own), "");
    EXPECT_EQ(Labels::capOrigin(CapOrigin::inherited), " (výchozí)");
    EXPECT_EQ(Labels::capOrigin(CapOrigin::derived), " (doplní se při uložení)");
}

TEST(ProjectModelsTexts, PassCosts) {
    EXPECT_EQ(Labels::projectPassCosts(std::nullopt),
              "V tomto projektu zatím žádný průchod s tímto modelem.");
    // Only the opening words are fixed here. The figures are left to Labels::passCosts, so a
    // change to their format does not break this test.
    const PassCosts costs{3, 1.2, 0.8, 2};
    EXPECT_EQ(Labels::projectPassCosts(costs), "V tomto projektu: " + Labels::passCosts(costs));
}

TEST(ProjectModelsTexts, ProjectsWithOwnModels) {
    const StatusReport report = StatusReport::parse(fixtureText("status/status.json"));
    // Of the fixture's projects just one has its overridden flag set, and that flag decides who is
    // named.
    EXPECT_EQ(Labels::projectsWithOwnModels(report.reviewedProjects),
              "Vlastní modely má: platform/api. Pole, která mají prázdná, berou hodnotu z této záložky.");
    // With nobody to name there is no sentence at all, so the caller can leave out the whole line.
    EXPECT_EQ(Labels::projectsWithOwnModels({}), std::nullopt);
    std::vector<StatusReport::ReviewedProject> projects = report.reviewedProjects;
    // Clearing the flag is enough to remove the project although its models are still present.
    // Setting it on both names them in list order.
    projects[0].models->overridden = false;
    EXPECT_EQ(Labels::projectsWithOwnModels(projects), std::nullopt);
    projects[1].models->overridden = true;
    projects[0].models->overridden = true;
    EXPECT_EQ(
        Labels::projectsWithOwnModels(projects),
        "Vlastní modely má: platform/api, github.com/loomfield/tessera. Pole, která mají prázdná, berou "
        "hodnotu z této záložky.");

    // The names for Codex come from a list of their own in the report, apart from the flags
    // changed above.
    EXPECT_EQ(
        Labels::projectsWithOwnCodexModels(report.projectsWithOwnCodexModels),
        "Vlastní modely Codexu má: github.com/loomfield/tessera. Pole, která mají prázdná, berou hodnotu z "
        "této záložky.");
    EXPECT_EQ(Labels::projectsWithOwnCodexModels({}), std::nullopt);
}

} // namespace
