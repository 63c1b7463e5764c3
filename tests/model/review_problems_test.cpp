// The problem runs the popover lists, derived from the model's runs, its
// dismissals, the running jobs and the reviewed projects.
#include "model_fixture.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::SettledModelTest;

// The start is put five minutes before the finish, so each test states a single time and the age
// of a run is counted back from the model's clock. Without a project the record keeps the default
// of its project field.
RunRecord run(std::string id, std::int64_t iid, std::string outcome, Date finished,
              std::optional<std::string> project = std::nullopt) {
    RunRecord record;
    record.id = std::move(id);
    record.iid = iid;
    record.outcome = std::move(outcome);
    record.startedAt = finished - 5min;
    record.finishedAt = finished;
    if (project) record.project = *project;
    return record;
}

// The order of the runs is kept, so comparing these ids checks the sorting of the list as well as
// its members.
std::vector<std::string> ids(const std::vector<RunRecord>& runs) {
    std::vector<std::string> result;
    for (const auto& r : runs)
        result.push_back(r.id);
    return result;
}

class ReviewProblems : public SettledModelTest {};

// The same seven runs serve every case. With nothing dismissed and no job, "fine" drops out by its
// outcome, "old" by its age of ten days, and "fixed-before" because a later run of the same iid 4
// ended well an hour after it. The remaining three come by finish time: 30 minutes, one hour and
// two hours ago.
TEST_F(ReviewProblems, OpenProblemsOverATableOfStates) {
    const Date now = model_->clock();
    const std::vector<RunRecord> runs{
        run("failed", 1, "failed", now - 1h),
        run("fine", 2, "shadow", now - 1h),
        run("old", 3, "failed", now - 24h * 10),
        run("fixed-before", 4, "failed", now - 3h),
        run("fixed", 4, "shadow", now - 2h),
        run("attention", 5, "needs_attention", now - 2h),
        run("publish", 6, "publish_failed", now - 30min, "acme/api"),
    };
    access->setRuns(runs);

    // An absent state stands for a bot without running jobs. The problems are listed in the order
    // the model must return them.
    struct Case {
        const char* name;
        std::set<std::string> dismissed;
        std::optional<std::string> state;
        std::vector<std::string> problems;
    };
    const std::vector<Case> cases{
        {"newest first", {}, std::nullopt, {"publish", "failed", "attention"}},
        {"dismissed", {"failed"}, std::nullopt, {"publish", "attention"}},
        {"a job reviews it again",
         {},
         R"({"inProgress":{"x":{"iid":5,"startedAt":"2027-01-15T08:00:00Z"}}})",
         {"publish", "failed"}},
        {"a job of another project",
         {},
         R"({"inProgress":{"x":{"iid":6,"startedAt":"2027-01-15T08:00:00Z"}}})",
         {"publish", "failed", "attention"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A dismissal takes the whole run, so the ids of the case are matched against the records
        // rather than passed on.
        for (const auto& record : runs)
            if (c.dismissed.count(record.id)) model_->dismissProblem(record);
        std::optional<BotState> state;
        if (c.state) state = BotState::parse(*c.state);
        access->setState(state);
        EXPECT_EQ(ids(model_->reviewProblems()), c.problems);
        // Start the next case with nothing dismissed.
        defaults_->remove("dismissedProblems");
        model_.reset();
        makeModel();
        settle();
        // The access object is built over one particular model, so the new model needs a new one
        // before the report and the runs can be set again.
        access = std::make_unique<AppModelTestAccess>(AppModelTestAccess{*model_});
        access->setReport(std::nullopt);
        access->setRuns(runs);
    }
}

// The problems found are kept between questions, and found again after
// each change they come from: a dismissal, a running job, a new run, the
// week passing.
TEST_F(ReviewProblems, FollowEveryChangeTheyComeFrom) {
    const Date now = model_->clock();
    const RunRecord failed = run("failed", 1, "failed", now - 1h);
    const RunRecord attention = run("attention", 5, "needs_attention", now - 2h);
    access->setRuns({failed, attention});
    EXPECT_EQ(ids(model_->reviewProblems()), (std::vector<std::string>{"failed", "attention"}));
    // Nothing changed since the first question, so the kept list has to give the same answer.
    EXPECT_EQ(ids(model_->reviewProblems()), (std::vector<std::string>{"failed", "attention"}));

    model_->dismissProblem(failed);
    EXPECT_EQ(ids(model_->reviewProblems()), (std::vector<std::string>{"attention"}));

    // The job's iid 5 is that of the "attention" run, the last problem left. The list is empty as
    // long as the job is in the state, and the problem returns once the state is gone.
    access->setState(BotState::parse(R"({"inProgress":{"x":{"iid":5,"startedAt":"2027-01-15T08:00:00Z"}}})"));
    EXPECT_TRUE(model_->reviewProblems().empty());
    access->setState(std::nullopt);
    EXPECT_EQ(ids(model_->reviewProblems()), (std::vector<std::string>{"attention"}));

    // "failed" is handed over again with the new run, yet its dismissal still holds, so just
    // "publish" joins the list, in front as the newest.
    access->setRuns({failed, attention, run("publish", 6, "publish_failed", now - 30min)});
    EXPECT_EQ(ids(model_->reviewProblems()), (std::vector<std::string>{"publish", "attention"}));

    // Eight days put all three runs beyond the week. The pass follows the move of the clock, so
    // the list is found again with the new time.
    now_ += 24h * 8;
    access->periodicPass();
    EXPECT_TRUE(model_->reviewProblems().empty());
}

// Both runs failed within the last hours, but the report names acme/web as its single project, so
// the run of acme/api is left out.
TEST_F(ReviewProblems, OnlyReviewedProjectsCount) {
    const Date now = model_->clock();
    access->setRuns(
        {run("web", 1, "failed", now - 1h, "acme/web"), run("api", 2, "failed", now - 2h, "acme/api")});
    access->setReport(
        StatusReport::parse(R"({"config":{"gitlab":{"host":"git.example.cz","projectPath":"acme/web"}},
        "projects":[{"path":"acme/web","key":"acme/web","forge":"gitlab","host":"git.example.cz","account":"a"}]})"));
    EXPECT_EQ(ids(model_->reviewProblems()), (std::vector<std::string>{"web"}));
}

TEST_F(ReviewProblems, ADismissalHidesTheRunAndIsRemembered) {
    const Date now = model_->clock();
    const auto failed = run("run-a", 1, "failed", now - 1h);
    access->setRuns({failed});
    EXPECT_EQ(ids(model_->reviewProblems()), (std::vector<std::string>{"run-a"}));
    // The dismissal has to work in two places: at once in the running model, and in the stored
    // list of run ids that the next model starts from.
    model_->dismissProblem(failed);
    EXPECT_TRUE(model_->reviewProblems().empty());
    EXPECT_EQ(defaults_->value("dismissedProblems").toStringList(), (QStringList{"run-a"}));
    // A model started again reads the dismissal back.
    model_.reset();
    makeModel();
    settle();
    AppModelTestAccess{*model_}.setReport(std::nullopt);
    AppModelTestAccess{*model_}.setRuns({failed});
    EXPECT_TRUE(model_->reviewProblems().empty());
}

} // namespace
} // namespace tessaline
