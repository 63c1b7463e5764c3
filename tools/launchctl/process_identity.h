// A process told apart from any other: its pid, the time it started (clock
// ticks after boot, /proc/<pid>/stat), its user (the real uid) and the
// executable it was started from (device and inode, so that a file replaced
// or removed since still matches).
#pragma once

#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <sys/types.h>

namespace tessaline::launchd {

struct ProcessIdentity {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    uid_t uid = static_cast<uid_t>(-1);
    std::uint64_t device = 0; // of the executable
    std::uint64_t inode = 0;  // of the executable

    bool operator==(const ProcessIdentity&) const = default;

    // The process's identity now; absent when there is no such process, it
    // has already ended (a zombie), the pid is 0 or below, or its executable
    // cannot be seen (another user's process).
    static std::optional<ProcessIdentity> of(pid_t pid);

    // True while this very process runs and belongs to us: a pid above 0,
    // not a zombie, started at the recorded time, of the recorded user, who
    // is the user calling. Whatever it has executed since.
    bool isAlive() const;

    // isAlive(), and it still runs the recorded executable: the process that
    // was recorded, not one a state file merely names.
    bool isUnchanged() const;

    // Sends a signal only while isUnchanged(); true when it was sent. The
    // process is held by a pidfd from before the check to the signal, so a
    // process that takes over the pid meanwhile is never signalled; where
    // there are no pidfds, the signal follows the check by pid.
    bool signal(int number) const;
};

// A file of a process's /proc folder (`folder`, an open descriptor of it),
// read without following links: none when it cannot be read, or when it is
// longer than `limit` and is to be read `whole`; else at most its first
// `limit` bytes.
std::optional<std::string> readProcFile(int folder, const char* name, std::size_t limit, bool whole = false);

} // namespace tessaline::launchd
