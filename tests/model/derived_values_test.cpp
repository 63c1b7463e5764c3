// The values the model derives from its state, each over a table of states.
#include "model_fixture.h"

#include "core/bot_defaults.h"
#include "core/isolated_text.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::SettledModelTest;

// The result is dereferenced without a check, so the text has to be a state that parses.
BotState stateFrom(const std::string& json) { return *BotState::parse(json); }

// The first project is also the one the config names, which makes it the default; the second is
// reviewed without being the default. The concurrency is put into the text so that a test can
// recognise it later as the gate's cap.
StatusReport twoProjects(int concurrency = 3) {
    return StatusReport::parse(R"({"config":{"gitlab":{"host":"git.example.cz","projectPath":"acme/web"},
        "daemon":{"concurrency":)" + std::to_string(concurrency) + R"(}},
        "projects":[{"path":"acme/web","key":"acme/web","forge":"gitlab","host":"git.example.cz","account":"a"},
                    {"path":"acme/api","key":"acme/api","forge":"gitlab","host":"git.example.cz","account":"a"}]})");
}

class DerivedValues : public SettledModelTest {};

TEST_F(DerivedValues, BotSwitchOn) {
    struct Case {
        const char* name;
        std::optional<bool> agent;
        std::optional<std::string> state;
        std::optional<AppModel::PendingStop> stop;
        bool on;
    };
    // The rows show which fact wins. Unknown counts as on; an agent that is not loaded means off
    // even beside a running state; a stop recorded in the state means off although the agent is
    // loaded, while a pause does not. A pending stop turns the switch off at once, before the
    // agent or the state confirms it.
    const std::vector<Case> cases = {
        {"nothing known", std::nullopt, std::nullopt, std::nullopt, true},
        {"loaded", true, std::nullopt, std::nullopt, true},
        {"not loaded", false, std::nullopt, std::nullopt, false},
        {"not loaded, running state", false, R"({"inProgress":{}})", std::nullopt, false},
        {"stopped", true, R"({"stoppedAt":"2026-12-16T08:00:00Z"})", std::nullopt, false},
        {"state not stopped", true, R"({"pausedUntil":"2026-12-16T08:00:00Z"})", std::nullopt, true},
        {"switch-off pending", true, std::nullopt, AppModel::PendingStop::switchOff, false},
        {"quit pending", std::nullopt, std::nullopt, AppModel::PendingStop::quit, false},
    };
    for (const auto& test : cases) {
        // The three inputs are set in each round, also to nothing, so that no row inherits a value
        // from the one before.
        access->setAgentLoaded(test.agent);
        access->setState(test.state ? std::optional<BotState>(stateFrom(*test.state)) : std::nullopt);
        access->setPendingStop(test.stop);
        EXPECT_EQ(model_->botSwitchOn(), test.on) << test.name;
    }
}

TEST_F(DerivedValues, QueueCooldownRunsOnTheWallClock) {
    struct Case {
        std::optional<double> fetchedSecondsAgo;
        double remaining;
    };
    // The rest is 600 seconds minus the age of the queue, not below 0: 10 gives 590 and 700 gives
    // 0, not -100. A queue that was never fetched has no wait. A moment 30 seconds ahead gives
    // 630, so the upper end is not cut at 600.
    const std::vector<Case> cases = {
        {std::nullopt, 0}, {0, 600}, {10, 590}, {599.5, 0.5}, {600, 0}, {700, 0}, {-30, 630},
    };
    for (const auto& test : cases) {
        access->setQueueFetchedAt(test.fetchedSecondsAgo
                                      ? std::optional<Date>(addingSeconds(now_, -*test.fetchedSecondsAgo))
                                      : std::nullopt);
        // The message names the row by its age; -1 stands for the row without a fetch.
        EXPECT_DOUBLE_EQ(model_->queueCooldownRemaining(), test.remaining)
            << test.fetchedSecondsAgo.value_or(-1);
    }
    // The model's clock is not what counts.
    access->setQueueFetchedAt(now_);
    now_ += 100s;
    // The rest is worked out when asked: moving now_ by 100 seconds turns 600 into 500 although
    // nothing was set on the model in between.
    EXPECT_DOUBLE_EQ(model_->queueCooldownRemaining(), 500);
}

TEST_F(DerivedValues, ScopeHostAndGateWithAndWithoutAReport) {
    EXPECT_EQ(model_->defaultProjectPath(), std::string(BotDefaults::gitlabProjectPath));
    EXPECT_EQ(model_->gitlabHost(), std::string(BotDefaults::gitlabHost()));
    // Without a report the scope knows the default path and nothing else: no reviewed projects and
    // no places.
    ProjectScope bare;
    bare.defaultPath = std::string(BotDefaults::gitlabProjectPath);
    EXPECT_EQ(model_->projectScope(), bare);
    // The gate is compared as a whole with one built from empty parts, so a value the model made
    // up for lack of a report would show.
    EXPECT_EQ(model_->startGate(),
              ManualStart::Gate::make(std::nullopt, ManualReviews{}, std::nullopt, false, bare));

    access->setReport(twoProjects(3));
    EXPECT_EQ(model_->defaultProjectPath(), "acme/web");
    EXPECT_EQ(model_->gitlabHost(), "git.example.cz");
    const auto scope = model_->projectScope();
    // The projects keep the order of the report.
    EXPECT_EQ(scope.reviewed, (std::vector<std::string>{"acme/web", "acme/api"}));
    EXPECT_EQ(scope.defaultPath, "acme/web");
    EXPECT_EQ(scope.places.size(), 2u);
    EXPECT_EQ(model_->startGate().cap, 3);
    EXPECT_FALSE(model_->startGate().stopping);

    access->setPendingStop(AppModel::PendingStop::switchOff);
    // The gate learns of a stop as soon as it is pending, while the report and the agent are still
    // as they were.
    EXPECT_TRUE(model_->startGate().stopping);
}

TEST_F(DerivedValues, StatusAsksForAnUpdateOnlyWithAState) {
    // The stand-in's package.json says 1.12.0.
    EXPECT_EQ(model_->botVersion(), "1.12.0");
    access->setAgentLoaded(true);
    access->setState(std::nullopt);
    // A loaded agent without a state reads as idle: the version of the checkout alone gives no
    // reason to ask for an update.
    EXPECT_EQ(model_->status(), BotStatus::idle());

    // The minimum is above the checkout's 1.12.0 and is written with a leading "v", which must not
    // get in the way of the comparison.
    access->setState(stateFrom(R"({"updateRequired":{"minimumVersion":"v2.0.0","message":"Nová verze"}})"));
    const auto status = model_->status();
    ASSERT_TRUE(std::holds_alternative<BotStatus::UpdateRequired>(status.value));

    // A minimum equal to the version in use is met, so the request in the state is not shown.
    access->setState(stateFrom(R"({"updateRequired":{"minimumVersion":"1.12.0"}})"));
    EXPECT_EQ(model_->status(), BotStatus::idle());

    access->setAgentLoaded(false);
    // The state is the one that has just given idle; the agent not being loaded outranks it.
    EXPECT_TRUE(std::holds_alternative<BotStatus::Off>(model_->status().value));
}

TEST_F(DerivedValues, BusyMergeRequestsAndReviewsStartedElsewhere) {
    access->setReport(twoProjects());
    // One job of each kind the test needs: 12 was started by a tick, 5 by hand somewhere else, and
    // 9 by hand and also known to this model as its own.
    const std::string state = R"({"inProgress":{
        "acme/web!12":{"iid":12,"project":"acme/web","trigger":"tick"},
        "acme/api!5":{"iid":5,"project":"acme/api","trigger":"manual"},
        "acme/web!9":{"iid":9,"project":"acme/web","trigger":"manual"}}})";
    ManualReviews reviews;
    ManualReview own;
    own.iid = 9;
    own.project = "acme/web";
    // Number 77 is known to the model alone. The state does not list it, as when the bot has not
    // yet recorded a review that was just started.
    ManualReview ownNotListed;
    ownNotListed.iid = 77;
    reviews.start(own, model_->projectScope());
    reviews.start(ownNotListed, model_->projectScope());

    struct Case {
        const char* name;
        std::optional<std::string> state;
        bool reviews;
        bool tick;
        std::vector<std::string> busy;
        std::vector<std::string> elsewhere;
        bool botBusy;
    };
    // In the last row the bot's jobs come first, then the own review it does not list, and 9
    // appears once although both sides know it. "Elsewhere" means started by hand and not by this
    // model: 12 is left out as a tick's job, and 9 drops out once the own reviews are known. A
    // tick alone makes the bot busy with no name to show.
    const std::vector<Case> cases = {
        {"idle", std::nullopt, false, false, {}, {}, false},
        {"a tick alone", std::nullopt, false, true, {}, {}, true},
        {"own reviews alone", std::nullopt, true, false, {"web!9", "web!77"}, {}, true},
        {"the bot's jobs", state, false, false, {"web!12", "api!5", "web!9"}, {"api!5", "web!9"}, true},
        {"both", state, true, false, {"web!12", "api!5", "web!9", "web!77"}, {"api!5"}, true},
    };
    // Each name holds its project's name in an isolate of its own.
    const auto isolatedNames = [](std::vector<std::string> names) {
        for (std::string& name : names) {
            const auto bang = name.find('!');
            // "web!12" becomes the isolated "web" followed by "!12". A name that begins with "!"
            // has no project part and stays as it is.
            if (bang != 0) name = isolated(name.substr(0, bang)) + name.substr(bang);
        }
        return names;
    };
    for (const auto& test : cases) {
        access->setState(test.state ? std::optional<BotState>(stateFrom(*test.state)) : std::nullopt);
        access->setReviews(test.reviews ? reviews : ManualReviews{});
        access->setTickRunning(test.tick);
        EXPECT_EQ(model_->busyMergeRequests(), isolatedNames(test.busy)) << test.name;
        EXPECT_EQ(model_->startedElsewhere(), isolatedNames(test.elsewhere)) << test.name;
        EXPECT_EQ(model_->botBusy(), test.botBusy) << test.name;
    }
}

TEST_F(DerivedValues, HumanReviewItemsOfTheNewestQueueNotYetDone) {
    // Builds a queue made at the given moment. Its items were all reviewed at 07:00, the time
    // against which the marks below are weighed, and they carry no project.
    auto queue = [](const char* at, std::vector<int> iids) {
        std::string items;
        for (int iid : iids) {
            if (!items.empty()) items += ",";
            items += R"({"iid":)" + std::to_string(iid) +
                     R"(,"author":"a","title":"t","reviewedAt":"2026-12-16T07:00:00Z"})";
        }
        return DryRunReport::parse(std::string(R"({"generatedAt":")") + at + R"(","decisions":[],"humanReview":[)" +
                                   items + "]}");
    };
    auto iids = [&] {
        std::vector<std::int64_t> out;
        for (const auto& item : model_->humanReviewItems()) out.push_back(item.iid);
        return out;
    };
    EXPECT_TRUE(iids().empty());
    access->setTickQueue(queue("2026-12-16T08:00:00Z", {1, 2}));
    EXPECT_EQ(iids(), (std::vector<std::int64_t>{1, 2}));
    access->setQueue(queue("2026-12-16T07:30:00Z", {3}));
    // The queue fetched on its own is from 07:30 and the tick's from 08:00. The moment each was
    // made decides, not which one was set last.
    EXPECT_EQ(iids(), (std::vector<std::int64_t>{1, 2})) << "the tick's queue is newer";
    access->setQueue(queue("2026-12-16T09:00:00Z", {3, 4}));
    // Now the fetched queue is the newer one and takes over completely; items 1 and 2 are not
    // merged in.
    EXPECT_EQ(iids(), (std::vector<std::int64_t>{3, 4}));
    // Marked done after the review, under the bare number and the default path.
    access->setState(stateFrom(R"({"humanReviewDone":{"3":"2026-12-16T08:00:00Z",
        "loomfield/loomfield!4":"2026-12-16T08:00:00Z"}})"));
    EXPECT_TRUE(iids().empty());
    access->setState(stateFrom(R"({"humanReviewDone":{"3":"2026-12-16T06:00:00Z"}})"));
    // The mark from 06:00 is older than the review from 07:00, so 3 is open again. Number 4
    // returns because this state has no mark for it.
    EXPECT_EQ(iids(), (std::vector<std::int64_t>{3, 4})) << "reviewed again after the mark";
}

TEST_F(DerivedValues, DismissedProblemsForgetRunsThatAreGone) {
    RunRecord first;
    first.id = "run-b";
    RunRecord second;
    second.id = "run-a";
    access->setRuns({first, second});
    testing::SignalLog log(*model_);
    RunRecord gone;
    gone.id = "run-zzz";
    // This run is not among the model's runs, yet dismissing it is recorded and not refused.
    model_->dismissProblem(gone);
    EXPECT_EQ(model_->dismissedProblems(), (std::set<std::string>{"run-zzz"}));
    // The signal comes twice for this one call, so a listener has to cope with being told again.
    EXPECT_EQ(log.names(), (std::vector<std::string>{"dismissedProblemsChanged", "dismissedProblemsChanged"}));
    model_->dismissProblem(first);
    model_->dismissProblem(second);
    // The id without a run is dropped when later problems are dismissed, which keeps the stored
    // list from growing with runs that no longer exist.
    EXPECT_EQ(model_->dismissedProblems(), (std::set<std::string>{"run-a", "run-b"}));
    // Stored in the order of the ids: run-b was dismissed first but stands second.
    EXPECT_EQ(defaults_->value("dismissedProblems").toStringList(), (QStringList{"run-a", "run-b"}));

    // A new model reads them back.
    model_.reset();
    makeModel();
    // The ids are there as soon as the model is made, before settle() has let it load anything.
    EXPECT_EQ(model_->dismissedProblems(), (std::set<std::string>{"run-a", "run-b"}));
    settle();
}

TEST_F(DerivedValues, BotVersionIsReadOncePerCheckout) {
    QTemporaryDir checkout;
    const std::string repo = checkout.path().toStdString();
    struct Case {
        const char* name;
        std::optional<std::string> package;
        std::string version;
    };
    // Without a usable version the fallback 1.4.0 is given, whether the file is missing, broken,
    // silent about it or holds an empty text. None of these may leave the version empty.
    const std::vector<Case> cases = {
        {"no package.json", std::nullopt, "1.4.0"},
        {"not JSON", "{", "1.4.0"},
        {"no version", R"({"name":"x"})", "1.4.0"},
        {"empty version", R"({"version":""})", "1.4.0"},
        {"a version", R"({"version":"2.1.0"})", "2.1.0"},
    };
    int round = 0;
    for (const auto& test : cases) {
        // Each case gets a folder of its own. Reusing one path would return the version already
        // read for it.
        const std::string folder = repo + "/" + std::to_string(round++);
        std::filesystem::create_directories(folder);
        if (test.package) testing::writeFile(folder + "/package.json", *test.package);
        model_->applyAppSettings(folder, testing::sourcePath("testing/bin/node"), "cz.test.tessaline");
        EXPECT_EQ(model_->botVersion(), test.version) << test.name;
        settle();
    }
    // A change of the file is not seen while the path stays.
    const std::string last = repo + "/" + std::to_string(round - 1);
    // round is 5 after the loop, so this is folder 4, whose 2.1.0 has been read already. The new
    // 9.9.9 must not show until the model is given another path.
    testing::writeFile(last + "/package.json", R"({"version":"9.9.9"})");
    EXPECT_EQ(model_->botVersion(), "2.1.0");
}

} // namespace
} // namespace tessaline
