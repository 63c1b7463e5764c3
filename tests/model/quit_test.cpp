// Quitting: the answer to a quit request, the stop dialog's replies, and no
// bot process left behind, against the real stand-in bot and launchctl.
#include "switching_fixture.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tessaline {
namespace {

using testing::await;
using testing::SwitchingTest;
using testing::waitUntil;

using Reply = AppModel::TerminateReply;

TEST_F(SwitchingTest, QuittingWithNothingRunningUnloadsTheAgentFirst) {
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_EQ(agentLoadedNow(), std::optional<bool>(true));
    bool unloadedFirst = false;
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
    model_->setSessionEnding();
    EXPECT_EQ(model_->terminateReply(), Reply::terminateNow);
    EXPECT_TRUE(questions_.empty());
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    EXPECT_EQ(goAheads_, 0);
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
    testing::spin(300);
    EXPECT_EQ(model_->pendingStop(), std::nullopt);
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    EXPECT_EQ(model_->reviews().running().size(), 1u);
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_EQ(goAheads_, 0);
}

TEST_F(QuittingWithAReview, StopAndQuitLeavesNoProcessBehind) {
    const std::int64_t pid = jobPid("42");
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
    EXPECT_EQ(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(defaults_->value("botWanted").toBool(), true);
}

TEST_F(QuittingWithAReview, LetThemFinishQuitsOnceNothingRuns) {
    answers_ = {StopDialog::Choice::finishFirst, StopDialog::Choice::cancel};
    EXPECT_EQ(model_->terminateReply(), Reply::terminateCancel);
    ASSERT_TRUE(waitUntil([&] { return stateHas("stoppedAt"); }));
    EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::quit));
    // Asked again while the quit waits: the dialog shows again.
    EXPECT_EQ(model_->terminateReply(), Reply::terminateCancel);
    EXPECT_EQ(questions_.size(), 2u);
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
