/*
 * Checks the texts and lists that the model and effort controls show, from a catalog, the current
 * choice and, for notes, an error. ModelChoices::menu sorts catalog entries into aliases and
 * concrete versions and finds the title of the selected one; note and refreshNote explain the
 * state of the choice or the list; summary shortens error text. EffortChoices::offer merges the
 * efforts of several models and warns about those lacking the selected one. Most checks are tables
 * whose rows are compared exactly, so Czech wording and list order are part of what is tested. The
 * catalog may be missing throughout, as a null pointer or an empty optional.
 */
#include "core/model_choices.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaline;

namespace {

using Option = ModelChoices::Option;
using Tone = ChoiceNote::Tone;
using Texts = std::vector<std::string>;

ModelCatalog catalogOf(std::string_view text) {
    return ModelCatalog::parse(text);
}

// Parsed once, on first use, and then shared. The reference stays valid for the rest of the run,
// which lets the tables below keep pointers to it.
const ModelCatalog& claudeCatalog() {
    static const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/claude.json"));
    return catalog;
}

const ModelCatalog& codexCatalog() {
    static const ModelCatalog catalog = ModelCatalog::parse(fixtureText("models/codex.json"));
    return catalog;
}

TEST(ModelChoicesTitles, AreTheControlsTexts) {
    EXPECT_EQ(ModelChoices::latestTitle, "Vždy nejnovější");
    EXPECT_EQ(ModelChoices::versionsTitle, "Konkrétní verze");
    EXPECT_EQ(ModelChoices::customTitle, "Vlastní…");
    // This text also stands in as the menu's selected title when the current model is blank.
    EXPECT_EQ(ModelChoices::nothingChosenTitle, "Vybrat model");
}

// ---- The menu ----

TEST(ModelChoicesMenu, WithoutACatalog) {
    // With no entries to sort, both sections stay empty and the current model moves to the "other"
    // option, so the choice remains visible.
    const ModelChoices::Menu menu = ModelChoices::menu(nullptr, "opus");
    EXPECT_TRUE(menu.latest.empty());
    EXPECT_TRUE(menu.versions.empty());
    EXPECT_EQ(menu.other, (Option{"opus", "opus"}));
    EXPECT_EQ(menu.selectedTitle, "opus");

    // An empty optional acts like the null pointer above. A blank name is no choice, so it gets no
    // option of its own.
    const ModelChoices::Menu blank = ModelChoices::menu(std::nullopt, " \n");
    EXPECT_EQ(blank.other, std::nullopt);
    EXPECT_EQ(blank.selectedTitle, "Vybrat model");
}

TEST(ModelChoicesMenu, SectionsOfTheClaudeCatalog) {
    const ModelChoices::Menu menu = ModelChoices::menu(&claudeCatalog(), "sonnet");
    // An alias title is the value with its first letter raised, then the display name of what it
    // stands for now: "opus" with "Opus 4.5" gives "Opus · teď Opus 4.5". The value itself stays
    // unchanged, since it is what gets stored.
    EXPECT_EQ(menu.latest, (std::vector<Option>{{"opus", "Opus · teď Opus 4.5"},
                                                {"sonnet", "Sonnet · teď Sonnet 4.5"},
                                                {"sonnet[1m]", "Sonnet[1m] · teď Sonnet 4.5 (1M kontext)"},
                                                {"haiku", "Haiku · teď Haiku 4.5"}}));
    // Aliases whose model has a concrete entry are listed by that entry, at its
    // place; the others by their resolved model, at theirs.
    EXPECT_EQ(menu.versions, (std::vector<Option>{
                                 {"claude-sonnet-4-5-20260929[1m]",
                                  "Sonnet 4.5 (1M kontext) (claude-sonnet-4-5-20260929[1m])"},
                                 {"claude-haiku-4-5-20261015", "Haiku 4.5 (claude-haiku-4-5-20261015)"},
                                 {"claude-opus-4-5-20261101", "Opus 4.5 (claude-opus-4-5-20261101)"},
                                 {"claude-opus-4-1-20250805", "Opus 4.1 (claude-opus-4-1-20250805)"},
                                 {"claude-sonnet-4-5-20260929", "Sonnet 4.5 (claude-sonnet-4-5-20260929)"}}));
    // The fixture's seven entries give four aliases above and five versions. Three versions are
    // concrete entries; the other two come from "sonnet[1m]" and "haiku", whose models have no
    // entry of their own. As "sonnet" is listed, nothing is left for the other option.
    EXPECT_EQ(menu.other, std::nullopt);
    EXPECT_EQ(menu.selectedTitle, "Sonnet · teď Sonnet 4.5");
}

TEST(ModelChoicesMenu, VersionsAreListedOnce) {
    const ModelCatalog catalog = catalogOf(R"({"models": [
        {"value": "opus", "resolvedModel": "claude-opus-4-1", "displayName": "Opus 4.1"},
        {"value": "sonnet", "resolvedModel": "claude-sonnet-4-5", "displayName": "Sonnet 4.5"},
        {"value": "claude-opus-4-1"},
        {"value": "Claude-Opus-4-1", "displayName": "Dvojník"},
        {"value": "CLAUDE-SONNET-4-5", "displayName": "Sonnet velkými"}]})");
    const ModelChoices::Menu menu = ModelChoices::menu(&catalog, "");
    // Only "opus" and "sonnet" resolve to something other than their value, so they are the
    // aliases. In the versions, "claude-opus-4-1" has no display name and falls back to its value;
    // a title equal to the id is not repeated in parentheses.
    EXPECT_EQ(menu.latest.size(), 2u);
    // The sonnet alias's model has a concrete entry (by normalised value), so
    // only that entry lists it; case twins appear once, the first.
    EXPECT_EQ(menu.versions,
              (std::vector<Option>{{"claude-opus-4-1", "claude-opus-4-1"},
                                   {"CLAUDE-SONNET-4-5", "Sonnet velkými (CLAUDE-SONNET-4-5)"}}));
    EXPECT_EQ(menu.selectedTitle, "Vybrat model");
}

TEST(ModelChoicesMenu, OnlyAliasesListTheirModelsAsVersions) {
    // Without concrete entries every alias's model is a version, and two
    // aliases of one model list it once.
    const ModelCatalog catalog = catalogOf(R"({"models": [
        {"value": "opus", "resolvedModel": "claude-opus-4-1", "displayName": "Opus 4.1"},
        {"value": "best", "resolvedModel": "claude-opus-4-1", "displayName": "Nejlepší"}]})");
    // No entry has this value, yet it counts as listed because the aliases' model is offered as a
    // version. The name comes from the first alias, "Opus 4.1", not from "Nejlepší".
    const ModelChoices::Menu menu = ModelChoices::menu(&catalog, "claude-opus-4-1");
    EXPECT_EQ(menu.versions, (std::vector<Option>{{"claude-opus-4-1", "Opus 4.1 (claude-opus-4-1)"}}));
    EXPECT_EQ(menu.selectedTitle, "Opus 4.1 (claude-opus-4-1)");
}

TEST(ModelChoicesMenu, Selection) {
    struct Case {
        std::string_view current;
        std::optional<Option> other;
        std::string selectedTitle;
    };
    // A listed model is found whatever its case and outer spaces, and then the other option is
    // empty. The other option appears only for a name that is neither blank nor listed.
    const Case cases[] = {
        {"  OPUS\n", std::nullopt, "Opus · teď Opus 4.5"},
        {"claude-opus-4-1-20250805", std::nullopt, "Opus 4.1 (claude-opus-4-1-20250805)"},
        // A model the catalog does not list: kept as written, shown trimmed.
        {" claude-opus-3 ", Option{" claude-opus-3 ", "claude-opus-3"}, "claude-opus-3"},
        {"", std::nullopt, "Vybrat model"},
        {"\t", std::nullopt, "Vybrat model"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        const ModelChoices::Menu menu = ModelChoices::menu(claudeCatalog(), c.current);
        EXPECT_EQ(menu.other, c.other);
        EXPECT_EQ(menu.selectedTitle, c.selectedTitle);
    }
}

TEST(ModelChoicesOption, MatchesTrimmedAndCaseBlind) {
    const Option option{"opus", "Opus · teď Opus 4.5"};
    EXPECT_EQ(option.id(), "opus");
    EXPECT_TRUE(option.matches(" Opus "));
    // The whole name has to match; a shared beginning is not enough.
    EXPECT_FALSE(option.matches("opus-4"));
}

// ---- Notes ----

TEST(ModelChoicesNote, Table) {
    const ModelCatalog& claude = claudeCatalog();
    const ModelCatalog& codex = codexCatalog();
    struct Case {
        std::string_view model;
        // Null means that no list has been loaded yet.
        const ModelCatalog* catalog;
        std::optional<std::string> error;
        std::optional<ChoiceNote> note;
    };
    // The order of the tests matters. A missing catalog is reported first, even for a blank model:
    // as loading, or as failed when there is an error. With a catalog, a blank model has no note,
    // a known one shows its resolved model and whether it is the default, and an unknown one gets
    // a warning naming the provider's tool. Of a longer error only the first line with text is
    // shown, so "at Process.exit" is dropped.
    const Case cases[] = {
        {"opus", nullptr, std::nullopt, ChoiceNote{"Seznam modelů se načítá…", Tone::info}},
        {"opus", nullptr, "\n  spawn node ENOENT  \nat Process.exit",
         ChoiceNote{"Seznam modelů nejde načíst: spawn node ENOENT", Tone::info}},
        {"", nullptr, std::nullopt, ChoiceNote{"Seznam modelů se načítá…", Tone::info}},
        {"opus", &claude, std::nullopt, ChoiceNote{"Teď: claude-opus-4-5-20261101", Tone::info}},
        // The error is consulted only without a catalog.
        {" Sonnet", &claude, "timeout",
         ChoiceNote{"Teď: claude-sonnet-4-5-20260929 (výchozí model)", Tone::info}},
        {"claude-opus-4-1-20250805", &claude, std::nullopt,
         ChoiceNote{"Teď: claude-opus-4-1-20250805", Tone::info}},
        {"sol", &codex, std::nullopt, ChoiceNote{"Teď: sol (výchozí model)", Tone::info}},
        {"gpt-6", &codex, std::nullopt, ChoiceNote{"Codex tento model nezná, ověř název", Tone::warning}},
        {"gpt-6", &claude, std::nullopt,
         ChoiceNote{"Claude Code tento model nezná, ověř název", Tone::warning}},
        {"  ", &claude, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        EXPECT_EQ(ModelChoices::note(c.model, c.catalog, c.error), c.note);
    }
}

TEST(ModelChoicesNote, RefreshWarning) {
    // This needs both a catalog and an error: the stored list is still in use but could not be
    // renewed. The error is cut to its first line here too, which removes "details".
    EXPECT_EQ(
        ModelChoices::refreshNote(&claudeCatalog(), "models: exit 1\ndetails"),
        (ChoiceNote{"Seznam modelů nejde obnovit, platí naposledy uložený: models: exit 1", Tone::warning}));
    EXPECT_EQ(ModelChoices::refreshNote(&claudeCatalog(), std::nullopt), std::nullopt);
    // Without a catalog the field's own note says that the list is missing.
    EXPECT_EQ(ModelChoices::refreshNote(nullptr, "models: exit 1"), std::nullopt);
    EXPECT_EQ(ModelChoices::refreshNote(std::optional<ModelCatalog>{}, "x"), std::nullopt);
}

TEST(ModelChoicesSummary, FirstMeaningfulLineCut) {
    // The lengths surround the limit of 200: 250 is cut to 200 plus the ellipsis, while exactly
    // 200 stays whole.
    const std::string long250(250, 'x');
    const std::string exactly200(200, 'y');
    // 201 characters but 203 bytes, because the last two letters take two bytes each. A cut after
    // 200 bytes would split the first of them; counting characters keeps it and drops only the
    // last one.
    const std::string czech = std::string(199, 'a') + "čř";
    struct Case {
        std::string error;
        // Counts characters as a reader sees them, so a letter and its combining accent are one.
        // The last row has five code points but three characters; a limit of 2 keeps the two
        // accented letters, which is four code points. The ellipsis comes on top of the limit.
        std::size_t limit;
        std::string expected;
    };
    // Some literals are split because a \x escape takes in as many hex digits as follow: the "c"
    // of "chyba" or a plain "e" would otherwise become part of the byte before it.
    const Case cases[] = {
        {"\n  \ndruhý řádek  \ntřetí", 200, "druhý řádek"},
        {"\r\n\t first\r\nsecond", 200, "first"},
        {"\xE2\x80\xA8\xC2\x85"
         "one\xE2\x80\xA9two",
         200, "one"},
        {"\v\fcut\x0Bhere", 200, "cut"},
        // No line with text: the whole text unchanged.
        {" \n\t\n", 200, " \n\t\n"},
        {"", 200, ""},
        // Unicode spaces around the line are trimmed too, line breaks split.
        {"\xC2\xA0"
         "chyba\xE2\x80\x83",
         200, "chyba"},
        {long250, 200, std::string(200, 'x') + "…"},
        {exactly200, 200, exactly200},
        // Characters, not bytes.
        {czech, 200, std::string(199, 'a') + "č…"},
        {"e\xCC\x81"
         "e\xCC\x81"
         "e",
         2,
         "e\xCC\x81"
         "e\xCC\x81"
         "…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(ModelChoices::summary(c.error, c.limit), c.expected);
    }
}

// ---- The effort offer ----

struct OfferCase {
    std::string name;
    // Names as typed: they may be blank, repeated, unknown to the catalog or differ only in case
    // and spaces.
    Texts models;
    std::string selected;
    Provider provider;
    // Compared element by element, so the order of the offered levels is checked as well.
    Texts options;
    // False in the rows where the catalog knows the chosen models and none of them has an effort.
    // One model with efforts is enough to make it true.
    bool supported;
    std::optional<ChoiceNote> note;
};

TEST(EffortChoicesOffer, Table) {
    // The efforts differ so that their union and the models lacking a level can be told apart.
    // "opus" has a separate resolved model, which lets two different names lead to one entry.
    const ModelCatalog catalog = catalogOf(R"({"models": [
        {"value": "one", "displayName": "Jednička", "efforts": ["low", "high"]},
        {"value": "a", "displayName": "Model A", "efforts": ["low", "medium"]},
        {"value": "b", "displayName": "Model B", "efforts": ["high"]},
        {"value": "c", "displayName": "Model C", "efforts": ["medium"]},
        {"value": "flat", "displayName": "Plochý", "efforts": []},
        {"value": "flat2", "displayName": "Plochý 2", "efforts": []},
        {"value": "opus", "resolvedModel": "claude-opus-9", "displayName": "Opus 9", "efforts": ["low", "medium"]}]})");
    // The shared end of the Claude warnings, with its leading space. With one chosen model the
    // text before it is just "Model"; with several, the display names of those lacking the effort
    // are added.
    const std::string claudeWarning = " tento effort neumí, Claude Code ho ignoruje";
    // The options are the union of the models' efforts in level order: "low", "medium" from a and
    // "high" from b give low, medium, high. A selected effort missing from that union goes last,
    // as "xhigh" does after low and high, so the stored choice stays selectable. An unknown model
    // brings in every level but is not named in the warning, because nothing is known about what
    // it lacks.
    const OfferCase cases[] = {
        {"one model, a level it lacks",
         {"one"},
         "xhigh",
         Provider::claude,
         {"low", "high", "xhigh"},
         true,
         ChoiceNote{"Model" + claudeWarning, Tone::warning}},
        {"one model, a level it has", {"one"}, "high", Provider::claude, {"low", "high"}, true, std::nullopt},
        {"two models, one lacks it",
         {"a", "b"},
         "high",
         Provider::claude,
         {"low", "medium", "high"},
         true,
         ChoiceNote{"Model Model A" + claudeWarning, Tone::warning}},
        {"three models, two lack it",
         {"a", "b", "c"},
         "high",
         Provider::claude,
         {"low", "medium", "high"},
         true,
         ChoiceNote{"Modely Model A a Model C" + claudeWarning, Tone::warning}},
        {"Codex wording",
         {"a", "b"},
         "high",
         Provider::codex,
         {"low", "medium", "high"},
         true,
         ChoiceNote{"Model Model A tento effort neumí, Codex ho nemusí přijmout", Tone::warning}},
        {"an unknown model offers every level",
         {"a", "nobody"},
         "max",
         Provider::claude,
         {"low", "medium", "high", "xhigh", "max"},
         true,
         ChoiceNote{"Model Model A" + claudeWarning, Tone::warning}},
        {"no chosen effort, no note",
         {"a", "b"},
         "",
         Provider::claude,
         {"low", "medium", "high"},
         true,
         std::nullopt},
        {"no models offer every level",
         {" ", ""},
         "low",
         Provider::codex,
         {"low", "medium", "high", "xhigh", "max", "ultra"},
         true,
         std::nullopt},
        {"repeats by normalised name count once",
         {"one", " ONE ", "One"},
         "max",
         Provider::claude,
         {"low", "high", "max"},
         true,
         ChoiceNote{"Model" + claudeWarning, Tone::warning}},
        {"two names of one entry are named once",
         {"opus", "claude-opus-9"},
         "high",
         Provider::claude,
         {"low", "medium", "high"},
         true,
         ChoiceNote{"Model Opus 9" + claudeWarning, Tone::warning}},
        {"a stored effort no list knows stays, last",
         {"one"},
         "turbo",
         Provider::claude,
         {"low", "high", "turbo"},
         true,
         ChoiceNote{"Model" + claudeWarning, Tone::warning}},
        {"no effort at all",
         {"flat"},
         "high",
         Provider::claude,
         {"high"},
         false,
         ChoiceNote{"Model effort nepodporuje", Tone::info}},
        {"no effort at all, none chosen",
         {"flat", "flat2"},
         "",
         Provider::codex,
         {},
         false,
         ChoiceNote{"Model effort nepodporuje", Tone::info}},
        {"no effort at all is tested without trimming",
         {"flat"},
         " ",
         Provider::claude,
         {" "},
         false,
         ChoiceNote{"Model effort nepodporuje", Tone::info}},
        {"a model without efforts beside one with",
         {"flat", "one"},
         "low",
         Provider::claude,
         {"low", "high"},
         true,
         ChoiceNote{"Model Plochý" + claudeWarning, Tone::warning}},
    };
    for (const OfferCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two kinds of repeats behave differently. "one", " ONE " and "One" are one model after
        // normalising, so the warning gives no name. "opus" and "claude-opus-9" remain two
        // choices, so it does give a name, but once, as both lead to the same entry.
        const EffortChoices::Offer offer = EffortChoices::offer(c.models, c.selected, &catalog, c.provider);
        EXPECT_EQ(offer.options, c.options);
        EXPECT_EQ(offer.supported, c.supported);
        EXPECT_EQ(offer.note, c.note);
    }
}

TEST(EffortChoicesOffer, WithoutACatalogEveryLevelAndNoNote) {
    // Without a catalog nothing can be said against a model, so the effort counts as supported and
    // there is no warning, whichever provider is chosen.
    for (Provider provider : allProviders) {
        const EffortChoices::Offer offer =
            EffortChoices::offer({"opus", "sonnet"}, "high", nullptr, provider);
        EXPECT_EQ(offer.options, effortLevels(provider));
        EXPECT_TRUE(offer.supported);
        EXPECT_EQ(offer.note, std::nullopt);
    }
    // No models and no selected effort give the full list as well. The levels are written out
    // here, so a change to what effortLevels returns for claude would show.
    EXPECT_EQ(EffortChoices::offer({}, "", std::nullopt, Provider::claude).options,
              (Texts{"low", "medium", "high", "xhigh", "max"}));
}

TEST(EffortChoicesOffer, CodexEffortsBeyondTheLevelsComeAfterThem) {
    const EffortChoices::Offer offer =
        EffortChoices::offer({"sol", "gpt-5-codex"}, "medium", codexCatalog(), Provider::codex);
    // The first Codex entry lists "minimal" before "low", but the provider's own levels come first
    // and the extra one follows them. "medium" is known to both models, hence no note.
    EXPECT_EQ(offer.options, (Texts{"low", "medium", "high", "xhigh", "minimal"}));
    EXPECT_EQ(offer.note, std::nullopt);

    // Claude never offers efforts beyond its levels.
    const ModelCatalog odd = catalogOf(R"({"models": [{"value": "opus", "efforts": ["minimal", "high"]}]})");
    // "minimal" comes only from the model's list and is dropped. That differs from "turbo" in the
    // table above, which stays because it is the selected effort.
    EXPECT_EQ(EffortChoices::offer({"opus"}, "high", odd, Provider::claude).options, (Texts{"high"}));
}

TEST(EffortChoicesOffer, PassTwoModelsOfTheClaudeFixture) {
    // The levels "xhigh" and "max" enter the union through "opus", while
    // "claude-opus-4-1-20250805" stops at "high". It is therefore the only one of the three named
    // in the warning, by its display name and not by the id passed in.
    const EffortChoices::Offer offer = EffortChoices::offer({"sonnet", "claude-opus-4-1-20250805", "opus"},
                                                            "xhigh", claudeCatalog(), Provider::claude);
    EXPECT_EQ(offer.options, (Texts{"low", "medium", "high", "xhigh", "max"}));
    EXPECT_EQ(offer.note,
              (ChoiceNote{"Model Opus 4.1 tento effort neumí, Claude Code ho ignoruje", Tone::warning}));
}

} // namespace
