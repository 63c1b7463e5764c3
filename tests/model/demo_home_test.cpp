// The demo home that `make run` starts in (testing/demo/seed.js), read by the
// model as a person would meet it: a week of runs with problems, a refused
// review, a usage window over its cap and an update notice.
#include "model_fixture.h"

#include "control/bot_cli.h"
#include "core/merge_request_detail.h"
#include "core/review_refusal.h"
#include "model/file_tail.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

namespace tessaline {
namespace {

using testing::await;
using testing::ModelTest;
using testing::sourcePath;
using testing::writeFile;

class DemoHome : public ModelTest {
protected:
    std::string demo() const { return home() + "/demo"; }

    // Runs the seed script; its exit status.
    int seed(const std::string& folder, bool updateRequired = false) {
        QProcess process;
        QStringList arguments{QString::fromStdString(sourcePath("testing/demo/seed.js")), "--home",
                              QString::fromStdString(folder)};
        if (updateRequired) arguments << "--update-required";
        process.start(QString::fromStdString(sourcePath("testing/bin/node")), arguments);
        if (!process.waitForFinished(60000)) return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    // The files under a folder, relative, sorted.
    static std::set<std::string> files(const std::string& folder) {
        std::set<std::string> out;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) out.insert(std::filesystem::relative(entry.path(), folder).string());
        return out;
    }
};

TEST_F(DemoHome, ShowsProblemsARefusedReviewAnOverCapWindowAndAnUpdateNotice) {
    ASSERT_EQ(seed(demo(), true), 0);
    environment_.set("HOME", demo());
    environment_.set("TESSA_STANDIN_SCENARIO", demo() + "/scenario.json");
    now_ = tessaline::now();
    makeModel();
    settle();

    std::set<std::string> outcomes;
    for (const auto& run : model_->runs()) outcomes.insert(run.outcome.str());
    for (const char* outcome : {"posted", "shadow", "failed", "publish_failed", "needs_attention", "superseded",
                                "head_moved", "rebased"})
        EXPECT_TRUE(outcomes.count(outcome)) << outcome;
    EXPECT_GE(model_->reviewProblems().size(), 3u);

    ASSERT_TRUE(model_->report());
    EXPECT_EQ(model_->report()->reviewedProjectKeys().size(), 4u);
    ASSERT_TRUE(model_->lastUsage() && model_->lastUsage()->after);
    EXPECT_GT(model_->lastUsage()->after->fiveHourPct, model_->report()->settings.fiveHourPct.value_or(100));
    EXPECT_TRUE(std::holds_alternative<BotStatus::UpdateRequired>(model_->status().value));

    // The merge request whose review the bot refuses.
    const BotCLI cli(model_->environment());
    const ProcessResult refused = await(cli.review(7, "loomfield/mobile", false));
    EXPECT_EQ(refused.ending, ProcessEnding::exited(1));
    EXPECT_EQ(ReviewStartRefusal::parseStderr(refused.stderr),
              std::optional(ReviewStartRefusal::notWaiting({"loomfield/mobile", 7}, "already-handled")));
}

// Every merge request the demo shows (its runs, the problems among them and
// the queue with its errors and human reviews) opens in the detail window:
// the stand-in answers "mr" for each, with its history and, for every run
// that reached a verdict, the archived review.
TEST_F(DemoHome, EveryMergeRequestItShowsOpensItsDetailHistoryAndReview) {
    ASSERT_EQ(seed(demo()), 0);
    environment_.set("HOME", demo());
    environment_.set("TESSA_STANDIN_SCENARIO", demo() + "/scenario.json");
    now_ = tessaline::now();
    makeModel();
    settle();

    // Each merge request with the runs the history holds for it.
    struct Shown {
        MergeRequestRef ref;
        std::size_t runs = 0;
    };
    std::map<std::string, Shown> shown;
    auto add = [&shown](std::optional<std::string> project, std::int64_t iid) -> Shown& {
        const std::string key = project.value_or("") + "!" + std::to_string(iid);
        auto& entry = shown[key];
        entry.ref = MergeRequestRef{std::move(project), iid};
        return entry;
    };
    for (const auto& run : model_->runs())
        ++add(run.project ? std::optional<std::string>(run.project->str()) : std::nullopt, run.iid).runs;
    ASSERT_FALSE(model_->reviewProblems().empty());
    ASSERT_TRUE(model_->tickQueue());
    for (const auto& decision : model_->tickQueue()->decisions) add(decision.project, decision.iid);
    for (const auto& item : model_->tickQueue()->humanReview) add(item.project, item.iid);
    std::size_t errors = 0;
    for (const auto& failure : model_->tickQueue()->errors)
        if (failure.iid) {
            add(failure.project, *failure.iid);
            ++errors;
        }
    EXPECT_GE(errors, 1u) << "the queue shows a merge request whose pipeline could not be read";
    EXPECT_GE(shown.size(), 20u);

    const BotCLI cli(model_->environment());
    for (const auto& [key, entry] : shown) {
        SCOPED_TRACE(key);
        const MergeRequestRef& ref = entry.ref;
        const ProcessResult answer = await(cli.run(BotCLI::mergeRequestCommand(ref.iid, ref.project, false)));
        ASSERT_EQ(answer.ending, ProcessEnding::exited(0)) << answer.stderr;
        const MergeRequestDetail detail = MergeRequestDetail::parse(answer.stdout);
        EXPECT_EQ(detail.mr.iid, ref.iid);
        EXPECT_EQ(detail.runs.size(), entry.runs) << "the whole history of the merge request";
        for (const auto& run : detail.runs)
            if (run.record.recommendation) EXPECT_TRUE(run.hasReview()) << run.id;
    }
}

TEST_F(DemoHome, SeedingAgainRefreshesAndAForeignFolderIsLeftAlone) {
    ASSERT_EQ(seed(demo()), 0);
    // Without being asked for it, no update notice hides the working bot.
    EXPECT_EQ(fileText(demo() + "/.local/state/tessaline/state.json").value_or("").find("updateRequired"),
              std::string::npos);
    const std::set<std::string> first = files(demo());
    writeFile(demo() + "/.local/state/tessaline/runs.jsonl", "torn");
    ASSERT_EQ(seed(demo()), 0);
    // Laid anew: the archives of the first seeding (named by their moments) are gone.
    EXPECT_EQ(files(demo()).size(), first.size());
    EXPECT_NE(fileText(demo() + "/.local/state/tessaline/runs.jsonl").value_or("torn"), "torn");
    EXPECT_EQ(std::filesystem::status(demo() + "/.config/tessaline/config.json").permissions() &
                  std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    const std::string foreign = home() + "/someone";
    std::filesystem::create_directories(foreign);
    writeFile(foreign + "/notes.txt", "mine");
    EXPECT_NE(seed(foreign), 0);
    EXPECT_EQ(files(foreign), (std::set<std::string>{"notes.txt"}));
}

} // namespace
} // namespace tessaline
