/*
 * Decides whether a lock directory is held from the pid file inside it and a probe of that
 * process. An existing directory counts as held unless its pid is zero or negative or the process
 * is gone.
 */
#include "model/tick_lock.h"

#include "core/bot_paths.h"
#include "core/text.h"
#include "model/file_tail.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <sys/stat.h>

namespace tessaline {

ProcessPresence probeProcess(std::int64_t pid) {
    // kill() takes zero and negative numbers as process groups, and a larger number would not
    // survive the cast to pid_t.
    if (pid <= 0 || pid > INT32_MAX) return ProcessPresence::gone;
    if (::kill(static_cast<pid_t>(pid), 0) == 0) return ProcessPresence::running;
    // Signal 0 only tests for the process; EPERM means it exists but may not be signalled.
    return errno == EPERM ? ProcessPresence::otherUser : ProcessPresence::gone;
}

bool tickLockHeld(const std::string& lockPath, const ProcessProbe& probe) {
    struct stat info {};
    if (::stat(lockPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    const auto text = fileText(joinedPath(lockPath, "pid"));
    if (!text) return true;
    const auto trimmed = nonBlank(*text);
    if (!trimmed) return true;
    std::string_view digits = *trimmed;
    // from_chars accepts no plus sign: "+42" becomes 42, while "+-5" keeps its plus, fails to
    // parse and counts as held.
    if (digits.starts_with('+') && !digits.starts_with("+-")) digits.remove_prefix(1);
    std::int64_t pid = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return true;
    if (pid < INT32_MIN || pid > INT32_MAX) return true;
    if (pid <= 0) return false;
    return probe(pid) != ProcessPresence::gone;
}

} // namespace tessaline
