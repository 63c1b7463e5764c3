// A state's lock held by a process of the user that was stopped while
// holding it, as a `tessaline-launchctl list` suspended with Ctrl+Z would:
// no verb of the real tool and not the agent's supervisor waits for it, and
// each verb names the process and what frees the lock. The tool's wait for a
// lock is shortened to 1 s here.
#include "await.h"
#include "children.h"
#include "control/launch_agent_controller.h"
#include "control/subprocess.h"
#include "core/launch_agent_plist.h"
#include "launchctl/job_state.h"
#include "launchctl_home.h"
#include "scoped_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tessaline;

namespace {

using launchd::JobState;
using launchd::ProcessIdentity;
using tessaline::testing::await;
using tessaline::testing::waitUntil;

using tessaline::testing::launchctl::tool;
using tessaline::testing::launchctl::readText;
using tessaline::testing::launchctl::label;

// A process named `name` ("lock-holder") that takes the exclusive lock of
// `path` and stops itself (SIGSTOP) holding it; it holds it until it is
// continued, or ended with the object.
class StoppedHolder {
public:
    explicit StoppedHolder(const std::string& path, const char* name = "lock-holder") {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, name);
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            ::raise(SIGSTOP);
            ::_exit(0);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
        EXPECT_TRUE(WIFSTOPPED(status)) << "the holder did not get the lock of " << path;
    }
    ~StoppedHolder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    StoppedHolder(const StoppedHolder&) = delete;
    StoppedHolder& operator=(const StoppedHolder&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

class LaunchctlLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        home = QDir(folder.path()).canonicalPath().toStdString();
        const std::string runtime = tessaline::testing::launchctl::useRuntimeIn(home, variables);
        variables.set(launchd::lockWaitVariable, "1");
        stateFile = runtime + "/tessaline-launchd/" + label;
        lockFile = stateFile + "~lock";
        output = home + "/job.out";
        plist = home + "/job.plist";
        // A job that only says it ran, every second.
        std::ofstream(plist) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>Label</key><string>"
                             << label << "</string><key>ProgramArguments</key><array><string>"
                             << tessaline::testing::child("agent_job.sh")
                             << "</string></array><key>StartInterval</key><integer>1</integer>"
                                "<key>StandardOutPath</key><string>"
                             << output << "</string></dict></plist>\n";
    }

    void TearDown() override {
        const JobState state = JobState::parse(readText(stateFile));
        for (const ProcessIdentity& process : {state.supervisor, supervisor})
            if (const auto now = ProcessIdentity::of(process.pid); now && *now == process)
                ::kill(process.pid, SIGKILL);
    }

    // Well beyond the tool's wait for a lock: a verb still waiting then
    // waits for ever.
    ProcessResult runTool(std::vector<std::string> arguments) {
        return await(
            Subprocess::run(tool, std::move(arguments), std::nullopt, std::nullopt, std::nullopt, 20));
    }

    // The job's runs so far, each a line of its output.
    long long runs() const {
        std::istringstream lines(readText(output));
        long long count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.starts_with("run ") ? 1 : 0;
        return count;
    }

    QTemporaryDir folder;
    std::string home;
    std::string stateFile;
    std::string lockFile; // of the state
    std::string output;
    std::string plist;
    ProcessIdentity supervisor;
    tessaline::testing::ScopedEnvironment variables;
};

// Every verb gives up on the lock after its wait with a text naming the
// file, the process that holds it and what frees it, and the status of a
// tool that cannot tell, and the application reads that as an unknown state,
// not as "not loaded"; continuing the process frees the lock. The supervisor
// meanwhile runs its job at its interval and records it once the lock is
// free, and it ends on SIGTERM while another process holds the lock and it
// has a state to write.
TEST_F(LaunchctlLockTest, AStateFileLockedByAStoppedProcessKeepsNothingWaiting) {
    ASSERT_EQ(runTool({"load", "-w", plist}).ending, ProcessEnding::exited(0));
    supervisor = JobState::parse(readText(stateFile)).supervisor;
    ASSERT_EQ(ProcessIdentity::of(supervisor.pid), supervisor);
    {
        const StoppedHolder holder(lockFile);
        const std::string pid = std::to_string(holder.pid());
        const std::string uid = std::to_string(::getuid());
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{"list", label},
                                                   {"load", "-w", plist},
                                                   {"kickstart", "gui/" + uid + "/" + label},
                                                   {"unload", "-w", plist}}) {
            SCOPED_TRACE(arguments[0]);
            const ProcessResult result = runTool(arguments);
            EXPECT_EQ(result.ending, ProcessEnding::exited(LaunchAgentPlist::cannotTellStatus));
            EXPECT_EQ(result.stderr,
                      lockFile + ": the file stayed locked by another process for 1 s, process " + pid +
                          " (lock-holder), which is stopped; continue it with kill -CONT " + pid +
                          " or end it with kill " + pid + " and then kill -CONT " + pid + " to free the lock");
        }
        EXPECT_EQ(await(LaunchAgentController::isLoaded(label)), std::nullopt);
        const long long before = runs();
        EXPECT_TRUE(waitUntil([&] { return runs() > before; })) << "a timed run while the lock is held";
        EXPECT_TRUE(supervisor.isUnchanged());
        // Continued, the holder ends and the lock is free.
        ASSERT_EQ(::kill(holder.pid(), SIGCONT), 0);
        EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(0));
    }

    // Ended as the text says, the holder frees the lock.
    {
        const StoppedHolder holder(lockFile);
        const ProcessResult result = runTool({"list", label});
        ASSERT_EQ(result.ending, ProcessEnding::exited(LaunchAgentPlist::cannotTellStatus));
        const std::string lead = " or end it with ";
        const std::size_t from = result.stderr.find(lead);
        const std::size_t to = result.stderr.rfind(" to free the lock");
        ASSERT_NE(from, std::string::npos) << result.stderr;
        ASSERT_NE(to, std::string::npos) << result.stderr;
        std::string commands = result.stderr.substr(from + lead.size(), to - from - lead.size());
        for (std::size_t at; (at = commands.find(" and then ")) != std::string::npos;)
            commands.replace(at, 10, "; ");
        const ProcessResult ended = await(
            Subprocess::run("/bin/sh", {"-c", commands}, std::nullopt, std::nullopt, std::nullopt, 20));
        EXPECT_EQ(ended.ending, ProcessEnding::exited(0)) << commands << ": " << ended.stderr;
        EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(0)) << commands;
    }

    // A holder whose name has bytes that are no printable ASCII (a direction
    // override, a C1 control, a character cut at the name's length limit):
    // each is shown as "?".
    {
        const StoppedHolder holder(lockFile, "lk\xe2\x80\xae\xc2\x85holder-\xc3\xa9");
        const std::string pid = std::to_string(holder.pid());
        const ProcessResult result = runTool({"list", label});
        EXPECT_EQ(result.ending, ProcessEnding::exited(LaunchAgentPlist::cannotTellStatus));
        EXPECT_EQ(result.stderr, lockFile + ": the file stayed locked by another process for 1 s, process " +
                                     pid + " (lk?????holder-?), which is stopped; continue it with kill -CONT " +
                                     pid + " or end it with kill " + pid + " and then kill -CONT " + pid +
                                     " to free the lock");
    }

    // Free again: its runs since are recorded, and it runs on.
    const long long freed = runs();
    EXPECT_TRUE(waitUntil([&] {
        const long long now = runs();
        return now >= freed + 2 && JobState::parse(readText(stateFile)).runs >= now;
    }));
    EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(0));

    {
        const StoppedHolder holder(lockFile);
        // A run started while the lock is held leaves a state to write.
        const long long before = runs();
        EXPECT_TRUE(waitUntil([&] { return runs() > before; }));
        ASSERT_EQ(::kill(supervisor.pid, SIGTERM), 0);
        EXPECT_TRUE(waitUntil([&] { return !ProcessIdentity::of(supervisor.pid).has_value(); }, 30))
            << "the supervisor ends on SIGTERM";
    }
    EXPECT_EQ(runTool({"list", label}).ending, ProcessEnding::exited(113));
}

} // namespace
