// Changes under the watched folders, handed over from the watcher's thread:
// which work each kind causes, and one drain per burst.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaline {
namespace {

using testing::ModelTest;
using testing::waitUntil;
using testing::writeFile;

// Gives each test a settled model. Paths are handed over through watches_ by calling deliver, so
// no test here waits for the file system to report a change.
class Watching : public ModelTest {
protected:
    void SetUp() override {
        // The folder must exist before the model is made, because a folder missing when watching
        // starts is left out.
        std::filesystem::create_directories(home() + "/Library/LaunchAgents");
        makeModel();
        settle();
    }
};

TEST_F(Watching, WatchesTheFoldersThatExist) {
    EXPECT_EQ(watches_->folders,
              (std::vector<std::string>{stateDir(), configDir(), home() + "/Library/LaunchAgents"}));
}

TEST_F(Watching, EachKindOfChangeCausesItsOwnWork) {
    // Both counts are read after settling, so the checks below measure only what is added to the
    // work done at start.
    const int statusLoads = countCalls({"status", "--json"});
    const int agentQuestions = agentQuestions_;

    // A temporary file sets no bit: nothing happens.
    writeFile(statePath("state.json"), R"({"pausedUntil":"2030-01-01T00:00:00Z"})");
    watches_->deliver({statePath("state.json.tmp")});
    // There is no event to wait for when nothing should happen, so a fixed time lets a wrong
    // reload show. The file is already on disk, so an empty state means the path was ignored.
    testing::spin(200);
    EXPECT_FALSE(model_->state());

    watches_->deliver({statePath("state.json")});
    ASSERT_TRUE(waitUntil([&] { return model_->state().has_value(); }));
    EXPECT_EQ(countCalls({"status", "--json"}), statusLoads) << "bot files load no report";
    EXPECT_EQ(agentQuestions_, agentQuestions);

    watches_->deliver({configDir() + "/config.json"});
    ASSERT_TRUE(waitUntil([&] { return countCalls({"status", "--json"}) == statusLoads + 1; }));
    EXPECT_EQ(agentQuestions_, agentQuestions);

    watches_->deliver({model_->environment().plistPath});
    ASSERT_TRUE(waitUntil([&] { return agentQuestions_ == agentQuestions + 1; }));
    settle();
}

TEST_F(Watching, BatchesBeforeTheDrainMakeOneDrain) {
    const int agentQuestions = agentQuestions_;
    testing::SignalLog log(*model_);
    writeFile(statePath("state.json"), R"({"pausedUntil":"2030-01-01T00:00:00Z"})");
    // Two batches handed over before the main thread runs the drain.
    watches_->deliver({statePath("state.json")});
    watches_->deliver({model_->environment().plistPath});
    // This repeats a bit that is already pending, so it adds no work: the three batches come down
    // to one reload and one agent question.
    watches_->deliver({statePath("state.json")});
    ASSERT_TRUE(waitUntil([&] { return agentQuestions_ == agentQuestions + 1; }));
    // The wait above ends at the first question. The extra time lets a second drain, if there were
    // one, raise the count.
    testing::spin(200);
    EXPECT_EQ(agentQuestions_, agentQuestions + 1);
    const auto names = log.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "clockChanged"), 1) << "one reload";
    EXPECT_TRUE(model_->state());
}

TEST_F(Watching, ChangesHandedOverBeforeARestartOfWatchingAreStillDone) {
    const int statusLoads = countCalls({"status", "--json"});
    writeFile(statePath("state.json"), R"({"pausedUntil":"2030-01-01T00:00:00Z"})");
    watches_->deliver({statePath("state.json"), configDir() + "/config.json"});
    // Watching starts again before the main thread drains the hand-over.
    AppModelTestAccess{*model_}.startWatching();
    // Both kinds handed over must outlive the restart: the config change shows as one status load,
    // the bot file as the state checked next.
    ASSERT_TRUE(waitUntil([&] { return countCalls({"status", "--json"}) == statusLoads + 1; }, 30));
    EXPECT_TRUE(model_->state());
    settle();
}

TEST_F(Watching, TheWatchStopsWithTheModel) {
    // Checked first, since an empty handler after the reset proves nothing unless one was set
    // before. A handler left behind could call into a destroyed model.
    ASSERT_TRUE(watches_->handler);
    model_.reset();
    EXPECT_FALSE(watches_->handler);
}

TEST_F(Watching, AMissingFolderIsNotWatched) {
    std::filesystem::remove_all(home() + "/Library/LaunchAgents");
    // Applying settings builds the list of folders afresh, which is why the folder is removed
    // first.
    model_->applyAppSettings(testing::sourcePath("testing/bot"), testing::sourcePath("testing/bin/node"),
                             "cz.test.tessaline");
    EXPECT_EQ(watches_->folders, (std::vector<std::string>{stateDir(), configDir()}));
    settle();
}

// Not derived from Watching, whose SetUp would make the model before a test could set
// realWatcher_.
class RealWatching : public ModelTest {};

TEST_F(RealWatching, TheBotsAtomicRenameCausesAReload) {
    realWatcher_ = true;
    makeModel();
    settle();
    // With no state at the start, the one seen later must come from the replaced file.
    ASSERT_FALSE(model_->state());
    testing::replaceFile(statePath("state.json"), R"({"daily":{"2026-12-15":{"reviews":1,"costUsd":0.5}}})");
    ASSERT_TRUE(waitUntil([&] { return model_->state().has_value(); }, 30));
    EXPECT_EQ(model_->state()->daily.size(), 1u);

    // The bot's own tick, seen through the watcher alone.
    runBot({"tick"});
    ASSERT_TRUE(waitUntil([&] { return model_->runs().size() == 2 && model_->tickQueue().has_value(); }, 30));
}

} // namespace
} // namespace tessaline
