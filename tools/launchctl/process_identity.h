// A process told apart from a later one that reuses its pid: the pid with the
// time the process started (clock ticks after boot, /proc/<pid>/stat).
#pragma once

#include <cstdint>
#include <optional>
#include <sys/types.h>

namespace tessaline::launchd {

struct ProcessIdentity {
    pid_t pid = 0;
    std::uint64_t startTime = 0;

    bool operator==(const ProcessIdentity&) const = default;

    // The process's identity now; absent when there is no such process, it
    // has already ended (a zombie) or the pid is 0 or below.
    static std::optional<ProcessIdentity> of(pid_t pid);

    // True while this very process runs: a pid above 0 that we may signal,
    // not a zombie, started at the recorded time.
    bool isAlive() const;

    // Sends a signal only while isAlive(); true when it was sent.
    bool signal(int number) const;
};

} // namespace tessaline::launchd
