#include "job_state.h"

#include "core/numbers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
        if (now >= deadline)
            throw LockBusy(path + ": the " + std::string(kind) + " stayed locked by another process for " +
                           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(wait).count()) +
                           " s");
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

void lockFolder(const StateFolder& folder, Clock::duration wait) {
    lockExclusively(folder.fd(), folder.path(), "folder", wait);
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
            if (std::string problem = folderProblem(path_, info); !problem.empty()) throw StateUnknown(problem);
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

LockedState::LockedState(const StateFolder& folder, const std::string& label, bool create,
                         Clock::duration wait)
    : path_(folder.path() + "/" + label) {
    const std::string& path = path_;
    const char* name = label.c_str();
    // Whatever is in the file's place that is no regular file of ours is
    // removed once, under the folder's own lock, so that two loads never
    // remove each other's new file. A folder that cannot go at once (another
    // user's, with files in it, left from when others could write here) is
    // renamed aside under a name no label has.
    bool replaced = false;
    while (true) {
        struct stat info {};
        const bool present = ::fstatat(folder.fd(), name, &info, AT_SYMLINK_NOFOLLOW) == 0;
        if (!present && errno != ENOENT) throw unknownState(path, errno);
        if (!present || ownRegularFile(info)) {
            // Opened as the reader opens every file (core/safe_file.h):
            // without waiting and never through a link. The state is
            // rewritten in place, as its lock lives on this very file.
            fd_ = ::openat(folder.fd(), name,
                           O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0),
                           0600);
            if (fd_ < 0 && !create && errno == ENOENT) return;
            if (fd_ < 0 && errno != ELOOP) throw unknownState(path, errno);
            if (fd_ >= 0 && ::fstat(fd_, &info) == 0 && ownRegularFile(info)) break;
            if (fd_ >= 0) ::close(fd_);
            fd_ = -1;
        }
        // Not a state file of ours: not loaded.
        if (!create) return;
        if (replaced) throw std::runtime_error(path + ": not a state file of this user");
        replaced = true;
        lockFolder(folder, wait);
        int error = 0;
        if (::fstatat(folder.fd(), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && !ownRegularFile(info) &&
            ::unlinkat(folder.fd(), name, S_ISDIR(info.st_mode) ? AT_REMOVEDIR : 0) != 0) {
            error = errno;
            if (S_ISDIR(info.st_mode) && setAside(folder.fd(), label)) error = 0;
        }
        ::flock(folder.fd(), LOCK_UN);
        if (error != 0)
            throw std::runtime_error(path + ": not a state file of this user, and it cannot be removed: " +
                                     std::strerror(error));
    }
    try {
        lockExclusively(fd_, path, "file", wait);
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

LockedState::~LockedState() {
    if (fd_ >= 0) ::close(fd_);
}

int LockedState::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

JobState LockedState::read() const {
    if (fd_ < 0) return {};
    std::string text;
    char buffer[512];
    off_t offset = 0;
    while (text.size() < 4096) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        // Half a state is no answer.
        if (got < 0) throw unknownState(path_.empty() ? std::string("state") : path_, errno);
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return JobState::parse(text);
}

void LockedState::write(const JobState& state) const {
    if (fd_ < 0) return;
    const std::string text = state.text();
    if (::ftruncate(fd_, 0) != 0) throw systemError("state", errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put =
            ::pwrite(fd_, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw systemError("state", errno);
        written += static_cast<std::size_t>(put);
    }
}

} // namespace tessaline::launchd
