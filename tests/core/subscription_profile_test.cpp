/*
 * Checks the three subscription profiles from their names and texts up to the config.json they
 * produce. A ProfileLibrary reads the frugal and balanced documents through a reader function, or
 * takes them parsed, and refuses to apply any profile while one of them is unusable. settings()
 * first puts every field named by either document back to its default and then takes the chosen
 * profile's values, so the result does not depend on which profile was used before. The last tests
 * carry those settings through newConfig or apply into JSON and compare the rendered text.
 */
#include "core/subscription_profile.h"

#include "core/config_document.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

using namespace tessaline;

namespace {

using Profile = SubscriptionProfile;

// Serves as the library's reader. A profile without a path, which is the full one, yields nothing;
// the others are read from the fixture folder under the same relative path.
std::optional<std::string> checkoutProfile(Profile profile) {
    const std::optional<std::string> path = relativePath(profile);
    if (!path) return std::nullopt;
    return fixtureText(*path);
}

// Every value that is not an object, by its path of keys ("daemon/concurrency").
void collectLeaves(const JSONValue& value, const std::string& path, std::map<std::string, std::string>& out) {
    // An object without members is not descended into but recorded as a leaf itself, since it
    // would otherwise vanish from the result.
    if (const auto members = value.members(); members && members->size() != 0) {
        for (const auto& [key, member] : *members) {
            const std::string name(key);
            // The first level gets no leading slash, so concurrency inside daemon ends up as
            // daemon/concurrency.
            collectLeaves(member, path.empty() ? name : path + "/" + name, out);
        }
        return;
    }
    // Values are kept as serialized text, so two documents can be compared leaf by leaf with plain
    // string equality.
    out[path] = value.serialized();
}

std::map<std::string, std::string> leaves(const JSONValue& document) {
    std::map<std::string, std::string> out;
    collectLeaves(document, "", out);
    return out;
}

// Each call reads both fixture documents again, so no library is shared between tests.
ProfileLibrary checkoutLibrary() {
    return ProfileLibrary(ProfileLibrary::Reader(checkoutProfile));
}

// ---- Names and texts ----

TEST(SubscriptionProfileNames, Table) {
    struct Case {
        Profile profile;
        std::string_view raw;
        std::optional<std::string> path;
        std::string_view title;
        std::string_view summary;
        std::string fillTitle;
    };
    // The full profile has no path because it consists of the defaults and needs no document.
    const Case cases[] = {
        {Profile::frugal, "frugal", "profiles/frugal.json", "Úsporný",
         "Jen MR, kde jsi reviewer, nejvýš asi 7 review týdně (40 USD ekv.), v pracovní době.",
         "Vyplnit úsporný profil"},
        {Profile::balanced, "balanced", "profiles/balanced.json", "Vyvážený",
         "Všechny cizí MR, jedno review najednou, nejvýš 8 denně.", "Vyplnit vyvážený profil"},
        {Profile::full, "full", std::nullopt, "Plný",
         "Všechny cizí MR, dvě najednou, nejvýš 100 denně. Pro velké předplatné.", "Vyplnit plný profil"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.profile), c.raw);
        // Goes back from the raw name to the profile, so both directions are held to the same
        // table.
        EXPECT_EQ(fromRaw<Profile>(c.raw), c.profile);
        EXPECT_EQ(relativePath(c.profile), c.path);
        EXPECT_EQ(title(c.profile), c.title);
        EXPECT_EQ(summary(c.profile), c.summary);
        EXPECT_EQ(fillTitle(c.profile), c.fillTitle);
    }
    // Raw names match exactly: a capital letter, an empty text, a leading space and the displayed
    // title are all refused.
    for (std::string_view raw : {"Frugal", "", " full", "plný"})
        EXPECT_EQ(fromRaw<Profile>(raw), std::nullopt) << raw;
    // Comparing whole arrays fixes the order too. The order matters because the first unusable
    // document is the one that gets reported.
    EXPECT_EQ(allSubscriptionProfiles, (std::array{Profile::frugal, Profile::balanced, Profile::full}));
    EXPECT_EQ(subscriptionProfilesWithFile, (std::array{Profile::frugal, Profile::balanced}));
    EXPECT_EQ(recommendedSubscriptionProfile, Profile::frugal);
}

TEST(SubscriptionProfileNames, ErrorDescription) {
    EXPECT_EQ(
        ProfileError(Profile::balanced).errorDescription(),
        "Profily nejde použít: soubor profiles/balanced.json (profil „Vyvážený“) u bota chybí nebo není "
        "platný JSON, a profily se používají jen všechny najednou. Nic se nezměnilo. Aktualizuj aplikaci.");
    // what() has to carry the same message as errorDescription(), here with the path and title of
    // the other profile.
    EXPECT_STREQ(
        ProfileError(Profile::frugal).what(),
        "Profily nejde použít: soubor profiles/frugal.json (profil „Úsporný“) u bota chybí nebo není "
        "platný JSON, a profily se používají jen všechny najednou. Nic se nezměnilo. Aktualizuj aplikaci.");
    EXPECT_EQ(ProfileError(Profile::frugal), ProfileError(Profile::frugal));
    EXPECT_FALSE(ProfileError(Profile::frugal) == ProfileError(Profile::balanced));
}

TEST(SubscriptionProfileNames, Hint) {
    // The text repeats numbers that the profile documents hold, such as 40 USD, 5 reviews a day
    // and windows of 50/60 % for frugal, or 8 a day and 70/75 % for balanced. A change in a
    // document has to be made here as well.
    EXPECT_EQ(
        Labels::profilesHint,
        "Úsporný profil (menší předplatné): jen MR, kde jsi reviewer, týdenní strop 40 USD ekv., souběh 1, "
        "1 review za tick, 5 za den, stropy oken 50/60 %, aktivní hodiny 8:00–18:00, Sonnet i pro vážné "
        "nálezy a re-review, effort high, u Codexu medium. Vyvážený profil: všechny cizí MR, souběh 1, "
        "2 review za tick, 8 za den, stropy oken 70/75 %, effort high i u Codexu. Plný profil jsou výchozí "
        "hodnoty bota: Opus pro vážné nálezy a re-review, effort xhigh i u Codexu. Profil nejdřív vrátí na "
        "výchozí hodnoty všechno, co mění kterýkoli z profilů, a pak použije svoje; ostatní nastavení "
        "(režim, provider, model prvního průchodu…) zůstanou. Soubory jsou `profiles/*.json` v botovi. "
        "Uložíš až tlačítkem.");
}

// ---- Reading the library ----

TEST(ProfileLibraryRead, BothDocumentsOfTheCheckout) {
    std::vector<Profile> asked;
    const ProfileLibrary library([&](Profile profile) {
        asked.push_back(profile);
        return checkoutProfile(profile);
    });
    // The reader has already run when the constructor returns, once for each profile that has a
    // file and in this order; full is not asked for.
    EXPECT_EQ(asked, (std::vector<Profile>{Profile::frugal, Profile::balanced}));
    EXPECT_EQ(library.documents.size(), 2u);
    EXPECT_EQ(library.unreadProfile(), std::nullopt);
}

TEST(ProfileLibraryRead, UnusableDocumentsCountAsMissing) {
    // One valid text serves in either slot below, since the library checks that a document is a
    // JSON object and not which profile it was written for.
    const std::string frugal = fixtureText("profiles/frugal.json");
    struct Case {
        std::string name;
        std::optional<std::string> frugal;
        std::optional<std::string> balanced;
        std::optional<Profile> unread;
    };
    // The expected value is the first unusable document in the order frugal, balanced, so with
    // nothing readable it is frugal. Arrays, null and strings parse as JSON but are no objects,
    // and half of a valid document does not parse; both kinds count as missing.
    const Case cases[] = {
        {"only frugal", frugal, std::nullopt, Profile::balanced},
        {"nothing", std::nullopt, std::nullopt, Profile::frugal},
        {"an array", "[]", frugal, Profile::frugal},
        {"null", frugal, "null", Profile::balanced},
        {"torn", frugal.substr(0, frugal.size() / 2), frugal, Profile::frugal},
        {"empty", "", frugal, Profile::frugal},
        {"a string", frugal, "\"profil\"", Profile::balanced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileLibrary library(
            [&](Profile profile) { return profile == Profile::frugal ? c.frugal : c.balanced; });
        EXPECT_EQ(library.unreadProfile(), c.unread);
    }
    // Documents given directly are held to the same rule.
    const ProfileLibrary given(std::map<Profile, JSONValue>{{Profile::frugal, JSONValue::parse(frugal)},
                                                            {Profile::balanced, JSONValue::array()}});
    // An empty array parses but is no object, so balanced counts as unread although an entry for
    // it exists.
    EXPECT_EQ(given.unreadProfile(), Profile::balanced);
    // A library without documents reports the first one it lacks.
    EXPECT_EQ(ProfileLibrary().unreadProfile(), Profile::frugal);
}

// ---- Applying a profile ----

TEST(ProfileLibraryApply, AMissingDocumentBlocksEveryProfile) {
    const ProfileLibrary library([](Profile profile) -> std::optional<std::string> {
        if (profile == Profile::frugal) return fixtureText("profiles/frugal.json");
        return std::nullopt;
    });
    // Even frugal, whose document is present, and full, which needs none, have to fail: without
    // both documents the set of fields to reset is unknown.
    for (Profile profile : allSubscriptionProfiles) {
        SCOPED_TRACE(rawValue(profile));
        try {
            library.settings(profile, BotSettings{});
            ADD_FAILURE() << "no error";
        } catch (const ProfileError& error) {
            // The error names the document that is missing, not the profile that was asked for.
            EXPECT_EQ(error.profile(), Profile::balanced);
        }
    }
}

TEST(ProfileLibraryApply, FrugalSetsItsValues) {
    BotSettings current;
    // These three fields are named by neither document, so they have to come through unchanged.
    current.mode = "live";
    current.provider = Provider::codex;
    current.pass1Model = "opus";
    const BotSettings s = checkoutLibrary().settings(Profile::frugal, current);

    // Starting from the current settings lets the single comparison at the end also catch a field
    // that changed without being listed here.
    BotSettings expected = current;
    expected.scope = ReviewScope::reviewer;
    expected.concurrency = 1;
    expected.maxPerTick = 1;
    expected.maxReviewsPerDay = 5;
    expected.weeklyBudgetUsd = 40;
    expected.fiveHourPct = 50;
    expected.sevenDayPct = 60;
    expected.codexFiveHourPct = 50;
    expected.codexSevenDayPct = 60;
    expected.activeHours = BotSettings::ActiveHours{"08:00", "18:00"};
    expected.pass1Effort = "high";
    expected.pass2ModelOnP2 = "sonnet";
    expected.pass2ModelDelta = "sonnet";
    expected.pass2Effort = "high";
    // Only the sonnet budget comes from the document, 6 instead of the default 8; opus keeps its
    // default of 12 because budgets are merged key by key.
    expected.pass2BudgetsUsd = {{"opus", 12}, {"sonnet", 6}};
    expected.codexPass1Effort = "medium";
    expected.codexPass2Effort = "medium";
    EXPECT_EQ(s, expected);
}

// Settings that differ from the defaults everywhere, the fields of the
// profile documents included.
BotSettings tunedSettings() {
    BotSettings s;
    s.mode = "live";
    s.approve = false;
    s.fiveHourPct = 90;
    s.sevenDayPct = std::nullopt;
    s.codexFiveHourPct = 33;
    s.codexSevenDayPct = 44;
    s.maxReviewsPerDay = 3;
    s.weeklyBudgetUsd = 15;
    s.quietPeriodMin = 1;
    s.concurrency = 4;
    s.maxPerTick = 9;
    s.scope = ReviewScope::reviewer;
    s.activeHours = BotSettings::ActiveHours{"06:00", "12:00"};
    s.pass1Model = "opus";
    s.pass1Effort = "low";
    s.pass2ModelOnP2 = "haiku";
    s.pass2ModelDelta = "haiku";
    s.pass2Effort = "max";
    // Sonnet is the only budget the fixture documents name. A reset therefore turns its 1 into the
    // default 8, while opus 30 and haiku 2 have to survive.
    s.pass2BudgetsUsd = {{"opus", 30}, {"sonnet", 1}, {"haiku", 2}};
    s.provider = Provider::codex;
    s.codexPass1Model = "gpt-5-codex";
    s.codexPass1Effort = "ultra";
    s.codexPass2Effort = "low";
    s.humanReviewEnabled = true;
    return s;
}

TEST(ProfileLibraryApply, FullResetsWhatAnyProfileNamesAndNothingElse) {
    const BotSettings tuned = tunedSettings();
    // The full profile has no values of its own to take, so this runs the reset alone and shows
    // which fields it covers.
    const BotSettings s = checkoutLibrary().settings(Profile::full, tuned);
    const BotSettings& d = BotSettings::defaults();

    // Starts from the tuned values, so a field missing from the list below is expected to stay as
    // tuned. A field newly named by a profile document has to be added there.
    BotSettings expected = tuned;
    // Named by either document: back to the defaults.
    expected.scope = d.scope;
    expected.concurrency = d.concurrency;
    expected.maxPerTick = d.maxPerTick;
    expected.maxReviewsPerDay = d.maxReviewsPerDay;
    expected.weeklyBudgetUsd = d.weeklyBudgetUsd;
    expected.fiveHourPct = d.fiveHourPct;
    expected.sevenDayPct = d.sevenDayPct;
    expected.codexFiveHourPct = d.codexFiveHourPct;
    expected.codexSevenDayPct = d.codexSevenDayPct;
    expected.activeHours = d.activeHours;
    expected.pass1Effort = d.pass1Effort;
    expected.pass2ModelOnP2 = d.pass2ModelOnP2;
    expected.pass2ModelDelta = d.pass2ModelDelta;
    expected.pass2Effort = d.pass2Effort;
    expected.codexPass1Effort = d.codexPass1Effort;
    expected.codexPass2Effort = d.codexPass2Effort;
    // Only the budget key a document names is reset.
    expected.pass2BudgetsUsd = {{"opus", 30}, {"sonnet", 8}, {"haiku", 2}};
    EXPECT_EQ(s, expected);
    // Never named: the mode, approve, quiet period, provider, pass-1 model …
    EXPECT_EQ(s.mode, "live");
    EXPECT_EQ(s.provider, Provider::codex);
    EXPECT_EQ(s.pass1Model, "opus");
    EXPECT_EQ(s.codexPass1Model, "gpt-5-codex");
}

TEST(ProfileLibraryApply, ProfilesDoNotLeaveEachOthersValues) {
    const ProfileLibrary library = checkoutLibrary();
    const BotSettings frugal = library.settings(Profile::frugal, BotSettings{});
    const BotSettings balancedAfterFrugal = library.settings(Profile::balanced, frugal);
    // Going through frugal has to give the same result as starting from the defaults; otherwise
    // the order in which a user tries profiles would matter.
    EXPECT_EQ(balancedAfterFrugal, library.settings(Profile::balanced, BotSettings{}));
    // Frugal had set 40 USD here and active hours below. Balanced sets neither, so both go back to
    // absent.
    EXPECT_EQ(balancedAfterFrugal.weeklyBudgetUsd, std::nullopt);
    EXPECT_EQ(balancedAfterFrugal.activeHours, std::nullopt);
    EXPECT_EQ(balancedAfterFrugal.pass2ModelOnP2, "opus");
    EXPECT_EQ(balancedAfterFrugal.pass2BudgetsUsd, BotSettings::defaults().pass2BudgetsUsd);
    // This value is balanced's own: frugal had set 1 and the default is 3.
    EXPECT_EQ(balancedAfterFrugal.maxPerTick, 2);
    // The start was all defaults, so resetting what frugal changed has to lead back to exactly
    // that.
    EXPECT_EQ(library.settings(Profile::full, frugal), BotSettings{});

    // A field only the other document names is at its default afterwards.
    const ProfileLibrary own(std::map<Profile, JSONValue>{
        {Profile::frugal, JSONValue::parse(R"({"daemon": {"concurrency": 1}})")},
        {Profile::balanced,
         JSONValue::parse(R"({"filter": {"quietPeriodMin": 30}, "daemon": {"concurrency": 1}})")}});
    const BotSettings balanced = own.settings(Profile::balanced, BotSettings{});
    EXPECT_EQ(balanced.quietPeriodMin, 30);
    // The frugal document does not mention the quiet period, but balanced does, and that is enough
    // to reset the 30.
    EXPECT_EQ(own.settings(Profile::frugal, balanced).quietPeriodMin, BotSettings::defaults().quietPeriodMin);
}

TEST(ProfileLibraryApply, BudgetKeysTheDefaultsLackAreRemovedFirst) {
    const ProfileLibrary library(std::map<Profile, JSONValue>{
        {Profile::frugal, JSONValue::parse(R"({"claude": {"pass2": {"budgetUsd": {"haiku": 3}}}})")},
        {Profile::balanced, JSONValue::parse(R"({"claude": {"pass2": {"budgetUsd": {"sonnet": 5}}}})")}});
    BotSettings current;
    // Sonnet and haiku are each named by one of the two documents, opus and mythos by neither.
    current.pass2BudgetsUsd = {{"opus", 20}, {"sonnet", 1}, {"haiku", 9}, {"mythos", 4}};
    // Haiku is named by the frugal document and has no default, so its 9 is removed. Sonnet goes
    // from 1 to its default and then takes 5, and the unnamed opus and mythos stay.
    EXPECT_EQ(library.settings(Profile::balanced, current).pass2BudgetsUsd,
              (BotSettings::BudgetMap{{"opus", 20}, {"sonnet", 5}, {"mythos", 4}}));
    // Here sonnet ends at its default of 8 because only the other document names it, while haiku
    // is removed and then set to 3.
    EXPECT_EQ(library.settings(Profile::frugal, current).pass2BudgetsUsd,
              (BotSettings::BudgetMap{{"opus", 20}, {"sonnet", 8}, {"haiku", 3}, {"mythos", 4}}));
}

TEST(ProfileLibraryApply, ValuesOfTheWrongKindOrOutOfRangeAreNotTaken) {
    // A null resets a field like any value, but only values of the field's
    // kind are read; a number beyond the double range is not a value.
    const ProfileLibrary library(std::map<Profile, JSONValue>{
        {Profile::frugal, JSONValue::parse(R"({"daemon": {"concurrency": "1", "weeklyBudgetUsd": 1e400,
            "maxPerTick": null}, "claude": {"pass1": {"budgetUsd": -1e999}, "pass2": {"budgetUsd": {"opus": 1e400}}}})")},
        {Profile::balanced, JSONValue::object()}});
    // The starting values all differ from the defaults, so a field that was not reset can be told
    // from one that was.
    BotSettings current;
    current.concurrency = 7;
    current.weeklyBudgetUsd = 99;
    current.maxPerTick = 8;
    current.pass1BudgetUsd = 2;
    current.pass2BudgetsUsd["opus"] = 30;
    const BotSettings s = library.settings(Profile::frugal, current);
    // The document holds the string 1, which is not taken as a number. The field is still reset,
    // so 7 becomes the default 2 and neither stays 7 nor becomes 1.
    EXPECT_EQ(s.concurrency, 2);
    EXPECT_EQ(s.weeklyBudgetUsd, std::nullopt);
    // The null resets 8 to the default 3 and supplies no value of its own.
    EXPECT_EQ(s.maxPerTick, 3);
    EXPECT_EQ(s.pass1BudgetUsd, 6);
    // The number 1e400 does not fit a double, so the budget ends at its default of 12 instead of
    // infinity or the former 30.
    EXPECT_EQ(s.pass2BudgetsUsd.at("opus"), 12);
    for (const auto& [key, usd] : s.pass2BudgetsUsd)
        EXPECT_TRUE(std::isfinite(usd)) << key;
}

// ---- A new configuration and a realistic config.json ----

TEST(ProfileLibraryConfig, NewConfigWritesOnlyWhatChanged) {
    // Contains a member with no part in the profiles, logLevel, and two that balanced covers:
    // concurrency, which has to change from 2 to 1, and the pass 1 effort, which already matches.
    const JSONValue example =
        JSONValue::parse(R"({"gitlab": {"host": "gitlab.com"}, "daemon": {"concurrency": 2},
        "claude": {"pass1": {"effort": "high"}}, "logLevel": "info"})");
    const JSONValue config = checkoutLibrary().newConfig(example, "live", Profile::balanced);
    // Existing members keep their place and new ones go to the end of their object, so usageCaps
    // follows concurrency, and post and codex follow logLevel. The weekly budget and active hours,
    // which balanced leaves at their defaults, get no member. The comparison is exact, down to the
    // indentation and the final newline.
    EXPECT_EQ(ConfigDocument::render(config), R"({
  "gitlab": {
    "host": "gitlab.com"
  },
  "daemon": {
    "concurrency": 1,
    "usageCaps": {
      "fiveHourPct": 70,
      "sevenDayPct": 75,
      "codex": {
        "fiveHourPct": 70,
        "sevenDayPct": 75
      }
    },
    "maxReviewsPerDay": 8,
    "maxPerTick": 2
  },
  "claude": {
    "pass1": {
      "effort": "high"
    },
    "pass2": {
      "effort": "high"
    }
  },
  "logLevel": "info",
  "post": {
    "mode": "live"
  },
  "codex": {
    "pass1": {
      "effort": "high"
    },
    "pass2": {
      "effort": "high"
    }
  }
}
)");
}

TEST(ProfileLibraryConfig, NewConfigWithAMissingDocumentThrows) {
    // The reader returns valid JSON of the wrong shape for each request, so both documents are
    // unusable.
    const ProfileLibrary library([](Profile) { return std::optional<std::string>("[]"); });
    // The full profile takes no values from a document, yet creating a config from it has to fail
    // just like settings() does.
    EXPECT_THROW(library.newConfig(JSONValue::object(), "shadow", Profile::full), ProfileError);
}

TEST(ProfileLibraryConfig, ApplyingToARealConfigChangesOnlyTheMembersItNames) {
    const std::string text = fixtureText("config.json");
    const JSONValue document = ConfigDocument::parse(text);
    const BotSettings original = BotSettings::parse(document);
    const BotSettings frugal = checkoutLibrary().settings(Profile::frugal, original);
    // The original settings come from this same document and serve as the base for apply, so the
    // new values are measured against what the file already says.
    const std::string written = ConfigDocument::render(frugal.apply(document, original));
    EXPECT_EQ(written, fixtureText("config.frugal.json"));

    // Leaf by leaf: every value that differs is at a path the frugal document
    // names, and nothing is removed.
    const std::map<std::string, std::string> was = leaves(document);
    // Parses the written text again instead of using the tree in memory, so the check covers
    // rendering as well.
    const std::map<std::string, std::string> now = leaves(ConfigDocument::parse(written));
    const std::map<std::string, std::string> named =
        leaves(JSONValue::parse(fixtureText("profiles/frugal.json")));
    for (const auto& [path, value] : was)
        EXPECT_TRUE(now.contains(path)) << path;
    std::size_t changed = 0;
    for (const auto& [path, value] : now) {
        const auto old = was.find(path);
        // A leaf that is unchanged is skipped; one that is new or has another value counts as
        // changed and has to be named by the profile.
        if (old != was.end() && old->second == value) continue;
        ++changed;
        EXPECT_TRUE(named.contains(path)) << path;
    }
    // The exact count catches the opposite mistake: a value that was never written would pass both
    // loops above.
    EXPECT_EQ(changed, 15u);
}

} // namespace
