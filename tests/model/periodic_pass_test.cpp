// The 30-second pass: clock, tick lock, gone jobs, launchctl every tenth
// pass, and a pending stop completed once nothing runs.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::ModelTest;
using testing::SignalLog;
using testing::waitUntil;
using testing::writeFile;

// Calls the periodic pass directly through AppModelTestAccess, so no test waits for a real timer.
// SetUp lets the model's start-up work settle first, which keeps it out of what the tests count.
// Each test then changes the clock, the lock files, the jobs or the pending stop, runs a pass and
// looks at the signals, the model's state and the recorded launchctl and bot calls. A pass only
// starts a stop; the unload, the lifted stop mark and the quit follow asynchronously and have to
// be waited for.
class PeriodicPass : public ModelTest {
protected:
    void SetUp() override {
        makeModel();
        settle();
    }
};

TEST_F(PeriodicPass, NothingChangedTellsOnlyTheClock) {
    AppModelTestAccess access{*model_};
    // Created after the start-up has settled, so the log holds only what this pass emits.
    SignalLog log(*model_);
    now_ += 30s;
    access.periodicPass();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"clockChanged"}));
    EXPECT_EQ(model_->clock(), now_);
}

TEST_F(PeriodicPass, AsksLaunchctlEveryTenthPass) {
    AppModelTestAccess access{*model_};
    // Start-up may have asked already, so only the difference from this count matters.
    const int before = agentQuestions_;
    for (int pass = 1; pass <= 25; ++pass) {
        access.periodicPass();
        // The question runs asynchronously and needs a turn of the event loop before it is
        // counted.
        testing::spin(1);
        // Integer division gives 0 for passes 1 to 9, 1 for 10 to 19 and 2 for 20 to 25.
        const int expected = pass / 10;
        EXPECT_EQ(agentQuestions_ - before, expected) << "pass " << pass;
    }
    EXPECT_EQ(access.periodicPasses(), 25);
}

TEST_F(PeriodicPass, FollowsTheTickLockAndDropsGoneJobs) {
    AppModelTestAccess access{*model_};
    std::filesystem::create_directories(statePath("tick.lock"));
    // The test's own pid stands for a tick that is certainly alive.
    writeFile(statePath("tick.lock/pid"), std::to_string(::getpid()) + "\n");
    access.periodicPass();
    EXPECT_TRUE(model_->tickRunning());
    std::filesystem::remove_all(statePath("tick.lock"));
    access.periodicPass();
    EXPECT_FALSE(model_->tickRunning());

    // Job 1 carries this process's pid and is kept. Job 2 carries the largest signed 32-bit
    // number, which no running process is expected to have, so it counts as gone.
    access.setState(BotState::parse(R"({"inProgress":{"1":{"iid":1,"pid":)" + std::to_string(::getpid()) +
                                    R"(},"2":{"iid":2,"pid":2147483647}}})"));
    // Shows that both jobs were taken over, so the removal below is the work of the pass.
    ASSERT_EQ(model_->state()->inProgress.size(), 2u);
    access.periodicPass();
    ASSERT_EQ(model_->state()->inProgress.size(), 1u);
    EXPECT_EQ(model_->state()->inProgress.front().iid, 1);
}

TEST_F(PeriodicPass, APendingQuitWaitsForTheReviewsThenStopsAndQuits) {
    AppModelTestAccess access{*model_};
    ManualReviews reviews;
    ManualReview running;
    running.iid = 5;
    reviews.start(running, model_->projectScope());
    access.setReviews(reviews);
    access.setPendingStop(AppModel::PendingStop::quit);
    access.periodicPass();
    // Leaves time for a stop begun too early to reach launchctl before the empty call list is
    // checked.
    testing::spin(200);
    EXPECT_EQ(model_->pendingStop(), AppModel::PendingStop::quit);
    EXPECT_TRUE(launchctlCalls_.empty());

    access.setReviews(ManualReviews{});
    access.periodicPass();
    // The pending stop is cleared within the pass itself, before the asynchronous part has
    // finished; that keeps a later pass from starting the same stop again.
    EXPECT_EQ(model_->pendingStop(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return quits_ == 1; }));
    EXPECT_TRUE(access.quitSettled());
    ASSERT_EQ(launchctlCalls_.size(), 1u);
    // With -w, launchctl also marks the job as disabled, so it does not come back at the next
    // login.
    EXPECT_EQ(launchctlCalls_[0],
              (std::vector<std::string>{"unload", "-w", model_->environment().plistPath}));
    EXPECT_EQ(countCalls({"start"}), 1) << "the stop mark is lifted";
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_FALSE(model_->toggling());
}

TEST_F(PeriodicPass, APendingSwitchOffDoesNotQuit) {
    AppModelTestAccess access{*model_};
    agentAnswer_ = false; // not loaded: nothing to unload, the stop mark still goes
    access.setPendingStop(AppModel::PendingStop::switchOff);
    model_->reload(); // a reload finishes it as well
    EXPECT_EQ(model_->pendingStop(), std::nullopt);
    // Waits for both conditions, since the start command is recorded before the toggle is
    // necessarily over.
    ASSERT_TRUE(waitUntil([&] { return countCalls({"start"}) == 1 && !model_->toggling(); }));
    EXPECT_TRUE(launchctlCalls_.empty());
    testing::spin(100);
    EXPECT_EQ(quits_, 0);
}

// A stop whose launchctl question is still out when the model goes away
// asks nothing more of the model once the answer comes.
class StopInFlight : public ModelTest {};

TEST_F(StopInFlight, TouchesNoModelDestroyedWhileItWaits) {
    // The shared pointers are captured by value, so the counters and the gate outlive the model
    // and its services.
    auto gate = std::make_shared<SharedResult<std::optional<bool>>>();
    auto holding = std::make_shared<bool>(false);
    auto unloads = std::make_shared<int>(0);
    auto seams = services();
    seams.agentLoaded = [gate, holding](std::string) -> QCoro::Task<std::optional<bool>> {
        // While holding is false the answer comes at once, so the model can start and settle
        // normally.
        if (!*holding) co_return std::optional<bool>(true);
        // A coroutine lambda's captures live in the lambda object, which may be destroyed with the
        // model. This copy lives in the coroutine's own frame and stays valid while it is
        // suspended.
        const auto held = *gate;
        co_return co_await held;
    };
    seams.launchctl = [unloads](std::vector<std::string>) -> QCoro::Task<void> {
        ++*unloads;
        co_return;
    };
    model_ = std::make_unique<AppModel>(std::move(seams));
    settle();

    *holding = true;
    // The access object refers to the model and must not be used after the reset below.
    AppModelTestAccess access{*model_};
    access.setPendingStop(AppModel::PendingStop::switchOff);
    access.periodicPass();
    EXPECT_TRUE(model_->toggling()) << "the stop waits for launchctl";
    model_.reset();

    // "Loaded" is the answer that would lead to an unload if the model were still there, so a
    // count of zero is meaningful.
    gate->finish(true);
    testing::spin(300);
    EXPECT_EQ(*unloads, 0) << "nothing runs for a model that is gone";
}

} // namespace
} // namespace tessaline
