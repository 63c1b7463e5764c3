// The queue fetched on demand and manual reviews run by the real stand-in
// bot: lines streaming in, the summary of every ending, the start gate.
#include "switching_fixture.h"

#include "core/labels.h"
#include "core/labels_detail.h"
#include "core/labels_refusals.h"
#include "core/labels_runs.h"

#include <gtest/gtest.h>

#include <csignal>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::SwitchingTest;
using testing::waitUntil;

// It is one line of JSON, so it can stand as a value inside a scenario, be printed by the scripted
// bot, and be parsed again for the expected summary.
constexpr const char* printedRecord =
    R"({"iid":42,"outcome":"shadow","recommendation":"APPROVE","startedAt":"2026-12-16T10:00:00.000Z","finishedAt":"2026-12-16T10:04:00.000Z"})";

// Turns a text into a JSON string for a scenario: quotes and backslashes get a backslash, and a
// line break becomes the two characters \n. Other control characters are copied as they are, so
// the text must not hold any.
std::string jsonText(const std::string& text) {
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        if (c == '\n') {
            quoted += "\\n";
            continue;
        }
        quoted += c;
    }
    return quoted + "\"";
}

class Reviews : public SwitchingTest {
protected:
    // The single review's summary once it has ended.
    std::optional<std::string> summaryOfTheReview() {
        // The list must also be non-empty, because a list without any review has no running ones
        // either and the wait would end too early.
        EXPECT_TRUE(waitUntil([&] { return !model_->reviews().all.empty() && model_->reviews().running().empty(); }));
        // A failed EXPECT does not leave the function, and front() of an empty list is undefined,
        // so the helper returns no summary here.
        if (model_->reviews().all.empty()) return std::nullopt;
        return model_->reviews().all.front().summary;
    }
    // The bot's process of a running review, from its state file; 0 when it
    // does not show.
    std::int64_t botPidOfReview(const std::string& iid) {
        // The state file is read again on each try, as the bot may not have written its job yet.
        // Each level is checked before the next, and a wait that runs out leaves 0, which is why
        // the callers assert a pid above 0 before they pass it to kill.
        std::int64_t pid = 0;
        waitUntil([&] {
            const auto state = stateDocument();
            const auto* jobs = state.find("inProgress");
            const auto* job = jobs ? jobs->find(iid) : nullptr;
            const auto* value = job ? job->find("pid") : nullptr;
            if (value && value->intValue()) pid = *value->intValue();
            return pid > 0;
        });
        return pid;
    }
};

// The review lasts three seconds, which leaves time to catch a line while it still runs. The same
// review is then followed to its end, where its summary must equal that of the newest run the
// model read.
TEST_F(Reviews, LinesStreamInWhileTheReviewRunsThenItsRunSummary) {
    scenario(R"({"reviewSeconds": 3, "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana"}]})");
    makeSwitchingModel();
    model_->startReview(42, std::nullopt, false);
    // The review is listed as soon as startReview returns, before any event is processed.
    ASSERT_EQ(model_->reviews().all.size(), 1u);
    // This is a copy, since the model's own entry goes on changing while the bot runs.
    const ManualReview started = model_->reviews().all.front();
    EXPECT_EQ(started.iid, 42);
    EXPECT_EQ(started.startedAt, now_);
    EXPECT_FALSE(started.finished());

    // A line arrives while the review still runs.
    ASSERT_TRUE(waitUntil([&] { return !model_->reviews().all.front().lines.empty(); }));
    EXPECT_FALSE(model_->reviews().all.front().finished());
    EXPECT_EQ(model_->reviews().running().size(), 1u);

    const auto summary = summaryOfTheReview();
    ASSERT_TRUE(summary);
    // The run the bot printed, as runs.jsonl now holds it too.
    ASSERT_FALSE(model_->runs().empty());
    EXPECT_EQ(*summary, Labels::runSummary(model_->runs().back()));
    const auto& lines = model_->reviews().all.front().lines;
    EXPECT_EQ(lines.size(), 4u); // review start, pass 1, pass 2, review done
    // A line that began with a brace would be a raw JSON record of the log or the printed run, and
    // neither may reach the user.
    for (const auto& line : lines) EXPECT_NE(line.front(), '{') << line;
    EXPECT_EQ(countCalls({"review", "42"}), 1);
    // The bot ran with the review's log level.
    const auto text = fileText(statePath("standin/calls.jsonl"));
    EXPECT_NE(text->find(R"("TESSA_LOG_LEVEL":"info")"), std::string::npos);
}

// Each case scripts one answer of the review command and names the summary the user must see. Most
// expected texts are built with the same label functions the application has, so the test checks
// which ending was recognised and with which values, not the wording.
TEST_F(Reviews, EveryEndingHasItsSummary) {
    const std::string heldLine = "review: 42 is already being reviewed (by the bot, pid 4321, since 2026-12-16T10:15:00Z)";
    const auto held = ReviewRefusal::parseLine(heldLine);
    ASSERT_TRUE(held);
    const std::string record = printedRecord;
    struct Case {
        const char* name;
        std::string script; // the scripted answer of "review"
        std::string summary;
    };
    // These two results repeat the scripted status and output of the last two cases, so that
    // failureText gives the expected message. The scripts end their error output with a line break
    // that is absent here, and both must still give the same text.
    ProcessResult crash{ProcessEnding::signaled(SIGKILL), "", "pass 1 start\nboom"};
    ProcessResult odd{ProcessEnding::exited(3), "", "weird"};
    // A printed record decides over the exit status: with status 1 and text on the error output
    // the summary is still that of the run. Without a record the refusal line is read, and a
    // failure that fits none of these is described by its status and error output.
    const std::vector<Case> cases = {
        {"a record, exit 0", R"({"stdout": )" + record + "}",
         Labels::runSummary(*RunRecord::from(JSONValue::parse(record)))},
        {"a record with a failing status", R"({"stdout": )" + record + R"(, "exit": 1, "stderr": "late\n"})",
         Labels::runSummary(*RunRecord::from(JSONValue::parse(record)))},
        {"no record, exit 0", R"({"stdout": "all good\n"})", "Hotovo."},
        {"held", R"({"refusal": )" + jsonText(heldLine) + "}",
         Labels::reviewRefused(*held, "!42", Date(std::chrono::seconds(1'800'000'000)), Calendar("Europe/Prague"))},
        {"capped", R"({"refusal": "review: 42 not started: 2 reviews are running and daemon.concurrency is 2"})",
         Labels::reviewCapped(ReviewCapRefusal{2, 2})},
        {"not found", R"({"refusal": "review: 42 not found: gone"})", Labels::reviewNotFound("!42")},
        {"a crash", R"({"stderr": "pass 1 start\nboom\n", "stdout": "", "signal": "SIGKILL"})",
         crash.failureText("tessaline review")},
        {"an unknown failure", R"({"stderr": "weird\n", "stdout": "", "exit": 3})", odd.failureText("tessaline review")},
    };
    // One model serves all the cases while the scenario changes before each start. Each review has
    // to end before the next one, since a second start of a running merge request is dropped.
    makeSwitchingModel();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        scenario(R"({"commands": {"review": )" + c.script + "}}");
        model_->startReview(42, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
        EXPECT_EQ(model_->reviews().all.front().summary, std::optional<std::string>(c.summary));
        // An ending is told in the review's own summary, so the general notice has to stay empty.
        EXPECT_EQ(model_->notice(), std::nullopt);
    }
    // Each new start replaced the finished review of the same merge request.
    EXPECT_EQ(model_->reviews().all.size(), 1u);
    // A failed start.
    defaults_->setValue("nodePath", QString::fromStdString(home() + "/no-node"));
    model_->applyAppSettings(testing::sourcePath("testing/bot"), home() + "/no-node", "cz.test.tessaline");
    testing::spin(200);
    model_->startReview(42, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    const auto summary = model_->reviews().all.front().summary.value_or("");
    // Searching backwards from position 0 tests for a prefix. The rest of the message gives the
    // reason and is left open.
    EXPECT_EQ(summary.rfind("Spuštění selhalo: ", 0), 0u) << summary;
}

TEST_F(Reviews, ARefusedRereviewFetchesTheQueueDespiteTheCoolDown) {
    // The text holds a closing bracket followed by a quote, after "already-reviewed", which would
    // end a plain raw string there. The delimiter x prevents that.
    scenario(R"x({"commands": {"review": {"refusal": "review: 42 does not wait for a re-review (already-reviewed)"}}})x");
    makeSwitchingModel();
    // This first fetch starts the cool-down, and the clock does not move afterwards. A second dry
    // run within the test can therefore come just from the refusal.
    await(model_->fetchQueue(false));
    EXPECT_EQ(countCalls({"tick", "--dry-run", "--json"}), 1);
    model_->startReview(42, std::nullopt, true);
    EXPECT_EQ(countCalls({"review", "42", "--rereview"}), 0); // not before the task runs
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    EXPECT_EQ(model_->reviews().all.front().summary,
              std::optional<std::string>(Labels::rereviewRefused("!42", "already-reviewed")));
    EXPECT_EQ(countCalls({"review", "42", "--rereview"}), 1);
    // The wait covers the end of the loading too, so the test does not finish in the middle of the
    // second fetch.
    ASSERT_TRUE(waitUntil([&] { return countCalls({"tick", "--dry-run", "--json"}) == 2 && !model_->queueLoading(); }));
}

// The bot writes 21 lines: ten debug records, ten plain lines and one info record. Debug must be
// dropped before the list is cut to six: the last six raw lines are plain 8, 9 and 10, two debug
// records and the info record, which would leave just four.
TEST_F(Reviews, LogLinesDropDebugKeepPlainTextAndOnlyTheLastSix) {
    std::string stderrText;
    const std::string debug = R"({"ts":"2026-12-16T10:00:00.000Z","level":"debug","msg":"noise"})";
    const std::string info = R"({"ts":"2026-12-16T10:00:00.000Z","level":"info","msg":"pass1 start","iid":42})";
    for (int i = 1; i <= 10; ++i) {
        stderrText += debug + "\n";
        stderrText += "plain " + std::to_string(i) + "\n";
    }
    stderrText += info + "\n";
    // The record goes in as a JSON value, while the error output is quoted first, because it holds
    // quotes and line breaks of its own.
    scenario(R"({"commands": {"review": {"stdout": )" + std::string(printedRecord) + R"(, "stderr": )" +
             jsonText(stderrText) + "}}}");
    makeSwitchingModel();
    model_->startReview(42, std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    const auto record = LogRecord::from(JSONValue::parse(info));
    // The expected line is the record's time in the Prague calendar, a space and the message, made
    // by the labels from the same record the bot wrote.
    const std::string infoLine = Labels::time(record->ts, now_, Calendar("Europe/Prague")) + " " +
                                 Labels::logMessage(*record);
    EXPECT_EQ(model_->reviews().all.front().lines,
              (std::vector<std::string>{"plain 6", "plain 7", "plain 8", "plain 9", "plain 10", infoLine}));
}

TEST_F(Reviews, CancellingEndsTheBotsProcess) {
    scenario(R"({"reviewSeconds": 30, "mergeRequests": [{"iid": 42}]})");
    makeSwitchingModel();
    model_->startReview(42, std::nullopt, false);
    const std::int64_t pid = botPidOfReview("42");
    ASSERT_GT(pid, 0);
    // No agent plist of ours: the application cancels its reviews without
    // asking and quits once their processes have ended.
    bool goneAtGoAhead = false;
    // Signal 0 sends nothing and fails once no such process can be reached. Asking inside the
    // callback proves the order, that the process was gone before the application got leave to
    // quit; a check made later could not tell.
    onGoAhead_ = [&] { goneAtGoAhead = ::kill(static_cast<pid_t>(pid), 0) != 0; };
    EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateLater);
    EXPECT_TRUE(questions_.empty());
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    EXPECT_EQ(model_->reviews().all.front().summary, std::optional<std::string>("Review zastaveno."));
    ASSERT_TRUE(waitUntil([&] { return goAheads_ == 1; }));
    EXPECT_TRUE(goneAtGoAhead);
    EXPECT_NE(::kill(static_cast<pid_t>(pid), 0), 0);
}

// A model that goes away takes the reviews it started with it.
TEST_F(Reviews, DestroyingTheModelEndsItsReviews) {
    scenario(R"({"reviewSeconds": 30, "mergeRequests": [{"iid": 42}]})");
    makeSwitchingModel();
    model_->startReview(42, std::nullopt, false);
    const std::int64_t pid = botPidOfReview("42");
    ASSERT_GT(pid, 0);
    model_.reset();
    // The model is gone and cannot be asked, so the process itself is watched until signal 0 no
    // longer reaches it.
    EXPECT_TRUE(waitUntil([&] { return ::kill(static_cast<pid_t>(pid), 0) != 0; }, 30));
}

// Four starts must be dropped without leaving an entry: the numbers 0 and -5, one during a pending
// stop, and one for a merge request already under review.
TEST_F(Reviews, TheStartGateAndTheNumberDecide) {
    scenario(R"({"reviewSeconds": 3, "mergeRequests": [{"iid": 42}]})");
    makeSwitchingModel();
    for (const std::int64_t iid : {0, -5}) model_->startReview(iid, std::nullopt, false);
    EXPECT_TRUE(model_->reviews().all.empty());

    AppModelTestAccess access{*model_};
    access.setPendingStop(AppModel::PendingStop::switchOff);
    model_->startReview(42, std::nullopt, false);
    EXPECT_TRUE(model_->reviews().all.empty());
    access.setPendingStop(std::nullopt);

    model_->startReview(42, std::nullopt, false);
    const auto first = model_->reviews().all;
    ASSERT_EQ(first.size(), 1u);
    model_->startReview(42, std::nullopt, false); // already running
    // The whole list is compared with the copy taken before, so the second start may neither add
    // an entry nor replace the running one.
    EXPECT_EQ(model_->reviews().all, first);
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
    // The calls are counted after the review has ended, when a second bot process would have left
    // its trace as well.
    EXPECT_EQ(countCalls({"review", "42"}), 1);

    // A finished review can be dismissed.
    model_->dismissReview(first.front().run);
    EXPECT_TRUE(model_->reviews().all.empty());
}

TEST_F(Reviews, TitleAndAuthorComeFromTheNewestQueue) {
    scenario(R"({"reviewSeconds": 0, "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana"}]})");
    makeSwitchingModel();
    await(model_->fetchQueue(true));
    ASSERT_TRUE(model_->queue());
    model_->startReview(42, std::nullopt, false);
    // The title and the author are there right after the start, so they were taken from the queue
    // fetched before it and not from the bot's output.
    EXPECT_EQ(model_->reviews().all.front().title, std::optional<std::string>("Pomalé MR"));
    EXPECT_EQ(model_->reviews().all.front().author, std::optional<std::string>("jana"));
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
}

TEST_F(Reviews, TheQueueIsFetchedOnceEveryTenMinutes) {
    makeSwitchingModel();
    await(model_->fetchQueue(false));
    ASSERT_TRUE(model_->queue());
    EXPECT_EQ(model_->queueError(), std::nullopt);
    EXPECT_EQ(model_->queueFetchedAt(), std::optional<Date>(now_));
    EXPECT_FALSE(model_->queueLoading());
    const auto fetched = *model_->queue();

    // The limit is met exactly: after 599 seconds the unforced fetch runs nothing, and one second
    // later, at 600, it runs.
    now_ += 599s;
    await(model_->fetchQueue(false));
    EXPECT_EQ(countCalls({"tick", "--dry-run", "--json"}), 1);

    // A failure keeps the queue and starts the cool-down too.
    scenario(R"({"commands": {"tick --dry-run": {"exit": 1, "stdout": "", "stderr": "no network\n"}}})");
    now_ += 1s;
    await(model_->fetchQueue(false));
    EXPECT_EQ(countCalls({"tick", "--dry-run", "--json"}), 2);
    ASSERT_TRUE(model_->queueError());
    EXPECT_NE(model_->queueError()->find("no network"), std::string::npos) << *model_->queueError();
    EXPECT_EQ(model_->queue(), std::optional<DryRunReport>(fetched));
    // The time moves with a failed fetch too, so it tells when the queue was last asked for, while
    // the queue itself may be older. The next unforced fetch is measured from here, which is why
    // ten seconds later none runs.
    EXPECT_EQ(model_->queueFetchedAt(), std::optional<Date>(now_));
    now_ += 10s;
    await(model_->fetchQueue(false));
    EXPECT_EQ(countCalls({"tick", "--dry-run", "--json"}), 2);
    // Forced, it runs.
    await(model_->fetchQueue(true));
    EXPECT_EQ(countCalls({"tick", "--dry-run", "--json"}), 3);
}

// With a concurrency of 1 there is one free slot for three candidates. Number 50 is passed over as
// already reviewed, and 51 is the first of the rest, so it alone starts; 52 and 53 have to wait.
TEST_F(Reviews, OwnReviewsStartAsManyAsThereAreFreeSlots) {
    testing::writeFile(configDir() + "/config.json", R"({"daemon": {"concurrency": 1}})");
    scenario(R"({"reviewSeconds": 2, "mergeRequests": [{"iid": 51}, {"iid": 52}, {"iid": 53}]})");
    makeSwitchingModel();
    ASSERT_TRUE(model_->report());
    ASSERT_EQ(model_->startGate().room(), 1);
    AppModelTestAccess access{*model_};
    // The queue is set directly, which gives the entries the exact ownReview values the choice
    // depends on, one of them absent.
    access.setQueue(DryRunReport::parse(R"({"generatedAt": "2026-12-16T10:00:00.000Z", "decisions": [
        {"iid": 50, "author": "me", "title": "Hotové", "action": "skip", "reason": "own-mr", "ownReview": "reviewed"},
        {"iid": 51, "author": "me", "title": "A", "action": "skip", "reason": "own-mr", "ownReview": "eligible"},
        {"iid": 52, "author": "me", "title": "B", "action": "skip", "reason": "own-mr"},
        {"iid": 53, "author": "me", "title": "C", "action": "skip", "reason": "own-mr"}]})"));
    model_->startOwnReviews();
    ASSERT_EQ(model_->reviews().all.size(), 1u);
    EXPECT_EQ(model_->reviews().all.front().iid, 51);
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }));
}

} // namespace
} // namespace tessaline
