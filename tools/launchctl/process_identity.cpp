#include "process_identity.h"

#include "core/numbers.h"
#include "core/safe_file.h"

#include <cerrno>
#include <csignal>
#include <string>
#include <string_view>
#include <unistd.h>

namespace tessaline::launchd {

namespace {

// A line of /proc is far below this; the kernel reports no size for it, so
// the limit is checked while reading.
constexpr std::uint64_t statLimit = 4096;

std::optional<std::string> readSmallFile(const std::string& path) {
    try {
        return readFile(path, statLimit);
    } catch (const FileAccessError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<ProcessIdentity> ProcessIdentity::of(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const auto stat = readSmallFile("/proc/" + std::to_string(pid) + "/stat");
    if (!stat) return std::nullopt;
    // "pid (comm) state ppid …": the command may hold spaces and parentheses,
    // so the fields are counted from the last ")". Field 3 is the state,
    // field 22 the start time.
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::string_view rest = std::string_view(*stat).substr(close + 1);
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
    if (state.empty() || state == "Z" || state == "X" || start.empty()) return std::nullopt;
    const auto ticks = parseInteger(start);
    if (!ticks || *ticks < 0) return std::nullopt;
    return ProcessIdentity{pid, static_cast<std::uint64_t>(*ticks)};
}

bool ProcessIdentity::isAlive() const {
    if (pid <= 0) return false;
    if (::kill(pid, 0) != 0) return false;
    const auto now = of(pid);
    return now && now->startTime == startTime;
}

bool ProcessIdentity::signal(int number) const {
    return isAlive() && ::kill(pid, number) == 0;
}

} // namespace tessaline::launchd
