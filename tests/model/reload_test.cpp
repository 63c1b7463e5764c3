// Reading the bot's files: what a reload changes, what it leaves alone, and
// the files the real stand-in bot writes.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::ModelTest;
using testing::SignalLog;
using testing::waitUntil;
using testing::writeFile;

std::string runLine(const std::string& id, int iid) {
    return R"({"id":")" + id + R"(","iid":)" + std::to_string(iid) +
           R"(,"headSha":"abc","startedAt":"2026-12-16T07:00:00.000Z","finishedAt":"2026-12-16T07:05:00.000Z","outcome":"shadow"})";
}

class Reload : public ModelTest {};

TEST_F(Reload, NothingChangedTellsOnlyTheClock) {
    runBot({"tick"});
    makeModel();
    settle();
    ASSERT_TRUE(model_->state());
    ASSERT_FALSE(model_->runs().empty());
    SignalLog log(*model_);
    now_ += 5s;
    model_->reload();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"clockChanged"}));
    EXPECT_EQ(log.coarse(), 1u);
    EXPECT_EQ(model_->clock(), now_);
}

TEST_F(Reload, ReadsWhatTheBotsTickWrote) {
    makeModel();
    settle();
    EXPECT_FALSE(model_->state());
    EXPECT_TRUE(model_->runs().empty());
    EXPECT_FALSE(model_->tickQueue());

    runBot({"tick"});
    SignalLog log(*model_);
    model_->reload();
    ASSERT_TRUE(model_->state());
    EXPECT_TRUE(model_->state()->inProgress.empty());
    EXPECT_EQ(model_->runs().size(), 2u);
    EXPECT_TRUE(model_->tickQueue());
    EXPECT_FALSE(model_->tickQueueError());
    EXPECT_TRUE(model_->lastUsage());
    EXPECT_FALSE(model_->tickRunning());
    const auto names = log.names();
    for (const char* name : {"stateChanged", "runsChanged", "tickQueueChanged", "lastUsageChanged", "clockChanged"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
}

TEST_F(Reload, RunsAreParsedOnlyWhenTheStampChanges) {
    const std::string runs = statePath("runs.jsonl");
    writeFile(runs, runLine("r1", 1) + "\n");
    const timespec fixed[2] = {{1'700'000'000, 0}, {1'700'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, runs.c_str(), fixed, 0), 0);
    makeModel();
    settle();
    ASSERT_EQ(model_->runs().size(), 1u);

    // Unchanged, once the stamp has settled: not read. Runs that are not the
    // file's stay as they were set.
    AppModelTestAccess access{*model_};
    std::int64_t ahead = 0;
    access.setFileClock([&] { return realTimeNanoseconds() + ahead; });
    model_->reload();
    ASSERT_EQ(model_->runs().size(), 1u);
    ahead = fileStampSettleNanoseconds + 1'000'000'000;
    model_->reload(); // read once more, now with a stamp that vouches for it
    access.setRuns({});
    model_->reload();
    EXPECT_TRUE(model_->runs().empty());

    // Same size, the modification time set back, other content: the change
    // time tells, and it is read.
    writeFile(runs, runLine("r2", 2) + "\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, runs.c_str(), fixed, 0), 0);
    model_->reload();
    EXPECT_EQ(model_->runs().front().iid, 2);

    // Appending a line is read.
    writeFile(runs, runLine("r2", 2) + "\n" + runLine("r3", 3) + "\n");
    model_->reload();
    ASSERT_EQ(model_->runs().size(), 2u);
    EXPECT_EQ(model_->runs().back().iid, 3);

    // A missing file gives no runs, and is looked at every time.
    std::filesystem::remove(runs);
    model_->reload();
    EXPECT_TRUE(model_->runs().empty());
    writeFile(runs, runLine("r4", 4) + "\n");
    model_->reload();
    EXPECT_EQ(model_->runs().size(), 1u);
}

// queue.json is read again only when its stamp changed or had not settled,
// as runs.jsonl: even a rewrite of the same size whose modification time is
// set back is seen.
TEST_F(Reload, TheQueueIsParsedOnlyWhenTheStampChanges) {
    const std::string queue = statePath("queue.json");
    const auto decision = [](const std::string& title) {
        return R"({"generatedAt":"2026-12-16T07:00:00.000Z","decisions":[{"project":"group/app","iid":7,"author":"jana","title":")" +
               title + R"(","action":"go","reason":"eligible"}]})";
    };
    const auto stamp = [&](long seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        return ::utimensat(AT_FDCWD, queue.c_str(), times, 0) == 0;
    };
    const auto title = [&] {
        return model_->tickQueue() && !model_->tickQueue()->decisions.empty() ? model_->tickQueue()->decisions[0].title
                                                                               : std::string("(none)");
    };
    writeFile(queue, decision("Prvni"));
    ASSERT_TRUE(stamp(1'700'000'000));
    makeModel();
    settle();
    ASSERT_EQ(title(), "Prvni");

    // Unchanged, once the stamp has settled: not read, so a queue that is
    // not the file's stays as it was set.
    AppModelTestAccess access{*model_};
    std::int64_t ahead = 0;
    access.setFileClock([&] { return realTimeNanoseconds() + ahead; });
    model_->reload();
    ASSERT_EQ(title(), "Prvni");
    ahead = fileStampSettleNanoseconds + 1'000'000'000;
    model_->reload(); // read once more, now with a stamp that vouches for it
    access.setTickQueue(std::nullopt);
    model_->reload();
    EXPECT_EQ(title(), "(none)");

    struct Step {
        const char* what;
        std::string text;
        long seconds; // 0: the file is removed
        std::string seen;
    };
    const Step steps[] = {
        {"same size, same modification time: read", decision("Druha"), 1'700'000'000, "Druha"},
        {"same size, a second later: read", decision("Treti"), 1'700'000'001, "Treti"},
        {"another size, the same time: read", decision("Ctvrta!"), 1'700'000'001, "Ctvrta!"},
        {"a broken file keeps the queue", "{\"decisions\": [", 1'700'000'002, "Ctvrta!"},
        {"missing: no queue", "", 0, "(none)"},
        {"back, with the first stamp again: read", decision("Pata!!"), 1'700'000'000, "Pata!!"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (step.seconds == 0) {
            std::filesystem::remove(queue);
        } else {
            writeFile(queue, step.text);
            ASSERT_TRUE(stamp(step.seconds));
        }
        model_->reload();
        EXPECT_EQ(title(), step.seen);
    }
    EXPECT_FALSE(model_->tickQueueError()) << "a missing file clears the error of the broken one";
}

// The bot replaces queue.json and runs.jsonl by renaming a new file into
// place; a new file takes its times from the kernel's coarse clock, so quick
// replaces of the same size may carry equal times. Two replaces between
// reloads may even bring back the inode of the file last read (ext4 reuses
// freed inode numbers), and with it the whole stamp. Every reload still
// shows the newest content.
TEST_F(Reload, QuickReplacesOfTheSameSizeAreAllSeen) {
    const std::string queue = statePath("queue.json");
    const std::string runs = statePath("runs.jsonl");
    const auto title = [](int round) {
        char text[8];
        std::snprintf(text, sizeof text, "R%05d", round); // every round the same size
        return std::string(text);
    };
    const auto decision = [&](int round) {
        return R"({"generatedAt":"2026-12-16T07:00:00.000Z","decisions":[{"project":"group/app","iid":7,"author":"jana","title":")" +
               title(round) + R"(","action":"go","reason":"eligible"}]})";
    };
    testing::replaceFile(queue, decision(0));
    testing::replaceFile(runs, runLine("r0", 10000) + "\n");
    makeModel();
    settle();
    int stale = 0;
    for (int round = 1; round <= 200; ++round) {
        const int last = 2 * round;
        for (const int version : {last - 1, last}) { // two replaces per reload
            testing::replaceFile(queue, decision(version));
            testing::replaceFile(runs, runLine("r0", 10000 + version) + "\n");
        }
        model_->reload();
        const auto& decisions = model_->tickQueue() ? model_->tickQueue()->decisions
                                                    : std::vector<DryRunReport::Decision>();
        const bool queueSeen = decisions.size() == 1 && decisions[0].title == title(last);
        const bool runsSeen = model_->runs().size() == 1 && model_->runs()[0].iid == 10000 + last;
        if (!queueSeen || !runsSeen) ++stale;
    }
    EXPECT_EQ(stale, 0) << "reloads that showed an older queue or older runs, of 200";
}

// A read that fails (here out of file descriptors, as near the process's
// limit; an I/O error or a stale handle on a network home alike) keeps what
// was shown and is tried again by itself, even when the files had settled: a
// failed read is not remembered as read.
TEST_F(Reload, AFailedReadKeepsWhatWasShownAndIsReadAgain) {
    const std::string queue = statePath("queue.json");
    const std::string runs = statePath("runs.jsonl");
    const auto decision = [](const std::string& title) {
        return R"({"generatedAt":"2026-12-16T07:00:00.000Z","decisions":[{"project":"group/app","iid":7,"author":"jana","title":")" +
               title + R"(","action":"go","reason":"eligible"}]})";
    };
    const auto shown = [&] {
        std::string text = model_->tickQueue() && !model_->tickQueue()->decisions.empty()
                               ? model_->tickQueue()->decisions[0].title
                               : "no queue";
        for (const auto& run : model_->runs()) text += " " + std::to_string(run.iid);
        return text;
    };
    // One reload with no descriptor left to open a file with.
    const auto reloadWithoutDescriptors = [&] {
        rlimit limit {};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(lowest, 0);
        ::close(lowest);
        rlimit squeezed = limit;
        squeezed.rlim_cur = static_cast<rlim_t>(lowest);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &squeezed), 0);
        model_->reload();
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    };

    makeModel();
    settle();
    ASSERT_EQ(shown(), "no queue");
    // Every stamp from here on is taken long after the writes: settled.
    AppModelTestAccess access{*model_};
    access.setFileClock([] { return realTimeNanoseconds() + 2 * fileStampSettleNanoseconds; });

    writeFile(queue, decision("Prvni"));
    writeFile(runs, runLine("r1", 1) + "\n");
    reloadWithoutDescriptors();
    EXPECT_EQ(shown(), "no queue") << "nothing could be read";
    EXPECT_TRUE(waitUntil([&] { return shown() == "Prvni 1"; }, 10)) << "read again by itself: " << shown();
    for (int reload = 1; reload <= 3; ++reload) {
        model_->reload();
        EXPECT_EQ(shown(), "Prvni 1") << "reload " << reload;
    }

    // Failing while something is shown: it stays, and the new files come next.
    writeFile(statePath("state.json"), R"({"pausedUntil":"2027-01-15T12:00:00.000Z"})");
    model_->reload();
    ASSERT_TRUE(model_->state());
    const auto state = model_->state();
    writeFile(statePath("state.json"), "{}");
    writeFile(queue, decision("Druha"));
    writeFile(runs, runLine("r1", 1) + "\n" + runLine("r2", 2) + "\n");
    reloadWithoutDescriptors();
    EXPECT_EQ(shown(), "Prvni 1");
    EXPECT_EQ(model_->state(), state);
    EXPECT_TRUE(model_->stateReadFailed());
    EXPECT_TRUE(model_->botBusy()) << "nothing waiting for the bot goes ahead";
    EXPECT_FALSE(model_->tickQueueError());
    EXPECT_TRUE(model_->readErrors().empty());
    EXPECT_TRUE(waitUntil([&] { return shown() == "Druha 1 2"; }, 10)) << shown();
    EXPECT_TRUE(model_->readErrors().empty()) << "healed by its retry";

    // Missing files count as read: nothing is shown.
    std::filesystem::remove(queue);
    std::filesystem::remove(runs);
    model_->reload();
    EXPECT_EQ(shown(), "no queue");
}

TEST_F(Reload, OnlyTheLastMebibyteOfRunsCounts) {
    const std::string runs = statePath("runs.jsonl");
    std::string text;
    int count = 0;
    while (text.size() < AppModel::runsTailBytes + 5000) {
        ++count;
        text += runLine("run", count) + "\n";
    }
    writeFile(runs, text);
    makeModel();
    settle();
    ASSERT_FALSE(model_->runs().empty());
    EXPECT_LT(model_->runs().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(model_->runs().back().iid, count);
    // The cut first line is dropped, not half read: every run is whole.
    for (const auto& run : model_->runs()) EXPECT_EQ(run.headSha, "abc");
}

TEST_F(Reload, ABrokenQueueKeepsTheLastOne) {
    runBot({"tick"});
    makeModel();
    settle();
    ASSERT_TRUE(model_->tickQueue());
    const auto queue = model_->tickQueue();

    writeFile(statePath("queue.json"), "{\"decisions\": [");
    model_->reload();
    EXPECT_EQ(model_->tickQueue(), queue);
    ASSERT_TRUE(model_->tickQueueError());
    EXPECT_TRUE(model_->tickQueueError()->starts_with("queue.json nejde přečíst: ")) << *model_->tickQueueError();

    // The same broken file again changes nothing.
    SignalLog log(*model_);
    model_->reload();
    EXPECT_EQ(log.names(), (std::vector<std::string>{"clockChanged"}));

    std::filesystem::remove(statePath("queue.json"));
    model_->reload();
    EXPECT_FALSE(model_->tickQueue());
    EXPECT_FALSE(model_->tickQueueError());
}

// "state.json" and the queue are read whole as UTF-8 text: bytes that are
// not UTF-8 are broken, as text that does not parse: the last state and queue
// stay, and the queue's error says why. The tails repair them.
TEST_F(Reload, WholeFilesThatAreNotUTF8AreUnreadable) {
    runBot({"tick"});
    makeModel();
    settle();
    ASSERT_TRUE(model_->state());
    ASSERT_TRUE(model_->tickQueue());
    const auto queue = model_->tickQueue();
    for (const char* name : {"state.json", "queue.json"}) {
        const auto text = fileText(statePath(name));
        ASSERT_TRUE(text && text->starts_with("{")) << name;
        writeFile(statePath(name), "{\"note\":\"\xff\"," + text->substr(1));
    }
    const auto state = model_->state();
    model_->reload();
    EXPECT_EQ(model_->state(), state);
    EXPECT_TRUE(model_->stateReadFailed());
    EXPECT_EQ(model_->tickQueue(), queue);
    EXPECT_EQ(model_->tickQueueError(), "queue.json nejde přečíst: invalid UTF-8 at offset 9");
}

TEST_F(Reload, JobsWhoseProcessEndedAreDropped) {
    // This process runs; pid 1 exists (another user's, or ours as root);
    // the largest pid is not in use.
    writeFile(statePath("state.json"), R"({"inProgress":{
        "1":{"iid":1,"pid":)" + std::to_string(::getpid()) + R"(},
        "2":{"iid":2,"pid":1},
        "3":{"iid":3},
        "4":{"iid":4,"pid":2147483647}}})");
    makeModel();
    settle();
    ASSERT_TRUE(model_->state());
    std::vector<std::int64_t> iids;
    for (const auto& job : model_->state()->inProgress) iids.push_back(job.iid);
    EXPECT_EQ(iids, (std::vector<std::int64_t>{1, 2, 3}));
}

TEST_F(Reload, UnreadableFilesGiveEmptyValues) {
    writeFile(statePath("state.json"), "not json");
    writeFile(statePath("limit-notice.json"), R"({"reason":"five-hour-limit","at":"2026-12-16T07:00:00Z"})");
    writeFile(statePath("weekly-budget-notice.json"), "[]");
    std::filesystem::create_directories(statePath("tick.lock"));
    makeModel();
    settle();
    EXPECT_FALSE(model_->state());
    ASSERT_TRUE(model_->limitNotice());
    EXPECT_EQ(model_->limitNotice()->reason, "five-hour-limit");
    EXPECT_FALSE(model_->weeklyBudgetNotice());
    EXPECT_TRUE(model_->tickRunning()) << "a lock folder without pid is held";
    EXPECT_TRUE(model_->runs().empty());
    EXPECT_TRUE(model_->recentErrors().empty());
}

TEST_F(Reload, RecentErrorsComeFromTheLogTail) {
    const std::string log = statePath("agent.err");
    makeModel();
    settle();
    ASSERT_EQ(model_->environment().logFile, log) << "the default log";
    writeFile(log, std::string(R"({"ts":"2027-01-15T08:00:00.000Z","level":"error","msg":"old"})") + "\n" +
                       R"({"ts":"2027-01-15T08:20:00.000Z","level":"error","msg":"fresh"})" + "\n");
    now_ = *ISODate::parse("2027-01-15T08:25:00.000Z");
    model_->reload();
    ASSERT_EQ(model_->recentErrors().size(), 1u);
    EXPECT_EQ(model_->recentErrors().front().msg, "fresh");
}

} // namespace
} // namespace tessaline
