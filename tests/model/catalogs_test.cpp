// Model catalogs and provider status through the stand-in bot: their
// cadences, failures that do not count, the Codex warning, the Codex login
// and the Codex check it refreshes.
#include "setup_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tessaline {
namespace {

using testing::await;
using testing::SetupTest;
using testing::waitUntil;
using namespace std::chrono_literals;

// Exercises the model's refresh rules for catalogs and provider status by counting the commands
// that reach the bot. A test sets the bot's answers with a scenario, moves now_ across a time
// limit, asks the model to refresh, and waits until the work has ended before it counts. The waits
// matter because a refresh runs on after the call that started it. The Codex login tests watch the
// running flag, the message and the check rows instead. The argument lists below identify the
// counted calls, so they have to follow the bot's command line exactly.
const std::vector<std::string> claudeModels{"models", "--json"};
const std::vector<std::string> codexModels{"models", "--json", "--provider", "codex"};
const std::vector<std::string> providerStatusCall{"provider", "status", "--json"};

class CatalogsTest : public SetupTest {
protected:
    void SetUp() override {
        makeSetupModel();
        settle();
    }
    std::set<Provider> refreshingModels() const { return access().refreshingModels(); }
    SetupTestAccess access() const { return SetupTestAccess{*model_}; }
    // Returns at once when no refresh is running, so it also suits steps that expect no call. A
    // timeout fails the test but returns only from this helper; the test body goes on.
    void waitForRefreshes() {
        ASSERT_TRUE(waitUntil([&] { return access().refreshingModels().empty(); }));
    }
    void waitForProviderStatus() {
        ASSERT_TRUE(waitUntil([&] { return !access().providerStatusTask(); }));
    }
};

TEST_F(CatalogsTest, OneRefreshPerProviderAtATime) {
    // Slow answers keep both refreshes under way while the repeated calls arrive, so the set can
    // still be read as holding both providers.
    scenario(R"({"models":{"delay":1}})");
    model_->refreshModelCatalogIfNeeded(Provider::claude);
    model_->refreshModelCatalogIfNeeded(Provider::claude);
    model_->refreshModelCatalogIfNeeded(Provider::codex);
    model_->refreshModelCatalogIfNeeded(Provider::codex);
    EXPECT_EQ(refreshingModels(), (std::set<Provider>{Provider::claude, Provider::codex}));
    waitForRefreshes();
    EXPECT_EQ(countCalls(claudeModels), 1);
    EXPECT_EQ(countCalls(codexModels), 1);
    ASSERT_TRUE(model_->catalog(Provider::claude));
    ASSERT_TRUE(model_->catalog(Provider::codex));
    EXPECT_EQ(model_->modelCatalogs().size(), 2u);
    EXPECT_EQ(model_->modelCatalogs()[0], *model_->catalog(Provider::claude)) << "Claude's comes first";
    // Written to the cache files.
    EXPECT_EQ(ModelCatalog::load(model_->environment().paths.modelsFile(Provider::claude)),
              model_->catalog(Provider::claude));
    EXPECT_EQ(ModelCatalog::load(model_->environment().paths.modelsFile(Provider::codex)),
              model_->catalog(Provider::codex));
}

TEST_F(CatalogsTest, RefreshedAgainAfter300SecondsOrWhenTheClockWentBack) {
    const Date start = now_;
    model_->refreshModelCatalogIfNeeded(Provider::claude);
    waitForRefreshes();
    ASSERT_EQ(countCalls(claudeModels), 1);

    struct Step {
        std::chrono::seconds offset;
        int calls; // in total after the step
    };
    // The first refresh succeeded at start. At an age of 0 s and 299 s nothing runs and the total
    // stays 1; at exactly 300 s the catalog is due, so the total becomes 2.
    for (const Step step : {Step{0s, 1}, Step{299s, 1}, Step{300s, 2}}) {
        SCOPED_TRACE(step.offset.count());
        now_ = start + step.offset;
        model_->refreshModelCatalogIfNeeded(Provider::claude);
        waitForRefreshes();
        EXPECT_EQ(countCalls(claudeModels), step.calls);
    }
    // The last success was at +300 s; the clock now goes back behind it.
    now_ = start + 299s;
    // The age is now 299 - 300 = -1 s. A negative age counts as due; otherwise a clock set back
    // would hold up refreshes until it caught up.
    model_->refreshModelCatalogIfNeeded(Provider::claude);
    waitForRefreshes();
    EXPECT_EQ(countCalls(claudeModels), 3);
}

TEST_F(CatalogsTest, AFailedRefreshKeepsTheCatalogAndRetriesAtOnce) {
    model_->refreshModelCatalogIfNeeded(Provider::codex);
    waitForRefreshes();
    const auto catalog = model_->catalog(Provider::codex);
    ASSERT_TRUE(catalog);

    // Moves past the 300 s limit, so that the refresh really runs and meets the failing answer.
    now_ += 400s;
    scenario(R"({"models":{"exit":1,"stdout":"","stderr":"models: codex is not installed"}})");
    model_->refreshModelCatalogIfNeeded(Provider::codex);
    waitForRefreshes();
    EXPECT_EQ(model_->catalog(Provider::codex), catalog) << "the previous catalog stays";
    EXPECT_EQ(model_->catalogError(Provider::codex),
              "tessaline models --json --provider codex skončil s kódem 1: models: codex is not installed");
    EXPECT_FALSE(model_->catalogError(Provider::claude));

    // Within 300 s of the last success, but the last refresh failed.
    now_ += 1s;
    scenario("{}");
    model_->refreshModelCatalogIfNeeded(Provider::codex);
    waitForRefreshes();
    // Three calls: the first success, the failure and the retry one second after it. The success
    // also removes the provider's entry from the error map instead of leaving an empty one.
    EXPECT_EQ(countCalls(codexModels), 3);
    EXPECT_FALSE(model_->catalogError(Provider::codex));
    EXPECT_TRUE(model_->catalogErrorByProvider().empty());
}

TEST_F(CatalogsTest, OnlyTheCatalogsThereAre) {
    model_->refreshModelCatalogIfNeeded(Provider::codex);
    waitForRefreshes();
    ASSERT_EQ(model_->modelCatalogs().size(), 1u);
    // A position in the list does not identify a provider: without Claude's catalog, Codex's moves
    // up to index 0.
    EXPECT_EQ(model_->modelCatalogs()[0], *model_->catalog(Provider::codex));
    EXPECT_FALSE(model_->catalog(Provider::claude));
}

TEST_F(CatalogsTest, ProviderStatusEvery120SecondsAndFailuresDoNotCount) {
    const Date start = now_;
    // Failures: every call that finds no fetch running fetches again.
    scenario(R"({"provider status":{"exit":1,"stdout":"","stderr":"provider: unknown command"}})");
    // The clock stands still here, so the second round fetches only because a failure does not
    // start the 120 s interval. Each round makes two requests but adds one call, giving totals of
    // 1 and 2.
    for (int i = 1; i <= 2; ++i) {
        model_->refreshProviderStatusIfNeeded();
        model_->refreshProviderStatusIfNeeded(); // a fetch runs: nothing
        waitForProviderStatus();
        EXPECT_EQ(countCalls(providerStatusCall), i);
    }
    EXPECT_FALSE(model_->providerStatus());
    EXPECT_EQ(model_->providerStatusError(),
              "tessaline provider status --json skončil s kódem 1: provider: unknown command");
    EXPECT_FALSE(model_->codexWarning()) << "no warning without a provider status";

    scenario("{}");
    model_->refreshProviderStatusIfNeeded();
    waitForProviderStatus();
    EXPECT_EQ(countCalls(providerStatusCall), 3);
    ASSERT_TRUE(model_->providerStatus());
    EXPECT_FALSE(model_->providerStatusError());

    now_ = start + 119s;
    model_->refreshProviderStatusIfNeeded();
    waitForProviderStatus();
    EXPECT_EQ(countCalls(providerStatusCall), 3);
    // The success at start is exactly 120 s old, so the limit is inclusive, and this success
    // becomes the new base for the ages below.
    now_ = start + 120s;
    model_->refreshProviderStatusIfNeeded();
    waitForProviderStatus();
    EXPECT_EQ(countCalls(providerStatusCall), 4);

    // A failure after a success keeps the report; the 120 s count from the success.
    scenario(R"({"provider status":{"exit":1,"stdout":"","stderr":"boom"}})");
    const auto report = model_->providerStatus();
    // A direct fetch ignores the interval, running although the last success is 0 s old, and
    // throws its failure to the caller. The error text is stored as well, as for a fetch started
    // by refreshProviderStatusIfNeeded.
    EXPECT_THROW(await(model_->fetchProviderStatus()), BotCLI::Failure);
    EXPECT_EQ(model_->providerStatus(), report);
    EXPECT_EQ(model_->providerStatusError(), "tessaline provider status --json skončil s kódem 1: boom");
    // 239 - 120 = 119 s since the last success, so no fetch starts, even though the latest one
    // failed.
    now_ = start + 239s;
    model_->refreshProviderStatusIfNeeded();
    waitForProviderStatus();
    EXPECT_EQ(countCalls(providerStatusCall), 5) << "only the direct fetch ran";
    // The clock went back behind the last success.
    now_ = start + 100s;
    model_->refreshProviderStatusIfNeeded();
    waitForProviderStatus();
    EXPECT_EQ(countCalls(providerStatusCall), 6);
}

TEST_F(CatalogsTest, CodexWarningFollowsTheProviderStatus) {
    // Codex installed (the fake on the search path), not logged in.
    await(model_->fetchProviderStatus());
    ASSERT_TRUE(model_->providerStatus());
    // The expected value comes from the same function, so this checks that the model passes on the
    // warning for the fetched status, not how it is worded.
    EXPECT_EQ(model_->codexWarning(), CodexReadiness::warning(model_->providerStatus()->codex));
}

TEST_F(CatalogsTest, CodexLoginLogsInAndRefreshesTheCodexCheck) {
    // With no checks yet, the refreshed outcome is dropped.
    await(model_->refreshCodexCheck());
    EXPECT_TRUE(model_->checks().empty());

    await(model_->runChecks());
    ASSERT_EQ(model_->checks().size(), 8u);
    const auto before = model_->checks();
    // The comparisons after the login address the Codex row by index 3, so its place is pinned
    // first.
    ASSERT_EQ(before[3].id, "codex");

    std::vector<bool> running;
    QObject::connect(model_.get(), &AppModel::codexLoginRunningChanged, model_.get(),
                     [&] { running.push_back(model_->codexLoginRunning()); });
    auto login = model_->loginCodex();
    // The flag is already set before the login is awaited, which is what lets the second call
    // below find a login running.
    EXPECT_TRUE(model_->codexLoginRunning());
    await(model_->loginCodex()); // a second call returns at once
    EXPECT_TRUE(model_->codexLoginRunning());
    await(std::move(login));
    // Exactly one change each way: the second call neither set the flag again nor cleared it
    // early.
    EXPECT_EQ(running, (std::vector<bool>{true, false}));
    EXPECT_FALSE(model_->codexLoginMessage());
    EXPECT_TRUE(std::filesystem::exists(home() + "/.codex-tessa/auth.json"));

    const auto after = model_->checks();
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[3].id, "codex");
    EXPECT_EQ(after[3].title, "Codex (druhý provider)");
    EXPECT_TRUE(model_->providerStatus() && model_->providerStatus()->codex.loggedIn == true);
    for (std::size_t i = 0; i < 8; ++i)
        if (i != 3) {
            EXPECT_EQ(after[i], before[i]) << "only the Codex row changes";
        }
}

TEST_F(CatalogsTest, ACodexLoginThatCannotBePlannedShowsWhyAndStillRefreshesTheCheck) {
    // Without the codex program the login fails while it is being planned. It is removed before
    // the checks run, so the baseline count below already includes any status calls they make.
    std::filesystem::remove(binDir() + "/codex");
    await(model_->runChecks());
    const int statusCalls = countCalls(providerStatusCall);
    await(model_->loginCodex());
    ASSERT_TRUE(model_->codexLoginMessage());
    EXPECT_EQ(*model_->codexLoginMessage(), CodexLogin::PlanError::notInstalled("codex").description());
    EXPECT_EQ(countCalls(providerStatusCall), statusCalls + 1) << "the Codex check ran again";
    EXPECT_FALSE(model_->codexLoginRunning());
}

TEST_F(CatalogsTest, AFailedCodexLoginShowsHowItEnded) {
    environment_.set("TESSA_STANDIN_CODEX", "fail");
    // The await does not throw: a failed login is reported through the message, here built from
    // the exit code, and the running flag is cleared as after a success.
    await(model_->loginCodex());
    EXPECT_EQ(model_->codexLoginMessage(), "codex login skončil s kódem 1");
    EXPECT_FALSE(model_->codexLoginRunning());
}

} // namespace
} // namespace tessaline
