// The merge-request detail window's model over the real stand-in bot:
// opening, loads and forge refreshes, the reload when the bot's files change,
// the start blocker and the review of the shown merge request.
#include "detail_fixture.h"

#include "core/project_identity.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::DetailTest;
using testing::spin;
using testing::waitUntil;
using testing::writeFile;

using Calls = std::vector<std::vector<std::string>>;

class Detail : public DetailTest {
protected:
    // Opens the merge request and waits until its loads are over.
    void openAndSettle(std::int64_t iid, std::optional<std::string> project = std::nullopt) {
        model_->openDetail(iid, std::move(project), true);
        waitIdle();
    }
};

TEST_F(Detail, OpeningShowsTheWindowLoadsAndRefreshesFromTheForge) {
    makeDetailModel();
    settle();
    EXPECT_FALSE(model_->detail());
    model_->openDetail(101, std::nullopt, true);

    // The window is shown at once, with the state of a fresh merge request.
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].title, "!101");
    EXPECT_EQ(shown_[0].resizing, (ModelServices::WindowResizing{600, 760, 480, 420}));
    EXPECT_TRUE(shown_[0].activate);
    ASSERT_FALSE(titles_.empty());
    EXPECT_EQ(titles_.front(), "!101");
    ASSERT_TRUE(model_->detail());
    EXPECT_EQ(model_->detail()->ref, (MergeRequestRef{std::nullopt, 101}));
    EXPECT_FALSE(model_->detail()->data);

    waitIdle();
    // A plain read first, then a forge refresh: none was asked for before.
    EXPECT_EQ(callsOf("mr"), (Calls{{"mr", "101", "--json"}, {"mr", "101", "--json", "--refresh"}}));
    const auto& detail = *model_->detail();
    ASSERT_TRUE(detail.data);
    EXPECT_EQ(detail.data->mr.title, "Oprava přihlášení přes SSO");
    EXPECT_TRUE(detail.data->mr.refreshed);
    EXPECT_FALSE(detail.error);
    EXPECT_FALSE(detail.refreshing);
    EXPECT_EQ(titles_.back(), "!101 Oprava přihlášení přes SSO");
    EXPECT_EQ(DetailTestAccess{*model_}.refreshAttempt("loomfield/loomfield!101"), now_);
    EXPECT_FALSE(DetailTestAccess{*model_}.autoRefresh());
}

TEST_F(Detail, ReopeningRefreshesOnlyAfterFiveMinutes) {
    makeDetailModel();
    settle();
    openAndSettle(101);
    ASSERT_EQ(callsOf("mr").size(), 2u);

    // Shown again 100 s later, under the default project's own path: the
    // same merge request, its state stays, and only a plain read follows.
    const auto before = *model_->detail();
    now_ += 100s;
    model_->openDetail(101, std::string("loomfield/loomfield"), false);
    EXPECT_EQ(model_->detail()->data, before.data);
    EXPECT_FALSE(shown_.back().activate);
    waitIdle();
    EXPECT_EQ(callsOf("mr").size(), 3u);
    EXPECT_EQ(callsOf("mr").back(), (std::vector<std::string>{"mr", "101", "--json"}));
    EXPECT_FALSE(DetailTestAccess{*model_}.autoRefresh()) << "the success counted as the opening";

    // 301 s after the refresh: a plain read, then a refresh.
    now_ += 201s;
    model_->openDetail(101, std::nullopt, true);
    waitIdle();
    const Calls calls = callsOf("mr");
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[3], (std::vector<std::string>{"mr", "101", "--json"}));
    EXPECT_EQ(calls[4], (std::vector<std::string>{"mr", "101", "--json", "--refresh"}));

    // A clock set back before the last attempt makes a refresh due again.
    now_ -= 3600s;
    model_->openDetail(101, std::nullopt, true);
    waitIdle();
    EXPECT_EQ(callsOf("mr").size(), 7u);
    EXPECT_EQ(callsOf("mr").back().back(), "--refresh");
}

TEST_F(Detail, ARefreshThatFailsKeepsTheDataAndThenSucceeds) {
    scenario(R"({"reviewSeconds":0,"commands":{"mr --refresh":{"refusal":"mr: the forge did not answer"}}})");
    makeDetailModel();
    settle();
    openAndSettle(101);

    // The plain read's data stays beside the refresh's error.
    auto detail = *model_->detail();
    ASSERT_TRUE(detail.data);
    EXPECT_FALSE(detail.data->mr.refreshed);
    ASSERT_TRUE(detail.error);
    EXPECT_TRUE(detail.error->starts_with("tessaline mr 101 --json --refresh ")) << *detail.error;
    EXPECT_TRUE(detail.error->ends_with(": mr: the forge did not answer")) << *detail.error;
    EXPECT_FALSE(detail.refreshing);
    // The failed refresh counts as an attempt: reopening soon asks no forge.
    EXPECT_EQ(DetailTestAccess{*model_}.refreshAttempt("loomfield/loomfield!101"), now_);
    now_ += 60s;
    model_->openDetail(101, std::nullopt, true);
    waitIdle();
    EXPECT_EQ(callsOf("mr").size(), 3u);
    EXPECT_FALSE(model_->detail()->error) << "the plain read succeeded";

    // "Obnovit" asks the forge whatever the five minutes say.
    scenario(R"({"reviewSeconds":0})");
    model_->refreshDetail();
    EXPECT_TRUE(model_->detail()->refreshing);
    waitIdle();
    detail = *model_->detail();
    EXPECT_EQ(callsOf("mr").size(), 4u);
    EXPECT_EQ(callsOf("mr").back().back(), "--refresh");
    ASSERT_TRUE(detail.data);
    EXPECT_TRUE(detail.data->mr.refreshed);
    EXPECT_FALSE(detail.error);
    EXPECT_FALSE(detail.refreshing);
}

TEST_F(Detail, AFailedFirstLoadIsRetried) {
    scenario(R"({"reviewSeconds":0,"commands":{"mr":{"stdout":"not json"}}})");
    makeDetailModel();
    settle();
    openAndSettle(101);
    EXPECT_EQ(callsOf("mr").size(), 1u) << "no refresh follows a failure";
    auto detail = *model_->detail();
    EXPECT_FALSE(detail.data);
    ASSERT_TRUE(detail.error);
    EXPECT_TRUE(detail.error->starts_with("Odpověď bota o MR nejde přečíst: ")) << *detail.error;
    EXPECT_TRUE(DetailTestAccess{*model_}.autoRefresh());

    // "Zkusit znovu": the success still counts as the first load after opening.
    scenario(R"({"reviewSeconds":0})");
    model_->retryDetail();
    EXPECT_FALSE(model_->detail()->error);
    waitIdle();
    EXPECT_EQ(
        callsOf("mr"),
        (Calls{{"mr", "101", "--json"}, {"mr", "101", "--json"}, {"mr", "101", "--json", "--refresh"}}));
    EXPECT_TRUE(model_->detail()->data);
}

TEST_F(Detail, RetryWithoutADetailEndsAtOnce) {
    makeDetailModel();
    settle();
    model_->retryDetail();
    model_->refreshDetail();
    model_->selectDetailRun(std::string("x"));
    EXPECT_FALSE(DetailTestAccess{*model_}.loading());
    EXPECT_FALSE(model_->detail());
    EXPECT_FALSE(model_->detailStartBlocker());
    spin(200);
    EXPECT_TRUE(callsOf("mr").empty());
}

TEST_F(Detail, AnAnswerForAnotherMergeRequestIsDropped) {
    scenario(R"({"reviewSeconds":0,"commands":{"mr":{"delay":1.5}}})");
    makeDetailModel();
    settle();
    model_->openDetail(101, std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return callsOf("mr").size() == 1; }));
    model_->openDetail(102, std::nullopt, true);
    // B starts empty while A's answer is still on its way.
    EXPECT_EQ(model_->detail()->ref, (MergeRequestRef{std::nullopt, 102}));
    EXPECT_FALSE(model_->detail()->data);
    ASSERT_TRUE(waitUntil([&] { return callsOf("mr").size() >= 2; }));
    EXPECT_EQ(model_->detail()->ref.iid, 102);
    EXPECT_FALSE(model_->detail()->data) << "A's answer is not stored in B's state";
    waitIdle();
    EXPECT_EQ(
        callsOf("mr"),
        (Calls{{"mr", "101", "--json"}, {"mr", "102", "--json"}, {"mr", "102", "--json", "--refresh"}}));
    ASSERT_TRUE(model_->detail()->data);
    EXPECT_EQ(model_->detail()->data->mr.iid, 102);
    EXPECT_EQ(model_->detail()->data->mr.title, "Refaktor fronty úloh");
}

TEST_F(Detail, RequestsDuringALoadCollapse) {
    scenario(R"({"reviewSeconds":0,"commands":{"mr":{"delay":1}}})");
    makeDetailModel();
    settle();
    model_->openDetail(101, std::nullopt, true);
    ASSERT_TRUE(waitUntil([&] { return callsOf("mr").size() == 1; }));
    DetailTestAccess access{*model_};
    // "Obnovit" twice, then a plain request: one refresh waits.
    model_->refreshDetail();
    model_->refreshDetail();
    access.requestLoad(false);
    EXPECT_EQ(access.pending(), std::optional<bool>(true));
    EXPECT_TRUE(model_->detail()->refreshing);
    waitIdle();
    EXPECT_EQ(callsOf("mr"), (Calls{{"mr", "101", "--json"}, {"mr", "101", "--json", "--refresh"}}));
    EXPECT_FALSE(model_->detail()->refreshing);
}

TEST_F(Detail, SeveralReviewedProjectsNameTheDefaultOne) {
    reviewTwoProjects();
    makeDetailModel();
    settle();
    ASSERT_TRUE(model_->projectScope().isMultiple());
    openAndSettle(101);
    EXPECT_EQ(callsOf("mr").front(),
              (std::vector<std::string>{"mr", "101", "--json", "--project", "loomfield/loomfield"}));
}

TEST_F(Detail, SelectingARunAndTheStartBlocker) {
    makeDetailModel();
    settle();
    openAndSettle(101);
    model_->selectDetailRun(std::string("run-1"));
    EXPECT_EQ(model_->detail()->selectedRun, std::optional<std::string>("run-1"));
    model_->selectDetailRun(std::nullopt);
    EXPECT_FALSE(model_->detail()->selectedRun);

    AppModelTestAccess access{*model_};
    EXPECT_FALSE(model_->detailStartBlocker());
    // A review of this merge request in the state, under the default project's path.
    BotState state;
    BotState::InProgressJob job;
    job.iid = 101;
    job.project = "loomfield/loomfield";
    state.inProgress.push_back(job);
    access.setState(state);
    EXPECT_EQ(model_->detailStartBlocker(), ManualStart::Blocker::running());
    // Another merge request fills the only slot.
    state.inProgress.front().iid = 102;
    state.inProgress.push_back(state.inProgress.front());
    state.inProgress.back().iid = 103;
    access.setState(state);
    EXPECT_EQ(model_->detailStartBlocker(), ManualStart::Blocker::full(2, 2));
    access.setPendingStop(AppModel::PendingStop::switchOff);
    EXPECT_EQ(model_->detailStartBlocker(), ManualStart::Blocker::stopping());
    access.setPendingStop(std::nullopt);
    access.setState(std::nullopt);
}

TEST_F(Detail, TheBotsFilesReloadTheOpenWindowOnceAfterABurst) {
    makeDetailModel();
    settle();
    openAndSettle(101);
    ASSERT_EQ(callsOf("mr").size(), 2u);

    // A reload that changes nothing of this merge request reads nothing.
    model_->reload();
    EXPECT_FALSE(DetailTestAccess{*model_}.reloadWaiting());

    // Another merge request's review: nothing either.
    runBot({"review", "102"});
    model_->reload();
    EXPECT_FALSE(DetailTestAccess{*model_}.reloadWaiting());

    // This merge request's review comes and goes in a burst: one plain read.
    runBot({"review", "101"});
    model_->reload();
    EXPECT_TRUE(DetailTestAccess{*model_}.reloadWaiting());
    model_->reload();
    model_->reload();
    waitIdle();
    const Calls calls = callsOf("mr");
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls.back(), (std::vector<std::string>{"mr", "101", "--json"}));
    ASSERT_TRUE(model_->detail()->data);
    EXPECT_EQ(model_->detail()->data->runs.size(), 1u);

    // With the window closed the bot's files read nothing.
    windowOpen_ = false;
    runBot({"review", "101"});
    model_->reload();
    EXPECT_FALSE(DetailTestAccess{*model_}.reloadWaiting());
    spin(1000);
    EXPECT_EQ(callsOf("mr").size(), 3u);
}

TEST_F(Detail, ReviewingTheShownMergeRequestAsksNoReReview) {
    makeDetailModel();
    settle();
    // Nothing shown: nothing starts (the review itself belongs to the
    // reviews' own part of the model).
    model_->reviewShownMergeRequest();
    openAndSettle(101);
    model_->reviewShownMergeRequest();
    waitIdle();
    // The review itself is started by startReview with the shown merge
    // request's CLI project and no re-review.
    for (const auto& call : callsOf("review"))
        EXPECT_EQ(std::find(call.begin(), call.end(), "--rereview"), call.end());
}

} // namespace
} // namespace tessaline
