#include "supervisor.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace tessaline::launchd {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int supervisorLockDescriptor = 3;
constexpr int stateLockDescriptor = 4;
constexpr int readyDescriptor = 5;
// Between two tries to write the state while another process holds its lock.
constexpr auto saveRetry = std::chrono::milliseconds(100);
// Between two tries to write the state while it cannot be written otherwise
// (a full disk, an I/O error, a refused folder).
constexpr auto writeRetry = std::chrono::seconds(1);

void noSignalAction(int) {}

// What the job's process is given, prepared before each fork.
struct Launch {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment; // "NAME=value"
};

std::string valueOf(const std::vector<std::string>& environment, std::string_view name) {
    for (const auto& entry : environment) {
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
            entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return {};
}

// The caller's environment with the job's own variables over it.
std::vector<std::string> jobEnvironment(const JobPlist& job) {
    std::vector<std::string> merged;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        std::string text(*entry);
        const std::size_t equals = text.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        const std::string name = text.substr(0, equals);
        bool overridden = false;
        for (const auto& [own, value] : job.environment)
            overridden = overridden || own == name;
        if (!overridden) merged.push_back(std::move(text));
    }
    for (const auto& [name, value] : job.environment)
        merged.push_back(name + "=" + value);
    return merged;
}

// A bare program name is looked up in the job's PATH, as launchd does.
std::string programPath(const std::string& name, const std::vector<std::string>& environment) {
    if (name.find('/') != std::string::npos) return name;
    const std::string path = valueOf(environment, "PATH");
    std::string search(path.empty() ? "/usr/bin:/bin" : path);
    std::string_view rest(search);
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string folder(rest.substr(0, colon));
        rest.remove_prefix(colon == std::string_view::npos ? rest.size() : colon + 1);
        if (folder.empty()) continue;
        const std::string candidate = folder + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return name;
}

void writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        written += static_cast<std::size_t>(put);
    }
}

int openOutput(const std::optional<std::string>& path) {
    if (path) {
        const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) return fd;
    }
    return ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

sigset_t supervisedSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGCHLD})
        sigaddset(&set, number);
    return set;
}

// The state's lock that the caller of load holds for the supervisor until it
// has recorded itself: used, not closed.
struct KeptOpen {
    LockedState& state;
    ~KeptOpen() { state.release(); }
};

class Supervisor {
public:
    Supervisor(const JobPlist& job, std::string folder)
        : job_(job), folder_(std::move(folder)), environment_(jobEnvironment(job)),
          lock_(std::in_place, supervisorLockDescriptor) {}

    [[noreturn]] void run() {
        // Orphans of the job come to us, to be collected, not left as zombies.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
        self_ = ProcessIdentity::of(::getpid()).value_or(ProcessIdentity{::getpid(), 0});
        state_.supervisor = self_;
        // Not recorded, not loaded: the caller says why.
        if (const std::string failure = saveFirst(); !failure.empty()) {
            writeAll(readyDescriptor, "!" + failure);
            ::_exit(1);
        }
        if (job_.runAtLoad) startJob();
        // Loaded: the caller may return now and our share of the state's lock goes.
        writeAll(readyDescriptor, "r");
        ::close(readyDescriptor);
        ::close(stateLockDescriptor);
        heldLock_ = -1;
        loop();
    }

private:
    [[noreturn]] void loop() {
        const sigset_t signals = supervisedSignals();
        std::optional<Clock::time_point> nextRun;
        if (job_.startInterval > 0) nextRun = Clock::now() + std::chrono::seconds(job_.startInterval);
        // Now and then, and at each kickstart, the state and the lock are
        // looked at: a state spoiled or gone is written anew, what a writer
        // that ended while writing left is removed, and a
        // supervisor whose lock another process holds now is not loaded any
        // more and goes. One that cannot tell (its folder refused, its state
        // locked or not writable) goes on, and writes its state once it can.
        auto nextLook = Clock::now() + supervisorRecheck;
        while (true) {
            auto wake = nextRun ? std::min(*nextRun, nextLook) : nextLook;
            if (unsaved_)
                wake = std::min(wake, Clock::now() + (lockBusy_ ? Clock::duration(saveRetry) : writeRetry));
            const auto left = std::max(wake - Clock::now(), Clock::duration::zero());
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
            const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
            const timespec timeout{static_cast<time_t>(seconds.count()),
                                   static_cast<long>(nanoseconds.count())};
            const int number = ::sigtimedwait(&signals, nullptr, &timeout);
            reap();
            if (number == SIGTERM || number == SIGINT || number == SIGHUP || orphaned_) stop();
            if (number == SIGUSR1 || Clock::now() >= nextLook) {
                nextLook = Clock::now() + supervisorRecheck;
                save();
            } else if (unsaved_) {
                save();
            }
            if (number == SIGUSR1 && job_pid_ == 0) startJob();
            if (nextRun && Clock::now() >= *nextRun) {
                if (job_pid_ == 0) startJob();
                const auto interval = std::chrono::seconds(job_.startInterval);
                while (*nextRun <= Clock::now())
                    *nextRun += interval;
            }
            if (orphaned_) stop();
        }
    }

    // The first state, through the state's lock that the caller holds for
    // us: empty when written, else why not.
    std::string saveFirst() {
        try {
            LockedState held(StateFolder(folder_), job_.label, heldLock_);
            const KeptOpen kept{held};
            const StateReading reading = held.look();
            if (reading.inTheWay) held.clear(Clock::duration::zero());
            held.write(state_);
            return {};
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    // Whether this supervisor still holds the lock at the supervisor lock's
    // name. One whose file was removed or replaced takes the lock of the file
    // there now (made anew when missing or not a lock file), unless another
    // process holds it: another supervisor, which takes its place.
    bool keepLock(const LockedState& locked) {
        if (lock_->inPlace(locked)) return true;
        std::optional<SupervisorLock> fresh(std::in_place, locked, true);
        if (fresh->status() == SupervisorLock::Status::spoiled) {
            locked.clear(SupervisorLock::fileName(job_.label), Clock::duration::zero());
            fresh.emplace(locked, true);
        }
        if (fresh->status() == SupervisorLock::Status::held) return false;
        if (fresh->status() != SupervisorLock::Status::free || fresh->fd() < 0)
            throw StateUnknown(fresh->problem());
        // Kept as the same descriptor; the lock of the file that is gone goes.
        lock_->release();
        if (::dup3(fresh->fd(), supervisorLockDescriptor, O_CLOEXEC) < 0) {
            const int error = errno;
            lock_.emplace(supervisorLockDescriptor);
            throw std::runtime_error(std::string("supervisor lock: ") + std::strerror(error));
        }
        lock_.emplace(supervisorLockDescriptor);
        return true;
    }

    // Writes the state when what is in its place is not it. The state's lock
    // is only ever tried, never waited for: while another process holds it
    // (one stopped while it does, even), or the state cannot be written at
    // all (its folder made open to others, a full disk, an I/O error), the
    // supervisor goes on running the job and answering signals, and tries
    // again shortly. Only a folder that is gone or a lock another process
    // holds at the supervisor lock's name ends it.
    void save() {
        unsaved_ = false;
        lockBusy_ = false;
        try {
            if (heldLock_ >= 0) {
                LockedState held(StateFolder(folder_), job_.label, heldLock_);
                const KeptOpen kept{held};
                held.write(state_);
                return;
            }
            const StateFolder folder(folder_);
            const LockedState locked(folder, job_.label, Clock::duration::zero());
            if (!keepLock(locked)) {
                orphaned_ = true;
                return;
            }
            // What a writer that ended while writing left would be there for good.
            locked.sweep();
            std::optional<StateReading> reading;
            try {
                reading = locked.look();
            } catch (const StateUnknown&) {
                // Not readable: replaced by a new one all the same.
            }
            if (reading && reading->kind == StateReading::Kind::whole && reading->state == state_) return;
            if (reading && reading->inTheWay) locked.clear(Clock::duration::zero());
            locked.write(state_);
        } catch (const StateFolderMissing&) {
            orphaned_ = true;
        } catch (const LockBusy&) {
            unsaved_ = true;
            lockBusy_ = true;
        } catch (const std::exception&) {
            unsaved_ = true;
        }
    }

    void startJob() {
        Launch launch{programPath(job_.programArguments.front(), environment_), job_.programArguments,
                      environment_};
        std::vector<char*> argv;
        for (auto& argument : launch.arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : launch.environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);

        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) runChild(launch, argv.data(), envp.data(), parent);
        if (pid < 0) return;
        ::setpgid(pid, pid);
        job_pid_ = pid;
        state_.job = ProcessIdentity::of(pid).value_or(ProcessIdentity{pid, 0});
        state_.runs += 1;
        save();
    }

    [[noreturn]] void runChild(const Launch& launch, char* const* argv, char* const* envp, pid_t parent) {
        // The job does not outlive its supervisor.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        ::setpgid(0, 0);
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        for (int number = 1; number < NSIG; ++number)
            ::sigaction(number, &defaultAction, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);

        const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int output = openOutput(job_.standardOutPath);
        const int error = openOutput(job_.standardErrorPath);
        if (input < 0 || output < 0 || error < 0) ::_exit(1);
        ::dup2(input, 0);
        ::dup2(output, 1);
        ::dup2(error, 2);
        ::close_range(3, ~0U, 0);
        if (job_.workingDirectory && ::chdir(job_.workingDirectory->c_str()) != 0) {
            writeAll(2, "tessaline-launchd: " + *job_.workingDirectory + ": " + std::strerror(errno) + "\n");
            ::_exit(1);
        }
        ::execve(launch.program.c_str(), argv, envp);
        writeAll(2, "tessaline-launchd: " + launch.program + ": " + std::strerror(errno) + "\n");
        ::_exit(127);
    }

    // Collects an ended run (what it left in its process group is ended too)
    // and any orphan of the job that came to us as its subreaper.
    void reap() {
        while (true) {
            int status = 0;
            const pid_t got = ::waitpid(-1, &status, WNOHANG);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return;
            if (got == job_pid_) {
                ended(status);
                ::kill(-got, SIGTERM);
            }
        }
    }

    void ended(int status) {
        job_pid_ = 0;
        state_.job = {};
        state_.lastExit = status;
        save();
    }

    [[noreturn]] void stop() {
        if (job_pid_ > 0) {
            const pid_t group = job_pid_;
            ::kill(group, SIGTERM);
            ::kill(-group, SIGTERM);
            sigset_t children;
            sigemptyset(&children);
            sigaddset(&children, SIGCHLD);
            const auto deadline = Clock::now() + std::chrono::seconds(jobExitGrace);
            while (job_pid_ != 0 && Clock::now() < deadline) {
                const timespec slice{0, 50'000'000};
                ::sigtimedwait(&children, nullptr, &slice);
                reap();
            }
            if (job_pid_ != 0) {
                ::kill(-group, SIGKILL);
                ::kill(group, SIGKILL);
                int status = 0;
                pid_t got = 0;
                do {
                    got = ::waitpid(group, &status, 0);
                } while (got < 0 && errno == EINTR);
                ended(status);
            }
            ::kill(-group, SIGKILL);
        }
        reap();
        // Not loaded any more: the state that names us goes, and then the
        // supervisor lock, the job being gone, before the state's lock, so
        // that no verb finds the one without the other. Left as it is while
        // another process holds the state's lock: it names a supervisor that
        // is gone, which is not loaded.
        state_ = {};
        try {
            const StateFolder folder(folder_);
            const LockedState locked(folder, job_.label, Clock::duration::zero());
            const StateReading reading = locked.look();
            if (reading.kind == StateReading::Kind::whole && reading.state.supervisor == self_)
                locked.remove();
            ::close(supervisorLockDescriptor);
        } catch (const std::exception&) {
        }
        ::_exit(0);
    }

    const JobPlist& job_;
    std::string folder_;
    std::vector<std::string> environment_; // held in memory only
    ProcessIdentity self_;
    JobState state_;
    pid_t job_pid_ = 0;
    int heldLock_ = stateLockDescriptor;
    std::optional<SupervisorLock> lock_; // on supervisorLockDescriptor
    bool orphaned_ = false;
    bool unsaved_ = false;  // state_ waits to be written
    bool lockBusy_ = false; // for the state file's lock, held by another process
};

// Moves the descriptors the supervisor keeps to 3, 4 and 5, closes every
// other one and puts the null device on 0, 1 and 2.
bool detachDescriptors(int supervisorLock, int stateLock, int ready) {
    const int supervisorLockCopy = ::fcntl(supervisorLock, F_DUPFD_CLOEXEC, 6);
    const int stateLockCopy = ::fcntl(stateLock, F_DUPFD_CLOEXEC, 6);
    const int readyCopy = ::fcntl(ready, F_DUPFD_CLOEXEC, 6);
    if (supervisorLockCopy < 0 || stateLockCopy < 0 || readyCopy < 0) return false;
    if (::dup3(supervisorLockCopy, supervisorLockDescriptor, O_CLOEXEC) < 0) return false;
    if (::dup3(stateLockCopy, stateLockDescriptor, O_CLOEXEC) < 0) return false;
    if (::dup3(readyCopy, readyDescriptor, O_CLOEXEC) < 0) return false;
    ::close_range(6, ~0U, 0);
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0) return false;
    for (int target = 0; target <= 2; ++target)
        if (null != target && ::dup2(null, target) < 0) return false;
    if (null > 2 && null != supervisorLockDescriptor && null != stateLockDescriptor &&
        null != readyDescriptor)
        ::close(null);
    return true;
}

} // namespace

std::string startSupervisor(const JobPlist& job, LockedState& state, SupervisorLock& lock) {
    int ready[2];
    if (::pipe2(ready, O_CLOEXEC) != 0) return std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(ready[0]);
        ::close(ready[1]);
        return std::strerror(error);
    }
    if (pid == 0) {
        ::close(ready[0]);
        ::setsid();
        if (::chdir("/") != 0 || !detachDescriptors(lock.fd(), state.fd(), ready[1])) ::_exit(1);
        // The numbers were closed above; the locks live on in descriptors 3 and 4.
        state.release();
        lock.release();

        struct sigaction quiet {};
        quiet.sa_handler = noSignalAction;
        const sigset_t signals = supervisedSignals();
        for (int number : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGCHLD})
            ::sigaction(number, &quiet, nullptr);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, nullptr);
        ::sigprocmask(SIG_BLOCK, &signals, nullptr);

        Supervisor supervisor(job, state.folderPath());
        supervisor.run();
    }
    ::close(ready[1]);
    // "r" once loaded, "!" and why not when it gave up; nothing when it ended otherwise.
    std::string said;
    char buffer[512];
    while (said.size() < 4096) {
        const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        said.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ready[0]);
    // The supervisor is not our child to wait for: once `load` exits it
    // belongs to whoever reaps orphans.
    if (said == "r") return {};
    if (said.starts_with("!")) return said.substr(1);
    return "it ended before it recorded itself";
}

} // namespace tessaline::launchd
