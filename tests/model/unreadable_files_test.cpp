// The bot's files when a read of one fails, as bad luck has it (no descriptor
// left, an I/O error or a stale handle on a network home, no access, no
// memory): what was read before stays, nothing is decided on it, the files
// are read again by themselves, and a failure that lasts is told.
#include "switching_fixture.h"

#include "model/updater.h"

#include "model/popover/header_plan.h"
#include "core/bot_paths.h"
#include "core/isolated_text.h"
#include "core/labels_status.h"
#include "model/file_tail.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <sstream>

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::ModelTest;
using testing::SwitchingTest;
using testing::SignalLog;
using testing::spin;
using testing::waitUntil;
using testing::writeFile;

const int passingErrors[] = {EMFILE, EIO, ESTALE, EACCES, ENOMEM};

// Why a read failed, as the texts say it.
std::string reasonOf(int error) {
    switch (error) {
    case EMFILE: return "je otevřeno příliš mnoho souborů";
    case EIO: return "chyba vstupu a výstupu";
    case ESTALE: return "zastaralý odkaz na síťový soubor";
    case EACCES: return "chybí oprávnění ke čtení";
    case ENOMEM: return "nedostatek paměti";
    }
    return "?";
}

std::string failureText(const std::string& name, int error) { return name + " nejde přečíst: " + reasonOf(error); }
// As the header tells it: the file's name isolated.
std::string toldText(const std::string& name, int error) { return failureText(isolated(name), error); }

class UnreadableFiles : public ModelTest {
protected:
    // Everything the model made of the bot's files, on one line each.
    std::string shown() const {
        std::ostringstream out;
        const auto& state = model_->state();
        out << "state:";
        if (state) {
            for (const auto& job : state->inProgress) out << " !" << job.iid;
            if (state->pausedUntil) out << " paused";
        } else {
            out << " none";
        }
        out << "\nruns:";
        for (const auto& run : model_->runs()) out << " " << run.iid;
        out << "\nusage: " << model_->lastUsage().has_value() << " " << model_->usageByProvider().size();
        out << "\nlimit: " << (model_->limitNotice() ? model_->limitNotice()->reason : "none");
        out << "\nweekly: " << (model_->weeklyBudgetNotice() ? model_->weeklyBudgetNotice()->reason : "none");
        out << "\nerrors:";
        for (const auto& record : model_->recentErrors()) out << " " << record.msg;
        out << "\nqueue:";
        if (model_->tickQueue())
            for (const auto& decision : model_->tickQueue()->decisions) out << " " << decision.iid;
        else
            out << " none";
        if (model_->tickQueueError()) out << " error";
        return out.str();
    }

    // The bot wrote: the watcher hands the change over, the model drains it
    // on its own turn of the event loop.
    void botWrote(const std::string& name) {
        watches_->deliver({statePath(name)});
        spin();
    }

    static std::string queueOf(int iid) {
        return R"({"generatedAt":"2027-01-15T08:00:00.000Z","decisions":[{"project":"group/app","iid":)" +
               std::to_string(iid) + R"(,"author":"jana","title":"MR","action":"go","reason":"eligible"}]})";
    }
    static std::string runOf(int iid) {
        return R"({"id":"r)" + std::to_string(iid) + R"(","iid":)" + std::to_string(iid) +
               R"(,"headSha":"abc","startedAt":"2027-01-15T07:00:00.000Z","finishedAt":"2027-01-15T07:05:00.000Z","outcome":"shadow"})" +
               "\n";
    }
    static std::string errorOf(const std::string& message) {
        return R"({"ts":"2027-01-15T08:00:00.000Z","level":"error","msg":")" + message + "\"}\n";
    }

    // The tick's files, and a state, notices and a log of our own.
    void writeFirstFiles() {
        runBot({"tick"});
        writeFile(statePath("state.json"), R"({"inProgress":{"7":{"iid":7,"pid":)" + std::to_string(::getpid()) +
                                                R"(}},"pausedUntil":"2027-01-15T12:00:00.000Z"})");
        writeFile(statePath("limit-notice.json"), R"({"reason":"five-hour-limit","at":"2027-01-15T07:00:00Z"})");
        writeFile(statePath("weekly-budget-notice.json"), R"({"reason":"weekly-budget","at":"2027-01-15T07:00:00Z"})");
        writeFile(statePath("agent.err"), errorOf("first"));
        writeFile(statePath("queue.json"), queueOf(1));
        now_ = *ISODate::parse("2027-01-15T08:05:00.000Z");
    }
};

// Each file stands alone: a failed read of it keeps everything made of it
// while the others go on, and once it reads again it shows what it holds,
// a missing file its empty value as ever.
TEST_F(UnreadableFiles, AFailedReadKeepsWhatTheFileGaveUntilItReadsAgain) {
    writeFirstFiles();
    makeModel();
    settle();
    AppModelTestAccess access{*model_};
    access.setFileClock([] { return realTimeNanoseconds() + 2 * fileStampSettleNanoseconds; });
    model_->reload();
    const std::string first = shown();
    ASSERT_EQ(first, "state: !7 paused\nruns: 101 102\nusage: 1 1\nlimit: five-hour-limit\nweekly: weekly-budget\n"
                     "errors: first\nqueue: 1")
        << first;

    const struct Row {
        const char* file;
        std::function<void()> change;
    } rows[] = {
        {"state.json", [&] { std::filesystem::remove(statePath("state.json")); }},
        {"runs.jsonl", [&] { writeFile(statePath("runs.jsonl"), runOf(3)); }},
        {"usage.jsonl", [&] { std::filesystem::remove(statePath("usage.jsonl")); }},
        {"limit-notice.json", [&] { std::filesystem::remove(statePath("limit-notice.json")); }},
        {"weekly-budget-notice.json", [&] { writeFile(statePath("weekly-budget-notice.json"), "[]"); }},
        {"agent.err", [&] { writeFile(statePath("agent.err"), errorOf("second")); }},
        {"queue.json", [&] { writeFile(statePath("queue.json"), queueOf(2)); }},
    };
    int at = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const int error = passingErrors[at++ % std::size(passingErrors)];
        const std::string before = shown();
        row.change();
        readFaults_->fail(statePath(row.file), error, 1);
        botWrote(row.file);
        EXPECT_EQ(shown(), before) << "a failed read changes nothing";
        EXPECT_EQ(model_->stateReadFailed(), std::string(row.file) == "state.json");
        EXPECT_TRUE(model_->readErrors().empty()) << "one failure is not told";
        EXPECT_FALSE(model_->tickQueueError());
        // Read again by itself, without another write of the bot.
        ASSERT_TRUE(waitUntil([&] { return shown() != before; }, 10));
        EXPECT_FALSE(model_->stateReadFailed());
        EXPECT_FALSE(access.rereadPlanned()) << "nothing failed any more";
    }
    EXPECT_EQ(shown(), "state: none\nruns: 3\nusage: 0 0\nlimit: none\nweekly: none\nerrors: second\nqueue: 2");
}

// A failure that its retry meets again is told, for the queue where a broken
// queue is told and for every other file in the popover's header; it goes
// once a read succeeds. One failure healed by its retry tells nothing.
TEST_F(UnreadableFiles, AFailureThatLastsIsToldAndGoesWhenTheFileReads) {
    writeFirstFiles();
    makeModel();
    settle();
    const std::string first = shown();
    ASSERT_TRUE(model_->readErrors().empty());

    // queue.json and runs.jsonl turn unreadable, as a file written by the bot
    // run once as root; the bot writes both meanwhile.
    readFaults_->fail(statePath("queue.json"), EACCES);
    readFaults_->fail(statePath("runs.jsonl"), EACCES);
    readFaults_->fail(statePath("agent.err"), EIO);
    writeFile(statePath("queue.json"), queueOf(2));
    writeFile(statePath("runs.jsonl"), runOf(3));
    botWrote("queue.json");
    EXPECT_EQ(shown(), first);
    EXPECT_FALSE(model_->tickQueueError());
    ASSERT_TRUE(waitUntil([&] { return model_->tickQueueError().has_value(); }, 10));
    EXPECT_EQ(model_->tickQueueError(), failureText("queue.json", EACCES));
    EXPECT_EQ(model_->readErrors(),
              (std::vector<std::string>{toldText("runs.jsonl", EACCES), toldText("agent.err", EIO)}));
    EXPECT_EQ(model_->tickQueue()->decisions.at(0).iid, 1) << "the last queue stays";
    const HeaderPlan header = HeaderPlan::make(*model_, now_, Calendar("Europe/Prague"));
    EXPECT_EQ(header.readErrorLines, model_->readErrors());

    // Readable again: at the next retry everything shows, and the texts go.
    readFaults_->clear();
    ASSERT_TRUE(waitUntil([&] { return model_->readErrors().empty(); }, 10));
    EXPECT_FALSE(model_->tickQueueError());
    EXPECT_EQ(model_->tickQueue()->decisions.at(0).iid, 2);
    ASSERT_EQ(model_->runs().size(), 1u);
    EXPECT_EQ(model_->runs()[0].iid, 3);
    EXPECT_TRUE(HeaderPlan::make(*model_, now_, Calendar("Europe/Prague")).readErrorLines.empty());

    // One failure of each file, healed by its retry: no word of it.
    SignalLog log(*model_);
    for (const char* name : {"state.json", "runs.jsonl", "queue.json", "usage.jsonl", "agent.err"})
        readFaults_->fail(statePath(name), ESTALE, 1);
    writeFile(statePath("queue.json"), queueOf(3));
    botWrote("queue.json");
    ASSERT_TRUE(waitUntil([&] { return model_->tickQueue()->decisions.at(0).iid == 3; }, 10));
    const auto names = log.names();
    for (const char* name : {"readErrorsChanged", "tickQueueErrorChanged", "stateChanged"})
        EXPECT_EQ(std::count(names.begin(), names.end(), name), 0) << name;
}

// The retries come soon at first, then less often, and at last once a
// periodic pass: a failure that lasts costs one read of the files in 30 s.
// Reloads in between do not put a planned retry off; nothing is planned
// while every file reads.
TEST_F(UnreadableFiles, RetriesBackOffToOncePerPass) {
    writeFirstFiles();
    makeModel();
    settle();
    AppModelTestAccess access{*model_};
    EXPECT_FALSE(access.rereadPlanned());

    readFaults_->fail(statePath("usage.jsonl"), EIO);
    botWrote("usage.jsonl");
    ASSERT_TRUE(access.rereadPlanned());
    EXPECT_EQ(access.rereadInterval(), 1000);
    // The first retry comes by itself.
    const int readsBefore = readFaults_->reads[statePath("usage.jsonl")];
    ASSERT_TRUE(waitUntil([&] { return readFaults_->reads[statePath("usage.jsonl")] > readsBefore; }, 10));
    spin();
    EXPECT_EQ(access.rereadInterval(), 2000);
    botWrote("state.json");
    EXPECT_EQ(access.rereadInterval(), 2000) << "a reload in between plans nothing new";
    for (const int interval : {4000, 8000, 16000, 30000, 30000, 30000}) {
        access.rereadNow();
        EXPECT_TRUE(access.rereadPlanned());
        EXPECT_EQ(access.rereadInterval(), interval);
    }
    // The periodic pass reads nothing itself.
    const int reads = readFaults_->reads[statePath("usage.jsonl")];
    access.periodicPass();
    EXPECT_EQ(readFaults_->reads[statePath("usage.jsonl")], reads);

    // Another file that fails now is read again soon, not in 30 s.
    readFaults_->fail(statePath("state.json"), EIO);
    botWrote("state.json");
    EXPECT_EQ(access.rereadInterval(), 1000);
    access.rereadNow();
    EXPECT_EQ(access.rereadInterval(), 2000);

    readFaults_->clear();
    access.rereadNow();
    EXPECT_FALSE(access.rereadPlanned());
    // A new failure starts soon again.
    readFaults_->fail(statePath("usage.jsonl"), EIO, 1);
    botWrote("usage.jsonl");
    EXPECT_EQ(access.rereadInterval(), 1000);
}

// The bot's log that cannot be read keeps the errors of its last good read
// only while they are recent: the status does not stay "error" for ever.
TEST_F(UnreadableFiles, ErrorsOfALogThatCannotBeReadStillAgeOut) {
    writeFirstFiles();
    makeModel();
    settle();
    ASSERT_EQ(model_->recentErrors().size(), 1u);
    readFaults_->fail(statePath("agent.err"), EIO);
    now_ += 5min; // 10 min after the error
    botWrote("agent.err");
    EXPECT_EQ(model_->recentErrors().size(), 1u);
    now_ += 6min; // 16 min after it
    botWrote("agent.err");
    EXPECT_TRUE(model_->recentErrors().empty());
}

// New paths start afresh: a failure there is one failure, told only when its
// retry fails too.
TEST_F(UnreadableFiles, NewPathsStartTheCountAfresh) {
    writeFirstFiles();
    makeModel();
    settle();
    readFaults_->fail(statePath("runs.jsonl"), EIO);
    botWrote("runs.jsonl");
    ASSERT_TRUE(waitUntil([&] { return !model_->readErrors().empty(); }, 10));
    const BotEnvironment environment = model_->environment();
    model_->applyAppSettings(environment.repoPath, environment.nodePath, environment.label);
    EXPECT_TRUE(model_->readErrors().empty()) << "one failure at the paths given";
    EXPECT_TRUE(AppModelTestAccess{*model_}.rereadPlanned());
    EXPECT_EQ(AppModelTestAccess{*model_}.rereadInterval(), 1000);
    ASSERT_TRUE(waitUntil([&] { return !model_->readErrors().empty(); }, 10));
}

// A socket bound at the path, as a program serving it leaves one.
void makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path) << path;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
    ::close(fd);
}

// Each usual reason a read fails for is told in our own words, whether bad
// luck brings it or something else stands in the file's place; the queue's
// text says it as the header does. Any other reason is told as the system
// words it.
TEST_F(UnreadableFiles, EachFailureIsToldInItsOwnWords) {
    writeFirstFiles();
    makeModel();
    settle();
    AppModelTestAccess access{*model_};
    const std::string systemWords = std::error_code(ETIMEDOUT, std::generic_category()).message();
    // Bad luck meets the file as the bot writes it anew.
    const auto failing = [this](int error) {
        return [this, error](const std::string& path) {
            testing::replaceFile(path, *fileText(path));
            readFaults_->fail(path, error);
        };
    };
    const auto replacedBy = [&](std::function<void(const std::string&)> make) {
        return [make](const std::string& path) {
            std::filesystem::remove(path);
            make(path);
        };
    };
    const struct Row {
        const char* file;
        std::function<void(const std::string&)> make;
        std::string reason;
    } rows[] = {
        {"state.json", failing(EACCES), "chybí oprávnění ke čtení"},
        {"usage.jsonl", failing(EPERM), "chybí oprávnění ke čtení"},
        {"state.json", replacedBy([](const std::string& path) { std::filesystem::create_directory(path); }),
         "na místě souboru je složka"},
        {"queue.json", replacedBy([](const std::string& path) { std::filesystem::create_directory(path); }),
         "na místě souboru je složka"},
        {"limit-notice.json", replacedBy([](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }),
         "není to obyčejný soubor"},
        {"weekly-budget-notice.json", replacedBy(makeSocket), "není to obyčejný soubor"},
        {"runs.jsonl", replacedBy([](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); }),
         "není to obyčejný soubor"},
        {"agent.err", failing(EIO), "chyba vstupu a výstupu"},
        {"state.json", failing(EMFILE), "je otevřeno příliš mnoho souborů"},
        {"runs.jsonl", failing(ENFILE), "je otevřeno příliš mnoho souborů"},
        {"queue.json", failing(ESTALE), "zastaralý odkaz na síťový soubor"},
        {"usage.jsonl", failing(ENOMEM), "nedostatek paměti"},
        {"state.json",
         replacedBy([](const std::string& path) {
             std::ofstream(path).close();
             std::filesystem::resize_file(path, wholeFileLimit + 1);
         }),
         "soubor je příliš velký"},
        {"limit-notice.json", replacedBy([](const std::string& path) { std::filesystem::create_symlink(path, path); }),
         "symbolické odkazy tvoří smyčku"},
        {"state.json", failing(ETIMEDOUT), systemWords},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.file) + ": " + row.reason);
        const std::string path = statePath(row.file);
        const std::string kept = *fileText(path);
        row.make(path);
        botWrote(row.file);
        access.rereadNow();
        const std::string text = std::string(row.file) + " nejde přečíst: " + row.reason;
        if (std::string(row.file) == "queue.json") {
            EXPECT_EQ(model_->tickQueueError(), text);
            EXPECT_TRUE(model_->readErrors().empty());
        } else {
            EXPECT_EQ(model_->readErrors(), std::vector<std::string>{isolated(row.file) + " nejde přečíst: " + row.reason});
        }
        readFaults_->clear();
        std::filesystem::remove(path);
        writeFile(path, kept);
        access.rereadNow();
        ASSERT_TRUE(model_->readErrors().empty());
        ASSERT_FALSE(model_->tickQueueError());
    }
}

// The agent may send its standard error to /dev/null: that is no log, not a
// log that cannot be read, so nothing is told and nothing is read again for
// it. Any other special file where the log should be is a failure as ever.
TEST_F(UnreadableFiles, ALogSentToADeviceIsNoLog) {
    const std::string folder = home() + "/logs";
    std::filesystem::create_directories(folder);
    const struct Row {
        std::string path;
        std::function<void(const std::string&)> make;
        std::optional<std::string> told;
    } rows[] = {
        {"/dev/null", nullptr, std::nullopt},
        {folder + "/agent.fifo", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "není to obyčejný soubor"},
        {folder + "/agent.socket", makeSocket, "není to obyčejný soubor"},
        {folder + "/agent.folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "na místě souboru je složka"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        if (row.make) row.make(row.path);
        writeAgentPlist(row.path);
        model_.reset();
        makeModel();
        settle();
        ASSERT_EQ(model_->environment().logFile, row.path);
        AppModelTestAccess access{*model_};
        if (!row.told) {
            EXPECT_FALSE(access.rereadPlanned()) << "nothing to read again";
            model_->reload();
            EXPECT_FALSE(access.rereadPlanned());
            EXPECT_TRUE(model_->readErrors().empty());
            EXPECT_TRUE(model_->recentErrors().empty());
            continue;
        }
        EXPECT_TRUE(access.rereadPlanned());
        access.rereadNow();
        EXPECT_EQ(model_->readErrors(),
                  std::vector<std::string>{isolated(lastPathComponent(row.path)) + " nejde přečíst: " + *row.told});
    }
}

// queue.json whose bytes are not UTF-8 is a broken queue, as one whose JSON
// does not parse: it says so and the last queue stays. So does the state.
TEST_F(UnreadableFiles, AQueueThatIsNotUTF8IsBroken) {
    writeFirstFiles();
    makeModel();
    settle();
    writeFile(statePath("queue.json"), "{\"decisions\":[],\"note\":\"\xff\"}");
    writeFile(statePath("state.json"), "{\"note\":\"\xff\"}");
    botWrote("queue.json");
    ASSERT_TRUE(model_->tickQueue());
    EXPECT_EQ(model_->tickQueue()->decisions.at(0).iid, 1);
    EXPECT_EQ(model_->tickQueueError(), "queue.json nejde přečíst: invalid UTF-8 at offset 24");
    ASSERT_TRUE(model_->state());
    EXPECT_EQ(model_->state()->inProgress.size(), 1u);
    EXPECT_TRUE(model_->stateReadFailed());
}

// state.json whose bytes are not the bot's state (the bot writes it whole):
// cut to nothing in place, cut inside, not an object, not UTF-8, or a read
// that ended before the file's size while the file kept it (as a network
// file system that lost the rest of it gives). Each is a read
// that failed: the last good state stays, nothing is decided on it, it is
// read again by itself and told when it lasts, and a good state shows again
// with no reload by hand.
TEST_F(UnreadableFiles, AStateThatIsNotTheBotsIsAFailedRead) {
    writeFirstFiles();
    makeModel();
    settle();
    const std::string state = statePath("state.json");
    const auto good = fileText(state);
    ASSERT_TRUE(good && model_->state());
    const auto shownBefore = shown();
    const BotStatus status = model_->status();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::string reason;
    };
    const std::string cut = good->substr(0, good->size() / 2);
    const Case cases[] = {
        {"empty", [&] { writeFile(state, ""); }, "soubor je prázdný"},
        {"cut", [&] { writeFile(state, cut); }, "obsah není platný JSON (bajt " + std::to_string(cut.size()) + ")"},
        {"array", [&] { writeFile(state, "[]"); }, "obsah není objekt JSON"},
        {"not UTF-8", [&] { writeFile(state, "{\"note\":\"\xff\"}"); }, "obsah není v UTF-8 (bajt 9)"},
        {"short read", [&] { readFaults_->endEarly(state); }, "soubor se nepodařilo přečíst celý"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        botWrote("state.json");
        EXPECT_TRUE(model_->stateReadFailed());
        EXPECT_EQ(shown(), shownBefore);
        EXPECT_EQ(model_->status(), status);
        EXPECT_TRUE(model_->botBusy()) << "nothing waits on it to find the bot idle";
        ASSERT_TRUE(AppModelTestAccess{*model_}.rereadPlanned());
        // Read again by itself and told, in the form of the others.
        ASSERT_TRUE(waitUntil([&] { return !model_->readErrors().empty(); }, 10));
        EXPECT_EQ(model_->readErrors().front(), isolated("state.json") + " nejde přečíst: " + c.reason);
        EXPECT_EQ(model_->stateReadProblem(), "state.json nejde přečíst: " + c.reason);
        // Good again, with nothing handed over by the watcher.
        readFaults_->clear();
        std::filesystem::remove(state);
        writeFile(state, *good);
        ASSERT_TRUE(waitUntil([&] { return !model_->stateReadFailed(); }, 10));
        EXPECT_TRUE(model_->readErrors().empty());
        EXPECT_EQ(shown(), shownBefore);
    }
}

// A state folder the bot's report moves to whose first read fails: nothing of
// the folder before stays on show as the new one's, and what waits for an
// idle bot waits as for any state that could not be read.
TEST_F(UnreadableFiles, AMovedFolderThatCannotBeReadShowsNothingOfTheOld) {
    writeFirstFiles();
    const std::string moved = home() + "/elsewhere";
    std::filesystem::create_directories(moved);
    for (const char* name : {"state.json", "runs.jsonl", "queue.json", "usage.jsonl"})
        readFaults_->fail(moved + "/" + name, EIO);
    // The first status report names the other folder.
    writeFile(home() + "/scenario.json",
              R"({"commands":{"status":{"stdout":{"config":{"paths":{"state":")" + moved + R"("}},"projects":[]}}}})");
    environment_.set("TESSA_STANDIN_SCENARIO", home() + "/scenario.json");
    makeModel();
    ASSERT_TRUE(model_->state()) << "read in the folder before";
    ASSERT_FALSE(model_->runs().empty());
    ASSERT_TRUE(waitUntil([&] { return model_->environment().paths.stateDir == moved; }, 10));
    EXPECT_FALSE(model_->state());
    EXPECT_TRUE(model_->runs().empty());
    EXPECT_FALSE(model_->tickQueue());
    EXPECT_FALSE(model_->lastUsage());
    EXPECT_TRUE(model_->stateReadFailed());
    EXPECT_TRUE(model_->botBusy());
    // Read there again by itself once it can be.
    readFaults_->clear();
    writeFile(moved + "/state.json", R"({"pausedUntil":"2030-01-01T00:00:00Z"})");
    ASSERT_TRUE(waitUntil([&] { return model_->state() && model_->state()->pausedUntil; }, 10));
    EXPECT_FALSE(model_->stateReadFailed());
}

// A state that could not be read tells nothing of the bot's jobs: what waits
// for the bot to be idle (a switch-off or quit after the running reviews, a
// relaunch after an update, a tick asked for while one ran) waits on through
// it, and the view keeps the state read before.
class AStateThatCannotBeRead : public SwitchingTest {};

TEST_F(AStateThatCannotBeRead, ASwitchOffAndARelaunchWaitForTheReviewThroughIt) {
    // The review holds until the test lets it end.
    const std::string hold = home() + "/review-may-end";
    scenario(R"({"reviewSeconds": 1, "reviewHoldFile": ")" + hold +
             R"(", "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana", "draft": true}]})");
    makeSwitchingModel();
    await(model_->switchBot(true));
    ASSERT_TRUE(waitUntil([&] { return stateHas("lastTickAt"); }));
    // A review started from a terminal: the bot's job, not the application's.
    auto terminal = BotCLI(model_->environment()).run({"review", "42"}, 120);
    ASSERT_TRUE(waitUntil([&] { return jobPid("42") > 0; }));
    model_->reload();
    ASSERT_EQ(model_->startedElsewhere(), (std::vector<std::string>{"!42"}));
    answers_ = {StopDialog::Choice::finishFirst};
    await(model_->switchBot(false));
    ASSERT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::switchOff));
    Updater& updater = Updater::forModel(*model_);
    int relaunches = 0;
    UpdateItem item;
    item.version = item.displayVersion = QStringLiteral("1.5.0");
    ASSERT_TRUE(updater.shouldPostponeRelaunch(item, [&] { ++relaunches; }));
    AppModelTestAccess access{*model_};
    for (const int error : passingErrors) {
        SCOPED_TRACE(error);
        const auto state = model_->state();
        const BotStatus status = model_->status();
        ASSERT_EQ(model_->startedElsewhere(), (std::vector<std::string>{"!42"}));
        failState(error);
        access.periodicPass();
        spin(100);
        EXPECT_TRUE(model_->stateReadFailed());
        EXPECT_EQ(model_->state(), state);
        EXPECT_EQ(model_->status(), status) << "the popover and the icon show the review still";
        EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::switchOff));
        EXPECT_EQ(relaunches, 0);
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
        readFaults_->clear();
        ASSERT_TRUE(waitUntil([&] { return !model_->stateReadFailed(); }, 10));
    }

    // The review ends while the state cannot be read: still nothing goes
    // ahead, not even once its process is gone.
    failState(EIO);
    writeFile(hold, "");
    const ProcessResult ended = await(std::move(terminal));
    ASSERT_EQ(ended.ending, ProcessEnding::exited(0)) << ended.stderr;
    access.periodicPass();
    spin(100);
    EXPECT_EQ(model_->pendingStop(), std::optional(AppModel::PendingStop::switchOff));
    EXPECT_EQ(relaunches, 0);
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));

    // Readable again: read again by itself, the bot is idle, both go ahead.
    readFaults_->clear();
    ASSERT_TRUE(waitUntil([&] { return relaunches == 1 && model_->pendingStop() == std::nullopt && !model_->toggling(); },
                          30));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
    EXPECT_TRUE(model_->busyMergeRequests().empty());
}

TEST_F(AStateThatCannotBeRead, ATickAskedForWhileOneRanWaitsThroughIt) {
    askForATickWhileOneRuns();
    failState(ENOMEM);
    ASSERT_TRUE(waitUntil([&] { return agentRunning() == false; }));
    AppModelTestAccess{*model_}.periodicPass();
    const int reads = readFaults_->reads[statePath("state.json")];
    watches_->deliver({statePath("state.json")});
    // That reload and the retry after it.
    ASSERT_TRUE(waitUntil([&] { return readFaults_->reads[statePath("state.json")] >= reads + 2; }, 10));
    spin();
    EXPECT_EQ(countCalls({"tick"}), 2) << "not asked for on a state that could not be read";
    readFaults_->clear();
    ASSERT_TRUE(waitUntil([&] { return countCalls({"tick"}) == 3; }));
}

// Quitting or switching off while the state cannot be read: whether a review
// runs is not known, so the user is asked, as when reviews run, and told why;
// each choice does what it says: cancel changes nothing, finishing first
// waits until the state reads and shows nothing running (a quit asked for
// again meanwhile tells the bot to stop no second time), stopping now stops.
TEST_F(AStateThatCannotBeRead, AQuitOrSwitchOffAsksAndEachChoiceDoesWhatItSays) {
    using Choice = StopDialog::Choice;
    struct Case {
        bool quit;
        Choice answer;
    };
    const Case cases[] = {{false, Choice::cancel}, {false, Choice::finishFirst}, {false, Choice::stopNow},
                          {true, Choice::cancel},  {true, Choice::finishFirst},  {true, Choice::stopNow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quit ? "quit " : "switch-off ") + std::to_string(static_cast<int>(c.answer)));
        // A model of its own each time: a quit that went ahead is settled.
        ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
        ASSERT_EQ(agentLoadedNow(), std::optional<bool>(true));
        questions_.clear();
        const int stops = countCalls({"stop"});
        const int goAheads = goAheads_;
        failState(EISDIR);
        answers_ = {c.answer};
        std::optional<AppModel::TerminateReply> reply;
        if (c.quit)
            reply = model_->terminateReply();
        else
            await(model_->switchBot(false));
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_EQ(questions_.front(),
                  StopDialog::unreadState(c.quit, model_->stateReadProblem(), model_->stateRemedy()));
        EXPECT_NE(questions_.front().text.find("state.json nejde přečíst: "), std::string::npos);
        EXPECT_NE(questions_.front().text.find("známo"), std::string::npos) << questions_.front().text;
        switch (c.answer) {
        case Choice::retry:
        case Choice::quitAlone:
            FAIL() << "not a choice of this question";
        case Choice::cancel:
            if (c.quit) EXPECT_EQ(reply, AppModel::TerminateReply::terminateCancel);
            spin(100);
            EXPECT_EQ(model_->pendingStop(), std::nullopt);
            EXPECT_EQ(countCalls({"stop"}), stops);
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
            EXPECT_EQ(quits_ + goAheads_ - goAheads, 0);
            break;
        case Choice::finishFirst: {
            if (c.quit) EXPECT_EQ(reply, AppModel::TerminateReply::terminateCancel);
            const auto pending = c.quit ? AppModel::PendingStop::quit : AppModel::PendingStop::switchOff;
            EXPECT_EQ(model_->pendingStop(), pending);
            ASSERT_TRUE(waitUntil([&] { return countCalls({"stop"}) == stops + 1; }));
            if (c.quit) {
                // Asked again while it waits: the same question, no second stop.
                answers_ = {Choice::finishFirst};
                EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
                EXPECT_EQ(questions_.size(), 2u);
            }
            AppModelTestAccess{*model_}.periodicPass();
            spin(300);
            EXPECT_EQ(countCalls({"stop"}), stops + 1);
            EXPECT_EQ(model_->pendingStop(), pending);
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
            EXPECT_EQ(quits_, 0);
            readFaults_->clear();
            ASSERT_TRUE(waitUntil([&] { return model_->pendingStop() == std::nullopt && !model_->toggling(); }, 30));
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
            EXPECT_EQ(quits_, c.quit ? 1 : 0);
            quits_ = 0;
            break;
        }
        case Choice::stopNow:
            if (c.quit) {
                EXPECT_EQ(reply, AppModel::TerminateReply::terminateLater);
                ASSERT_TRUE(waitUntil([&] { return goAheads_ == goAheads + 1; }, 30));
            } else {
                ASSERT_TRUE(waitUntil([&] { return !model_->toggling(); }, 30));
            }
            EXPECT_EQ(model_->pendingStop(), std::nullopt);
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
            break;
        }
    }
}

// A folder in state.json's place: the bot itself cannot read its state and
// refuses to stop, which is told once; a further quit asks the same question
// but sends no second stop, and the quit goes ahead once the state reads.
TEST_F(AStateThatCannotBeRead, AFolderInItsPlaceRefusesTheStopAndTheQuitWaits) {
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    const std::string state = statePath("state.json");
    const auto good = fileText(state);
    ASSERT_TRUE(good);
    std::filesystem::remove(state);
    std::filesystem::create_directory(state);
    watches_->deliver({state});
    spin();
    ASSERT_TRUE(model_->stateReadFailed());
    const int stops = countCalls({"stop"});
    for (int asked = 1; asked <= 2; ++asked) {
        SCOPED_TRACE(asked);
        answers_ = {StopDialog::Choice::finishFirst};
        EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
        EXPECT_EQ(questions_.size(), std::size_t(asked));
        EXPECT_NE(questions_.back().text.find(model_->stateReadProblem()), std::string::npos);
        ASSERT_TRUE(waitUntil([&] { return countCalls({"stop"}) == stops + 1 && model_->notice(); }));
        spin(300);
        EXPECT_EQ(countCalls({"stop"}), stops + 1);
        EXPECT_TRUE(model_->notice()->starts_with("Zastavení se nepovedlo")) << *model_->notice();
        EXPECT_EQ(model_->pendingStop(), AppModel::PendingStop::quit);
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
    }
    std::filesystem::remove(state);
    writeFile(state, *good);
    ASSERT_TRUE(waitUntil([&] { return quits_ == 1; }, 30));
    // Nothing runs in the state read: the quit goes ahead without asking the
    // bot to stop once more.
    EXPECT_EQ(countCalls({"stop"}), stops + 1);
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
}

// A review that ended while the state could not be read is not named as
// running when the user quits or switches off: what runs is not known.
TEST_F(AStateThatCannotBeRead, AReviewWhoseProcessEndedIsNotNamed) {
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    for (const bool quit : {true, false}) {
        SCOPED_TRACE(quit ? "quit" : "switch-off");
        readFaults_->clear();
        // A process that stands for the review; it never outlives the test.
        const pid_t review = ::fork();
        ASSERT_GE(review, 0);
        if (review == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::pause();
            ::_exit(0);
        }
        auto reap = qScopeGuard([review] {
            ::kill(review, SIGKILL);
            ::waitpid(review, nullptr, 0);
        });
        writeFile(statePath("state.json"), R"({"inProgress":{"42":{"iid":42,"pid":)" + std::to_string(review) + "}}}");
        model_->reload();
        ASSERT_EQ(model_->busyMergeRequests(), (std::vector<std::string>{"!42"}));
        failState(EIO);
        reap.dismiss();
        ::kill(review, SIGKILL);
        ASSERT_EQ(::waitpid(review, nullptr, 0), review);
        questions_.clear();
        if (quit)
            EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateCancel);
        else
            await(model_->switchBot(false));
        ASSERT_EQ(questions_.size(), 1u);
        EXPECT_EQ(questions_.front(), StopDialog::unreadState(quit, model_->stateReadProblem(), model_->stateRemedy()));
    }
}

// At the session's end nothing is asked, whatever is not known.
TEST_F(AStateThatCannotBeRead, TheSessionsEndAsksNothing) {
    makeSwitchingModel();
    await(model_->switchBot(true));
    failState(EIO);
    model_->setSessionEnding();
    EXPECT_EQ(model_->terminateReply(), AppModel::TerminateReply::terminateNow);
    EXPECT_TRUE(questions_.empty());
}

// A relaunch waiting for the bot goes ahead once the state reads again, even
// when it reads as it was.
TEST_F(AStateThatCannotBeRead, ARelaunchGoesAheadOnceItReadsAsItWas) {
    makeSwitchingModel();
    Updater& updater = Updater::forModel(*model_);
    failState(EACCES);
    int relaunches = 0;
    UpdateItem item;
    item.version = item.displayVersion = QStringLiteral("1.5.0");
    ASSERT_TRUE(updater.shouldPostponeRelaunch(item, [&] { ++relaunches; })) << "the bot may be busy";
    spin(100);
    EXPECT_EQ(relaunches, 0);
    SignalLog log(*model_);
    readFaults_->clear();
    ASSERT_TRUE(waitUntil([&] { return relaunches == 1; }, 10));
    const auto names = log.names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "stateChanged"), 0) << "it read as it was";
}

// Whether the bot is stopped, which decides what starting with the
// application does, is known once the state reads.
TEST_F(AStateThatCannotBeRead, StartingWithTheApplicationWaitsUntilItReads) {
    defaults_->setValue("onboardingDone", true);
    defaults_->setValue("launchAtLoginOffered", true);
    makeSwitchingModel();
    await(model_->switchBot(true));
    runBot({"stop"});
    ASSERT_TRUE(stateHas("stoppedAt"));
    defaults_->setValue("botWanted", true);
    model_.reset();
    readFaults_->fail(statePath("state.json"), EIO);
    makeSwitchingModel();
    auto starting = model_->startBotWithApp();
    spin(500);
    EXPECT_EQ(countCalls({"start"}), 0);
    readFaults_->clear();
    await(std::move(starting));
    ASSERT_TRUE(waitUntil([&] { return !model_->toggling(); }));
    EXPECT_EQ(countCalls({"start"}), 1);
    EXPECT_FALSE(stateHas("stoppedAt"));
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
}

// Starting with the application decides once the state reads, on what is
// then; a switch the user made meanwhile is theirs, and the step is dropped:
// a switch-off is not undone, a switch-on not followed by a switch-off.
TEST_F(AStateThatCannotBeRead, StartingWithTheApplicationGivesWayToTheUsersSwitch) {
    defaults_->setValue("onboardingDone", true);
    defaults_->setValue("launchAtLoginOffered", true);
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "switched on meanwhile" : "switched off meanwhile");
        // Before: loaded and stopped; wanted off when the user will switch on.
        ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
        runBot({"stop"});
        defaults_->setValue("botWanted", !on);
        model_.reset();
        readFaults_->fail(statePath("state.json"), EIO);
        makeSwitchingModel();
        const int starts = countCalls({"start"});
        auto starting = model_->startBotWithApp();
        spin(300);
        if (on) {
            await(model_->switchBot(true));
        } else {
            answers_ = {StopDialog::Choice::finishFirst};
            await(model_->switchBot(false));
            EXPECT_EQ(model_->pendingStop(), AppModel::PendingStop::switchOff);
        }
        readFaults_->clear();
        await(std::move(starting));
        // Lifting the stop once the switch-off is done; for the switch-on,
        // once the state reads and shows the bot stopped.
        ASSERT_TRUE(waitUntil(
            [&] {
                return !model_->toggling() && model_->pendingStop() == std::nullopt &&
                       countCalls({"start"}) == starts + 1 && model_->state() && !model_->state()->isStopped();
            },
            30));
        spin(300);
        EXPECT_EQ(model_->pendingStop(), std::nullopt);
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(on));
        EXPECT_EQ(defaults_->value("botWanted").toBool(), on);
        EXPECT_EQ(countCalls({"start"}), starts + 1) << "once";
        ASSERT_TRUE(model_->state());
        EXPECT_FALSE(model_->state()->isStopped());
        EXPECT_EQ(model_->botSwitchOn(), on);
    }
}

// Switching on while the state cannot be read loads the agent and leaves the
// bot's stop alone, as whether it is stopped is not known: once the state
// reads and shows it stopped, the stop is lifted; not when the user switched
// off meanwhile.
TEST_F(AStateThatCannotBeRead, ASwitchOnStartsAStoppedBotOnceItReads) {
    for (const bool offMeanwhile : {false, true}) {
        SCOPED_TRACE(offMeanwhile ? "switched off meanwhile" : "left on");
        ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
        runBot({"stop"});
        model_->reload();
        // The first tick's reviews, if any, stop with it.
        answers_ = {StopDialog::Choice::stopNow};
        await(model_->switchBot(false));
        ASSERT_EQ(agentLoadedNow(), std::optional<bool>(false));
        answers_.clear();
        failState(EIO);
        const int starts = countCalls({"start"});
        await(model_->switchBot(true));
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
        EXPECT_EQ(countCalls({"start"}), starts) << "not on a state that could not be read";
        if (offMeanwhile) {
            answers_ = {StopDialog::Choice::stopNow};
            await(model_->switchBot(false));
            ASSERT_EQ(agentLoadedNow(), std::optional<bool>(false));
        }
        readFaults_->clear();
        if (!offMeanwhile) {
            ASSERT_TRUE(waitUntil([&] { return model_->state() && !model_->state()->isStopped(); }, 30));
            EXPECT_TRUE(model_->botSwitchOn());
        } else {
            ASSERT_TRUE(waitUntil([&] { return !model_->stateReadFailed(); }, 10));
            spin(300);
            EXPECT_TRUE(model_->state() && model_->state()->isStopped());
            EXPECT_EQ(agentLoadedNow(), std::optional<bool>(false));
        }
        EXPECT_EQ(countCalls({"start"}), starts + (offMeanwhile ? 0 : 1));
    }
}

// While the state has never been read, the header and the icon do not say
// that the bot is idle: they say that its state cannot be read.
TEST_F(AStateThatCannotBeRead, NeverReadIsNotIdle) {
    ASSERT_NO_FATAL_FAILURE(freshModelSwitchedOn());
    ASSERT_EQ(model_->status(), BotStatus::idle());
    model_.reset();
    readFaults_->fail(statePath("state.json"), EISDIR);
    makeSwitchingModel();
    ASSERT_TRUE(waitUntil([&] { return model_->agentLoaded() == std::optional<bool>(true); }));
    ASSERT_FALSE(model_->state());
    ASSERT_TRUE(model_->stateReadFailed());
    const BotStatus status = model_->status();
    EXPECT_EQ(status, BotStatus::error(model_->stateReadProblem()));
    const std::string text = Labels::status(status);
    EXPECT_TRUE(text.starts_with("Chyba: state.json nejde přečíst: ")) << text;
    EXPECT_EQ(HeaderPlan::make(*model_, now_, Calendar("UTC")).statusInk, StatusInk::bad);
    readFaults_->clear();
    ASSERT_TRUE(waitUntil([&] { return !model_->stateReadFailed(); }, 10));
    EXPECT_NE(model_->status(), status);
}

} // namespace
} // namespace tessaline
