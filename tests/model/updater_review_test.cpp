// An update that arrives while the stand-in bot runs a manual review: the
// relaunch waits and happens by itself when the review ends; an abort drops it.
#include "switching_fixture.h"

#include "model/updater.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using testing::SwitchingTest;
using testing::waitUntil;

class UpdaterDuringAReview : public SwitchingTest {
protected:
    // A manual review of !42 that runs for a few seconds.
    void startSlowReview() {
        scenario(R"({"reviewSeconds": 3, "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana"}]})");
        makeSwitchingModel();
        updater = &Updater::forModel(*model_);
        updater->setWindows({[this](bool) { ++windowShows; }, [this] { ++windowCloses; }});
        model_->startReview(42, std::nullopt, false);
        ASSERT_TRUE(model_->botBusy());
    }
    bool postpone() {
        UpdateItem item;
        item.version = QStringLiteral("1.5.0");
        item.displayVersion = QStringLiteral("1.5.0");
        return updater->shouldPostponeRelaunch(item, [this] { ++relaunches; });
    }
    bool reviewEnded() { return !model_->reviews().all.empty() && model_->reviews().running().empty(); }

    Updater* updater = nullptr;
    int windowShows = 0;
    int windowCloses = 0;
    int relaunches = 0;
};

TEST_F(UpdaterDuringAReview, TheRelaunchWaitsForTheReviewAndThenHappensByItself) {
    startSlowReview();
    ASSERT_TRUE(postpone());
    ASSERT_TRUE(waitUntil([&] { return updater->postponedVersion().has_value(); }));
    EXPECT_EQ(*updater->postponedVersion(), "1.5.0");
    EXPECT_EQ(windowShows, 1);
    EXPECT_EQ(relaunches, 0) << "the review is still running";
    EXPECT_EQ(model_->busyMergeRequests(), std::vector<std::string>{"!42"});

    ASSERT_TRUE(waitUntil([&] { return relaunches > 0; }, 30));
    EXPECT_TRUE(reviewEnded());
    EXPECT_FALSE(model_->botBusy());
    EXPECT_EQ(updater->postponedVersion(), std::nullopt);
    EXPECT_EQ(windowCloses, 1);
    // The bot's later work changes nothing: once only.
    model_->reload();
    testing::spin(100);
    EXPECT_EQ(relaunches, 1);
}

TEST_F(UpdaterDuringAReview, AnAbortedUpdateNeverRelaunches) {
    startSlowReview();
    ASSERT_TRUE(postpone());
    ASSERT_TRUE(waitUntil([&] { return updater->postponedVersion().has_value(); }));
    updater->didAbort(QStringLiteral("Instalace se nepovedla"));
    EXPECT_EQ(updater->postponedVersion(), std::nullopt);
    EXPECT_EQ(windowCloses, 1);
    ASSERT_TRUE(waitUntil([&] { return reviewEnded(); }, 30));
    testing::spin(100);
    EXPECT_EQ(relaunches, 0);
}

} // namespace
} // namespace tessaline
