// The status load: shared by every caller, one more load for requests that
// came while it ran, failures kept beside the last good report, the state
// folder followed, and a load of old paths discarded.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaline {
namespace {

using testing::await;
using testing::ModelTest;
using testing::waitUntil;
using testing::writeFile;

// Every test steers the bot through one JSON scenario file and then checks the model's report and
// error, or how many status calls or folder watches were made.
class StatusReportLoad : public ModelTest {
protected:
    // The argument is spliced in as raw JSON, so it must itself be a valid object: "{}" gives
    // {"commands":{}}. Each call overwrites the same file, so the environment variable set in
    // SetUp stays right.
    void scenario(const std::string& commands) {
        writeFile(scenarioPath(), R"({"commands":)" + commands + "}");
    }
    std::string scenarioPath() const { return home() + "/scenario.json"; }
    // The variable and a neutral scenario are in place before a test builds its model, because
    // building the model already begins a status load.
    void SetUp() override { environment_.set("TESSA_STANDIN_SCENARIO", scenarioPath()); scenario("{}"); }
    const std::vector<std::string> statusCall{"status", "--json"};
};

TEST_F(StatusReportLoad, ThreeCallersShareOneLoadAndOneMoreFollows) {
    // The delay keeps the first load running while the three requests below are made.
    scenario(R"({"status":{"delay":1.5}})");
    makeModel(); // start() begins the first load
    auto first = model_->loadReport();
    auto second = model_->loadReport();
    auto third = model_->loadReport();
    EXPECT_TRUE(first == second && second == third);

    // The load comes in as a by-value parameter, not a capture, so the coroutine's own frame holds
    // it across the suspension.
    const auto a = await([](AppModel::ReportLoad load) -> QCoro::Task<std::optional<StatusReport>> {
        co_return co_await load;
    }(first));
    const auto b = await([](AppModel::ReportLoad load) -> QCoro::Task<std::optional<StatusReport>> {
        co_return co_await load;
    }(second));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->statePath(), b->statePath());
    EXPECT_EQ(countCalls(statusCall), 1) << "all three were served by the first load";

    // The requests during that load caused exactly one more.
    ASSERT_TRUE(waitUntil([&] { return !AppModelTestAccess{*model_}.reportLoading(); }));
    // One call for the shared load plus one for the three requests made meanwhile; a follow-up per
    // request would give four.
    EXPECT_EQ(countCalls(statusCall), 2);
    EXPECT_TRUE(model_->report());
    EXPECT_FALSE(model_->reportError());
}

TEST_F(StatusReportLoad, AFailureKeepsTheLastReportAndTheNextPassRetries) {
    makeModel();
    settle();
    ASSERT_TRUE(model_->report());
    const auto host = model_->gitlabHost();

    scenario(R"({"status":{"exit":1,"stdout":"","stderr":"config.json: unexpected token"}})");
    const auto failed = await([](AppModel::ReportLoad load) -> QCoro::Task<std::optional<StatusReport>> {
        co_return co_await load;
    }(model_->loadReport()));
    EXPECT_FALSE(failed);
    EXPECT_TRUE(model_->report()) << "the last good report stays";
    EXPECT_EQ(model_->gitlabHost(), host);
    // ASSERT leaves the test here when there is no error, so the dereferences below never touch an
    // empty optional.
    ASSERT_TRUE(model_->reportError());
    EXPECT_TRUE(model_->reportError()->starts_with("tessaline status --json ")) << *model_->reportError();
    EXPECT_TRUE(model_->reportError()->ends_with(": config.json: unexpected token")) << *model_->reportError();

    // Unparsable output is a failure too.
    scenario(R"({"status":{"stdout":"{\"projects\":[]}"}})");
    AppModelTestAccess access{*model_};
    // The error still held from the failed load is what makes this pass load again.
    access.periodicPass();
    ASSERT_TRUE(waitUntil([&] { return !access.reportLoading(); }));
    ASSERT_TRUE(model_->reportError());
    EXPECT_TRUE(model_->reportError()->starts_with("status report without the effective config"));

    scenario("{}");
    access.periodicPass();
    ASSERT_TRUE(waitUntil([&] { return !access.reportLoading(); }));
    EXPECT_FALSE(model_->reportError());
    // The four are the load at start, the one that exited with 1, the one without a config and the
    // good one.
    EXPECT_EQ(countCalls(statusCall), 4);

    // Without an error a pass loads nothing.
    access.periodicPass();
    EXPECT_FALSE(access.reportLoading());
}

TEST_F(StatusReportLoad, TheReportedStateFolderIsFollowed) {
    const std::string moved = home() + "/elsewhere";
    // The folder and its files must exist before the report names them, since the state is
    // expected as soon as the model has settled.
    std::filesystem::create_directories(moved);
    writeFile(moved + "/state.json", R"({"pausedUntil":"2030-01-01T00:00:00Z"})");
    writeFile(moved + "/models.json", R"({"models":[{"id":"claude-sonnet-4","displayName":"Sonnet"}]})");
    // The path lands between the quotes of "state" without escaping, so it must hold no quote or
    // backslash.
    scenario(R"({"status":{"stdout":{"config":{"paths":{"state":")" + moved + R"("}},"projects":[]}}})");
    makeModel();
    EXPECT_FALSE(model_->state());
    // Counted after the model is built, so that the difference below covers only the move to the
    // new folder.
    const int watchesBefore = watches_->created;
    settle();
    EXPECT_EQ(model_->environment().paths.stateDir, moved);
    ASSERT_TRUE(model_->state()) << "read from the new folder";
    EXPECT_TRUE(model_->state()->pausedUntil);
    EXPECT_EQ(watches_->created, watchesBefore + 1);
    EXPECT_EQ(watches_->folders.front(), moved);

    // The same folder again moves nothing.
    const int watchesAfter = watches_->created;
    await([](AppModel::ReportLoad load) -> QCoro::Task<std::optional<StatusReport>> {
        co_return co_await load;
    }(model_->loadReport()));
    EXPECT_EQ(watches_->created, watchesAfter);
}

TEST_F(StatusReportLoad, NewPathsDiscardTheLoadOfTheOldOnes) {
    makeModel();
    settle();
    ASSERT_TRUE(model_->report());
    scenario(R"({"status":{"delay":1.5,"exit":1,"stderr":"old paths"}})");
    // The handle is kept so that the outcome of the superseded load can be awaited after the paths
    // change.
    auto old = model_->loadReport();
    scenario("{}");
    model_->applyAppSettings(testing::sourcePath("testing/bot"), testing::sourcePath("testing/bin/node"),
                             "cz.test.tessaline");
    EXPECT_FALSE(model_->report()) << "cleared at once";
    const auto oldValue = await([](AppModel::ReportLoad load) -> QCoro::Task<std::optional<StatusReport>> {
        co_return co_await load;
    }(old));
    // A discarded load still completes for whoever awaits it, but with no value.
    EXPECT_FALSE(oldValue);
    ASSERT_TRUE(waitUntil([&] { return !AppModelTestAccess{*model_}.reportLoading(); }));
    // The extra wait gives a late result of the old load time to reach the model before the error
    // and report are checked.
    testing::spin(300);
    EXPECT_FALSE(model_->reportError()) << "the old load's failure touched nothing";
    EXPECT_TRUE(model_->report());
}

} // namespace
} // namespace tessaline
