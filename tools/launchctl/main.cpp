// tessaline-launchctl: the stand-in for launchctl that the application runs to
// load, unload, list and kickstart the bot's per-user agent.
//
//   list <label>                   0 and the job's listing; 113 when not loaded
//   load [-w] <plist>              0 once loaded (also when it already was)
//   unload [-w] <plist>            0 once the job is gone; 113 when not loaded
//   kickstart gui/<uid>/<label>    0 once a run is in progress; 113 when not
//                                  loaded; 1 for another user's domain; 69
//                                  when its supervisor runs on but the run
//                                  is not seen in its state within 25 s
//
// "Not loaded" is said only where it is known that no supervisor of the job
// runs: no process holds its supervisor lock, nor the lock of a file that
// was at that lock's name (removed or replaced while its supervisor waits
// for its next look). Every verb ends with 69 when it
// cannot tell: the state cannot be reached, so whether the job is loaded is
// not known and nothing was changed. State lives in
// $XDG_RUNTIME_DIR/tessaline-launchd (see job_state.h); a state folder that
// is not the user's own, is a link or that others may open or write in, a
// state or folder whose lock another process holds for the whole wait (the
// process named where the system tells), a lock file that is not one, a state
// file that cannot be opened or read, and a state that is spoiled or gone
// while a supervisor runs each give 69 with a text on standard error naming
// the folder or file, what is wrong and, where there is one, what to do. Other failures (an unreadable plist,
// a job that would not start or end) give 1, wrong arguments 64.
//
// The wait for a lock is 5 s; TESSA_LAUNCHCTL_LOCK_WAIT set to a whole number
// of seconds below that shortens it (0: each lock is tried once).
#include "job_plist.h"
#include "job_state.h"
#include "supervisor.h"

#include "core/launch_agent_plist.h"
#include "core/numbers.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaline::launchd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int notFound = LaunchAgentPlist::notLoadedStatus;
constexpr int cannotTell = LaunchAgentPlist::cannotTellStatus;
constexpr int usageStatus = 64;
// The application gives unload and kickstart 30 s: unload waits at most for
// the state file's lock, the job's end and its kill (5 + 20 + 4 s); kickstart
// at most 25 s in all, the state file's lock included.
constexpr auto unloadWait = std::chrono::seconds(jobExitGrace + 15);
constexpr auto killWait = std::chrono::seconds(4);
constexpr auto kickstartWait = std::chrono::seconds(25);
constexpr auto pollInterval = std::chrono::milliseconds(20);

void say(std::FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
    std::fputc('\n', stream);
}

int usage() {
    say(stderr, "usage: tessaline-launchctl list <label>\n"
                "       tessaline-launchctl load [-w] <plist>\n"
                "       tessaline-launchctl unload [-w] <plist>\n"
                "       tessaline-launchctl kickstart gui/<uid>/<label>");
    return usageStatus;
}

int notLoaded(const std::string& label) {
    say(stderr,
        "Could not find service \"" + label + "\" in domain for user gui: " + std::to_string(::getuid()));
    return notFound;
}

// The plist argument of load and unload, after an optional -w.
std::optional<std::string> plistArgument(const std::vector<std::string>& arguments) {
    std::size_t at = 1;
    if (at < arguments.size() && arguments[at] == "-w") ++at;
    if (at + 1 != arguments.size()) return std::nullopt;
    return arguments[at];
}

template <class Condition> bool waitFor(Clock::duration limit, Condition condition) {
    const auto deadline = Clock::now() + limit;
    while (true) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// What is wrong (`text`, naming the file) while a supervisor runs, and what
// to do: wait for the supervisor, which puts the file right at its next look
// (`anew` says how), or end it. Never to remove a file by hand: the
// supervisor that runs holds its lock.
std::string supervisedProblem(const std::string& text, const SupervisorLock& lock, const std::string& anew) {
    const std::string within = " within " + std::to_string(supervisorRecheck.count()) + " s";
    const auto holder = lock.holder();
    if (!holder || !holder->ownUser) return text + "; a supervisor of the agent runs and " + anew + within;
    const std::string pid = std::to_string(holder->pid);
    // A stopped process keeps a SIGTERM pending until it is continued.
    if (holder->stopped)
        return text + "; the agent's supervisor, " + holder->name() +
               ", is stopped; continue it with kill -CONT " + pid + " and it " + anew + within +
               ", or end it with kill " + pid + " and then kill -CONT " + pid + " to unload the agent";
    return text + "; the agent's supervisor, " + holder->name() + ", runs and " + anew + within +
           ", or end it with kill " + pid + " to unload the agent";
}

// Why it cannot be told, a supervisor running: what is wrong with the
// supervisor lock's file or else with the state.
StateUnknown supervised(const LockedState& locked, const StateReading& reading, const SupervisorLock& lock);

std::string problemOf(const StateReading& reading) {
    switch (reading.kind) {
    case StateReading::Kind::missing:
        return std::strerror(ENOENT);
    case StateReading::Kind::spoiled:
        return reading.problem;
    case StateReading::Kind::whole:
        break;
    }
    return "the state names no running supervisor";
}

StateUnknown supervised(const LockedState& locked, const StateReading& reading, const SupervisorLock& lock) {
    if (!lock.problem().empty())
        return StateUnknown(supervisedProblem(lock.problem(), lock, "makes it anew"));
    return StateUnknown(
        supervisedProblem(locked.path() + ": " + problemOf(reading), lock, "writes its state anew"));
}

// Under the state's lock: the state of the supervisor that runs, or none
// when it is known that none runs: no process holds the supervisor lock
// (while one does, whatever the state says, a supervisor runs), not even
// that of a file that was at its name (a supervisor holds it until its next
// look), and the state names no supervisor that is still the process it was
// (one of an earlier version of the tool holds no lock). Throws StateUnknown
// when it cannot tell.
std::optional<JobState> runningState(const LockedState& locked) {
    SupervisorLock lock(locked, false);
    const StateReading reading = locked.look();
    if (reading.kind == StateReading::Kind::whole && reading.state.supervisor.isUnchanged())
        return reading.state;
    lock.findHolder(locked);
    if (lock.status() == SupervisorLock::Status::held) throw supervised(locked, reading, lock);
    return std::nullopt;
}

int list(const std::string& label) {
    if (!isJobLabel(label)) return notLoaded(label);
    const StateFolder folder = StateFolder::ofUser();
    std::optional<JobState> state;
    {
        const LockedState locked(folder, label);
        state = runningState(locked);
    }
    if (!state) return notLoaded(label);
    std::string text = "{\n\t\"Label\" = \"" + label +
                       "\";\n\t\"LastExitStatus\" = " + std::to_string(state->lastExit) + ";\n";
    if (state->job.isAlive()) text += "\t\"PID\" = " + std::to_string(state->job.pid) + ";\n";
    text += "};";
    say(stdout, text);
    return 0;
}

// Starts a supervisor only where it is known that none runs, and only after
// taking the supervisor lock, which the new supervisor then holds: never a
// second one beside one that runs, whatever is in the state's place. What is
// in the way of a new state is removed only then.
int load(const std::string& plist) {
    const JobPlist job = JobPlist::read(plist);
    const StateFolder folder = StateFolder::ofUser();
    LockedState locked(folder, job.label);
    std::optional<SupervisorLock> lock(std::in_place, locked, true);
    const StateReading reading = locked.look();
    if (reading.kind == StateReading::Kind::whole && reading.state.supervisor.isUnchanged()) return 0;
    lock->findHolder(locked);
    if (lock->status() == SupervisorLock::Status::held) throw supervised(locked, reading, *lock);
    if (lock->status() == SupervisorLock::Status::spoiled) {
        // No process holds a lock at its name: no supervisor runs.
        locked.clear(SupervisorLock::fileName(job.label), lockWait());
        lock.emplace(locked, true);
        lock->findHolder(locked);
        if (lock->status() == SupervisorLock::Status::held) throw supervised(locked, reading, *lock);
        if (lock->status() != SupervisorLock::Status::free || lock->fd() < 0)
            throw StateUnknown(lock->problem());
    }
    if (reading.inTheWay) locked.clear(lockWait());
    std::fflush(stdout);
    std::fflush(stderr);
    if (const std::string failure = startSupervisor(job, locked, *lock); !failure.empty()) {
        say(stderr, "Load failed: the supervisor of " + job.label + " did not start: " + failure);
        return 1;
    }
    return 0;
}

int unload(const std::string& plist) {
    const JobPlist plistJob = JobPlist::read(plist);
    const std::string& label = plistJob.label;
    const StateFolder folder = StateFolder::ofUser();
    JobState state;
    // Only the supervisor is ever signalled, and only while it is the very
    // process recorded: it ends its job, and a job never outlives its
    // supervisor (it is killed when the supervisor dies), so no process a
    // state file merely names as the job is touched.
    {
        const LockedState locked(folder, label);
        const auto running = runningState(locked);
        if (!running) {
            // A supervisor that is gone leaves nothing loaded.
            locked.remove();
            return notLoaded(label);
        }
        state = *running;
        state.supervisor.signal(SIGTERM);
    }
    const ProcessIdentity supervisor = state.supervisor;
    const ProcessIdentity job = state.job;
    auto gone = [&] { return !supervisor.isUnchanged() && !job.isAlive(); };
    if (!waitFor(unloadWait, gone)) {
        supervisor.signal(SIGKILL);
        waitFor(killWait, gone);
    }
    // The supervisor removes its state as it ends. One killed leaves it
    // naming the supervisor that is gone, which is not loaded either; it is
    // removed here, but not waited for while another process holds the
    // lock, or the state cannot be read.
    try {
        const LockedState locked(folder, label, Clock::duration::zero());
        const StateReading reading = locked.look();
        if (reading.kind == StateReading::Kind::whole && reading.state.supervisor == supervisor &&
            !supervisor.isUnchanged() &&
            SupervisorLock(locked, false).status() == SupervisorLock::Status::free)
            locked.remove();
    } catch (const std::exception&) {
    }
    if (!gone()) {
        say(stderr, "Unload failed: the job of " + label + " is still running");
        return 1;
    }
    return 0;
}

int kickstart(const std::string& target) {
    constexpr std::string_view domain = "gui/";
    if (!target.starts_with(domain)) {
        say(stderr, "Unrecognized target specifier: " + target);
        return 1;
    }
    const std::string rest = target.substr(domain.size());
    const std::size_t slash = rest.find('/');
    const auto uid = parseInteger(std::string_view(rest).substr(0, slash == std::string::npos ? 0 : slash));
    if (slash == std::string::npos || !uid || rest.substr(0, slash).starts_with('+') ||
        rest.substr(0, slash).starts_with('-')) {
        say(stderr, "Unrecognized target specifier: " + target);
        return 1;
    }
    if (*uid != static_cast<std::int64_t>(::getuid())) {
        say(stderr, "Not permitted: " + target + " belongs to another user");
        return 1;
    }
    const std::string label = rest.substr(slash + 1);
    if (!isJobLabel(label)) return notLoaded(label);
    const auto deadline = Clock::now() + kickstartWait;
    const StateFolder folder = StateFolder::ofUser();
    JobState before;
    {
        const LockedState locked(folder, label);
        const auto running = runningState(locked);
        if (!running) return notLoaded(label);
        before = *running;
        if (before.job.isAlive()) return 0;
        before.supervisor.signal(SIGUSR1);
    }
    bool started = false;
    bool lost = false;
    bool locked = false;
    // The run is asked for: a lock held meanwhile only means "not yet".
    waitFor(std::max(deadline - Clock::now(), Clock::duration::zero()), [&] {
        JobState now;
        try {
            const LockedState state(folder, label, Clock::duration::zero());
            now = state.read();
            locked = false;
        } catch (const LockBusy&) {
            locked = true;
            return false;
        }
        started = now.supervisor == before.supervisor && now.runs > before.runs;
        lost = !before.supervisor.isUnchanged();
        return started || lost;
    });
    if (started) return 0;
    if (lost) {
        say(stderr, "Kickstart failed: " + label + " was unloaded");
        return 1;
    }
    // Whether the run asked for started is not known while the state stays
    // locked, or while the supervisor that runs does not write it (its
    // writes failing, as on a full disk, or it is stopped).
    const std::string waited =
        std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kickstartWait).count()) + " s";
    say(stderr,
        locked
            ? "Kickstart failed: the state of " + label + " stayed locked by another process"
            : "Kickstart of " + label + ": cannot tell whether the run started: its supervisor, process " +
                  std::to_string(before.supervisor.pid) + ", still runs, but its state did not change for " +
                  waited + " (it may fail to write it, as on a full disk, or be stopped)");
    return cannotTell;
}

int run(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return usage();
    const std::string& verb = arguments[0];
    if (verb == "list") {
        if (arguments.size() != 2) return usage();
        return list(arguments[1]);
    }
    if (verb == "load" || verb == "unload") {
        const auto plist = plistArgument(arguments);
        if (!plist) return usage();
        return verb == "load" ? load(*plist) : unload(*plist);
    }
    if (verb == "kickstart") {
        if (arguments.size() != 2) return usage();
        return kickstart(arguments[1]);
    }
    return usage();
}

} // namespace

} // namespace tessaline::launchd

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        return tessaline::launchd::run(arguments);
    } catch (const tessaline::launchd::StateUnknown& error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
        return tessaline::launchd::cannotTell;
    } catch (const std::exception& error) {
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
        return 1;
    }
}
