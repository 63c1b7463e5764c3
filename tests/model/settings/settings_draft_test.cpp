// The settings draft against a host whose loads and saves the test finishes
// by hand: loading, editing, saving, a refused save, a save that races a
// reload, and canSave in each state.
#include "core/config_document.h"
#include "model/settings/settings_draft.h"
#include "model/settings/settings_tab.h"
#include "model/shared_result.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

// Finishing a result can resume a coroutine that posts more events, so several passes give such
// follow-up work a turn before a test checks the draft.
void settleEvents() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

// Each load or save waits on a SharedResult stored in a vector, so a test decides when it ends and
// in which order, and can tell from the vector's size whether the draft asked at all.
class FakeSettingsHost : public SettingsHost {
public:
    std::optional<BotSettings> reported;
    std::optional<std::string> error;
    ProfileLibrary library;

    using Load = SharedResult<std::optional<BotSettings>>;
    // One entry per loadSettings call, in call order. A load served from the reported settings
    // adds nothing here.
    std::vector<Load> loads;
    // The arguments as the draft passed them, next to the result the waiting coroutine gets. An
    // empty list of problems means the save was accepted.
    struct Save {
        BotSettings settings;
        BotSettings original;
        SharedResult<std::vector<std::string>> result;
    };
    std::vector<Save> saves;

    std::optional<BotSettings> reportedSettings() const override { return reported; }
    // The local and the stored copy share one state: finishing host.loads[i] resumes this wait.
    // Awaiting the local also keeps the coroutine independent of the vector, which may move its
    // elements when another load is pushed.
    QCoro::Task<std::optional<BotSettings>> loadSettings() override {
        Load load;
        loads.push_back(load);
        co_return co_await load;
    }
    std::optional<std::string> reportError() const override { return error; }
    ProfileLibrary profiles() const override { return library; }
    QCoro::Task<std::vector<std::string>> saveSettings(BotSettings settings, BotSettings original) override {
        saves.push_back({settings, original, {}});
        // Copied out before the wait, because a reference into saves would dangle once a second
        // save made the vector grow.
        const auto result = saves.back().result;
        co_return co_await result;
    }
};

// The defaults apart from one number, so a test can tell by that number which settings arrived.
// The tests below rely on a default concurrency of 2, which makes withConcurrency(2) equal to the
// defaults.
BotSettings withConcurrency(std::int64_t concurrency) {
    BotSettings settings = BotSettings::defaults();
    settings.concurrency = concurrency;
    return settings;
}

class SettingsDraftTest : public ::testing::Test {
protected:
    // Declared before the draft, which is built on it: members are destroyed in reverse order, so
    // the host outlives the draft.
    FakeSettingsHost host;
    SettingsDraft draft{host};
    int notices = 0;
    // Counts each emission of the signal, whatever caused it, so a test that checks the count sets
    // it to zero first.
    void SetUp() override { QObject::connect(&draft, &SettingsDraft::changed, [this] { ++notices; }); }

    // A draft loaded with these settings.
    void loadWith(const BotSettings& settings) {
        // With a report in place, load(false) finishes without calling loadSettings, so host.loads
        // stays empty and later fresh loads count from index 0.
        host.reported = settings;
        draft.load(false);
        settleEvents();
        // ASSERT_TRUE needs a function returning void, and a failure returns from this helper
        // only.
        ASSERT_TRUE(draft.loaded());
    }
};

// Edits are taken before a load, but they can't be saved. save() is called directly to show that
// the draft itself holds this rule, not just a button that asks canSave.
TEST_F(SettingsDraftTest, StartsFromTheDefaultsAndCannotSaveBeforeALoad) {
    EXPECT_EQ(draft.settings(), BotSettings::defaults());
    EXPECT_EQ(draft.original(), BotSettings::defaults());
    EXPECT_FALSE(draft.loaded());
    draft.edit([](BotSettings& s) { s.concurrency = 5; });
    EXPECT_EQ(draft.settings().concurrency, 5);
    EXPECT_FALSE(draft.canSave()) << "nothing is saved before a load";
    draft.save();
    EXPECT_TRUE(host.saves.empty());
}

TEST_F(SettingsDraftTest, LoadTakesTheCachedReportUnlessFresh) {
    host.reported = withConcurrency(4);
    draft.load(false);
    settleEvents();
    EXPECT_TRUE(draft.loaded());
    EXPECT_EQ(draft.settings().concurrency, 4);
    EXPECT_EQ(draft.original().concurrency, 4);
    EXPECT_TRUE(host.loads.empty()) << "the cached report needs no bot run";

    draft.load(true);
    // Checked without settling events: load(true) has to drop the loaded state before it returns.
    EXPECT_FALSE(draft.loaded()) << "not loaded while the fresh load runs";
    ASSERT_EQ(host.loads.size(), 1u);
    // The cached report still says 4, so a 6 in the draft can only come from the fresh load.
    host.loads[0].finish(withConcurrency(6));
    settleEvents();
    EXPECT_TRUE(draft.loaded());
    EXPECT_EQ(draft.settings().concurrency, 6);
}

// An empty answer from loadSettings means failure, and the reason is asked for separately through
// reportError. The first case shows the host's own text, the second the fixed text used when the
// host gives none.
TEST_F(SettingsDraftTest, AFailedLoadShowsTheDefaultsAndTheReason) {
    struct Case {
        std::optional<std::string> error;
        std::string problem;
    };
    for (const Case& c : {Case{"status --json: exit 2", "status --json: exit 2"},
                          Case{std::nullopt, "CLI bota není dostupné."}}) {
        SCOPED_TRACE(c.problem);
        FakeSettingsHost failing;
        failing.reported = withConcurrency(4);
        SettingsDraft local(failing);
        // A good load and an edit come first, so that the failure has something to discard: 4 is
        // loaded, 7 is typed, and the failed load puts back the defaults in both settings and
        // original.
        local.load(false);
        settleEvents();
        local.edit([](BotSettings& s) { s.concurrency = 7; });
        failing.error = c.error;
        local.load(true);
        failing.loads.back().finish(std::nullopt);
        settleEvents();
        EXPECT_FALSE(local.loaded());
        EXPECT_EQ(local.settings(), BotSettings::defaults()) << "the edits give way to the defaults";
        EXPECT_EQ(local.original(), BotSettings::defaults());
        EXPECT_EQ(local.problems(), std::vector<std::string>{c.problem});
        EXPECT_FALSE(local.canSave());
    }
}

// Walks one draft through 2, 3, 2, 3 and a save. Saving is possible when the draft is loaded, no
// save is running and the settings differ from the original.
TEST_F(SettingsDraftTest, CanSaveInEachState) {
    EXPECT_FALSE(draft.canSave()) << "not loaded";
    loadWith(withConcurrency(2));
    EXPECT_FALSE(draft.canSave()) << "loaded, unchanged";
    draft.edit([](BotSettings& s) { s.concurrency = 3; });
    EXPECT_TRUE(draft.canSave()) << "loaded, edited";
    // The draft compares values and keeps no mark of having been edited, so typing the old number
    // again withdraws the change.
    draft.edit([](BotSettings& s) { s.concurrency = 2; });
    EXPECT_FALSE(draft.canSave()) << "edited back to the original";
    draft.edit([](BotSettings& s) { s.concurrency = 3; });
    draft.save();
    EXPECT_TRUE(draft.saving());
    EXPECT_FALSE(draft.canSave()) << "saving";
    // The accepted save makes 3 the original, which equals the current settings, so there is
    // nothing left to save.
    host.saves[0].result.finish({});
    settleEvents();
    EXPECT_FALSE(draft.saving());
    EXPECT_TRUE(draft.saved());
    EXPECT_FALSE(draft.canSave()) << "saved, unchanged";
}

TEST_F(SettingsDraftTest, ASaveWritesTheEditsAgainstTheOriginalAndAdoptsTheSavedValue) {
    loadWith(withConcurrency(2));
    draft.edit([](BotSettings& s) { s.concurrency = 3; });
    draft.save();
    ASSERT_EQ(host.saves.size(), 1u);
    EXPECT_EQ(host.saves[0].settings.concurrency, 3);
    EXPECT_EQ(host.saves[0].original.concurrency, 2);
    // An edit made while the save runs stays unsaved.
    draft.edit([](BotSettings& s) { s.maxPerTick = 9; });
    // The running save carries concurrency 3 and maxPerTick 3, while the draft already shows
    // maxPerTick 9. Adopting the current settings here would make the 9 look saved and lose it.
    host.saves[0].result.finish({});
    settleEvents();
    EXPECT_TRUE(draft.saved());
    EXPECT_EQ(draft.original().concurrency, 3);
    EXPECT_EQ(draft.original().maxPerTick, 3) << "the saved value, not the current one, is the new original";
    EXPECT_TRUE(draft.canSave());
    EXPECT_TRUE(draft.problems().empty());
}

// The draft passes a concurrency of 0 on unchecked, as the bot is the judge of values. Any problem
// in the answer means refusal: the original stays 2, the settings stay 0, and the difference keeps
// canSave true.
TEST_F(SettingsDraftTest, ARefusedSaveKeepsTheEditsAndShowsTheBotsProblems) {
    loadWith(withConcurrency(2));
    draft.edit([](BotSettings& s) { s.concurrency = 0; });
    draft.save();
    host.saves[0].result.finish({"daemon.concurrency: must be a whole number of at least 1"});
    settleEvents();
    EXPECT_FALSE(draft.saving());
    EXPECT_FALSE(draft.saved());
    EXPECT_EQ(draft.problems(),
              std::vector<std::string>{"daemon.concurrency: must be a whole number of at least 1"});
    EXPECT_EQ(draft.original().concurrency, 2);
    EXPECT_EQ(draft.settings().concurrency, 0);
    EXPECT_TRUE(draft.canSave()) << "the user may correct and save again";

    // A later good save clears the problems.
    draft.edit([](BotSettings& s) { s.concurrency = 4; });
    draft.save();
    // Index 1, because the refused save stays in the vector.
    host.saves[1].result.finish({});
    settleEvents();
    EXPECT_TRUE(draft.problems().empty());
    EXPECT_TRUE(draft.saved());
}

// The check for changes has to come before the tidying. In the other order the empty budget map
// would be filled, differ from the original, and be written though the user edited nothing.
TEST_F(SettingsDraftTest, NothingIsSavedWithoutChangesEvenWhereTidyingWouldChangeTheBudgets) {
    BotSettings odd = BotSettings::defaults();
    odd.pass2BudgetsUsd = {}; // ensureCaps would fill this
    loadWith(odd);
    draft.save();
    EXPECT_TRUE(host.saves.empty());
    EXPECT_EQ(draft.settings().pass2BudgetsUsd, BotSettings::BudgetMap{});
}

// Here a real edit lets the save through, and the budgets are tidied on the way to the host in
// both directions: one key is dropped and one is ensured.
TEST_F(SettingsDraftTest, ASaveTidiesThePass2BudgetsFirst) {
    BotSettings base = BotSettings::defaults();
    loadWith(base);
    draft.edit([](BotSettings& s) {
        s.pass2ModelDefault = "haiku";
        s.pass2BudgetsUsd["unused"] = 3;
    });
    draft.save();
    ASSERT_EQ(host.saves.size(), 1u);
    const auto& budgets = host.saves[0].settings.pass2BudgetsUsd;
    EXPECT_FALSE(budgets.contains("unused")) << "a key added since the load that no model uses goes";
    EXPECT_TRUE(budgets.contains("haiku")) << "every pass-2 model gets a budget";
}

// The write carries 5, but the reload that overlaps it returns the older 2. Trusting that report
// would leave the draft showing 2 while the file holds 5, so the draft must read once more.
TEST_F(SettingsDraftTest, ASaveRacingAReloadReadsTheFileAgainAfterTheWrite) {
    loadWith(withConcurrency(2));
    draft.edit([](BotSettings& s) { s.concurrency = 5; });
    draft.save();
    // "Načíst znovu" while the write runs; its report was read before the write.
    draft.load(true);
    ASSERT_EQ(host.loads.size(), 1u);
    host.loads[0].finish(withConcurrency(2));
    settleEvents();
    host.saves[0].result.finish({});
    settleEvents();
    // The test made no second load call; the draft starts this one itself when the write ends.
    ASSERT_EQ(host.loads.size(), 2u) << "the settings are read once more after the write";
    host.loads[1].finish(withConcurrency(5));
    settleEvents();
    EXPECT_TRUE(draft.loaded());
    EXPECT_EQ(draft.settings().concurrency, 5);
    EXPECT_EQ(draft.original().concurrency, 5);
    EXPECT_FALSE(draft.canSave());
    EXPECT_TRUE(draft.saved());
}

// The loads finish in reverse order. The later one brings 7, then the earlier one arrives with 1
// and must be ignored, or a slow old answer would overwrite a newer one.
TEST_F(SettingsDraftTest, OfTwoOverlappingLoadsTheLaterStartedDecides) {
    draft.load(true);
    draft.load(true);
    ASSERT_EQ(host.loads.size(), 2u);
    host.loads[1].finish(withConcurrency(7));
    settleEvents();
    host.loads[0].finish(withConcurrency(1));
    settleEvents();
    EXPECT_EQ(draft.settings().concurrency, 7);
}

TEST_F(SettingsDraftTest, FillAppliesAProfileAsAnUnsavedEditOrShowsWhyNot) {
    loadWith(BotSettings::defaults());
    // Without the profile files the fill fails and changes nothing.
    draft.fill(SubscriptionProfile::frugal);
    ASSERT_EQ(draft.problems().size(), 1u);
    EXPECT_FALSE(draft.problems()[0].empty());
    EXPECT_EQ(draft.settings(), BotSettings::defaults());

    // Only frugal names concurrency, which is what lets the switch to balanced show whether a
    // field left out by the new profile is reset or keeps the old profile's value.
    host.library = ProfileLibrary(std::map<SubscriptionProfile, JSONValue>{
        {SubscriptionProfile::frugal, ConfigDocument::parse(R"({"daemon":{"concurrency":1,"maxPerTick":1}})")},
        {SubscriptionProfile::balanced, ConfigDocument::parse(R"({"daemon":{"maxPerTick":2}})")}});
    draft.edit([](BotSettings& s) { s.quietPeriodMin = 40; });
    draft.fill(SubscriptionProfile::frugal);
    EXPECT_EQ(draft.settings().concurrency, 1);
    EXPECT_EQ(draft.settings().maxPerTick, 1);
    EXPECT_EQ(draft.settings().quietPeriodMin, 40) << "fields no profile names stay";
    EXPECT_EQ(draft.original(), BotSettings::defaults());
    EXPECT_TRUE(draft.canSave());
    // From frugal's 1 and 1, concurrency returns to the default 2 because balanced doesn't name
    // it, and maxPerTick becomes balanced's 2.
    draft.fill(SubscriptionProfile::balanced);
    EXPECT_EQ(draft.settings().concurrency, 2) << "back to the default first";
    EXPECT_EQ(draft.settings().maxPerTick, 2);
}

TEST_F(SettingsDraftTest, TellsOfEveryChangeWithOneSignal) {
    notices = 0;
    // Already 2 by default: an edit that leaves the settings equal must not emit the signal.
    draft.edit([](BotSettings& s) { s.concurrency = 2; }); // the same value
    EXPECT_EQ(notices, 0);
    draft.edit([](BotSettings& s) { s.concurrency = 3; });
    EXPECT_EQ(notices, 1);
}

// Either condition is enough: the settings' own provider, or one Codex project among others. With
// no projects the settings alone decide.
TEST(CodexCaps, ShownForTheCodexProviderOrAProjectUsingCodex) {
    BotSettings claude = BotSettings::defaults();
    BotSettings codex = claude;
    codex.provider = Provider::codex;
    EXPECT_FALSE(codexCapsShown(claude, {}));
    EXPECT_FALSE(codexCapsShown(claude, {Provider::claude}));
    EXPECT_TRUE(codexCapsShown(claude, {Provider::claude, Provider::codex}));
    EXPECT_TRUE(codexCapsShown(codex, {}));
}

class FakeLoginItem : public LoginItemHost {
public:
    bool enabled = false;
    std::optional<std::string> failure;
    int changes = 0;
    bool launchAtLogin() const override { return enabled; }
    // Counts the attempt even when it is refused, and a refusal leaves enabled as it was, so a
    // test can see the switch and the system disagree.
    std::optional<std::string> setLaunchAtLogin(bool on) override {
        ++changes;
        if (failure) return failure;
        enabled = on;
        return std::nullopt;
    }
};

// The switch compares the wanted state with the system's, not with its own position. After the
// refused change it shows on while the host is still off, so the second toggle(true) tries again
// instead of being skipped as no change.
TEST(LaunchAtLogin, ActsOnlyWhenTheSystemDiffersAndKeepsTheSwitchWhereTheUserPutIt) {
    FakeLoginItem host;
    LaunchAtLoginSwitch login(host);
    host.enabled = true;
    login.refresh();
    EXPECT_TRUE(login.isOn());
    login.toggle(true);
    EXPECT_EQ(host.changes, 0) << "already a login item";
    login.toggle(false);
    EXPECT_EQ(host.changes, 1);
    EXPECT_FALSE(host.enabled);
    host.failure = "Spouštění po přihlášení se nepovedlo změnit: read-only";
    login.toggle(true);
    EXPECT_TRUE(login.isOn());
    EXPECT_EQ(login.error(), host.failure);
    host.failure.reset();
    login.toggle(true);
    EXPECT_EQ(login.error(), std::nullopt) << "a success clears the error";
    EXPECT_TRUE(host.enabled);
}

// Pins the strings and their order, and checks that each raw value leads back to its own tab.
TEST(SettingsTabs, RawValuesInOrderAndExactly) {
    std::vector<std::string> raw;
    std::vector<std::string> titles;
    for (SettingsTab tab : allSettingsTabs) {
        raw.emplace_back(rawValue(tab));
        titles.emplace_back(title(tab));
        EXPECT_EQ(fromRaw<SettingsTab>(rawValue(tab)), tab);
    }
    EXPECT_EQ(raw, (std::vector<std::string>{"bot", "models", "accounts", "projects", "briefs", "app"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Bot", "Modely", "Účty", "Projekty", "Prompty", "Aplikace"}));
    // Matching is exact: no case folding, no trimming, and no match on a mere prefix, as
    // "application" begins with the valid "app".
    for (const char* other : {"Bot", " bot", "bot ", "", "application"})
        EXPECT_EQ(fromRaw<SettingsTab>(other), std::nullopt) << other;
}

} // namespace
} // namespace tessaline
