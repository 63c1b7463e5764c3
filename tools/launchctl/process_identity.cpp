#include "process_identity.h"

#include "core/numbers.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tessaline::launchd {

namespace {

// A process's stat line is far below this, and the head of its status
// holds the user; the kernel reports no size for either, so the limit is
// checked while reading.
constexpr std::size_t procLimit = 8192;


// "pid (comm) state ppid …": the command may hold spaces and parentheses,
// so the fields are counted from the last ")". Field 3 is the state, field
// 22 the start time.
bool readStat(const std::string& stat, std::uint64_t& startTime) {
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return false;
    std::string_view rest = std::string_view(stat).substr(close + 1);
    int field = 2;
    std::string_view state;
    std::string_view start;
    while (!rest.empty() && field < 22) {
        while (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        const std::size_t end = rest.find(' ');
        const std::string_view value = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
        ++field;
        if (field == 3) state = value;
        if (field == 22) start = value;
    }
    if (state.empty() || state == "Z" || state == "X" || start.empty()) return false;
    const auto ticks = parseInteger(start);
    if (!ticks || *ticks < 0) return false;
    startTime = static_cast<std::uint64_t>(*ticks);
    return true;
}

// The real uid: the first number of the "Uid:" line, read only whole.
bool readUid(const std::string& status, uid_t& uid) {
    std::string_view rest(status);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        if (!line.starts_with("Uid:")) continue;
        line.remove_prefix(4);
        while (!line.empty() && (line.front() == '\t' || line.front() == ' '))
            line.remove_prefix(1);
        const auto value = parseInteger(line.substr(0, line.find_first_of("\t ")));
        if (!value || *value < 0 || *value >= static_cast<std::int64_t>(static_cast<uid_t>(-1))) return false;
        uid = static_cast<uid_t>(*value);
        return true;
    }
    return false;
}

// The pidfd calls, made directly: this C library's header declares them
// without C linkage.
int openProcess(pid_t pid) {
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

bool sendSignal(int process, int number) {
    return ::syscall(SYS_pidfd_send_signal, process, number, nullptr, 0) == 0;
}

} // namespace

std::optional<ProcessIdentity> ProcessIdentity::of(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const std::string folderPath = "/proc/" + std::to_string(pid);
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return std::nullopt;
    ProcessIdentity identity;
    identity.pid = pid;
    const auto stat = readProcFile(folder, "stat", procLimit, true);
    const auto status = readProcFile(folder, "status", procLimit, false);
    struct stat executable {};
    const bool known = stat && status && readStat(*stat, identity.startTime) &&
                       readUid(*status, identity.uid) && ::fstatat(folder, "exe", &executable, 0) == 0;
    ::close(folder);
    if (!known) return std::nullopt;
    identity.device = static_cast<std::uint64_t>(executable.st_dev);
    identity.inode = static_cast<std::uint64_t>(executable.st_ino);
    return identity;
}

bool ProcessIdentity::isAlive() const {
    if (pid <= 0 || uid != ::getuid()) return false;
    const auto now = of(pid);
    return now && now->startTime == startTime && now->uid == uid;
}

bool ProcessIdentity::isUnchanged() const {
    if (pid <= 0 || uid != ::getuid()) return false;
    const auto now = of(pid);
    return now && *now == *this;
}

bool ProcessIdentity::signal(int number) const {
    if (pid <= 0) return false;
    const int process = openProcess(pid);
    if (process < 0 && (errno == ENOSYS || errno == EPERM)) {
        // No pidfds here: a kernel before 5.3, or a sandbox whose filter
        // refuses the call (it has no other cause of EPERM). The process is
        // checked and then signalled by its pid, which could pass to another
        // process only if it ended and was collected in between.
        return isUnchanged() && ::kill(pid, number) == 0;
    }
    if (process < 0) return false;
    // While the process the descriptor holds still runs, its pid is not
    // free for another: so the identity checked here is its own.
    const bool same = isUnchanged() && sendSignal(process, 0);
    const bool sent = same && sendSignal(process, number);
    ::close(process);
    return sent;
}

// Read through the folder's descriptor: once the process is gone, nothing of
// a later one with its pid is read. A status lists every supplementary
// group, hundreds of them for a user of a directory service: its head is
// enough.
std::optional<std::string> readProcFile(int folder, const char* name, std::size_t limit, bool whole) {
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::string text;
    char buffer[1024];
    while (text.size() <= limit) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    if (text.size() > limit && whole) return std::nullopt;
    if (text.size() > limit) text.resize(limit);
    return text;
}

} // namespace tessaline::launchd
