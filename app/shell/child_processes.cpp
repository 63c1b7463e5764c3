/*
 * Finds this process's children by scanning /proc and ends them in two stages. end() takes one
 * list from running() for SIGTERM and for its return value, then polls running() afresh until
 * nothing is left or the grace time is over. Whatever is still listed then gets SIGKILL.
 */
#include "shell/child_processes.h"

#include <charconv>
#include <optional>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace tessaline::ChildProcesses {

namespace {

// The parent's pid from /proc/<pid>/stat: the field after the state, which
// follows the last ')' (the command name may hold anything).
std::optional<pid_t> parentOf(const std::filesystem::path& statFile) {
    std::ifstream in(statFile);
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    // In "12 (a) b) S 7 1" the last ')' is the one before " S ", so four characters on the
    // parent's pid 7 begins.
    const auto close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) return std::nullopt;
    const char* begin = line.data() + close + 4; // ") S "
    const char* end = line.data() + line.size();
    pid_t parent = 0;
    const auto [next, error] = std::from_chars(begin, end, parent);
    if (error != std::errc()) return std::nullopt;
    (void)next;
    return parent;
}

} // namespace

std::vector<pid_t> running() {
    std::vector<pid_t> children;
    const pid_t self = ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        pid_t pid = 0;
        const auto [next, parseError] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Only names that are numbers to their last character are processes; "self" and "12x" are
        // skipped.
        if (parseError != std::errc() || next != name.data() + name.size() || pid <= 0) continue;
        // A process that vanished during the scan yields no parent, which never equals our pid.
        if (parentOf(entry.path() / "stat") == self) children.push_back(pid);
    }
    return children;
}

int end(int graceMs) {
    auto children = running();
    if (children.empty()) return 0;
    for (const pid_t pid : children)
        if (pid > 0) ::kill(pid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(graceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // Reaping comes before the check: an ended but unreaped child keeps its /proc entry and
        // would hold the loop until the deadline.
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        if (running().empty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const pid_t pid : running())
        if (pid > 0) ::kill(pid, SIGKILL);
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    return int(children.size());
}

} // namespace tessaline::ChildProcesses
