// The launch agent driven end to end: LaunchAgentController over the real
// tessaline-launchctl, loading the stand-in bot's agent rendered from its
// template, in a temporary home with its own runtime folder.
#include "../core/binary_plist.h"
#include "../core/special_files.h"
#include "await.h"
#include "children.h"
#include "control/launch_agent_controller.h"
#include "control/subprocess.h"
#include "core/json_value.h"
#include "core/launch_agent_plist.h"
#include "core/numbers.h"
#include "launchctl/job_state.h"
#include "scoped_environment.h"
#include "session_bus.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace tessaline;
using namespace std::string_literals;
using namespace std::string_view_literals;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;
using launchd::JobState;
using launchd::LockedState;
using launchd::ProcessIdentity;
using launchd::StateFolder;

const std::string sourceDir = TESSA_SOURCE_DIR;
const std::string checkout = sourceDir + "/testing/bot";
const std::string fakeBin = sourceDir + "/testing/bin";
const std::string tool = TESSA_LAUNCHCTL_TOOL;
// The tool also uses the label as the name of its state file, so the tests look for it as
// tessaline-launchd/<label> in the runtime folder.
const std::string label = "cz.test.tessaline";

// A file that cannot be opened reads as an empty string, so the tests can poll a file before it
// exists. Reading to the end of the stream also suits /proc, whose files report a size of 0.
std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Makes missing parent folders and replaces what the file held. The stream is a temporary, so it
// is closed before the function returns and a child started next sees the whole text.
void writeText(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

using tessaline::testing::await;
using tessaline::testing::waitUntil;

// Splits at newlines and leaves out empty lines: "a\n\nb\n" gives a and b. The size of the result
// for a log is therefore the number of calls recorded in it.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// Live (not zombie) processes whose process group is `group`.
std::vector<pid_t> groupMembers(pid_t group) {
    std::vector<pid_t> members;
    // A job pid of 0 in a state means that no run is in progress. Without this check 0 would match
    // kernel threads, whose process group is 0.
    if (group <= 0) return members;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        // /proc also holds entries that are not processes. Only names that are whole numbers are
        // looked at.
        const auto pid = parseInteger(entry.path().filename().string());
        if (!pid) continue;
        const std::string stat = readText(entry.path().string() + "/stat");
        // The program's name stands in parentheses and may itself hold spaces or a ")", so the
        // fields are counted from the last one. In "12 (a) b) S 1 12" the rest starts at "S 1 12".
        const auto close = stat.rfind(')');
        // A process that ended since the folder was listed reads as an empty text, has no ")" and
        // is skipped.
        if (close == std::string::npos || close + 2 >= stat.size()) continue;
        // "… ) <state> <ppid> <pgrp> …"
        std::istringstream fields(stat.substr(close + 2));
        std::string state, parent, pgrp;
        fields >> state >> parent >> pgrp;
        if (parseInteger(pgrp) == group && state != "Z" && state != "X")
            members.push_back(static_cast<pid_t>(*pid));
    }
    return members;
}

// Gives each test a home, a runtime folder and environment variables of its own. Tests act through
// LaunchAgentController or run the tool directly, and read the supervisor's record with state().
// They keep a JobState taken while the agent is loaded and pass it to expectGone later, because
// the record is empty after an unload and could no longer name the processes.
class LaunchAgentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // Links are resolved so that paths built from home equal those the kernel reports, such as
        // the targets of the supervisor's open descriptors.
        home = QDir(folder.path()).canonicalPath().toStdString();
        runtimeDir = home + "/run";
        // Private from the start. XDG_RUNTIME_DIR names it, so the tool keeps its state in the
        // temporary home and not in the runtime folder of the session that runs the tests.
        ASSERT_EQ(::mkdir(runtimeDir.c_str(), 0700), 0);
        variables.set("HOME", home);
        variables.set("XDG_RUNTIME_DIR", runtimeDir);
        variables.set("TESSA_LAUNCHCTL", tool);
        variables.set("TESSA_STANDIN_SCENARIO", home + "/scenario.json");
        // Values inherited from the session that runs the tests could move the bot's folders or
        // show up in what the children print, so they are taken out.
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "TESSA_STANDIN_CALLS",
                                 "TESSA_NOTIFY_APP", "AGENT_VALUE", "AGENT_CALLER"})
            variables.unset(name);
        scenario(R"({"reviewSeconds": 0.1})");

        environment.paths = BotPaths::fromEnvironment(home, {});
        environment.label = label;
        environment.plistPath = *environment.paths.plistFile(label);
        environment.repoPath = checkout;
        environment.nodePath = fakeBin + "/node";
        // fakeBin comes first, so that its programs are found before installed ones of the same
        // name.
        environment.searchPath = fakeBin + ":/usr/local/bin:/usr/bin:/bin";
        environment.logFile = environment.paths.logFile();
    }

    // Whatever a test left loaded is ended: supervisors, their jobs and the
    // jobs' process groups.
    void TearDown() override {
        const std::string stateDir = runtimeDir + "/tessaline-launchd";
        // With an error code the iterator does not throw when the tool never made its folder. The
        // loop then has nothing to go through.
        std::error_code error;
        std::vector<ProcessIdentity> started;
        for (const auto& entry : fs::directory_iterator(stateDir, error)) {
            const JobState state = JobState::parse(readText(entry.path().string()));
            for (const auto& process : {state.supervisor, state.job}) {
                // isAlive compares the start time as well as the pid, so a pid that now belongs to
                // another process is not killed.
                if (!process.isAlive()) continue;
                started.push_back(process);
                // To kill(), 0 and negative numbers mean groups of processes, so only a pid above
                // 1 may be passed on.
                if (process.pid > 1) ::kill(process.pid, SIGKILL);
            }
            // A negative number signals the process group led by the job, which takes its children
            // along. The check for a pid above 1 matters here: kill(-1) would reach every process
            // the user may signal.
            if (state.job.pid > 1 && state.job.isAlive()) ::kill(-state.job.pid, SIGKILL);
        }
        // The signals have gone out by now, so the processes end side by side while they are
        // waited for. One that survives fails the test that left it behind.
        for (const auto& process : started)
            EXPECT_TRUE(waitUntil([&] { return !process.isAlive(); })) << process.pid;
    }

    // The text replaces the scenario as a whole and is not merged with it: a test that gives only
    // "commands" drops the reviewSeconds from SetUp.
    void scenario(const std::string& json) { writeText(home + "/scenario.json", json); }

    // Read under the tool's lock, as the tool reads it.
    JobState state() const {
        // Lives until the function returns, so the state is read before the lock is let go.
        const LockedState locked(StateFolder(runtimeDir + "/tessaline-launchd"), label);
        return locked.read();
    }

    // An exit other than 0 comes back in the result's ending and is not thrown, so tests can
    // compare statuses such as 113. The tool is started by its own path, which means that these
    // calls do not appear in the log of recordCalls.
    ProcessResult runTool(std::vector<std::string> arguments) {
        return await(
            Subprocess::run(tool, std::move(arguments), std::nullopt, std::nullopt, std::nullopt, 60));
    }

    // Records every call of the tool in `log`.
    std::string recordCalls() {
        // Puts a recording script between the controller and the tool. The controller starts the
        // script through TESSA_LAUNCHCTL, and the other two variables tell the script where the
        // real tool and the log are. Calls made before this one are not in the log, so a test can
        // set up its agent first and record only what follows.
        const std::string log = home + "/launchctl.log";
        variables.set("TESSA_LAUNCHCTL", tessaline::testing::child("launchctl_recorder.sh"));
        variables.set("TESSA_LAUNCHCTL_REAL", tool);
        variables.set("TESSA_LAUNCHCTL_LOG", log);
        return log;
    }

    // A plist of our own around tests/control/children/agent_job.sh.
    std::string jobPlist(const std::string& extra, const std::vector<std::string>& arguments = {}) {
        // extra goes in as it is after the fixed members, so it must be whole pairs of key and
        // value in valid XML. The arguments follow the script in ProgramArguments. The path is the
        // same for each call, so a second call in a test would replace the first list.
        std::string args = "<string>" + tessaline::testing::child("agent_job.sh") + "</string>";
        for (const auto& argument : arguments)
            args += "<string>" + argument + "</string>";
        const std::string path = home + "/job.plist";
        writeText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>Label</key><string>" +
                            label + "</string><key>ProgramArguments</key><array>" + args +
                            "</array><key>StandardOutPath</key><string>" + home +
                            "/job.out</string><key>StandardErrorPath</key><string>" + home +
                            "/job.err</string>" + extra + "</dict></plist>\n");
        return path;
    }

    std::string callsPath() const { return environment.paths.stateDir + "/standin/calls.jsonl"; }
    std::vector<JSONValue> tickCalls() const {
        std::vector<JSONValue> ticks;
        for (auto& call : JSONValue::parseLines(readText(callsPath()))) {
            const JSONValue* argv = call.find("argv");
            if (argv && argv->items() && !argv->items()->empty() &&
                argv->items()->begin()->stringValue() == std::optional<std::string>("tick"))
                ticks.push_back(call);
        }
        return ticks;
    }

    // Nothing of the job is left: supervisor, job and its process group.
    void expectGone(const JobState& loaded) {
        // The supervisor and the group are waited for, but the job is checked at once in between:
        // when the supervisor has ended, its job must already be dead.
        EXPECT_TRUE(waitUntil([&] { return !loaded.supervisor.isAlive(); }));
        EXPECT_FALSE(loaded.job.isAlive());
        // When the state was taken between two runs, the job's pid is 0 and the group counts as
        // empty at once.
        EXPECT_TRUE(waitUntil([&] { return groupMembers(loaded.job.pid).empty(); }));
    }

    QTemporaryDir folder;
    std::string home;
    std::string runtimeDir;
    tessaline::testing::ScopedEnvironment variables;
    BotEnvironment environment;
};

TEST_F(LaunchAgentTest, InstallsLoadsRunsKickstartsAndUnloadsTheStandInBot) {
    // Each tick takes a while, so that its process can be seen in the listing.
    scenario(R"({"reviewSeconds": 0.1, "commands": {"tick": {"delay": 3}}})");
    const std::string log = recordCalls();

    // Nothing installed, nothing loaded: install, then load.
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), false);
    await(LaunchAgentController::ensureCurrent(environment));
    // The first list comes from isLoaded above and the second from ensureCurrent, which asks
    // before it loads.
    EXPECT_EQ(lines(readText(log)), (std::vector<std::string>{"list " + label, "list " + label,
                                                              "load -w " + environment.plistPath}));
    EXPECT_TRUE(LaunchAgentController::isCurrent(environment));
    const auto program = LaunchAgentPlist::read(environment.plistPath);
    EXPECT_EQ(program.node, environment.nodePath);
    EXPECT_EQ(program.script, checkout + "/bin/tessaline");
    EXPECT_TRUE(fs::is_directory(environment.paths.stateDir));

    // The run at load is in progress once load has returned.
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), true);
    // Kept for comparison: the supervisor must stay the same over later runs, while each run gets
    // a new job.
    const JobState loaded = state();
    ASSERT_TRUE(loaded.supervisor.isAlive());
    ASSERT_TRUE(loaded.job.isAlive());
    const ProcessResult listing = runTool({"list", label});
    EXPECT_EQ(listing.ending, ProcessEnding::exited(0));
    EXPECT_THAT(listing.stdout, HasSubstr("\"Label\" = \"" + label + "\";"));
    EXPECT_THAT(listing.stdout, HasSubstr("\"LastExitStatus\" = "));
    EXPECT_THAT(listing.stdout, HasSubstr("\"PID\" = " + std::to_string(loaded.job.pid) + ";"));
    EXPECT_THAT(listing.stdout, Not(HasSubstr(home))); // no environment, no paths
    EXPECT_EQ(await(LaunchAgentController::isRunning(label)), true);

    // Its tick writes the bot's state, with the plist's and the caller's
    // environment, in the checkout.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(environment.paths.stateFile()); }));
    // isRunning has three answers: true, false for a loaded agent between runs, and none when it
    // is not loaded. Waiting for false therefore does not accept an agent that was lost.
    ASSERT_TRUE(waitUntil([&] { return await(LaunchAgentController::isRunning(label)) == false; }));
    EXPECT_THAT(readText(environment.paths.stateFile()), HasSubstr("lastTickAt"));
    auto ticks = tickCalls();
    ASSERT_EQ(ticks.size(), 1u);
    // The pid the bot saw for itself equals the one the supervisor recorded, so the job must
    // become the bot's own process. A script in between that started the bot as a child would
    // break this.
    EXPECT_EQ(ticks[0].find("pid")->intValue(), loaded.job.pid);
    EXPECT_EQ(ticks[0].find("cwd")->stringValue(), checkout);
    EXPECT_EQ(ticks[0].findAt({"env", "HOME"})->stringValue(), home);
    EXPECT_EQ(ticks[0].findAt({"env", "TESSA_LOG_LEVEL"})->stringValue(), "warn");
    // Between runs the agent is still listed, but without a line for the pid.
    EXPECT_THAT(runTool({"list", label}).stdout, Not(HasSubstr("\"PID\"")));

    // Kickstart starts a second run at once.
    await(LaunchAgentController::kickstart(label));
    EXPECT_EQ(lines(readText(log)).back(), "kickstart gui/" + std::to_string(::getuid()) + "/" + label);
    // Read as soon as kickstart has returned, so the new run must be recorded by then. The delay
    // of three seconds in the scenario keeps its process alive for the checks below.
    const JobState kicked = state();
    EXPECT_EQ(kicked.supervisor, loaded.supervisor);
    EXPECT_EQ(kicked.runs, 2);
    EXPECT_TRUE(kicked.job.isAlive());
    EXPECT_NE(kicked.job, loaded.job);
    EXPECT_EQ(await(LaunchAgentController::isRunning(label)), true);
    // A kickstart while a run is in progress starts nothing more.
    await(LaunchAgentController::kickstart(label));
    EXPECT_EQ(state().runs, 2);
    // Waits until the second run has got as far as recording its call, before unload ends it.
    ASSERT_TRUE(waitUntil([&] { return tickCalls().size() == 2; }));

    // Unload ends the run and the supervisor and leaves nothing behind.
    await(LaunchAgentController::unload(environment));
    EXPECT_EQ(lines(readText(log)).back(), "unload -w " + environment.plistPath);
    expectGone(kicked);
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), false);
    EXPECT_EQ(await(LaunchAgentController::isRunning(label)), std::nullopt);
    EXPECT_EQ(state(), JobState{});

    // Unloading what is not loaded runs no unload at all.
    const auto before = lines(readText(log)).size();
    await(LaunchAgentController::unload(environment));
    // The one new line is the list with which unload asks whether there is anything to end.
    EXPECT_EQ(lines(readText(log)).size(), before + 1);
    EXPECT_EQ(lines(readText(log)).back(), "list " + label);
}

TEST_F(LaunchAgentTest, AJobThatIgnoresTermIsGoneAfterUnload) {
    scenario(R"({"commands": {"tick": {"hang": true, "ignoreTerm": true}}})");
    await(LaunchAgentController::ensureCurrent(environment));
    const JobState loaded = state();
    ASSERT_TRUE(loaded.job.isAlive());
    // The handler is installed once the call has been recorded.
    ASSERT_TRUE(waitUntil([&] { return tickCalls().size() == 1; }));
    // A process that ignores TERM ends only by a signal it cannot ignore, so unloading must go
    // further than TERM before the supervisor itself ends.
    await(LaunchAgentController::unload(environment));
    expectGone(loaded);
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), false);
}

TEST_F(LaunchAgentTest, AShellJobIgnoringTermAndItsChildrenAreGoneAfterUnload) {
    const std::string plist = jobPlist("<key>RunAtLoad</key><true/>", {"stay"});
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    const JobState loaded = state();
    ASSERT_TRUE(loaded.job.isAlive());
    // Waits for the script's word that it is ready, so that the unload does not overtake its start
    // and meet a shell that has not set itself up yet.
    ASSERT_TRUE(waitUntil([&] { return readText(home + "/job.err").find("ready") != std::string::npos; }));
    ASSERT_TRUE(
        waitUntil([&] { return groupMembers(loaded.job.pid).size() >= 2; })); // the shell and its sleep

    const ProcessResult unloaded = runTool({"unload", "-w", plist});
    EXPECT_EQ(unloaded.ending, ProcessEnding::exited(0)) << unloaded.stderr;
    // Checked without waiting: the job must be dead by the time the tool has exited, not some time
    // later.
    EXPECT_FALSE(loaded.job.isAlive());
    expectGone(loaded);
    // 113 is the tool's exit status for a label that is not loaded. The other tests rely on the
    // same number.
    EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(113));
}

TEST_F(LaunchAgentTest, ASupervisorKilledByHandIsNotLoaded) {
    const std::string plist = jobPlist("<key>RunAtLoad</key><true/>", {"stay"});
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    const JobState loaded = state();
    ASSERT_TRUE(waitUntil([&] { return readText(home + "/job.err").find("ready") != std::string::npos; }));
    // KILL cannot be caught, so the supervisor has no chance to clear its record. The answers
    // below must come from looking at the process the record names and not from the record being
    // there.
    ASSERT_TRUE(loaded.supervisor.signal(SIGKILL));
    ASSERT_TRUE(waitUntil([&] { return !loaded.supervisor.isAlive(); }));

    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), false);
    EXPECT_EQ(await(LaunchAgentController::isRunning(label)), std::nullopt);
    // Its job does not outlive it.
    EXPECT_TRUE(waitUntil([&] { return !loaded.job.isAlive(); }));
    // Unloading what a dead supervisor left behind is answered like a label that was never loaded.
    const ProcessResult unloaded = runTool({"unload", "-w", plist});
    EXPECT_EQ(unloaded.ending, ProcessEnding::exited(113));
    EXPECT_EQ(unloaded.stderr, "Could not find service \"" + label +
                                   "\" in domain for user gui: " + std::to_string(::getuid()));
    // A new load starts afresh.
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    // Another identity shows that a new supervisor was started, although the old one's record was
    // still there before the load.
    EXPECT_NE(state().supervisor, loaded.supervisor);
    EXPECT_TRUE(state().supervisor.isAlive());
}

// The user's own state folder opened to others (0755, as a chmod of the
// runtime folder's contents would leave it): no verb can tell, each says why
// and what to do and changes nothing, and the application reads that as an
// unknown state, tries the unload all the same and throws its failure. The
// supervisor, which finds its folder so when it next records a run, goes on
// running its job and records its runs once the folder is private again.
TEST_F(LaunchAgentTest, AStateFolderOpenToOthersCannotTellAndTheLoadedJobRunsOn) {
    const std::string plist = jobPlist("<key>StartInterval</key><integer>1</integer>");
    environment.plistPath = plist;
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    const JobState loaded = state();
    // Counts the runs in the job's own output, because the supervisor's record cannot be read
    // while its folder is open to others.
    const auto runs = [&] {
        long long count = 0;
        for (const auto& line : lines(readText(home + "/job.out")))
            count += line.starts_with("run ") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return runs() >= 1; }));

    const std::string folder = runtimeDir + "/tessaline-launchd";
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const std::string refusal =
        folder + ": the folder is open to other users; make it private with chmod 700 " + folder;
    const std::string uid = std::to_string(::getuid());
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"list", label}, {"load", "-w", plist}, {"kickstart", "gui/" + uid + "/" + label}, {"unload", "-w", plist}}) {
        SCOPED_TRACE(arguments[0]);
        const ProcessResult result = runTool(arguments);
        EXPECT_EQ(result.ending, ProcessEnding::exited(LaunchAgentPlist::cannotTellStatus));
        EXPECT_EQ(result.stderr, refusal);
    }
    // No answer, which differs from the plain false given for a label that is not loaded.
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), std::nullopt);
    EXPECT_EQ(await(LaunchAgentController::isRunning(label)), std::nullopt);
    // Turns the expected exception into its text. When none is thrown, the result is "an answer",
    // so the comparison fails with something readable.
    const auto failureOf = [](QCoro::Task<std::optional<bool>> task) -> std::string {
        try {
            await(std::move(task));
        } catch (const LaunchAgentController::CannotTell& error) {
            return error.description();
        }
        return "an answer";
    };
    // The 69 in this text and in the one below is cannotTellStatus from the loop above, written
    // out as the user sees it.
    EXPECT_EQ(failureOf(LaunchAgentController::loadedAnswer(label)),
              "launchctl list " + label + " skončil s kódem 69: " + refusal);
    try {
        await(LaunchAgentController::unload(environment));
        // Reached only when nothing was thrown; without it a call that wrongly succeeded would
        // pass the test.
        ADD_FAILURE() << "an unload that could not tell succeeded";
    } catch (const SubprocessError& error) {
        EXPECT_EQ(error.description(), "launchctl unload -w " + plist + " skončil s kódem 69: " + refusal);
    }

    // The job runs on at its interval, several runs after the folder changed.
    const long long before = runs();
    // Three more runs than now, at one per second. A run that was already in progress could
    // account for one of them, but not for three.
    EXPECT_TRUE(waitUntil([&] { return runs() >= before + 3; }));
    EXPECT_TRUE(loaded.supervisor.isUnchanged());

    // Private again: its runs are recorded, it lists as loaded and unloads.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    // Waited for and not compared at once, because the record catches up only when the supervisor
    // next writes it.
    EXPECT_TRUE(waitUntil([&] { return state().runs >= before + 3; }));
    EXPECT_EQ(state().supervisor, loaded.supervisor);
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), true);
    await(LaunchAgentController::unload(environment));
    expectGone(loaded);
}

// Only the tool's "not loaded" reads as not loaded; any other ending of list
// tells nothing, and unload is tried all the same, where finding nothing
// loaded is no failure. A small tool stands in for endings the real one gives
// only in a race.
TEST_F(LaunchAgentTest, AListThatEndsOtherwiseThanLoadedOrNotLoadedTellsNothing) {
    const std::string fake = home + "/launchctl";
    const std::string log = home + "/launchctl.log";
    variables.set("TESSA_LAUNCHCTL", fake);
    // Each case gives the shell code that ends list, the code that ends unload, the answer
    // isLoaded must give and the text unload must throw, where none means that it returns
    // normally.
    const struct {
        const char* name;
        const char* list;   // the shell's ending of list
        const char* unload; // and of unload
        std::optional<bool> loaded;
        std::optional<std::string> unloadFailure;
    } cases[] = {
        {"loaded", "exit 0", "exit 0", true, std::nullopt},
        {"not loaded", "exit 113", "exit 0", false, std::nullopt},
        {"cannot tell, unloaded", "exit 69", "exit 0", std::nullopt, std::nullopt},
        {"cannot tell, then not loaded", "exit 69", "exit 113", std::nullopt, std::nullopt},
        {"cannot tell, nor can unload", "exit 69", "echo held >&2; exit 69", std::nullopt,
         "launchctl unload -w " + environment.plistPath + " skončil s kódem 69: held"},
        {"another failure", "exit 1", "exit 0", std::nullopt, std::nullopt},
        {"ended by a signal", "kill -KILL $$", "exit 0", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The arguments are logged first, so a call is recorded however it ends. The braces run
        // the ending of list in the script's own shell, so exit and kill -KILL $$ end the script
        // itself. Other verbs go past that line to the ending for unload.
        writeText(fake, "#!/bin/sh\necho \"$*\" >>'" + log + "'\n[ \"$1\" = list ] && { " + c.list + "; }\n" +
                            c.unload + "\n");
        fs::permissions(fake, fs::perms::owner_all);
        // The script appends to its log, so the calls of the case before must go first.
        fs::remove(log);
        EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), c.loaded);
        std::optional<std::string> failure;
        try {
            await(LaunchAgentController::unload(environment));
        } catch (const SubprocessError& error) {
            failure = error.description();
        }
        EXPECT_EQ(failure, c.unloadFailure);
        // One list comes from isLoaded and one from unload itself.
        std::vector<std::string> calls{"list " + label, "list " + label};
        // An empty loaded is not equal to false, so the cases that cannot tell expect the unload
        // too. Only a clear "not loaded" leaves it out.
        if (c.loaded != false) calls.push_back("unload -w " + environment.plistPath);
        EXPECT_EQ(lines(readText(log)), calls);
    }
}

// Where there are no pidfds (a kernel before 5.3, a sandbox whose filter
// refuses the call), the supervisor is still signalled once it is checked:
// kickstart starts a run and unload ends the supervisor.
TEST_F(LaunchAgentTest, WithoutPidfdsKickstartAndUnloadStillReachTheSupervisor) {
    // With nothing added, the list asks for no run at load and no interval. The count is 0 after
    // the load, and the 1 further down can only come from the kickstart.
    const std::string plist = jobPlist("");
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    const JobState loaded = state();
    ASSERT_TRUE(loaded.supervisor.isAlive());
    EXPECT_EQ(loaded.runs, 0);
    // The tool's path goes in front of its arguments, because the helper program takes the command
    // to run as its own arguments. The supervisor was loaded without the helper, so only the tool
    // that signals it has to do without pidfds.
    const auto withoutPidfd = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), tool);
        return await(Subprocess::run(TESSA_WITHOUT_PIDFD, std::move(arguments), std::nullopt, std::nullopt,
                                     std::nullopt, 60));
    };

    const ProcessResult kicked = withoutPidfd({"kickstart", "gui/" + std::to_string(::getuid()) + "/" + label});
    EXPECT_EQ(kicked.ending, ProcessEnding::exited(0)) << kicked.stderr;
    EXPECT_EQ(state().runs, 1);
    const ProcessResult unloaded = withoutPidfd({"unload", "-w", plist});
    EXPECT_EQ(unloaded.ending, ProcessEnding::exited(0)) << unloaded.stderr;
    EXPECT_FALSE(loaded.supervisor.isAlive());
    EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(113));
}

// A user in many groups (a directory service may give hundreds) has
// processes whose /proc/<pid>/status runs to many kilobytes: they are told
// apart all the same, so the agent is loaded, listed and unloaded.
TEST_F(LaunchAgentTest, AUserInManyGroupsLoadsListsAndUnloads) {
    const std::string setpriv = "/usr/bin/setpriv";
    if (::getuid() != 0 || ::access(setpriv.c_str(), X_OK) != 0)
        GTEST_SKIP() << "needs root and setpriv to give the tool many groups";
    // 1000 numbers from 1000000000 to 1000000999. With ten digits and a separator each they take
    // about 11000 bytes in the line of groups alone.
    std::string groups = "--groups=1000000000";
    for (int i = 1; i < 1000; ++i)
        groups += "," + std::to_string(1'000'000'000 + i);
    const auto inManyGroups = [&](std::vector<std::string> arguments) {
        // The "--" ends setpriv's own options, so that an option such as -w reaches the tool.
        arguments.insert(arguments.begin(), {groups, "--", tool});
        return await(Subprocess::run(setpriv, std::move(arguments), std::nullopt, std::nullopt, std::nullopt, 60));
    };
    const std::string plist = home + "/job.plist";
    writeText(plist, "<plist version=\"1.0\"><dict><key>Label</key><string>" + label +
                         "</string><key>ProgramArguments</key><array><string>/bin/sleep</string>"
                         "<string>600</string></array><key>RunAtLoad</key><true/></dict></plist>\n");

    ASSERT_EQ(inManyGroups({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    const JobState loaded = state();
    EXPECT_TRUE(loaded.supervisor.isAlive());
    EXPECT_TRUE(loaded.job.isAlive());
    const ProcessResult listing = inManyGroups({"list", label});
    EXPECT_EQ(listing.ending, ProcessEnding::exited(0)) << listing.stderr;
    EXPECT_THAT(listing.stdout, HasSubstr("\"PID\" = " + std::to_string(loaded.job.pid) + ";"));
    const ProcessResult unloaded = inManyGroups({"unload", "-w", plist});
    EXPECT_EQ(unloaded.ending, ProcessEnding::exited(0)) << unloaded.stderr;
    expectGone(loaded);
}

TEST_F(LaunchAgentTest, ListAndKickstartOfAnUnknownLabel) {
    const ProcessResult listed = runTool({"list", "cz.nobody.tessaline"});
    EXPECT_EQ(listed.ending, ProcessEnding::exited(113));
    EXPECT_EQ(listed.stdout, "");
    EXPECT_EQ(listed.stderr, "Could not find service \"cz.nobody.tessaline\" in domain for user gui: " +
                                 std::to_string(::getuid()));
    EXPECT_EQ(await(LaunchAgentController::isLoaded("cz.nobody.tessaline")), false);
    EXPECT_EQ(await(LaunchAgentController::isRunning("cz.nobody.tessaline")), std::nullopt);
    // A label that is no file name is simply not found.
    EXPECT_EQ(runTool({"list", "../escape"}).ending, ProcessEnding::exited(113));
    // Joined to the state folder, "../escape" would name a file beside it. The lookup must not
    // have made one.
    EXPECT_FALSE(fs::exists(runtimeDir + "/escape"));
    // Labels that are no valid label, with the tool's state folder present
    // (private, as the tool makes it).
    fs::create_directories(runtimeDir + "/tessaline-launchd");
    // A state folder open to others would make the tool refuse with another status than the 113
    // checked below.
    fs::permissions(runtimeDir + "/tessaline-launchd", fs::perms::owner_all);
    const std::string uid = std::to_string(::getuid());
    // Each of these must read as a label that is not loaded and not as a wrong call. The empty one
    // leaves the kickstart target ending in a slash, and "\xC3\xBC" is one letter outside ASCII in
    // UTF-8.
    for (const std::string invalid : {".", "..", "", "a/b", "a b", "\xC3\xBC", "-"}) {
        EXPECT_EQ(runTool({"list", invalid}).ending, ProcessEnding::exited(113)) << invalid;
        EXPECT_EQ(runTool({"kickstart", "gui/" + uid + "/" + invalid}).ending, ProcessEnding::exited(113))
            << invalid;
    }

    EXPECT_EQ(runTool({"kickstart", "gui/" + uid + "/cz.nobody.tessaline"}).ending,
              ProcessEnding::exited(113));
    // The domain of another user and, below, the system domain end with 1 and not with 113,
    // although the label is not loaded either. The domain is therefore judged before the label.
    EXPECT_EQ(runTool({"kickstart", "gui/" + std::to_string(::getuid() + 1) + "/" + label}).ending,
              ProcessEnding::exited(1));
    EXPECT_EQ(runTool({"kickstart", "system/" + label}).ending, ProcessEnding::exited(1));
    try {
        await(LaunchAgentController::kickstart("cz.nobody.tessaline"));
        ADD_FAILURE() << "kickstart of an unknown label succeeded";
    } catch (const SubprocessError& error) {
        EXPECT_EQ(error.description(), "launchctl kickstart gui/" + uid +
                                           "/cz.nobody.tessaline skončil s kódem 113: Could not find service "
                                           "\"cz.nobody.tessaline\" in domain for user gui: " +
                                           uid);
    }
}

TEST_F(LaunchAgentTest, LoadReturnsWithTheSupervisorDetached) {
    const std::string plist = jobPlist("<key>RunAtLoad</key><true/>", {"stay"});
    const ProcessResult loadedResult = runTool({"load", "-w", plist});
    ASSERT_EQ(loadedResult.ending, ProcessEnding::exited(0));
    const JobState loaded = state();
    ASSERT_TRUE(loaded.supervisor.isAlive());

    // Its own session; only the null device and its supervisor lock open.
    EXPECT_EQ(::getsid(loaded.supervisor.pid), loaded.supervisor.pid);
    // The supervisor opens its state file for a moment while it records a run: look again until it is idle.
    const std::vector<std::string> idleDescriptors{"0 /dev/null", "1 /dev/null", "2 /dev/null",
                                                   "3 " + runtimeDir + "/tessaline-launchd/" + label +
                                                       "~supervisor"};
    std::vector<std::string> descriptors;
    // Starts afresh on each poll. A descriptor closed between the listing and the reading of its
    // link sets the error and is left out, and a process that is gone gives an empty list.
    const auto openDescriptors = [&] {
        descriptors.clear();
        std::error_code error;
        for (const auto& entry :
             fs::directory_iterator("/proc/" + std::to_string(loaded.supervisor.pid) + "/fd", error)) {
            const fs::path target = fs::read_symlink(entry.path(), error);
            if (!error) descriptors.push_back(entry.path().filename().string() + " " + target.string());
        }
        std::sort(descriptors.begin(), descriptors.end());
        return descriptors == idleDescriptors;
    };
    // Prints the list from the last look when the wait fails, which names the descriptor that was
    // left open.
    EXPECT_TRUE(waitUntil(openDescriptors)) << ::testing::PrintToString(descriptors);
    // The state file holds no environment and is ours alone.
    struct stat info {};
    ASSERT_EQ(::stat((runtimeDir + "/tessaline-launchd").c_str(), &info), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((runtimeDir + "/tessaline-launchd/" + label).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Loading again changes nothing.
    EXPECT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    // The same supervisor and still a single run: the second load neither replaced it nor ran the
    // job again, although the list asks for a run at load.
    EXPECT_EQ(state().supervisor, loaded.supervisor);
    EXPECT_EQ(state().runs, 1);
}

TEST_F(LaunchAgentTest, JobsRunWithTheCallersEnvironmentAndThePlistsOverIt) {
    // Set before the load, since that is where the job's environment comes from. AGENT_CALLER is
    // set only here and must reach the job; AGENT_VALUE is also in the list, whose value must win.
    variables.set("AGENT_CALLER", "from-the-caller");
    variables.set("AGENT_VALUE", "overridden");
    const std::string plist = jobPlist("<key>EnvironmentVariables</key><dict><key>AGENT_VALUE</key>"
                                       "<string>secret-value</string></dict>"
                                       "<key>StartInterval</key><integer>1</integer>");
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    // No run at load; one every second while idle.
    ASSERT_TRUE(waitUntil([&] { return lines(readText(home + "/job.out")).size() >= 2; }));
    for (const auto& line : lines(readText(home + "/job.out")))
        EXPECT_THAT(line, ::testing::EndsWith(" secret-value from-the-caller"));
    // The record is a file, and what the list puts into the environment must not be written to it.
    EXPECT_THAT(readText(runtimeDir + "/tessaline-launchd/" + label), Not(HasSubstr("secret-value")));
    EXPECT_EQ(runTool({"unload", "-w", plist}).ending, ProcessEnding::exited(0));
}

TEST_F(LaunchAgentTest, KickstartRunsAJobWithoutSchedule) {
    const std::string plist = jobPlist("");
    // Loaded and, at the end, unloaded without -w, which the other tests pass: both verbs take the
    // list either way.
    ASSERT_EQ(runTool({"load", plist}).ending, ProcessEnding::exited(0));
    EXPECT_EQ(state().runs, 0);
    EXPECT_EQ(await(LaunchAgentController::isRunning(label)), false);
    const ProcessResult kicked = runTool({"kickstart", "gui/" + std::to_string(::getuid()) + "/" + label});
    EXPECT_EQ(kicked.ending, ProcessEnding::exited(0)) << kicked.stderr;
    EXPECT_EQ(state().runs, 1);
    ASSERT_TRUE(waitUntil([&] { return lines(readText(home + "/job.out")).size() == 1; }));
    // Waits for both the end of the process and the record of it, which sets the pid to 0. Between
    // the two the listing could still lack the exit status checked next.
    ASSERT_TRUE(waitUntil([&] { return !state().job.isAlive() && state().job.pid == 0; }));
    EXPECT_THAT(runTool({"list", label}).stdout, HasSubstr("\"LastExitStatus\" = 0;"));
    EXPECT_EQ(runTool({"unload", plist}).ending, ProcessEnding::exited(0));
}

TEST_F(LaunchAgentTest, AReusedPidIsNotTheJob) {
    // A state naming a live process (this test) with another start time.
    const auto self = ProcessIdentity::of(::getpid());
    ASSERT_TRUE(self.has_value());
    fs::create_directories(runtimeDir + "/tessaline-launchd");
    // Private, as the tool demands; otherwise it would refuse the folder and not get as far as
    // reading the state.
    fs::permissions(runtimeDir + "/tessaline-launchd", fs::perms::owner_all);
    JobState reused;
    reused.supervisor = *self;
    // Pid, user and executable are those of this live process. Only the start time differs, by
    // one, and that must be enough to tell them apart.
    reused.supervisor.startTime += 1;
    reused.runs = 1;
    writeText(runtimeDir + "/tessaline-launchd/" + label, reused.text());
    EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(113));
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), false);
    // Pids of 0 and below are no process.
    EXPECT_FALSE((ProcessIdentity{0, 0}).isAlive());
    EXPECT_FALSE((ProcessIdentity{-1, 0}).isAlive());
    EXPECT_FALSE(ProcessIdentity::of(0).has_value());
}

TEST_F(LaunchAgentTest, EnsureCurrentLeavesACurrentLoadedAgentAlone) {
    await(LaunchAgentController::ensureCurrent(environment));
    const JobState loaded = state();
    // Recording starts after the first ensureCurrent, so the log holds the calls of the second one
    // alone: it asks once and does nothing more.
    const std::string log = recordCalls();
    await(LaunchAgentController::ensureCurrent(environment));
    EXPECT_EQ(lines(readText(log)), (std::vector<std::string>{"list " + label}));
    EXPECT_EQ(state().supervisor, loaded.supervisor);
    await(LaunchAgentController::unload(environment));
    expectGone(loaded);
}

TEST_F(LaunchAgentTest, EnsureCurrentLoadsACurrentAgentThatIsNotLoaded) {
    // Writes the list without loading it, so ensureCurrent finds a current agent and has only the
    // load left to do.
    LaunchAgentController::install(environment);
    const std::string log = recordCalls();
    await(LaunchAgentController::ensureCurrent(environment));
    EXPECT_EQ(lines(readText(log)),
              (std::vector<std::string>{"list " + label, "load -w " + environment.plistPath}));
    EXPECT_TRUE(state().supervisor.isAlive());
}

TEST_F(LaunchAgentTest, EnsureCurrentReloadsAStaleLoadedAgent) {
    // The agent runs another Node.
    BotEnvironment other = environment;
    other.nodePath = "/usr/bin/node";
    LaunchAgentController::install(other);
    // Current means equal to what this environment would write. The installed list is a valid one,
    // but it names another Node.
    EXPECT_FALSE(LaunchAgentController::isCurrent(environment));
    await(LaunchAgentController::ensureCurrent(other));
    const JobState loaded = state();
    ASSERT_TRUE(loaded.supervisor.isAlive());

    const std::string log = recordCalls();
    await(LaunchAgentController::ensureCurrent(environment));
    // The unload has to come before the load: loading over a loaded agent changes nothing, so the
    // old supervisor would go on with the old Node.
    EXPECT_EQ(lines(readText(log)),
              (std::vector<std::string>{"list " + label, "unload -w " + environment.plistPath,
                                        "load -w " + environment.plistPath}));
    EXPECT_FALSE(loaded.supervisor.isAlive());
    EXPECT_TRUE(state().supervisor.isAlive());
    EXPECT_TRUE(LaunchAgentController::isCurrent(environment));
    EXPECT_EQ(LaunchAgentPlist::read(environment.plistPath).node, environment.nodePath);
}

TEST_F(LaunchAgentTest, AnAgentThatDoesNotNameTheProgramForNotificationsIsRewritten) {
    environment.notifyApp = "/opt/tessaline/current/bin/tessaline";
    // First an agent that names no program, then one that names the program of another version.
    // Both must count as out of date.
    for (const std::string named : {"", "/opt/tessaline/versions/0.9.0/bin/tessaline"}) {
        BotEnvironment other = environment;
        other.notifyApp = named;
        LaunchAgentController::install(other);
        // A list without the variable reads as no value and not as an empty text, so the empty
        // name is expected as nullopt.
        EXPECT_EQ(LaunchAgentPlist::read(environment.plistPath).notifyApp,
                  named.empty() ? std::nullopt : std::optional(named));
        // Still this application's bot, but not as it would be written now.
        EXPECT_TRUE(LaunchAgentController::runsOurBot(environment)) << named;
        EXPECT_FALSE(LaunchAgentController::isCurrent(environment)) << named;
        await(LaunchAgentController::ensureCurrent(other));
        const JobState loaded = state();

        const std::string log = recordCalls();
        // The log has the same path in both rounds. Without this the second round would also find
        // the calls of the first.
        fs::remove(log);
        await(LaunchAgentController::ensureCurrent(environment));
        EXPECT_EQ(lines(readText(log)),
                  (std::vector<std::string>{"list " + label, "unload -w " + environment.plistPath,
                                            "load -w " + environment.plistPath}))
            << named;
        EXPECT_TRUE(LaunchAgentController::isCurrent(environment));
        EXPECT_EQ(LaunchAgentPlist::read(environment.plistPath).notifyApp, environment.notifyApp);
        expectGone(loaded);
        await(LaunchAgentController::unload(environment));
        // Back to the tool itself, so that the next round sets up its out-of-date agent without
        // recording.
        variables.set("TESSA_LAUNCHCTL", tool);
    }
}

// The program is added to the agent's environment by finding its place in
// the template's text. A template in a form that finding misses is refused
// with a notice naming it, before anything is made or loaded: the agent
// written from it would never be current, and the bot's notices would have
// no program.
TEST_F(LaunchAgentTest, ATemplateThatCannotNameTheProgramIsRefused) {
    environment.notifyApp = "/opt/tessaline/current/bin/tessaline";
    const std::string original = readText(checkout + "/" + LaunchAgentController::templateFile);
    // Replaces the first match in a copy. A template that no longer holds the text to be changed
    // fails here, where otherwise the case would run on an unchanged template.
    const auto replaced = [&](std::string text, const std::string& from, const std::string& to) {
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) text.replace(at, from.size(), to);
        return text;
    };
    const std::string key = "<key>EnvironmentVariables</key>";
    // From the two spaces before the key to the newline after its closing tag: "</dict>" has seven
    // characters and the newline is the eighth. This relies on the template's environment holding
    // no dictionary inside it.
    const std::string block = original.substr(original.find("  " + key),
                                              original.find("</dict>", original.find(key)) + 8 -
                                                  original.find("  " + key));
    const std::string withoutEnvironment = replaced(original, block, "");
    ASSERT_EQ(withoutEnvironment.find("EnvironmentVariables"), std::string::npos);

    // installed means that the list is written and names the program; notNamed that no place for
    // the program was found in the text; unreadable that the text gives no readable property list
    // at all.
    enum class Outcome { installed, notNamed, unreadable };
    struct Case {
        const char* name;
        std::string text;
        Outcome outcome;
    };
    const std::vector<Case> cases = {
        {"as shipped", original, Outcome::installed},
        {"no environment: one is added", withoutEnvironment, Outcome::installed},
        {"an empty environment", replaced(original, block, "  " + key + "\n  <dict/>\n"), Outcome::installed},
        {"the template names the variable", replaced(original, "<key>HOME</key>",
                                                     "<key>TESSA_NOTIFY_APP</key><string>/elsewhere</string>"
                                                     "<key>HOME</key>"),
         Outcome::installed},
        {"a comment between key and dictionary",
         replaced(original, key + "\n  <dict>", key + "\n  <!-- for the bot -->\n  <dict>"), Outcome::notNamed},
        {"a dictionary tag with a space", replaced(original, key + "\n  <dict>", key + "\n  <dict >"),
         Outcome::notNamed},
        {"no environment, a root tag with a space",
         replaced(withoutEnvironment, "<plist version=\"1.0\">\n<dict>", "<plist version=\"1.0\">\n<dict >"),
         Outcome::notNamed},
        {"no property list", "<plist><array><string>__NODE__</string></array></plist>", Outcome::unreadable},
    };
    // From here on the templates are read from a folder in the temporary home, so that the cases
    // can write their own and leave the source tree as it is.
    environment.repoPath = home + "/checkout";
    const std::string templatePath = environment.repoPath + "/" + LaunchAgentController::templateFile;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(templatePath, c.text);
        // Takes away the list of the case before, which the check for a missing file below would
        // otherwise find.
        fs::remove(environment.plistPath);
        if (c.outcome == Outcome::installed) {
            LaunchAgentController::install(environment);
            // Reading the list back also covers the template that names the variable itself: the
            // environment's program must win over /elsewhere.
            EXPECT_EQ(LaunchAgentPlist::read(environment.plistPath).notifyApp, environment.notifyApp);
            continue;
        }
        try {
            LaunchAgentController::install(environment);
            ADD_FAILURE() << "installed";
        } catch (const LaunchAgentController::TemplateError& error) {
            if (c.outcome == Outcome::notNamed)
                EXPECT_EQ(std::string(error.what()), "do agenta ze šablony " + templatePath +
                                                         " nejde zapsat TESSA_NOTIFY_APP, bot by nemohl posílat "
                                                         "upozornění");
            else
                EXPECT_EQ(std::string(error.what()),
                          "ze šablony agenta " + templatePath + " nevznikne čitelný seznam vlastností");
        }
        // A refused template must leave no list behind, not even an incomplete one.
        EXPECT_FALSE(fs::exists(environment.plistPath));
    }

    // Switching on with such a template loads nothing and says why.
    writeText(templatePath, cases[4].text);
    // Removed so that its absence at the end shows that the refusal came before the folder was
    // made.
    fs::remove_all(environment.paths.launchAgentsDir);
    const std::string log = recordCalls();
    EXPECT_THROW(await(LaunchAgentController::ensureCurrent(environment)), LaunchAgentController::TemplateError);
    EXPECT_EQ(lines(readText(log)), (std::vector<std::string>{"list " + label}));
    EXPECT_FALSE(fs::exists(environment.paths.launchAgentsDir));

    // A stale agent that is loaded is neither unloaded nor rewritten: it
    // keeps running as it was.
    BotEnvironment other = environment;
    // The shipped template with no program to name can be installed, which gives a loaded agent
    // that is out of date for environment.
    other.repoPath = checkout;
    other.notifyApp.clear();
    variables.set("TESSA_LAUNCHCTL", tool);
    await(LaunchAgentController::ensureCurrent(other));
    const JobState loaded = state();
    ASSERT_TRUE(loaded.supervisor.isAlive());
    const std::string installed = readText(environment.plistPath);
    recordCalls();
    // Starts the log afresh, since the same path was used for the refusal above.
    fs::remove(log);
    EXPECT_THROW(await(LaunchAgentController::ensureCurrent(environment)), LaunchAgentController::TemplateError);
    EXPECT_EQ(lines(readText(log)), (std::vector<std::string>{"list " + label}));
    // The same supervisor and, below, the same text of the list: the template was refused before
    // the running agent was touched.
    EXPECT_EQ(state().supervisor, loaded.supervisor);
    EXPECT_TRUE(loaded.supervisor.isAlive());
    EXPECT_EQ(readText(environment.plistPath), installed);
}

TEST_F(LaunchAgentTest, TheAgentsTickPostsItsNoticesThroughTheProgram) {
    tessaline::testing::SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    ASSERT_TRUE(bus.startNotifications());
    // The agent's environment comes from the session it was loaded in.
    variables.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.notifyApp = TESSA_NOTIFY_PROBE;
    await(LaunchAgentController::ensureCurrent(environment));
    const JobState loaded = state();

    // The run at load reviews the two merge requests that wait and tells of each.
    std::vector<std::vector<std::string>> notices;
    ASSERT_TRUE(waitUntil(
        [&] {
            // Rebuilt on each poll, so that a notice seen on an earlier one is not counted twice.
            notices.clear();
            for (auto& call : bus.calls())
                if (!call.empty() && call[0] == "Notify") notices.push_back(call);
            return notices.size() >= 2;
        },
        60));
    EXPECT_EQ(notices[0], (std::vector<std::string>{
                              "Notify", "Tessaline", "0", "", "Review hotové",
                              "loomfield/loomfield!101 Oprava přihlášení přes SSO · stínové review · "
                              "doporučení: schválit",
                              "", "-1"}));
    // The method's name stands at index 0, followed by the application, the replaced id and the
    // icon. That puts the summary at 4 and the body at 5.
    EXPECT_EQ(notices[1][4], "Review hotové");
    EXPECT_THAT(notices[1][5], HasSubstr("loomfield/loomfield!102 "));
    ASSERT_TRUE(waitUntil([&] { return !tickCalls().empty(); }));
    EXPECT_EQ(tickCalls()[0].findAt({"env", "TESSA_NOTIFY_APP"})->stringValue(), environment.notifyApp);
    await(LaunchAgentController::unload(environment));
    expectGone(loaded);
}

TEST_F(LaunchAgentTest, EnsureCurrentWithTheToolUnavailable) {
    variables.set("TESSA_LAUNCHCTL", home + "/no-such-launchctl");
    // A tool that cannot be started has answered neither yes nor no, so both questions stay
    // without an answer.
    EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), std::nullopt);
    EXPECT_EQ(await(LaunchAgentController::isRunning(label)), std::nullopt);

    // Stale, loaded unknown: installed, then load is tried and its failure thrown.
    try {
        await(LaunchAgentController::ensureCurrent(environment));
        ADD_FAILURE() << "ensureCurrent succeeded without the tool";
    } catch (const SubprocessError& error) {
        // Names only the path. The text for a tool that ran and failed would begin with the
        // command and give its exit code.
        EXPECT_EQ(error.description(), home + "/no-such-launchctl není spustitelný soubor");
    }
    // The list is written before the load is tried and stays when the load fails, so the next
    // attempt starts from a current agent.
    EXPECT_TRUE(LaunchAgentController::isCurrent(environment));
    // Current, loaded unknown: load is tried again.
    EXPECT_THROW(await(LaunchAgentController::ensureCurrent(environment)), SubprocessError);
}

TEST_F(LaunchAgentTest, EnsureCurrentFailingLoadThrowsItsFailureText) {
    // A tool that answers list with "not loaded" and fails everything else.
    const std::string fake = home + "/launchctl";
    writeText(fake,
              "#!/bin/sh\n[ \"$1\" = list ] && exit 113\necho 'Load failed: 5: Input/output error' >&2\n"
              "exit 5\n");
    fs::permissions(fake, fs::perms::owner_all);
    variables.set("TESSA_LAUNCHCTL", fake);
    // With the list already in place and list answering "not loaded", the load is the one step
    // left that can fail.
    LaunchAgentController::install(environment);
    try {
        await(LaunchAgentController::ensureCurrent(environment));
        ADD_FAILURE() << "a failed load was not thrown";
    } catch (const SubprocessError& error) {
        // The text joins the command, its exit code and what the tool wrote to its error output,
        // without the newline that echo put at the end.
        EXPECT_EQ(error.description(), "launchctl load -w " + environment.plistPath +
                                           " skončil s kódem 5: Load failed: 5: Input/output error");
    }
}

TEST_F(LaunchAgentTest, AMissingTemplateFailsBeforeAnyFolderIsMade) {
    const std::string log = recordCalls();
    environment.repoPath = home + "/empty-checkout";
    // The folder is there and only the template in it is missing, so the error comes from reading
    // the template.
    fs::create_directories(environment.repoPath);
    EXPECT_THROW(LaunchAgentController::install(environment), fs::filesystem_error);
    EXPECT_THROW(await(LaunchAgentController::ensureCurrent(environment)), fs::filesystem_error);
    // Neither the agents' folder nor the bot's state folder may exist: the template has to be read
    // before anything is made.
    EXPECT_FALSE(fs::exists(environment.paths.launchAgentsDir));
    EXPECT_FALSE(fs::exists(environment.paths.stateDir));
    EXPECT_FALSE(fs::exists(environment.plistPath));
    // install runs no tool at all, and ensureCurrent gets no further than its first question.
    EXPECT_EQ(lines(readText(log)), (std::vector<std::string>{"list " + label}));
}

TEST_F(LaunchAgentTest, InstallRendersTheTemplateWithAnyRepoPathForm) {
    // A slash at the end of the repository's path must not keep the template from being found or
    // the list from being read back.
    environment.repoPath = checkout + "/";
    LaunchAgentController::install(environment);
    const auto program = LaunchAgentPlist::read(environment.plistPath);
    EXPECT_EQ(program.node, environment.nodePath);
    EXPECT_EQ(program.stderrPath, home + "/.local/state/tessaline/agent.err");
    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(environment.paths.launchAgentsDir))
        names.push_back(entry.path().filename().string());
    // Compared as a whole, so that a temporary file left in the folder would show up as a second
    // name.
    EXPECT_EQ(names, (std::vector<std::string>{label + ".plist"}));
}

TEST_F(LaunchAgentTest, StateFolderFallsBackToAPrivateTemporaryFolder) {
    variables.unset("XDG_RUNTIME_DIR");
    // Asking for an unknown label is enough to make the tool set up its state folder, and it loads
    // nothing.
    EXPECT_EQ(runTool({"list", "cz.nobody.tessaline"}).ending, ProcessEnding::exited(113));
    struct stat info {};
    // The uid keeps the folders of different users apart. This one lies outside the temporary home
    // and TearDown does not look into it, so the test must not leave an agent loaded here.
    const std::string fallback = "/tmp/tessaline-launchd-" + std::to_string(::getuid());
    // lstat does not follow links: a symbolic link at this name would fail the check for a folder,
    // even if it led to one.
    ASSERT_EQ(::lstat(fallback.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// A pipe, a device or a huge file in place of the agent's list: the tool's
// load -w and unload -w and the app's check of the agent fail at once.
TEST_F(LaunchAgentTest, APlistThatIsAPipeADeviceOrHugeFailsAtOnce) {
    fs::create_directories(environment.paths.launchAgentsDir);
    const tessaline::testing::SpecialFiles files(environment.plistPath, 1ull << 32);
    for (const std::string& name : files.names()) {
        files.make(name);
        // The tool's wording. The application's own reader, checked further down, says "property
        // list too large" for the same file.
        const std::string reason = name == "oversized" ? "File too large" : "not a regular file";
        for (const char* verb : {"load", "unload"}) {
            SCOPED_TRACE(std::string(verb) + " " + name);
            const ProcessResult result = runTool({verb, "-w", environment.plistPath});
            EXPECT_EQ(result.ending, ProcessEnding::exited(1));
            EXPECT_EQ(result.stderr, environment.plistPath + ": " + reason);
        }
        // Opening a pipe that has no writer blocks by default, so the check is made through
        // promptly and must come back with an answer.
        EXPECT_FALSE(tessaline::testing::promptly(name, [&] { return LaunchAgentController::isCurrent(environment); }))
            << name;
        // Either exception becomes its text and a successful read becomes "read", so one
        // comparison covers every outcome.
        EXPECT_EQ(tessaline::testing::promptly(name, [&]() -> std::string {
                      try {
                          LaunchAgentPlist::read(environment.plistPath);
                          return "read";
                      } catch (const fs::filesystem_error& error) {
                          return error.code().message();
                      } catch (const LaunchAgentPlist::ParseError& error) {
                          return error.what();
                      }
                  }),
                  name == "oversized" ? "property list too large" : "not a regular file");
    }
    EXPECT_FALSE(fs::exists(runtimeDir + "/tessaline-launchd/" + label));
}

// Hostile agent lists, binary and XML, in every key the tool reads: load -w
// and unload -w name the file and what is wrong, exit 1, never end by a
// signal, and load nothing.
TEST_F(LaunchAgentTest, AHostilePlistFailsWithAClearErrorAndNothingIsLoaded) {
    using tessaline::testing::BinaryPlist;
    using Members = std::vector<std::pair<BinaryPlist::Ref, BinaryPlist::Ref>>;
    // A job that does nothing, changed by `change` before it is written.
    const auto binary = [](const std::function<void(BinaryPlist&, Members&)>& change) {
        // change gets the valid members and may add to them or replace them: members[0] is the
        // label and members[1] the arguments. The objects live in b, so whatever change adds must
        // be made through the same b.
        BinaryPlist b;
        Members members{{b.ascii("Label"), b.ascii(label)},
                        {b.ascii("ProgramArguments"), b.array({b.ascii("/bin/true")})}};
        change(b, members);
        return b.bytes(b.dictionary(members));
    };
    // Makes such a change from a key and a function that builds its value. Both are captured by
    // copy because the result outlives this call. The key is a view, so it has to point at a
    // literal, as it does in the cases below.
    const auto member = [](std::string_view key, auto value) {
        return
            [key, value](BinaryPlist& b, Members& members) { members.emplace_back(b.ascii(key), value(b)); };
    };
    // members goes in as it is after the two fixed keys, so a second Label given there makes a key
    // that appears twice.
    const auto xml = [](const std::string& members,
                        const std::string& arguments = "<string>/bin/true</string>") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist "
               "version=\"1.0\"><dict><key>Label</key><string>" +
               label + "</string><key>ProgramArguments</key><array>" + arguments + "</array>" + members +
               "</dict></plist>\n";
    };
    // 3000 opening tags followed by as many closing ones. A reader that called itself for each
    // level without a limit could use up its stack and end by a signal.
    const std::string nested = "<key>Nested</key>" + [] {
        std::string open, close;
        for (int i = 0; i < 3000; ++i) {
            open += "<array>";
            close += "</array>";
        }
        return open + close;
    }();
    // 2000 arguments are above the 1024 allowed, but a list that size is otherwise well formed, so
    // the count itself must be what is refused.
    std::string manyArguments;
    for (int i = 0; i < 2000; ++i)
        manyArguments += "<string>x</string>";
    const std::string interval = "StartInterval must be a whole number of seconds from 1 to 1000000000";
    // The s suffix keeps the NUL in the string. From a plain literal the text would end at /tmp/a
    // and the case would test nothing.
    const std::string withNulInArgument = xml("<key>StandardOutPath</key><string>/tmp/a\0b</string>"s);
    // The byte ff does not occur in UTF-8. The escape ends at the T, which is no hexadecimal
    // digit.
    const std::string withBadUtf8Key =
        xml("<key>EnvironmentVariables</key><dict><key>PA\xffTH</key><string>/bin</string></dict>");
    // The file itself holds no NUL byte here. The NUL appears only when the reference is resolved,
    // so a check of the raw bytes would not find it.
    const std::string withNulReference =
        xml("<key>EnvironmentVariables</key><dict><key>PA&#0;TH</key><string>/bin</string></dict>");
    const std::string withSurrogate = xml("<key>StandardErrorPath</key><string>/tmp/&#xD800;</string>");
    // Offsets are worked out from the text, so the expected messages stay right when the label or
    // the fixed part changes. find gives the first match, so the part must not occur earlier in
    // the text.
    const auto at = [](const std::string& text, std::string_view part) {
        return std::to_string(text.find(part));
    };

    // error is the whole text after the path and a colon. It has to name the key and, within a
    // list, the element, as in ProgramArguments[0].
    const struct {
        std::string name;
        std::string bytes;
        std::string error;
    } cases[] = {
        {"a NUL inside an environment key (UTF-16)",
         binary(member("EnvironmentVariables",
                       [](BinaryPlist& b) {
                           // The sv suffix counts the whole literal, five characters with the NUL.
                           // Without it the key would be cut to PA and be valid.
                           return b.dictionary(Members{{b.utf16(u"PA\0TH"sv), b.ascii("/bin")}});
                       })),
         "EnvironmentVariables: a key holds a NUL character"},
        {"a NUL inside an environment key (ASCII)",
         binary(member("EnvironmentVariables",
                       [](BinaryPlist& b) {
                           return b.dictionary(Members{{b.ascii("PA\0TH"sv), b.ascii("/bin")}});
                       })),
         "EnvironmentVariables: a key holds a NUL character"},
        {"a NUL inside an environment value",
         binary(member("EnvironmentVariables",
                       [](BinaryPlist& b) {
                           return b.dictionary({{"PATH", b.ascii("/b\0in"sv)}});
                       })),
         "EnvironmentVariables.PATH: a text holds a NUL character"},
        {"a NUL inside the label",
         binary([](BinaryPlist& b, Members& members) { members[0].second = b.ascii("cz.test\0x"sv); }),
         "Label: a text holds a NUL character"},
        {"a NUL inside a program argument", binary([](BinaryPlist& b, Members& members) {
             // The NUL sits in an element of a list and not in the list's own value, so the
             // message must give the index as well.
             members[1].second = b.array({b.utf16(u"/bin/tr\0ue"sv)});
         }),
         "ProgramArguments[0]: a text holds a NUL character"},
        {"a lone surrogate",
         binary(member("StandardErrorPath", [](BinaryPlist& b) { return b.utf16(u"/tmp/\xD800x"); })),
         "StandardErrorPath: a text is not valid Unicode text"},
        {"a key that is not ASCII",
         binary(member("EnvironmentVariables",
                       [](BinaryPlist& b) {
                           return b.dictionary(Members{{b.ascii("P\xffTH"), b.ascii("/bin")}});
                       })),
         "EnvironmentVariables: a key is not valid Unicode text"},
        {"a key that is not a text",
         binary(member("EnvironmentVariables",
                       [](BinaryPlist& b) {
                           // The binary form lets a dictionary refer to any object as a key, which
                           // XML cannot express, so the reader has to check the type of keys too.
                           return b.dictionary(Members{{b.integer(5), b.ascii("/bin")}});
                       })),
         "EnvironmentVariables: a key is not a text"},
        {"a key twice", binary(member("Label", [](BinaryPlist& b) { return b.ascii("cz.other"); })),
         "Label: the key appears twice"},
        {"a label of another type",
         binary([](BinaryPlist& b, Members& members) { members[0].second = b.integer(7); }),
         "Label must be a text"},
        {"arguments of another type",
         binary([](BinaryPlist& b, Members& members) { members[1].second = b.ascii("/bin/true"); }),
         "ProgramArguments must be a list of texts"},
        {"an argument of another type", binary([](BinaryPlist& b, Members& members) {
             // The first argument is valid, so a check that looked only at the start of the list
             // would let this one through.
             members[1].second = b.array({b.ascii("/bin/true"), b.boolean(true)});
         }),
         "ProgramArguments must be a list of texts"},
        {"an environment of another type",
         binary(
             member("EnvironmentVariables", [](BinaryPlist& b) { return b.array({b.ascii("PATH=/bin")}); })),
         "EnvironmentVariables must be a dictionary of texts"},
        {"an environment value of another type",
         binary(member("EnvironmentVariables",
                       [](BinaryPlist& b) {
                           return b.dictionary({{"N", b.integer(1)}});
                       })),
         "EnvironmentVariables must be a dictionary of texts"},
        {"an environment name with =",
         binary(member("EnvironmentVariables",
                       [](BinaryPlist& b) {
                           return b.dictionary({{"A=B", b.ascii("x")}});
                       })),
         "EnvironmentVariables names must not be empty or hold \"=\""},
        {"an interval that is a text",
         binary(member("StartInterval", [](BinaryPlist& b) { return b.ascii("600"); })), interval},
        {"a negative interval", binary(member("StartInterval", [](BinaryPlist& b) { return b.integer(-5); })),
         interval},
        {"a zero interval", binary(member("StartInterval", [](BinaryPlist& b) { return b.integer(0); })),
         interval},
        {"run at load as a text", binary(member("RunAtLoad", [](BinaryPlist& b) { return b.ascii("yes"); })),
         "RunAtLoad must be true or false"},
        {"an error path of another type",
         binary(member("StandardErrorPath", [](BinaryPlist& b) { return b.integer(2); })),
         "StandardErrorPath must be a path"},
        {"an empty working folder",
         binary(member("WorkingDirectory", [](BinaryPlist& b) { return b.ascii(""); })),
         "WorkingDirectory must be a path"},
        {"arrays nested 40 deep",
         binary(member("Nested",
                       [](BinaryPlist& b) {
                           // Each turn puts the array so far into a new one, which gives 40 levels
                           // against the limit of 32.
                           BinaryPlist::Ref inner = b.boolean(true);
                           for (int i = 0; i < 40; ++i)
                               inner = b.array({inner});
                           return inner;
                       })),
         "nested deeper than 32 levels"},
        {"an array shared 2^24 times",
         binary(member("Shared",
                       [](BinaryPlist& b) {
                           // Each turn makes an array with two references to the one before. 24
                           // small objects in the file stand for 2^24 = 16777216 values when
                           // followed, so the limit has to count values as they are expanded and
                           // not as they are stored.
                           BinaryPlist::Ref inner = b.boolean(true);
                           for (int i = 0; i < 24; ++i)
                               inner = b.array({inner, inner});
                           return inner;
                       })),
         "expands to more than 16384 values"},
        {"a huge array",
         binary(member(
             "Huge",
             [](BinaryPlist& b) { return b.array(std::vector<BinaryPlist::Ref>(20000, b.boolean(true))); })),
         "expands to more than 16384 values"},
        {"a long text shared a thousand times",
         binary(member("Shared",
                       [](BinaryPlist& b) {
                           // One text of 2000 bytes, referred to 1000 times, expands to 2000000
                           // bytes, above the limit of 1048576. The number of values stays well
                           // below 16384, so this needs a limit of its own.
                           return b.array(
                               std::vector<BinaryPlist::Ref>(1000, b.ascii(std::string(2000, 'x'))));
                       })),
         "expands to more than 1048576 bytes of texts and data"},
        {"an array that contains itself",
         binary(member("Loop",
                       [](BinaryPlist& b) {
                           // Hands out the reference before the object has any content, so that
                           // the array defined next can hold itself. A reader that followed it
                           // without keeping track would not come to an end.
                           const BinaryPlist::Ref loop = b.reserve();
                           b.define(loop, b.arrayBytes({loop}));
                           return loop;
                       })),
         "damaged binary property list: an object contains itself"},
        {"a reference to a missing object",
         binary(member("Missing", [](BinaryPlist& b) { return b.array({BinaryPlist::Ref{999}}); })),
         "damaged binary property list: a reference to a missing object"},
        {"a torn binary list", binary([](BinaryPlist&, Members&) {}).substr(0, 30),
         "damaged binary property list: too short"},
        {"a NUL byte in XML", withNulInArgument,
         "XML property list: a NUL byte at offset " + at(withNulInArgument, "\0"s)},
        {"XML that is not UTF-8", withBadUtf8Key,
         "XML property list: not valid UTF-8 at offset " + at(withBadUtf8Key, "\xff")},
        {"a reference to NUL in XML", withNulReference,
         "XML property list: an invalid character reference at offset " + at(withNulReference, "&#")},
        {"a reference to a surrogate in XML", withSurrogate,
         "XML property list: an invalid character reference at offset " + at(withSurrogate, "&#")},
        {"XML nested 3000 deep", xml(nested), "nested deeper than 32 levels"},
        {"2000 program arguments", xml("", manyArguments), "ProgramArguments holds more than 1024 entries"},
        {"run at load as a text in XML", xml("<key>RunAtLoad</key><string>true</string>"),
         "RunAtLoad must be true or false"},
        {"an XML root that is a list", "<plist><array><string>/bin/true</string></array></plist>",
         "not a property list dictionary"},
        {"a key twice in XML", xml("<key>Label</key><string>cz.other</string>"),
         "Label: the key appears twice"},
        {"a label of \".\"",
         "<plist><dict><key>Label</key><string>.</string><key>ProgramArguments</key>"
         "<array><string>/bin/true</string></array></dict></plist>",
         "Label must not be \".\" or \"..\""},
        {"a label of \"..\"",
         binary([](BinaryPlist& b, Members& members) { members[0].second = b.ascii(".."); }),
         "Label must not be \".\" or \"..\""},
    };
    const std::string path = home + "/hostile.plist";
    for (const auto& c : cases) {
        writeText(path, c.bytes);
        for (const char* verb : {"load", "unload"}) {
            SCOPED_TRACE(std::string(verb) + ": " + c.name);
            const ProcessResult result = runTool({verb, "-w", path});
            // Also fails when the tool was ended by a signal, and the description then says so.
            EXPECT_EQ(result.ending, ProcessEnding::exited(1)) << result.ending.description();
            EXPECT_EQ(result.stderr, path + ": " + c.error);
        }
    }
    EXPECT_FALSE(fs::exists(runtimeDir + "/tessaline-launchd/" + label));
}

// The agent's list is written beside its place under a new name: a link
// planted at a temporary name is never written through.
TEST_F(LaunchAgentTest, InstallNeverWritesThroughALinkBesideTheList) {
    fs::create_directories(environment.paths.launchAgentsDir);
    const std::string victim = home + "/victim";
    writeText(victim, "the user's own file\n");
    // The links stand at two names that can be guessed, one plain and one with the pid. install
    // runs in the test's own process, so the pid is the one it would use. Opening either name for
    // writing would change victim.
    fs::create_symlink(victim, environment.plistPath + ".tmp");
    fs::create_symlink(victim, environment.plistPath + "." + std::to_string(::getpid()) + ".tmp");
    LaunchAgentController::install(environment);
    EXPECT_EQ(readText(victim), "the user's own file\n");
    // The links must not make the installation fail either: the list is written and can be read
    // back.
    EXPECT_EQ(LaunchAgentPlist::read(environment.plistPath).node, environment.nodePath);
}

TEST(LaunchAgentController, ToolPathIsTheBuildSettingUnlessOverridden) {
    tessaline::testing::ScopedEnvironment variables;
    variables.unset("TESSA_LAUNCHCTL");
    EXPECT_THAT(LaunchAgentController::launchctlPath(),
                ::testing::EndsWith("/tessaline/tessaline-launchctl"));
    // A variable that is set but empty counts as one that is not set.
    variables.set("TESSA_LAUNCHCTL", "");
    EXPECT_THAT(LaunchAgentController::launchctlPath(),
                ::testing::EndsWith("/tessaline/tessaline-launchctl"));
    variables.set("TESSA_LAUNCHCTL", "/opt/x/launchctl");
    EXPECT_EQ(LaunchAgentController::launchctlPath(), "/opt/x/launchctl");
}

TEST(LaunchdJobState, ReadsBackWhatItWritesAndIgnoresTheRest) {
    JobState state;
    // The pids and start times of the two processes differ, so a reader that mixed up their lines
    // would not give back the same state.
    state.supervisor = {123, 456, 1000, 2049, 77};
    state.job = {124, 457, 1000, 2049, 78};
    state.runs = 3;
    state.lastExit = 256;
    EXPECT_EQ(JobState::parse(state.text()), state);
    // A state with nothing in it writes no text, and no text reads back as that state. A label
    // without a record and one that was unloaded therefore look the same to state().
    EXPECT_EQ(JobState{}.text(), "");
    EXPECT_EQ(JobState::parse(""), JobState{});
    // Each line is wrong in its own way: a negative pid, a pid of 0, a count that is no number and
    // an unknown word. They are passed over and leave the values a new state starts with.
    EXPECT_EQ(JobState::parse("supervisor -5 1 0 1 1\njob 0 9 0 1 1\nruns x\nnoise\n"), JobState{});
    // A process recorded without its user and executable is none.
    EXPECT_EQ(JobState::parse("supervisor 123 456\njob 124 457\n"), JobState{});
}

} // namespace
