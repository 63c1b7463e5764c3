// The real tessaline-launchctl as bad luck would try it: its writes failing
// as on a full or failing disk (a preloaded library makes every write into
// the state folder fail while a file of the test exists), and its state file
// spoiled or replaced while the agent's supervisor runs and while none does.
// Its job here is a shell that appends its pid to a file and then sleeps, so
// that every run ever started is counted.
#include "await.h"
#include "control/launch_agent_controller.h"
#include "control/subprocess.h"
#include "core/launch_agent_plist.h"
#include "core/numbers.h"
#include "launchctl/job_state.h"
#include "launchctl_home.h"
#include "scoped_environment.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace tessaline;

namespace {

namespace fs = std::filesystem;
using launchd::JobState;
using launchd::ProcessIdentity;
using tessaline::testing::await;
using tessaline::testing::waitUntil;

using tessaline::testing::launchctl::tool;
using tessaline::testing::launchctl::readText;
using tessaline::testing::launchctl::label;
constexpr int cannotTell = LaunchAgentPlist::cannotTellStatus;

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

// A state file spoiled in one way: what is put in its place (`whole` is the
// state as the tool wrote it) and what the tool says is wrong with it.
struct Spoiling {
    const char* name;
    std::function<void(const std::string& stateFile, const std::string& whole)> make;
    std::string problem;
    bool needsRoot = false;
};

class LaunchctlStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        home = QDir(folder.path()).canonicalPath().toStdString();
        const std::string runtime = tessaline::testing::launchctl::useRuntimeIn(home, variables);
        variables.unset(launchd::lockWaitVariable);
        stateFolder = runtime + "/tessaline-launchd";
        stateFile = stateFolder + "/" + label;
        runsFile = home + "/runs";
        plist = home + "/job.plist";
    }

    void TearDown() override {
        variables.unset("LD_PRELOAD");
        const JobState state = JobState::parse(readText(stateFile));
        for (const ProcessIdentity& process : {state.supervisor, supervisor}) {
            if (const auto now = ProcessIdentity::of(process.pid); now && *now == process) {
                ::kill(process.pid, SIGCONT);
                ::kill(process.pid, SIGKILL);
            }
        }
        for (const std::string& pid : lines(readText(runsFile)))
            if (const auto run = ProcessIdentity::of(static_cast<pid_t>(parseInteger(pid).value_or(0))))
                ::kill(run->pid, SIGKILL);
    }

    // The agent's list: its job appends its pid to the runs file, then
    // sleeps for `seconds`; it runs at load, and as `keys` add.
    void writePlist(int seconds, const std::string& keys = "") {
        writeText(plist, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                         "<key>Label</key><string>" +
                             label +
                             "</string><key>ProgramArguments</key><array><string>/bin/sh</string>"
                             "<string>-c</string><string>echo $$ &gt;&gt;'" +
                             runsFile + "'; exec sleep " + std::to_string(seconds) + "</string></array>" +
                             "<key>RunAtLoad</key><true/>" + keys + "</dict></plist>\n");
    }

    ProcessResult runTool(std::vector<std::string> arguments) {
        return await(
            Subprocess::run(tool, std::move(arguments), std::nullopt, std::nullopt, std::nullopt, 60));
    }

    // Every verb with its arguments.
    std::vector<std::vector<std::string>> everyVerb() const {
        return {{"list", label},
                {"kickstart", "gui/" + std::to_string(::getuid()) + "/" + label},
                {"unload", "-w", plist},
                {"load", "-w", plist}};
    }

    // The runs started so far and those of them still running.
    std::vector<std::string> runsStarted() const { return lines(readText(runsFile)); }
    std::size_t runsRunning() const {
        std::size_t running = 0;
        for (const std::string& pid : runsStarted())
            running +=
                ProcessIdentity::of(static_cast<pid_t>(parseInteger(pid).value_or(0))).has_value() ? 1 : 0;
        return running;
    }

    // The state file read whole, as the tool writes it; a state naming no
    // supervisor when it is anything else.
    JobState wholeState() const { return JobState::from(readText(stateFile)).value_or(JobState{}); }

    // What the state folder holds besides the label's own files.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(stateFolder)) {
            const std::string name = entry.path().filename().string();
            if (name != label && name != label + "~lock" && name != label + "~supervisor")
                names.push_back(name);
        }
        return names;
    }

    // The ways a state file is spoiled; another user's file only where this
    // test runs as root, who can give it away.
    std::vector<Spoiling> spoilings() const {
        const std::string elsewhere = home + "/elsewhere";
        return {
            {"a folder", [](const std::string& file, const std::string&) { fs::create_directory(file); },
             "not a state file: it is a folder"},
            {"a link to a whole state",
             [elsewhere](const std::string& file, const std::string& whole) {
                 writeText(elsewhere, whole);
                 ::chmod(elsewhere.c_str(), 0600);
                 fs::create_symlink(elsewhere, file);
             },
             "not a state file: it is a link"},
            {"a pipe", [](const std::string& file, const std::string&) { ::mkfifo(file.c_str(), 0600); },
             "not a state file: it is a pipe"},
            {"garbage",
             [](const std::string& file, const std::string&) {
                 writeText(file, "\x7f"
                                 "ELF\x02\x01 ~~~\n");
             },
             "the state is cut short or damaged"},
            {"an empty file", [](const std::string& file, const std::string&) { writeText(file, ""); },
             "the state is empty"},
            {"cut in the middle",
             [](const std::string& file, const std::string& whole) {
                 writeText(file, whole.substr(0, whole.size() / 2));
             },
             "the state is cut short or damaged"},
            {"cut before its last line ends",
             [](const std::string& file, const std::string& whole) {
                 writeText(file, whole.substr(0, whole.size() - 1));
             },
             "the state is cut short or damaged"},
            {"another user's file with the whole state",
             [](const std::string& file, const std::string& whole) {
                 writeText(file, whole);
                 ::chmod(file.c_str(), 0600);
                 ::chown(file.c_str(), 65534, 65534);
             },
             "not a state file of this user: it belongs to another user", true},
            {"a state naming another process",
             [](const std::string& file, const std::string& whole) {
                 JobState state = *JobState::from(whole);
                 state.supervisor.startTime += 1;
                 writeText(file, state.text());
             },
             "the state names no running supervisor"},
            // As `rm` leaves it.
            {"removed", [](const std::string&, const std::string&) {}, "No such file or directory"},
        };
    }

    QTemporaryDir folder;
    std::string home;
    std::string stateFolder;
    std::string stateFile;
    std::string runsFile;
    std::string plist;
    ProcessIdentity supervisor;
    tessaline::testing::ScopedEnvironment variables;
};

// Writes of the state that fail (ENOSPC, then EIO, in turn) while an agent
// runs its job every second: the supervisor and its runs go on, the last
// state stays whole and lists as loaded, no temporary file is left, and once
// writes work again the state is written with every run since.
TEST_F(LaunchctlStateTest, WritesThatFailLeaveTheLastStateWholeAndTheAgentRunning) {
    const std::string failing = home + "/disk-failing";
    variables.set("LD_PRELOAD", TESSA_FAILING_WRITES);
    variables.set("TESSA_FAILING_FOLDER", stateFolder);
    variables.set("TESSA_FAILING_WHILE", failing);
    // Runs that end at once, one every second.
    writePlist(0, "<key>StartInterval</key><integer>1</integer>");
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    supervisor = wholeState().supervisor;
    ASSERT_TRUE(supervisor.isUnchanged());
    ASSERT_TRUE(waitUntil([&] { return wholeState().runs >= 2; }));

    writeText(failing, "");
    const long long before = static_cast<long long>(runsStarted().size());
    // Three runs more while no write can be made: each look at the agent
    // finds it loaded, its state whole and naming it.
    QDeadlineTimer deadline(60'000);
    while (static_cast<long long>(runsStarted().size()) < before + 3) {
        ASSERT_FALSE(deadline.hasExpired()) << "the job runs on";
        const ProcessResult listed = runTool({"list", label});
        ASSERT_EQ(listed.ending, ProcessEnding::exited(0)) << listed.stderr;
        const auto state = JobState::from(readText(stateFile));
        ASSERT_TRUE(state.has_value()) << readText(stateFile);
        ASSERT_EQ(state->supervisor, supervisor);
        ASSERT_TRUE(supervisor.isUnchanged());
    }
    EXPECT_LT(wholeState().runs, static_cast<long long>(runsStarted().size()) - 1) << "no state was written";
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), true);
    // Loading again finds it loaded and starts no other.
    EXPECT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    EXPECT_EQ(wholeState().supervisor, supervisor);
    // A new state exists only while it is being written (each second).
    EXPECT_TRUE(waitUntil([&] { return leftovers().empty(); })) << ::testing::PrintToString(leftovers());
    // A kickstart starts a run that cannot be recorded: whether it started
    // cannot be told, which is no failure to start it.
    const std::size_t beforeKickstart = runsStarted().size();
    const ProcessResult kicked = runTool({"kickstart", "gui/" + std::to_string(::getuid()) + "/" + label});
    EXPECT_EQ(kicked.ending, ProcessEnding::exited(cannotTell)) << kicked.stderr;
    EXPECT_EQ(kicked.stderr, "Kickstart of " + label +
                                 ": cannot tell whether the run started: its supervisor, process " +
                                 std::to_string(supervisor.pid) +
                                 ", still runs, but its state did not change for 25 s (it may fail to write "
                                 "it, as on a full disk, or be stopped)");
    EXPECT_GT(runsStarted().size(), beforeKickstart);
    EXPECT_TRUE(supervisor.isUnchanged());

    fs::remove(failing);
    EXPECT_TRUE(waitUntil([&] {
        const long long started = static_cast<long long>(runsStarted().size());
        return wholeState().runs >= started && started >= before + 4;
    })) << "the runs since are written";
    EXPECT_EQ(wholeState().supervisor, supervisor);
    EXPECT_TRUE(waitUntil([&] { return leftovers().empty(); })) << ::testing::PrintToString(leftovers());
    EXPECT_EQ(runTool({"unload", "-w", plist}).ending, ProcessEnding::exited(0));
    EXPECT_FALSE(supervisor.isAlive());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// A state file spoiled or gone while the agent's supervisor runs (stopped
// here, so that it writes nothing meanwhile): every verb, load included,
// cannot tell, says what is wrong and what to do, and no second supervisor
// or run starts. Continued, the supervisor writes its state anew at its next
// look (asked for at once by a kickstart's signal), and the agent lists as
// loaded again. Once it is unloaded, the same states are not loaded, nothing
// is signalled, and load replaces what is there with the state of the one
// supervisor it starts (a link's target left as it was).
TEST_F(LaunchctlStateTest, AStateSpoiledWhileItsSupervisorRunsCannotTellAndNothingEverRunsTwice) {
    writePlist(600);
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    supervisor = wholeState().supervisor;
    ASSERT_TRUE(supervisor.isUnchanged());
    ASSERT_TRUE(waitUntil([&] { return runsRunning() == 1; }));
    const std::string pid = std::to_string(supervisor.pid);
    const std::string way = "; the agent's supervisor, process " + pid +
                            " (tessaline-launc), is stopped; continue it with kill -CONT " + pid +
                            " and it writes its state anew within 30 s, or end it with kill " + pid +
                            " and then kill -CONT " + pid + " to unload the agent";
    for (const Spoiling& spoiling : spoilings()) {
        SCOPED_TRACE(spoiling.name);
        if (spoiling.needsRoot && ::getuid() != 0) {
            std::cout << "case \"" << spoiling.name << "\" left out: only root can give a file away\n";
            continue;
        }
        const std::string whole = readText(stateFile);
        ASSERT_TRUE(JobState::from(whole).has_value());
        ASSERT_EQ(::kill(supervisor.pid, SIGSTOP), 0);
        fs::remove(stateFile);
        spoiling.make(stateFile, whole);
        for (const auto& arguments : everyVerb()) {
            const ProcessResult result = runTool(arguments);
            EXPECT_EQ(result.ending, ProcessEnding::exited(cannotTell)) << arguments[0];
            EXPECT_EQ(result.stderr, stateFile + ": " + spoiling.problem + way) << arguments[0];
        }
        EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), std::nullopt);
        EXPECT_EQ(runsStarted().size(), 1u);
        EXPECT_EQ(runsRunning(), 1u);
        EXPECT_TRUE(supervisor.isUnchanged());

        ASSERT_EQ(::kill(supervisor.pid, SIGCONT), 0);
        ASSERT_EQ(::kill(supervisor.pid, SIGUSR1), 0);
        EXPECT_TRUE(waitUntil([&] { return runTool({"list", label}).ending == ProcessEnding::exited(0); }));
        EXPECT_EQ(wholeState().supervisor, supervisor);
        EXPECT_EQ(runsStarted().size(), 1u);
        fs::remove(home + "/elsewhere");
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    const std::string whole = readText(stateFile);
    ASSERT_EQ(runTool({"unload", "-w", plist}).ending, ProcessEnding::exited(0));
    EXPECT_FALSE(supervisor.isAlive());
    EXPECT_EQ(runsRunning(), 0u);

    const std::string notFound =
        "Could not find service \"" + label + "\" in domain for user gui: " + std::to_string(::getuid());
    std::size_t started = 1;
    for (const Spoiling& spoiling : spoilings()) {
        SCOPED_TRACE(std::string("with none running, ") + spoiling.name);
        if (spoiling.needsRoot && ::getuid() != 0) continue;
        fs::remove(stateFile);
        spoiling.make(stateFile, whole);
        const std::string before = readText(home + "/elsewhere");
        for (const auto& arguments : everyVerb()) {
            if (arguments[0] == "load") continue;
            const ProcessResult result = runTool(arguments);
            EXPECT_EQ(result.ending, ProcessEnding::exited(LaunchAgentPlist::notLoadedStatus))
                << arguments[0];
            EXPECT_EQ(result.stderr, notFound) << arguments[0];
        }
        EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), false);

        ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
        supervisor = wholeState().supervisor;
        EXPECT_TRUE(supervisor.isUnchanged());
        EXPECT_TRUE(waitUntil([&] { return runsStarted().size() == started + 1; }));
        EXPECT_EQ(runsRunning(), 1u);
        struct stat info {};
        ASSERT_EQ(::lstat(stateFile.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, ::getuid());
        EXPECT_EQ(readText(home + "/elsewhere"), before);
        EXPECT_EQ(runTool({"unload", "-w", plist}).ending, ProcessEnding::exited(0));
        EXPECT_FALSE(supervisor.isAlive());
        started = runsStarted().size();
        fs::remove(home + "/elsewhere");
    }
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

// The lock files replaced while the agent runs. The supervisor lock's file
// removed: a load finds the agent loaded by its state and starts none, and
// the supervisor takes the lock of the file there at its next look. A folder
// in its place while the state is spoiled as well: no verb can tell, each
// says what is wrong and what to do, and the supervisor, continued, puts both
// back. The state's lock file replaced by a link: no verb can tell, each
// says to remove it, and removed, the agent lists as loaded. Never a second
// run.
TEST_F(LaunchctlStateTest, LockFilesReplacedWhileTheAgentRunsNeverLetASecondStart) {
    writePlist(600);
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    supervisor = wholeState().supervisor;
    ASSERT_TRUE(waitUntil([&] { return runsRunning() == 1; }));
    const std::string supervisorLock = stateFile + "~supervisor";
    const auto heldBySupervisor = [&] {
        struct stat info {};
        if (::lstat(supervisorLock.c_str(), &info) != 0) return false;
        const auto holder = launchd::lockHolder(info.st_dev, info.st_ino);
        return holder && holder->pid == supervisor.pid;
    };
    ASSERT_TRUE(heldBySupervisor());

    fs::remove(supervisorLock);
    EXPECT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    EXPECT_EQ(runsStarted().size(), 1u);
    ASSERT_EQ(::kill(supervisor.pid, SIGUSR1), 0);
    EXPECT_TRUE(waitUntil(heldBySupervisor));

    ASSERT_EQ(::kill(supervisor.pid, SIGSTOP), 0);
    fs::remove(supervisorLock);
    fs::create_directory(supervisorLock);
    writeText(stateFile, "");
    const std::string pid = std::to_string(supervisor.pid);
    const std::string stopped = "; the agent's supervisor, process " + pid +
                                " (tessaline-launc), is stopped; continue it with kill -CONT " + pid +
                                " and it ";
    const std::string ending =
        " within 30 s, or end it with kill " + pid + " and then kill -CONT " + pid + " to unload the agent";
    for (const auto& arguments : everyVerb()) {
        const ProcessResult result = runTool(arguments);
        EXPECT_EQ(result.ending, ProcessEnding::exited(cannotTell)) << arguments[0];
        EXPECT_EQ(result.stderr,
                  supervisorLock + ": not a lock file: it is a folder" + stopped + "makes it anew" + ending)
            << arguments[0];
    }
    // The folder removed, or a file made anew at the lock's name, while the
    // state is still spoiled: the supervisor still holds the lock of the
    // file that was there, and still nothing can be told.
    const std::vector<std::pair<std::string, std::function<void()>>> ways = {
        {"the folder removed", [&] { fs::remove_all(supervisorLock); }},
        {"a file made anew", [&] { writeText(supervisorLock, ""); }},
    };
    for (const auto& [way, make] : ways) {
        SCOPED_TRACE(way);
        make();
        for (const auto& arguments : everyVerb()) {
            const ProcessResult result = runTool(arguments);
            EXPECT_EQ(result.ending, ProcessEnding::exited(cannotTell)) << arguments[0];
            EXPECT_EQ(result.stderr,
                      stateFile + ": the state is empty" + stopped + "writes its state anew" + ending)
                << arguments[0];
        }
    }
    EXPECT_EQ(runsStarted().size(), 1u);
    EXPECT_EQ(runsRunning(), 1u);
    ASSERT_EQ(::kill(supervisor.pid, SIGCONT), 0);
    ASSERT_EQ(::kill(supervisor.pid, SIGUSR1), 0);
    EXPECT_TRUE(waitUntil([&] { return heldBySupervisor() && wholeState().supervisor == supervisor; }));

    // The state's lock file replaced: what the text says to run removes it.
    const std::string stateLock = stateFile + "~lock";
    const std::vector<std::tuple<std::string, std::function<void()>, std::string>> replacements = {
        {"a link", [&] { fs::create_symlink(home + "/elsewhere", stateLock); }, "rm"},
        {"a folder",
         [&] {
             fs::create_directory(stateLock);
             writeText(stateLock + "/inside", "");
         },
         "rm -r"},
    };
    for (const auto& [kind, make, command] : replacements) {
        SCOPED_TRACE(kind);
        fs::remove(stateLock);
        make();
        for (const auto& arguments : everyVerb()) {
            const ProcessResult result = runTool(arguments);
            EXPECT_EQ(result.ending, ProcessEnding::exited(cannotTell)) << arguments[0];
            EXPECT_EQ(result.stderr, stateLock + ": not a lock file: it is " + kind + "; remove it with " +
                                         command + " '" + stateLock + "'")
                << arguments[0];
        }
        const ProcessResult removed = await(Subprocess::run(
            "/bin/sh", {"-c", command + " '" + stateLock + "'"}, std::nullopt, std::nullopt, std::nullopt, 60));
        EXPECT_EQ(removed.ending, ProcessEnding::exited(0)) << removed.stderr;
        EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(0));
    }
    EXPECT_FALSE(fs::exists(home + "/elsewhere"));
    EXPECT_EQ(runsStarted().size(), 1u);
    EXPECT_TRUE(supervisor.isUnchanged());
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
    EXPECT_EQ(runTool({"unload", "-w", plist}).ending, ProcessEnding::exited(0));
    EXPECT_EQ(runsRunning(), 0u);
}

// What writers that ended while writing left, new states named
// "<label>~new.<pid>": a file, a folder with a file in it and a link, and a
// folder at the name the supervisor itself writes through. The supervisor's
// next look removes them all (the link's target stays) and writes its state
// again.
TEST_F(LaunchctlStateTest, WhatAWriterLeftIsRemovedAtTheSupervisorsNextLook) {
    writePlist(600);
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    supervisor = wholeState().supervisor;
    ASSERT_TRUE(supervisor.isUnchanged());
    ASSERT_TRUE(waitUntil([&] { return runsRunning() == 1; }));
    const std::string temporary = stateFile + "~new.";
    const std::string elsewhere = home + "/elsewhere";
    writeText(elsewhere, "kept");
    writeText(temporary + "1", readText(stateFile).substr(0, 10));
    fs::create_directory(temporary + "2");
    writeText(temporary + "2/inside", "");
    fs::create_symlink(elsewhere, temporary + "3");
    fs::create_directory(temporary + std::to_string(supervisor.pid));
    ASSERT_EQ(leftovers().size(), 4u);
    // Spoiled, so that the supervisor writes it at its look.
    writeText(stateFile, "");
    ASSERT_EQ(::kill(supervisor.pid, SIGUSR1), 0);
    EXPECT_TRUE(waitUntil([&] { return leftovers().empty() && wholeState().supervisor == supervisor; }))
        << ::testing::PrintToString(leftovers());
    EXPECT_EQ(readText(elsewhere), "kept");
    EXPECT_EQ(runsStarted().size(), 1u);
    EXPECT_EQ(runTool({"unload", "-w", plist}).ending, ProcessEnding::exited(0));
    EXPECT_EQ(runsRunning(), 0u);
}

} // namespace
