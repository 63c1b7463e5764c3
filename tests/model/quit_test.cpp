// Quitting: the answer to a quit request, the stop dialog's replies, and no
// bot process left behind, against the real stand-in bot and launchctl.
#include "switching_fixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using testing::await;
using testing::SwitchingTest;
using testing::waitUntil;

using Reply = AppModel::TerminateReply;

// With the agent loaded but no review running, the quit needs no question, yet it can't be granted
// at once: the reply is terminateLater, and the go-ahead follows when the agent is unloaded.
TEST_F(SwitchingTest, QuittingWithNothingRunningUnloadsTheAgentFirst) {
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_EQ(agentLoadedNow(), std::optional<bool>(true));
    bool unloadedFirst = false;
    // The agent is looked up inside the callback, at the moment of the go-ahead. A check after the
    // wait would also pass if the unload came later.
    onGoAhead_ = [&] { unloadedFirst = agentLoadedNow() == std::optional<bool>(false); };
    EXPECT_EQ(model_->terminateReply(), Reply::terminateLater);
    EXPECT_TRUE(questions_.empty());
    ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }));
    EXPECT_TRUE(unloadedFirst);
    // The next start switches the bot on again.
    EXPECT_EQ(defaults_->value("botWanted").toBool(), true);
}

TEST_F(SwitchingTest, QuittingWithAnotherBotsAgentOrAtPowerOffIsImmediate) {
    makeSwitchingModel();
    // No plist of ours.
    EXPECT_EQ(model_->terminateReply(), Reply::terminateNow);
    await(model_->switchBot(true));
    // The agent is loaded here, which otherwise gives terminateLater. The ending session turns the
    // reply into terminateNow and leaves the agent loaded.
    model_->setSessionEnding();
    EXPECT_EQ(model_->terminateReply(), Reply::terminateNow);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    // terminateNow is the whole answer, so no separate go-ahead may follow it.
    EXPECT_EQ(goAheads_, 0);
}

// The pids of the bot's calls with these arguments, from calls.jsonl.
std::vector<pid_t> callPids(const std::string& calls, const std::vector<std::string>& arguments) {
    std::vector<pid_t> pids;
    for (const auto& line : JSONValue::parseLines(calls)) {
        std::vector<std::string> argv;
        if (const auto* items = line.find("argv"))
            for (const auto& item : items->items()) argv.emplace_back(item.stringValue().value_or(""));
        // The whole argument list must match in order: a plain "tick" is not counted as "tick
        // --dry-run --json". An item that is not a string becomes an empty one and so keeps its
        // place.
        if (argv != arguments) continue;
        if (const auto* pid = line.find("pid"); pid && pid->intValue()) pids.push_back(static_cast<pid_t>(*pid->intValue()));
    }
    return pids;
}

TEST_F(SwitchingTest, QuittingEndsEveryChildBeforeTheGoAhead) {
    // A queue fetch that hangs and ignores SIGTERM, with and without an
    // agent of ours to unload first.
    for (const bool agent : {false, true}) {
        SCOPED_TRACE(agent ? "with the agent" : "without an agent");
        scenario(R"({"commands": {"tick --dry-run": {"hang": true, "ignoreTerm": true}}})");
        makeSwitchingModel();
        if (agent) await(model_->switchBot(true));
        // The first round leaves this at 1, which would end the second round's wait before its
        // go-ahead came.
        goAheads_ = 0;
        const std::vector<std::string> dryRun{"tick", "--dry-run", "--json"};
        const auto callsText = [&] { return fileText(statePath("standin/calls.jsonl")).value_or(""); };
        // The log may already hold fetches from before this one. With 1 earlier entry the wait
        // below ends at 2, so the hanging child is known to run before the quit is asked for.
        const std::size_t earlier = callPids(callsText(), dryRun).size();
        auto fetching = model_->fetchQueue(true);
        std::vector<pid_t> pids;
        ASSERT_TRUE(waitUntil([&] {
            pids = callPids(callsText(), dryRun);
            return pids.size() > earlier;
        }));
        bool allGone = false;
        onGoAhead_ = [&] {
            allGone = true;
            // Signal 0 delivers nothing and only asks whether the pid exists. A child that has
            // ended but was not reaped still exists, so it has to be collected as well.
            for (pid_t pid : pids) allGone = allGone && ::kill(pid, 0) != 0;
        };
        EXPECT_EQ(model_->terminateReply(), Reply::terminateLater);
        ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }));
        EXPECT_TRUE(allGone);
        // The fetch has to finish while the model it was started on still exists, so it is awaited
        // before the reset.
        await(std::move(fetching));
        model_.reset();
    }
}

class QuittingWithAReview : public SwitchingTest {
protected:
    void SetUp() override { loadAgentAndStartSlowReview(); }
};

TEST_F(QuittingWithAReview, CancelKeepsEverything) {
    answers_ = {StopDialog::Choice::cancel};
    EXPECT_EQ(model_->terminateReply(), Reply::terminateCancel);
    ASSERT_EQ(questions_.size(), 1u);
    EXPECT_EQ(questions_[0], StopDialog::content(true, {"!42"}, {}));
    // Nothing should happen after a cancel, so there is no condition to wait for. Running the
    // event loop for a while gives a wrongly started stop the chance to show.
    testing::spin(300);
    EXPECT_EQ(model_->pendingStop(), std::nullopt);
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    EXPECT_EQ(model_->reviews().running().size(), 1u);
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_EQ(goAheads_, 0);
}

TEST_F(QuittingWithAReview, StopAndQuitLeavesNoProcessBehind) {
    const std::int64_t pid = jobPid("42");
    // A pid of 0 would make the later kill probe this test's own process group, which always
    // exists.
    ASSERT_GT(pid, 0);
    answers_ = {StopDialog::Choice::stopNow};
    bool reviewEnded = false;
    bool processGone = false;
    bool unloaded = false;
    onGoAhead_ = [&] {
        reviewEnded = model_->reviews().running().empty();
        processGone = ::kill(static_cast<pid_t>(pid), 0) != 0;
        unloaded = agentLoadedNow() == std::optional<bool>(false);
    };
    EXPECT_EQ(model_->terminateReply(), Reply::terminateLater);
    ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }));
    EXPECT_TRUE(reviewEnded);
    EXPECT_TRUE(processGone);
    EXPECT_TRUE(unloaded);
    // The summary tells a stopped review from one that ran to its end, which the next test checks
    // the other way round.
    EXPECT_EQ(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(defaults_->value("botWanted").toBool(), true);
}

TEST_F(QuittingWithAReview, LetThemFinishQuitsOnceNothingRuns) {
    // One answer is used per question, in order: the first starts the waiting quit, the second
    // replies to the repeated request.
    answers_ = {StopDialog::Choice::finishFirst, StopDialog::Choice::cancel};
    // Letting reviews finish refuses this request. The model asks to quit by itself later, which
    // quits_ counts.
    EXPECT_EQ(model_->terminateReply(), Reply::terminateCancel);
    ASSERT_TRUE(waitUntil([&] { return stateHas("stoppedAt"); }));
    EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::quit));
    // Asked again while the quit waits: the dialog shows again.
    EXPECT_EQ(model_->terminateReply(), Reply::terminateCancel);
    EXPECT_EQ(questions_.size(), 2u);
    // Cancelling the second dialog does not withdraw the quit that already waits.
    EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::quit));

    // The review finishes with its run; then the agent goes and the app quits.
    ASSERT_TRUE(waitUntil([&] { return quits_ == 1; }));
    EXPECT_NE(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_TRUE(AppModelTestAccess{*model_}.quitSettled());
    // The application's next request is granted without a question.
    EXPECT_EQ(model_->terminateReply(), Reply::terminateNow);
    EXPECT_EQ(questions_.size(), 2u);
}

} // namespace
} // namespace tessaline
