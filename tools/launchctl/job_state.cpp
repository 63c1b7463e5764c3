#include "job_state.h"

#include "core/numbers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tessaline::launchd {

namespace {

std::runtime_error systemError(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

// What stands between a verb and the state: it cannot tell.
StateUnknown unknownState(const std::string& what, int error) {
    return StateUnknown(what + ": " + std::strerror(error));
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = line.find(' ');
        out.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return out;
}

long long number(std::string_view text) {
    const auto value = parseInteger(text);
    return value ? static_cast<long long>(*value) : 0;
}

std::optional<std::uint64_t> unsignedNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// "<pid> <start time> <uid> <device> <inode>" after the line's name; any
// other form (one of an earlier version too) is no process.
ProcessIdentity identity(const std::vector<std::string_view>& fields) {
    if (fields.size() != 6) return {};
    const long long pid = number(fields[1]);
    const auto start = unsignedNumber(fields[2]);
    const auto uid = unsignedNumber(fields[3]);
    const auto device = unsignedNumber(fields[4]);
    const auto inode = unsignedNumber(fields[5]);
    if (pid <= 0 || pid > 0x7fffffff || !start || !uid || *uid >= static_cast<uid_t>(-1) || !device || !inode)
        return {};
    return {static_cast<pid_t>(pid), *start, static_cast<uid_t>(*uid), *device, *inode};
}

using Clock = std::chrono::steady_clock;

// Between two tries of a lock another process holds.
constexpr auto lockRetry = std::chrono::milliseconds(20);

// What a lock held for the whole wait is held by and what frees it.
std::string busyText(int fd, const std::string& path, std::string_view kind, Clock::duration wait) {
    std::string text = path + ": the " + std::string(kind) + " stayed locked by another process for " +
                       std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) + " s";
    struct stat info {};
    const auto holder = ::fstat(fd, &info) == 0 ? lockHolder(info.st_dev, info.st_ino) : std::nullopt;
    if (!holder) return text + "; ending or continuing the process that holds it frees the lock";
    const std::string pid = std::to_string(holder->pid);
    if (!holder->ownUser)
        return text + ", " + holder->name() + " of another user; ending or continuing it frees the lock";
    // A stopped process keeps a SIGTERM pending until it is continued.
    if (holder->stopped)
        return text + ", " + holder->name() + ", which is stopped; continue it with kill -CONT " + pid +
               " or end it with kill " + pid + " and then kill -CONT " + pid + " to free the lock";
    return text + ", " + holder->name() + "; end it with kill " + pid + " to free the lock";
}

// Takes the exclusive lock of `fd`, the file or folder (`kind`) at `path`,
// without ever blocking: tried again until `wait` has passed on the steady
// clock, then LockBusy. A wait of zero tries once. A descriptor of the
// folder kept open from when others could open it lets another user hold
// its lock for ever, and a process of the user stopped while it holds a
// file's would do the same.
void lockExclusively(int fd, const std::string& path, std::string_view kind, Clock::duration wait) {
    const auto deadline = Clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Never waiting in the call, it is never interrupted by a signal.
        if (errno != EWOULDBLOCK) throw unknownState(path, errno);
        const auto now = Clock::now();
        if (now >= deadline) throw LockBusy(busyText(fd, path, kind, wait));
        std::this_thread::sleep_for(std::min<Clock::duration>(lockRetry, deadline - now));
    }
}

// `path` as one word of a shell command.
std::string shellWord(const std::string& path) {
    constexpr std::string_view plain =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:,=@%";
    if (!path.empty() && path.find_first_not_of(plain) == std::string::npos) return path;
    std::string quoted = "'";
    for (const char c : path)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Why the state folder at `path`, found as `info` says, is refused, with the
// way forward; empty when it may be used.
std::string folderProblem(const std::string& path, const struct stat& info) {
    if (info.st_uid != ::getuid())
        // Made first by another user (in /tmp, whoever comes first may): only
        // they or an administrator can take it away.
        return path +
               ": not a folder of this user: it belongs to another user; set XDG_RUNTIME_DIR to a "
               "private folder of your own, or ask an administrator to remove " +
               shellWord(path);
    if (S_ISLNK(info.st_mode))
        return path + ": not a folder of this user: it is a link; remove it with rm " + shellWord(path);
    if (!S_ISDIR(info.st_mode))
        return path + ": not a folder of this user: it is a file; remove it with rm " + shellWord(path);
    if ((info.st_mode & 022) != 0)
        return path + ": other users may write in this folder; make it private with chmod 700 " +
               shellWord(path);
    // Made 0700: one that others may open (by its mode, or by an ACL entry,
    // which shows in the group bits) could have its lock held by them.
    if ((info.st_mode & 077) != 0)
        return path + ": the folder is open to other users; make it private with chmod 700 " +
               shellWord(path);
    return {};
}

void lockFolder(int folder, const std::string& path, Clock::duration wait) {
    lockExclusively(folder, path, "folder", wait);
}

std::string identityText(const ProcessIdentity& process) {
    return std::to_string(process.pid) + " " + std::to_string(process.startTime) + " " +
           std::to_string(process.uid) + " " + std::to_string(process.device) + " " +
           std::to_string(process.inode);
}

bool ownRegularFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

// Renames `name` in the folder to "<name>~<n>", a name no job label has
// (labels are letters, digits, ".", "_" and "-"), never over anything.
// Called holding the folder's lock, under which alone such names are made:
// where the file system cannot rename without replacing (some network and
// user-space ones), a name seen free stays free until the plain rename.
bool setAside(int folder, const std::string& name) {
    bool checkFirst = false;
    for (int n = 1; n <= 100; ++n) {
        const std::string aside = name + "~" + std::to_string(n);
        if (!checkFirst) {
            if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
            if (errno == EEXIST) continue;
            if (errno != EINVAL && errno != ENOSYS) return false;
            checkFirst = true;
        }
        struct stat info {};
        if (::fstatat(folder, aside.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) continue;
        if (errno != ENOENT) return false;
        return ::renameat(folder, name.c_str(), folder, aside.c_str()) == 0;
    }
    return false;
}

// What a file found as `info` is, when it is no regular file.
std::string kindOf(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return "a folder";
    if (S_ISLNK(info.st_mode)) return "a link";
    if (S_ISFIFO(info.st_mode)) return "a pipe";
    if (S_ISSOCK(info.st_mode)) return "a socket";
    if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return "a device";
    return "a special file";
}

// Why a file found as `info` is no `what` of this user ("state file", "lock
// file"); empty when it is one.
std::string fileProblem(const struct stat& info, std::string_view what) {
    if (!S_ISREG(info.st_mode)) return "not a " + std::string(what) + ": it is " + kindOf(info);
    if (info.st_uid != ::getuid())
        return "not a " + std::string(what) + " of this user: it belongs to another user";
    return {};
}

// Whether `name` in the folder is the file open as `fd` (a lock is taken on
// the file that was opened; one removed or replaced meanwhile locks nothing).
bool sameFileAt(int folder, const std::string& name, int fd) {
    struct stat atName {};
    struct stat opened {};
    return ::fstatat(folder, name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           atName.st_dev == opened.st_dev && atName.st_ino == opened.st_ino;
}

// A lock file opened without waiting and never through a link: its
// descriptor, -1 when it is missing and not to be made, or what is wrong
// with what is in its place.
struct LockFile {
    int fd = -1;
    std::string problem;
    bool folder = false; // what is in its place is a folder
};

LockFile openLockFile(int folder, const std::string& name, const std::string& path, bool create) {
    const int fd =
        ::openat(folder, name.c_str(),
                 O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0), 0600);
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !create) return {};
        // A link, a folder, a socket: said as such.
        if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
            if (std::string problem = fileProblem(info, "lock file"); !problem.empty())
                return {-1, path + ": " + problem, S_ISDIR(info.st_mode)};
        }
        throw unknownState(path, error);
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw unknownState(path, error);
    }
    if (std::string problem = fileProblem(info, "lock file"); !problem.empty()) {
        ::close(fd);
        return {-1, path + ": " + problem};
    }
    return {fd, {}};
}

// Removes `name` from the folder when it is no regular file of this user,
// under the folder's own lock, so that two processes never remove each
// other's new file. A folder that cannot go at once (another user's, with
// files in it, left from when others could write here) is renamed aside
// under a name no label has.
void clearPlace(int folder, const std::string& folderPath, const std::string& name, Clock::duration wait) {
    const std::string path = folderPath + "/" + name;
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || ownRegularFile(info)) return;
    lockFolder(folder, folderPath, wait);
    int error = 0;
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !ownRegularFile(info) &&
        ::unlinkat(folder, name.c_str(), S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0) {
        error = errno;
        if (S_ISDIR(info.st_mode) && setAside(folder, name)) error = 0;
    }
    ::flock(folder, LOCK_UN);
    if (error != 0)
        throw std::runtime_error(
            path + ": not a file of this user, and it cannot be removed: " + std::strerror(error));
}

// The folder's path as the system has it, links resolved, as the links of
// the descriptors open in it read.
std::optional<std::string> realFolderPath(int folder) {
    const std::string link = "/proc/self/fd/" + std::to_string(folder);
    char target[4096];
    const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return std::nullopt;
    return std::string(target, static_cast<std::size_t>(length));
}

// Removes `name` in the folder whatever it is, a folder with what is in it,
// never following a link. False when something could not be removed.
bool removeTree(int folder, const std::string& name, int depth = 0) {
    struct stat info {};
    if (::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0 || errno == ENOENT;
    if (depth < 16) {
        const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (inner >= 0) {
            std::vector<std::string> names;
            const int listed = ::fcntl(inner, F_DUPFD_CLOEXEC, 0);
            DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
            if (listing == nullptr && listed >= 0) ::close(listed);
            while (listing != nullptr) {
                const dirent* entry = ::readdir(listing);
                if (entry == nullptr) break;
                const std::string_view entryName(entry->d_name);
                if (entryName != "." && entryName != "..") names.emplace_back(entryName);
            }
            if (listing != nullptr) ::closedir(listing);
            for (const std::string& inside : names)
                removeTree(inner, inside, depth + 1);
            ::close(inner);
        }
    }
    return ::unlinkat(folder, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT;
}

// The largest state the tool writes is far below this.
constexpr std::size_t stateLimit = 4096;

} // namespace

std::string JobState::text() const {
    if (supervisor.pid <= 0) return {};
    return "supervisor " + identityText(supervisor) + "\njob " + identityText(job) + "\nruns " +
           std::to_string(runs) + "\nlastExit " + std::to_string(lastExit) + "\n";
}

JobState JobState::parse(const std::string& text) {
    JobState state;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const auto fields = words(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (fields.empty()) continue;
        if (fields[0] == "supervisor") state.supervisor = identity(fields);
        if (fields[0] == "job") state.job = identity(fields);
        if (fields[0] == "runs" && fields.size() == 2) state.runs = number(fields[1]);
        if (fields[0] == "lastExit" && fields.size() == 2) state.lastExit = number(fields[1]);
    }
    return state;
}

std::optional<JobState> JobState::from(const std::string& text) {
    JobState state = parse(text);
    if (state.supervisor.pid <= 0 || state.text() != text) return std::nullopt;
    return state;
}

std::chrono::seconds lockWait() {
    static const std::chrono::seconds wait = [] {
        const char* value = std::getenv(lockWaitVariable);
        const auto seconds = value != nullptr ? parseInteger(value) : std::nullopt;
        if (!seconds || *seconds < 0 || *seconds > longestLockWait.count()) return longestLockWait;
        return std::chrono::seconds(*seconds);
    }();
    return wait;
}

StateFolder StateFolder::ofUser() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime != nullptr && runtime[0] == '/')
        folder = std::string(runtime) + "/tessaline-launchd";
    else
        folder = "/tmp/tessaline-launchd-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw unknownState(folder, errno);
    return StateFolder(std::move(folder));
}

StateFolder::StateFolder(std::string path) : path_(std::move(path)) {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (fd_ < 0) {
        // A link, a file, or another user's private folder, which cannot
        // even be opened: said as such, not as a refused permission.
        const int error = errno;
        if (::lstat(path_.c_str(), &info) == 0) {
            if (std::string problem = folderProblem(path_, info); !problem.empty())
                throw StateUnknown(problem);
        } else if (errno == ENOENT) {
            throw StateFolderMissing(path_ + ": " + std::strerror(ENOENT));
        }
        throw unknownState(path_, error);
    }
    std::string problem;
    if (::fstat(fd_, &info) != 0)
        problem = path_ + ": " + std::strerror(errno);
    else
        problem = folderProblem(path_, info);
    if (!problem.empty()) {
        ::close(fd_);
        fd_ = -1;
        throw StateUnknown(problem);
    }
}

StateFolder::~StateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

LockedState::LockedState(const StateFolder& folder, const std::string& label, Clock::duration wait)
    : folderPath_(folder.path()), label_(label), path_(folder.path() + "/" + label) {
    folder_ = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) throw unknownState(folderPath_, errno);
    const std::string name = label + "~lock";
    const std::string lockPath = folderPath_ + "/" + name;
    try {
        // Locked, it must still be the file at its name: one removed or
        // replaced meanwhile locks nothing.
        for (int tries = 0; fd_ < 0; ++tries) {
            const LockFile file = openLockFile(folder_, name, lockPath, true);
            if (file.fd < 0)
                throw StateUnknown(file.problem + "; remove it with " + (file.folder ? "rm -r " : "rm ") +
                                   shellWord(lockPath));
            fd_ = file.fd;
            lockExclusively(fd_, lockPath, "file", wait);
            if (sameFileAt(folder_, name, fd_)) break;
            ::close(fd_);
            fd_ = -1;
            if (tries == 3)
                throw StateUnknown(lockPath + ": the file is replaced again and again while it is locked");
        }
    } catch (...) {
        if (fd_ >= 0) ::close(fd_);
        ::close(folder_);
        throw;
    }
}

LockedState::LockedState(const StateFolder& folder, const std::string& label, int fd)
    : folderPath_(folder.path()), label_(label), path_(folder.path() + "/" + label), fd_(fd) {
    folder_ = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (folder_ < 0) {
        const int error = errno;
        fd_ = -1; // still the caller's
        throw unknownState(folderPath_, error);
    }
}

LockedState::LockedState(LockedState&& other) noexcept
    : folderPath_(std::move(other.folderPath_)), label_(std::move(other.label_)),
      path_(std::move(other.path_)), folder_(other.folder_), fd_(other.fd_) {
    other.folder_ = -1;
    other.fd_ = -1;
}

LockedState::~LockedState() {
    if (fd_ >= 0) ::close(fd_);
    if (folder_ >= 0) ::close(folder_);
}

int LockedState::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

StateReading LockedState::look() const {
    StateReading reading;
    // Opened as the reader opens every file (core/safe_file.h): without
    // waiting and never through a link.
    const int fd =
        ::openat(folder_, label_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat info {};
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return reading;
        // A link, a socket, another user's file: said as such.
        if (::fstatat(folder_, label_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            fileProblem(info, "state file").empty())
            throw unknownState(path_, error);
    } else if (::fstat(fd, &info) != 0) {
        const int error = errno;
        ::close(fd);
        throw unknownState(path_, error);
    }
    if (std::string problem = fileProblem(info, "state file"); !problem.empty()) {
        if (fd >= 0) ::close(fd);
        reading.kind = StateReading::Kind::spoiled;
        reading.problem = std::move(problem);
        reading.inTheWay = true;
        return reading;
    }
    std::string text;
    char buffer[512];
    while (text.size() <= stateLimit) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            // Half a state is no answer.
            const int error = errno;
            ::close(fd);
            throw unknownState(path_, error);
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (auto state = JobState::from(text)) {
        reading.kind = StateReading::Kind::whole;
        reading.state = *state;
        return reading;
    }
    reading.kind = StateReading::Kind::spoiled;
    reading.problem = text.empty() ? "the state is empty" : "the state is cut short or damaged";
    return reading;
}

JobState LockedState::read() const {
    const StateReading reading = look();
    return reading.kind == StateReading::Kind::whole ? reading.state : JobState{};
}

void LockedState::write(const JobState& state) const {
    if (state.supervisor.pid <= 0) {
        remove();
        return;
    }
    const std::string text = state.text();
    const std::string temporary = label_ + "~new." + std::to_string(::getpid());
    // One left by an earlier process with this pid, which ended while
    // writing, or anything else put at its name.
    removeTree(folder_, temporary);
    const int fd = ::openat(folder_, temporary.c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) throw systemError(path_, errno);
    int error = 0;
    std::size_t written = 0;
    while (error == 0 && written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0)
            error = errno;
        else if (put == 0)
            error = ENOSPC;
        else
            written += static_cast<std::size_t>(put);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0 && ::renameat(folder_, temporary.c_str(), folder_, label_.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlinkat(folder_, temporary.c_str(), 0);
        throw systemError(path_, error);
    }
    // The rename itself kept where the system keeps it; the state is in
    // place whether or not this succeeds.
    ::fsync(folder_);
}

void LockedState::sweep() const {
    const std::string prefix = label_ + "~new.";
    const std::string own = prefix + std::to_string(::getpid());
    const int listed = ::openat(folder_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (listing == nullptr) {
        if (listed >= 0) ::close(listed);
        return;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name(entry->d_name);
        if (name.starts_with(prefix) && name != own) stale.push_back(name);
    }
    ::closedir(listing);
    if (stale.empty()) return;
    try {
        lockFolder(folder_, folderPath_, Clock::duration::zero());
    } catch (const std::exception&) {
        return; // swept at a later look
    }
    for (const std::string& name : stale)
        removeTree(folder_, name);
    ::flock(folder_, LOCK_UN);
}

void LockedState::remove() const {
    struct stat info {};
    if (::fstatat(folder_, label_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !ownRegularFile(info)) return;
    if (::unlinkat(folder_, label_.c_str(), 0) != 0 && errno != ENOENT) throw systemError(path_, errno);
}

void LockedState::clear(Clock::duration wait) const {
    clearPlace(folder_, folderPath_, label_, wait);
}

void LockedState::clear(const std::string& name, Clock::duration wait) const {
    clearPlace(folder_, folderPath_, name, wait);
}

SupervisorLock::SupervisorLock(const LockedState& state, bool create) {
    const std::string name = fileName(state.label());
    const std::string path = state.folderPath() + "/" + name;
    for (int tries = 0;; ++tries) {
        const LockFile file = openLockFile(state.folderFd(), name, path, create);
        if (file.fd < 0 && file.problem.empty()) return; // no file: no one holds it
        if (file.fd < 0) {
            // A supervisor that runs puts its own back at its next look.
            // Never to be removed by hand: a supervisor may run that holds
            // the lock of the file that was there.
            status_ = Status::spoiled;
            problem_ = file.problem;
            return;
        }
        struct stat info {};
        ::fstat(file.fd, &info);
        device_ = info.st_dev;
        inode_ = info.st_ino;
        if (::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(file.fd);
            if (error != EWOULDBLOCK) throw unknownState(path, error);
            status_ = Status::held;
            return;
        }
        if (sameFileAt(state.folderFd(), name, file.fd)) {
            fd_ = file.fd;
            return;
        }
        ::close(file.fd);
        if (tries == 3)
            throw StateUnknown(path + ": the file is replaced again and again while it is locked");
    }
}

SupervisorLock::SupervisorLock(int fd) : fd_(fd) {
    struct stat info {};
    if (::fstat(fd, &info) == 0) {
        device_ = info.st_dev;
        inode_ = info.st_ino;
    }
}

SupervisorLock::SupervisorLock(SupervisorLock&& other) noexcept
    : status_(other.status_), problem_(std::move(other.problem_)), found_(std::move(other.found_)),
      fd_(other.fd_), device_(other.device_), inode_(other.inode_) {
    other.fd_ = -1;
}

SupervisorLock::~SupervisorLock() {
    if (fd_ >= 0) ::close(fd_);
}

int SupervisorLock::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

std::optional<LockHolder> SupervisorLock::holder() const {
    if (status_ != Status::held) return std::nullopt;
    if (found_) return found_;
    return lockHolder(device_, inode_);
}

void SupervisorLock::findHolder(const LockedState& state) {
    if (status_ == Status::held) return;
    const auto folder = realFolderPath(state.folderFd());
    if (!folder) {
        if (status_ == Status::spoiled) return;
        throw StateUnknown(state.folderPath() +
                           ": the folder's path cannot be told: " + std::strerror(errno));
    }
    found_ = lockHolderAt(*folder + "/" + fileName(state.label()));
    if (found_) status_ = Status::held;
}

bool SupervisorLock::inPlace(const LockedState& state) const {
    struct stat info {};
    return fd_ >= 0 &&
           ::fstatat(state.folderFd(), fileName(state.label()).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           info.st_dev == device_ && info.st_ino == inode_;
}

} // namespace tessaline::launchd
