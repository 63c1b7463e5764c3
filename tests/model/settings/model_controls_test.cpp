// The model picker, effort picker and budget stepper computed without
// widgets: menus with and without a catalog, inheriting fields, typing a
// model of one's own, effort offers and notes, and the budget stepper's
// title, reset and cost line at both ends of its range and outside it.
#include "model/settings/model_controls.h"

#include "core/fixture.h"
#include "core/labels_costs.h"
#include "core/project_models_editing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using Tone = ChoiceNote::Tone;
using Texts = std::vector<std::string>;
using ItemKind = ModelPickerPlan::ItemKind;

// Parses the fixture on the first call and keeps the result in a function-local static, so the
// returned pointer stays valid for the whole run and can sit in the case tables. Callers must not
// delete it. Rows that need "no catalog" pass nullptr instead.
const ModelCatalog* claude() {
    static const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    return &catalog;
}

// Has its own static, apart from claude(), so the Codex fixture is read just when a test asks for
// it.
const ModelCatalog* codex() {
    static const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/codex.json"));
    return &catalog;
}

// Untitled sections are kept as "", so comparing the result checks the number and order of
// sections as well as their wording.
Texts headings(const ModelPickerPlan& plan) {
    Texts result;
    for (const auto& section : plan.sections)
        result.push_back(section.heading);
    return result;
}

// With checkedOnly set, the result shows which items carry the check mark across all sections.
// Comparing it with a one-element list therefore also proves that no second item is checked.
Texts titles(const ModelPickerPlan& plan, bool checkedOnly) {
    Texts result;
    for (const auto& item : plan.items())
        if (!checkedOnly || item.checked) result.push_back(item.title);
    return result;
}

// Each row feeds one combination of catalog, load error, own value and inherited value to
// ModelPickerPlan::make and compares five parts of the plan. The rows differ in few inputs, so a
// failing row name points at the rule that changed.
TEST(ModelPickerPlan, MenusLabelsAndNotes) {
    struct Case {
        const char* name;
        const ModelCatalog* catalog;
        // Used for the note just while the catalog is null. The first line that is not blank is
        // taken: "\n  \nclaude: not logged in\nsecond line" gives "claude: not logged in". With a
        // catalog present the error "timeout" leaves the note empty.
        std::optional<std::string> error;
        std::string value;
        // Absent and blank mean different things. nullopt is a field that does not inherit, so
        // there is no inherited item and the placeholder is "". An empty string is a field that
        // inherits a blank value, which still gives the item and placeholder "výchozí".
        std::optional<std::string> inherited;
        // Chooses the wording of the inherited item. Left as {}, it gives "výchozí: opus"; the
        // last row passes a label function and the same text then appears as label, checked item
        // and placeholder.
        InheritedTitle title;
        std::string label;
        Texts headings;
        // Empty when the value is blank and nothing is inherited, since then no item stands for
        // the current state. Otherwise it holds one title, equal to the label.
        Texts checked;
        std::string placeholder;
        std::optional<ChoiceNote> note;
    };
    // Expected in each row without a catalog and without an error, even when a value is already
    // chosen, because a name cannot be judged before the list is there.
    const std::string loading = "Seznam modelů se načítá…";
    // An untitled section comes first when there is something the catalog's own sections do not
    // hold: the inherited item, or a value the catalog does not know. Matching ignores case and
    // outer spaces, so "  OPUS " checks the Opus item and adds no such section, while " my-model "
    // is trimmed, gets its own item there and brings the warning.
    const std::vector<Case> cases{
        {"no catalog, nothing chosen",
         nullptr,
         std::nullopt,
         "",
         std::nullopt,
         {},
         "Vybrat model",
         {},
         {},
         "",
         ChoiceNote{loading, Tone::info}},
        {"no catalog, a failed load",
         nullptr,
         std::string("\n  \nclaude: not logged in\nsecond line"),
         "",
         std::nullopt,
         {},
         "Vybrat model",
         {},
         {},
         "",
         ChoiceNote{"Seznam modelů nejde načíst: claude: not logged in", Tone::info}},
        {"no catalog, a value of its own",
         nullptr,
         std::nullopt,
         "opus",
         std::nullopt,
         {},
         "opus",
         {""},
         {"opus"},
         "",
         ChoiceNote{loading, Tone::info}},
        {"case and spaces still match",
         claude(),
         std::nullopt,
         "  OPUS ",
         std::nullopt,
         {},
         "Opus · teď Opus 4.5",
         {"Vždy nejnovější", "Konkrétní verze"},
         {"Opus · teď Opus 4.5"},
         "",
         ChoiceNote{"Teď: claude-opus-4-5-20261101", Tone::info}},
        {"the default model",
         claude(),
         std::nullopt,
         "sonnet",
         std::nullopt,
         {},
         "Sonnet · teď Sonnet 4.5",
         {"Vždy nejnovější", "Konkrétní verze"},
         {"Sonnet · teď Sonnet 4.5"},
         "",
         ChoiceNote{"Teď: claude-sonnet-4-5-20260929 (výchozí model)", Tone::info}},
        {"a concrete version",
         claude(),
         std::nullopt,
         "claude-opus-4-1-20250805",
         std::nullopt,
         {},
         "Opus 4.1 (claude-opus-4-1-20250805)",
         {"Vždy nejnovější", "Konkrétní verze"},
         {"Opus 4.1 (claude-opus-4-1-20250805)"},
         "",
         ChoiceNote{"Teď: claude-opus-4-1-20250805", Tone::info}},
        {"a name the catalog does not know",
         claude(),
         std::nullopt,
         " my-model ",
         std::nullopt,
         {},
         "my-model",
         {"", "Vždy nejnovější", "Konkrétní verze"},
         {"my-model"},
         "",
         ChoiceNote{"Claude Code tento model nezná, ověř název", Tone::warning}},
        {"Codex does not know it either",
         codex(),
         std::nullopt,
         "gpt-4",
         std::nullopt,
         {},
         "gpt-4",
         {"", "Konkrétní verze"},
         {"gpt-4"},
         "",
         ChoiceNote{"Codex tento model nezná, ověř název", Tone::warning}},
        {"a refresh failure with a catalog is not the picker's",
         claude(),
         std::string("timeout"),
         "",
         std::nullopt,
         {},
         "Vybrat model",
         {"Vždy nejnovější", "Konkrétní verze"},
         {},
         "",
         std::nullopt},
        {"inheriting, no catalog, empty",
         nullptr,
         std::nullopt,
         "",
         std::string("opus"),
         {},
         "výchozí: opus",
         {""},
         {"výchozí: opus"},
         "výchozí: opus",
         ChoiceNote{loading, Tone::info}},
        {"inheriting a blank value",
         nullptr,
         std::nullopt,
         "",
         std::string(""),
         {},
         "výchozí",
         {""},
         {"výchozí"},
         "výchozí",
         ChoiceNote{loading, Tone::info}},
        {"inheriting, the inherited model's note",
         claude(),
         std::nullopt,
         "",
         std::string("opus"),
         {},
         "výchozí: Opus · teď Opus 4.5",
         {"", "Vždy nejnovější", "Konkrétní verze"},
         {"výchozí: Opus · teď Opus 4.5"},
         "výchozí: Opus · teď Opus 4.5",
         ChoiceNote{"Teď: claude-opus-4-5-20261101", Tone::info}},
        {"inheriting, an own value",
         claude(),
         std::nullopt,
         "sonnet",
         std::string("opus"),
         {},
         "Sonnet · teď Sonnet 4.5",
         {"", "Vždy nejnovější", "Konkrétní verze"},
         {"Sonnet · teď Sonnet 4.5"},
         "výchozí: Opus · teď Opus 4.5",
         ChoiceNote{"Teď: claude-sonnet-4-5-20260929 (výchozí model)", Tone::info}},
        {"the re-review model as for serious findings",
         claude(),
         std::nullopt,
         "",
         std::string("opus"),
         &Labels::asSeriousFindingTitle,
         "Jako při vážném nálezu (Opus · teď Opus 4.5)",
         {"", "Vždy nejnovější", "Konkrétní verze"},
         {"Jako při vážném nálezu (Opus · teď Opus 4.5)"},
         "Jako při vážném nálezu (Opus · teď Opus 4.5)",
         ChoiceNote{"Teď: claude-opus-4-5-20261101", Tone::info}},
    };
    for (const Case& c : cases) {
        // An unset title goes through as it is, so these rows also cover what make does when no
        // wording is given.
        const ModelPickerPlan plan = ModelPickerPlan::make(c.catalog, c.error, c.value, c.inherited, c.title);
        EXPECT_EQ(plan.label, c.label) << c.name;
        EXPECT_EQ(headings(plan), c.headings) << c.name;
        EXPECT_EQ(titles(plan, true), c.checked) << c.name;
        EXPECT_EQ(plan.placeholder, c.placeholder) << c.name;
        // Compares the optional as a whole: text and tone must both match, and a row with nullopt
        // fails if any note appears.
        EXPECT_EQ(plan.note, c.note) << c.name;
    }
}

// Fixes the order of the sections as inherited, latest, concrete versions. The table above
// compares headings and checked titles, so a reordering inside a section would pass there.
TEST(ModelPickerPlan, SectionsHoldTheCatalogInItsOrder) {
    const ModelPickerPlan plan = ModelPickerPlan::make(claude(), std::nullopt, "", std::string("opus"));
    // An ASSERT, because the lines below index sections 0 to 2 and would read past the end if one
    // were absent.
    ASSERT_EQ(plan.sections.size(), 3u);
    // The whole item is compared. Its value is empty because going back to the inherited model is
    // stored as a blank value, and it is checked because the field itself is blank here.
    EXPECT_EQ(plan.sections[0].items, (std::vector<ModelPickerPlan::Item>{
                                          {ItemKind::inherited, "výchozí: Opus · teď Opus 4.5", "", true}}));
    // Values are collected and not titles, since titles carry the current version, as in "Opus ·
    // teď Opus 4.5", and would change with the fixture.
    Texts latest;
    for (const auto& item : plan.sections[1].items)
        latest.push_back(item.value);
    EXPECT_EQ(latest, (Texts{"opus", "sonnet", "sonnet[1m]", "haiku"}));
    for (const auto& item : plan.sections[2].items)
        EXPECT_EQ(item.kind, ItemKind::version);
    // Without this the loop above would pass on an empty section, having checked nothing.
    EXPECT_FALSE(plan.sections[2].items.empty());
}

// The state knows just whether the text field is open; the model name lives with the caller. Typed
// text is therefore stored through typed(), and submit() merely closes the field.
TEST(ModelPickerState, TypingAModelOfOnesOwn) {
    ModelPickerState state;
    EXPECT_FALSE(state.typing()) << "the field is hidden at first";
    state.startTyping();
    EXPECT_TRUE(state.typing());
    // Called on the class, not on the object, so storing text while the user types cannot open or
    // close the field.
    std::string value = ModelPickerState::typed("claude-next-preview");
    state.submit();
    EXPECT_FALSE(state.typing()) << "Return hides the field";
    EXPECT_EQ(value, "claude-next-preview") << "and keeps what was typed";
    // The catalog does not list it: it stays chosen as its own item, with a warning.
    const ModelPickerPlan plan = ModelPickerPlan::make(claude(), std::nullopt, value);
    EXPECT_EQ(plan.label, "claude-next-preview");
    EXPECT_EQ(titles(plan, true), Texts{"claude-next-preview"});
    // Stops the test before the next line dereferences an empty optional.
    ASSERT_TRUE(plan.note);
    EXPECT_EQ(plan.note->tone, Tone::warning);

    // Choosing an item, or the inherited one, hides the field and stores the item's value.
    const ModelPickerPlan inheriting =
        ModelPickerPlan::make(claude(), std::nullopt, value, std::string("opus"));
    // The field is opened again before each choose(); if it were already closed, the check that
    // choosing hides it would prove nothing.
    state.startTyping();
    // The plan has both an inherited item and an unknown value of its own. The expected "" shows
    // that the inherited item comes first and that choosing it clears the stored value.
    EXPECT_EQ(state.choose(inheriting.sections[0].items[0]), "");
    EXPECT_FALSE(state.typing());
    state.startTyping();
    // Compared with the item's own value and not a literal, so the test does not depend on which
    // version the fixture lists first.
    EXPECT_EQ(state.choose(inheriting.sections.back().items[0]), inheriting.sections.back().items[0].value);
    EXPECT_FALSE(state.typing());
}

// Checks which efforts are offered for one or more models, whether the picker can be used, and
// which note is shown. A missing catalog is treated as support for every level, so nothing is
// disabled before the list loads.
TEST(EffortPickerPlan, OptionsEnablingAndNotes) {
    struct Case {
        const char* name;
        const ModelCatalog* catalog;
        Provider provider;
        // All the models that share this one effort. With a single model the warning says just
        // "Model"; with more it names the one that lacks the effort. Opus 4.1 is given twice in
        // one row to show that a repeated model is named once.
        Texts models;
        std::string selection;
        std::optional<std::string> inherited;
        Texts titles;
        // What gets stored when an option is picked. It equals the title except for the inherited
        // option, whose title is "výchozí: xhigh" but whose tag is "".
        Texts tags;
        // False when the models take no effort and there is nothing to undo. An inheriting picker
        // set to "high" for Haiku stays enabled, because the user must still be able to return to
        // the inherited option; without that option, the same choice is shown but disabled.
        bool enabled;
        std::optional<ChoiceNote> note;
    };
    // The fixed order of levels. An effort outside it, such as "turbo", is placed after them and
    // not dropped, so a stored value stays visible.
    const Texts claudeLevels{"low", "medium", "high", "xhigh", "max"};
    const ChoiceNote unsupported{"Model effort nepodporuje", Tone::info};
    // For several models the offer is the union of their levels: with Sonnet and Opus 4.1, "xhigh"
    // is offered although Opus 4.1 lacks it. A chosen level that the model lacks is added and
    // warned about: Opus 4.1 offers low, medium and high, and choosing "max" gives a fourth
    // option. When nothing is chosen, the inherited effort decides the warning but is not added as
    // a level.
    const std::vector<Case> cases{
        {"a model that takes every level",
         claude(),
         Provider::claude,
         {"sonnet"},
         "xhigh",
         std::nullopt,
         claudeLevels,
         claudeLevels,
         true,
         std::nullopt},
        {"no catalog: every level",
         nullptr,
         Provider::claude,
         {"sonnet"},
         "",
         std::nullopt,
         claudeLevels,
         claudeLevels,
         true,
         std::nullopt},
        {"no catalog, an effort that is no level comes last",
         nullptr,
         Provider::claude,
         {"sonnet"},
         "turbo",
         std::nullopt,
         {"low", "medium", "high", "xhigh", "max", "turbo"},
         {"low", "medium", "high", "xhigh", "max", "turbo"},
         true,
         std::nullopt},
        {"a model without effort, nothing chosen",
         claude(),
         Provider::claude,
         {"haiku"},
         "",
         std::nullopt,
         {},
         {},
         false,
         unsupported},
        {"a model without effort keeps the choice shown",
         claude(),
         Provider::claude,
         {"haiku"},
         "high",
         std::nullopt,
         {"high"},
         {"high"},
         false,
         unsupported},
        {"one model lacks the choice",
         claude(),
         Provider::claude,
         {"claude-opus-4-1-20250805"},
         "max",
         std::nullopt,
         {"low", "medium", "high", "max"},
         {"low", "medium", "high", "max"},
         true,
         ChoiceNote{"Model tento effort neumí, Claude Code ho ignoruje", Tone::warning}},
        {"one of the pass-2 models lacks it",
         claude(),
         Provider::claude,
         {"sonnet", "claude-opus-4-1-20250805", "claude-opus-4-1-20250805"},
         "max",
         std::nullopt,
         claudeLevels,
         claudeLevels,
         true,
         ChoiceNote{"Model Opus 4.1 tento effort neumí, Claude Code ho ignoruje", Tone::warning}},
        {"Codex: its own efforts follow the levels",
         codex(),
         Provider::codex,
         {"sol"},
         "ultra",
         std::nullopt,
         {"low", "medium", "high", "xhigh", "ultra", "minimal"},
         {"low", "medium", "high", "xhigh", "ultra", "minimal"},
         true,
         ChoiceNote{"Model tento effort neumí, Codex ho nemusí přijmout", Tone::warning}},
        {"inheriting, nothing own",
         claude(),
         Provider::claude,
         {"sonnet"},
         "",
         std::string("xhigh"),
         {"výchozí: xhigh", "low", "medium", "high", "xhigh", "max"},
         {"", "low", "medium", "high", "xhigh", "max"},
         true,
         std::nullopt},
        {"inheriting a blank effort",
         claude(),
         Provider::claude,
         {"sonnet"},
         "",
         std::string(""),
         {"výchozí", "low", "medium", "high", "xhigh", "max"},
         {"", "low", "medium", "high", "xhigh", "max"},
         true,
         std::nullopt},
        {"inheriting for a model without effort stays usable while set",
         claude(),
         Provider::claude,
         {"haiku"},
         "high",
         std::string("xhigh"),
         {"výchozí: xhigh", "high"},
         {"", "high"},
         true,
         unsupported},
        {"inheriting for a model without effort, nothing set",
         claude(),
         Provider::claude,
         {"haiku"},
         "",
         std::string("xhigh"),
         {"výchozí: xhigh"},
         {""},
         false,
         unsupported},
        {"inheriting: the inherited effort's warning while nothing is set",
         claude(),
         Provider::claude,
         {"claude-opus-4-1-20250805"},
         "",
         std::string("max"),
         {"výchozí: max", "low", "medium", "high"},
         {"", "low", "medium", "high"},
         true,
         ChoiceNote{"Model tento effort neumí, Claude Code ho ignoruje", Tone::warning}},
    };
    for (const Case& c : cases) {
        const EffortPickerPlan plan =
            EffortPickerPlan::make(c.catalog, c.provider, c.models, c.selection, c.inherited);
        // Both lists are filled in one pass, so equal positions describe the same option and the
        // two comparisons together check each title and tag pair.
        Texts titles, tags;
        for (const auto& option : plan.options) {
            titles.push_back(option.title);
            tags.push_back(option.tag);
        }
        EXPECT_EQ(titles, c.titles) << c.name;
        EXPECT_EQ(tags, c.tags) << c.name;
        EXPECT_EQ(plan.enabled, c.enabled) << c.name;
        EXPECT_EQ(plan.note, c.note) << c.name;
    }
}

// Covers two overloads of make: one takes a plain value for the global cap, the other a ShownCap
// for a project, which adds the origin suffix, the reset button and the project wording of the
// footer.
TEST(BudgetStepperPlan, TitlesResetAndCostLines) {
    using Origin = ModelOverride::CapOrigin;
    const std::string title = "Strop průchodu (odhad podle ceníku API)";
    // Two cost records used with both overloads. The expected results warn for stopped and not for
    // calm.
    const PassCosts calm{3, 1.2, 0.8, 0};
    const PassCosts stopped{5, 6, 2.5, 2};

    BudgetStepperPlan global = BudgetStepperPlan::make(title, 6, std::nullopt);
    EXPECT_EQ(global.title, title + ": 6,00 $");
    // The global stepper's accessible name includes the amount, unlike the project's, which leaves
    // it out.
    EXPECT_EQ(global.accessibleName, global.title);
    EXPECT_FALSE(global.showsReset);
    EXPECT_EQ(global.footer, "Zatím žádný průchod s tímto modelem.");
    EXPECT_FALSE(global.footerWarns);
    EXPECT_FALSE(BudgetStepperPlan::make(title, 6, calm).footerWarns);
    // Compared with Labels::passCosts itself, so this test pins where the cost line is placed and
    // not how it is worded.
    EXPECT_EQ(BudgetStepperPlan::make(title, 6, calm).footer, Labels::passCosts(calm));
    EXPECT_TRUE(BudgetStepperPlan::make(title, 6, stopped).footerWarns);
    EXPECT_EQ(BudgetStepperPlan::make(title, 250, std::nullopt).title, title + ": 250,00 $")
        << "a value outside the range is shown unchanged";

    struct Case {
        // Holds the shown amount, where it comes from and the default to return to, if known.
        ModelOverride::ShownCap cap;
        std::optional<PassCosts> costs;
        std::string title;
        bool reset;
        std::string tooltip;
        std::string footer;
        bool warns;
    };
    const std::string name = "Strop průchodu s modelem Opus";
    // Reset needs both an own cap and a known default: {10, own, 12} offers a return to 12,00 $,
    // while {10, own, nullopt} offers none and leaves the tooltip empty. The title's suffix comes
    // from the origin, and an own cap has none.
    const std::vector<Case> cases{
        {{10, Origin::own, 12},
         std::nullopt,
         name + ": 10,00 $",
         true,
         "Vrátit výchozí strop (12,00 $)",
         "V tomto projektu zatím žádný průchod s tímto modelem.",
         false},
        {{10, Origin::own, std::nullopt},
         stopped,
         name + ": 10,00 $",
         false,
         "",
         "V tomto projektu: " + Labels::passCosts(stopped),
         true},
        {{12, Origin::inherited, 12},
         calm,
         name + ": 12,00 $ (výchozí)",
         false,
         "",
         "V tomto projektu: " + Labels::passCosts(calm),
         false},
        {{12, Origin::derived, std::nullopt},
         std::nullopt,
         name + ": 12,00 $ (doplní se při uložení)",
         false,
         "",
         "V tomto projektu zatím žádný průchod s tímto modelem.",
         false},
    };
    for (const Case& c : cases) {
        const BudgetStepperPlan plan = BudgetStepperPlan::make(name, c.cap, c.costs);
        EXPECT_EQ(plan.title, c.title);
        EXPECT_EQ(plan.accessibleName, name) << "a project's stepper is named by the title alone";
        EXPECT_EQ(plan.showsReset, c.reset) << c.title;
        EXPECT_EQ(plan.resetTooltip, c.tooltip) << c.title;
        EXPECT_EQ(plan.footer, c.footer) << c.title;
        EXPECT_EQ(plan.footerWarns, c.warns) << c.title;
    }
}

// Pins what next() returns for a press up or down, including values that a hand-edited
// configuration could hold.
TEST(BudgetStepperPlan, StepsStayWithinOneToAHundred) {
    struct Case {
        double value;
        bool up;
        // nullopt means there is no step that way, as for 1 down or 100 up.
        std::optional<double> next;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Inside the range a step is 1, cut off at the bounds: 99.5 up gives 100 and 1.5 down gives 1.
    // From outside, a step towards the range lands on the nearest bound, so 0.5 up gives 1 and not
    // 1.5, and 250 down gives 100; a step further away gives nothing. NaN has no nearest bound, so
    // up enters at 1 and down at 100.
    const std::vector<Case> cases{
        {1, false, std::nullopt},
        {1, true, 2},
        {100, true, std::nullopt},
        {100, false, 99},
        {99.5, true, 100},
        {1.5, false, 1},
        {250, true, std::nullopt},
        {250, false, 100},
        {0.5, false, std::nullopt},
        {0.5, true, 1},
        {-3, true, 1},
        {nan, true, 1},
        {nan, false, 100},
        {inf, false, 100},
        {-inf, true, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BudgetStepperPlan::next(c.value, c.up), c.next) << c.value << (c.up ? " up" : " down");
}

} // namespace
} // namespace tessaline
