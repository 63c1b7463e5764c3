#include "lock_holder.h"

#include "process_identity.h"

#include "core/numbers.h"

#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace tessaline::launchd {

namespace {

// Far beyond a process's stat, comm or the head of its status, and beyond
// what a descriptor's fdinfo lists for a file with a few locks.
constexpr std::size_t procLimit = 16384;

std::optional<std::string> readFrom(int folder, const char* name) { return readProcFile(folder, name, procLimit); }

std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = line.find_first_of(" \t");
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return fields;
}

template <class Number> bool parsedAs(std::string_view text, Number& value, int base) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

// "<major>:<minor>:<inode>" as the kernel lists a locked file: the two
// device numbers in hexadecimal, the inode in decimal.
bool namesFile(std::string_view field, dev_t device, ino_t inode) {
    const std::size_t first = field.find(':');
    const std::size_t second = first == std::string_view::npos ? first : field.find(':', first + 1);
    if (second == std::string_view::npos) return false;
    unsigned int majorNumber = 0, minorNumber = 0;
    unsigned long long number = 0;
    return parsedAs(field.substr(0, first), majorNumber, 16) &&
           parsedAs(field.substr(first + 1, second - first - 1), minorNumber, 16) &&
           parsedAs(field.substr(second + 1), number, 10) && majorNumber == major(device) &&
           minorNumber == minor(device) && number == inode;
}

// The pid of each held (not waiting) flock of the file in a list of locks,
// one lock a line: "1: FLOCK  ADVISORY  WRITE 4242 00:2a:1234 0 EOF", a
// waiting one with "->" after the number. A pid the reader cannot see is
// listed as 0 or -1.
std::vector<pid_t> flockPids(std::string_view list, dev_t device, ino_t inode) {
    std::vector<pid_t> pids;
    while (!list.empty()) {
        const std::size_t end = list.find('\n');
        const auto fields = fieldsOf(list.substr(0, end));
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
        if (fields.size() < 6 || fields[1] != "FLOCK") continue;
        for (std::size_t at = 2; at < fields.size(); ++at) {
            if (!namesFile(fields[at], device, inode)) continue;
            pid_t pid = 0;
            if (parsedAs(fields[at - 1], pid, 10) && pid > 0) pids.push_back(pid);
            break;
        }
    }
    return pids;
}

// Whether the process holds a flock through one of its descriptors that
// `opens` (given the process's fd folder and the descriptor's name) says is
// on the file; absent when its descriptors cannot be looked at (another
// user's).
std::optional<bool> holdsFlockThrough(pid_t pid, const std::function<bool(int folder, const char* name)>& opens) {
    const std::string process = "/proc/" + std::to_string(pid);
    const int descriptors = ::open((process + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptors < 0) return errno == ENOENT ? std::optional(false) : std::nullopt;
    const int infos = ::open((process + "/fdinfo").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = ::fdopendir(descriptors);
    if (listing == nullptr || infos < 0) {
        if (listing != nullptr)
            ::closedir(listing);
        else
            ::close(descriptors);
        if (infos >= 0) ::close(infos);
        return std::nullopt;
    }
    bool holds = false;
    while (const dirent* entry = ::readdir(listing)) {
        if (entry->d_name[0] == '.' || !opens(descriptors, entry->d_name)) continue;
        // The locks held through this very descriptor, one "lock:" line each.
        const auto text = readFrom(infos, entry->d_name);
        std::string_view rest = text ? std::string_view(*text) : std::string_view();
        while (!rest.empty() && !holds) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            if (!line.starts_with("lock:")) continue;
            const auto fields = fieldsOf(line.substr(5));
            holds = fields.size() > 1 && fields[1] == "FLOCK";
        }
        if (holds) break;
    }
    ::closedir(listing);
    ::close(infos);
    return holds;
}

// Whether the process holds a flock of the file (device and inode).
std::optional<bool> holdsLock(pid_t pid, dev_t device, ino_t inode) {
    return holdsFlockThrough(pid, [device, inode](int folder, const char* name) {
        struct stat info {};
        return ::fstatat(folder, name, &info, 0) == 0 && info.st_dev == device && info.st_ino == inode;
    });
}

// Whether a descriptor whose link reads `target` is open on the file at
// `path`, or on the file that was there and is removed since.
bool opensPath(std::string_view target, const std::string& path) {
    constexpr std::string_view removed = " (deleted)";
    if (target.ends_with(removed)) target.remove_suffix(removed.size());
    return target == path;
}

// Whether the process holds a flock through a descriptor open on the file at
// `path` (or removed from there).
std::optional<bool> holdsLockAt(pid_t pid, const std::string& path) {
    return holdsFlockThrough(pid, [&path](int folder, const char* name) {
        char target[4096];
        const ssize_t length = ::readlinkat(folder, name, target, sizeof target);
        return length > 0 && opensPath(std::string_view(target, static_cast<std::size_t>(length)), path);
    });
}

std::optional<LockHolder> describe(pid_t pid) {
    const std::string path = "/proc/" + std::to_string(pid);
    const int folder = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::nullopt;
    const auto stat = readFrom(folder, "stat");
    const auto comm = readFrom(folder, "comm");
    const auto status = readFrom(folder, "status");
    ::close(folder);
    if (!stat || !comm) return std::nullopt;
    LockHolder holder;
    holder.pid = pid;
    // "pid (comm) state …": the state follows the last ")".
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    const std::size_t state = stat->find_first_not_of(' ', close + 1);
    holder.stopped = state != std::string::npos && ((*stat)[state] == 'T' || (*stat)[state] == 't');
    std::string command = *comm;
    if (!command.empty() && command.back() == '\n') command.pop_back();
    // Shown in texts the application puts on screen: printable ASCII only,
    // so that no control character, direction override or sequence cut at
    // the name's length limit comes through.
    for (char& c : command)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7e) c = '?';
    holder.command = command;
    // The real uid: the first number of the "Uid:" line.
    if (status) {
        const std::size_t at = status->find("\nUid:");
        if (at != std::string::npos) {
            const auto fields = fieldsOf(std::string_view(*status).substr(at + 5, 64));
            const auto uid = fields.empty() ? std::nullopt : parseInteger(fields[0]);
            holder.ownUser = uid && *uid == static_cast<std::int64_t>(::getuid());
        }
    }
    return holder;
}

// The first process of the user's, this one aside, that `holds` says holds
// the lock, described: the only processes whose descriptors can be looked
// at (root's aside). `folder` is an open /proc; it is closed.
std::optional<LockHolder> ownProcessHolding(int folder, const std::function<std::optional<bool>(pid_t)>& holds) {
    DIR* processes = ::fdopendir(folder);
    if (processes == nullptr) {
        ::close(folder);
        return std::nullopt;
    }
    std::optional<LockHolder> found;
    while (const dirent* entry = ::readdir(processes)) {
        pid_t pid = 0;
        if (!parsedAs(std::string_view(entry->d_name), pid, 10) || pid <= 0 || pid == ::getpid()) continue;
        struct stat process {};
        if (::fstatat(::dirfd(processes), entry->d_name, &process, 0) != 0 || process.st_uid != ::getuid())
            continue;
        if (holds(pid) == true && (found = describe(pid))) break;
    }
    ::closedir(processes);
    return found;
}

} // namespace

std::string LockHolder::name() const {
    return "process " + std::to_string(pid) + " (" + command + ")";
}

std::optional<LockHolder> lockHolder(dev_t device, ino_t inode) {
    // The process that took the lock, while it still holds it; where its
    // descriptors cannot be looked at, as the list of locks says.
    const int locks = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (locks < 0) return std::nullopt;
    const auto list = readFrom(locks, "locks");
    for (const pid_t pid : list ? flockPids(*list, device, inode) : std::vector<pid_t>{}) {
        if (pid == ::getpid()) continue;
        const auto holds = holdsLock(pid, device, inode);
        if (holds == false) continue;
        if (auto holder = describe(pid)) {
            ::close(locks);
            return holder;
        }
    }
    // Taken by a process that has ended since (a lock shared with a child
    // that it started, as a supervisor's is): any process of the user that
    // holds it, the only ones whose descriptors can be looked at (root's
    // aside).
    return ownProcessHolding(locks, [device, inode](pid_t pid) { return holdsLock(pid, device, inode); });
}

std::optional<LockHolder> lockHolderAt(const std::string& path) {
    const int folder = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::nullopt;
    return ownProcessHolding(folder, [&path](pid_t pid) { return holdsLockAt(pid, path); });
}

} // namespace tessaline::launchd
