// The process that holds a file's lock (flock), as far as the system tells:
// named in the texts that say a lock stayed held, with what frees it.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace tessaline::launchd {

struct LockHolder {
    pid_t pid = 0;
    std::string command;  // its name as the system keeps it, all but printable ASCII as "?"
    bool ownUser = false; // a process of the calling user
    bool stopped = false; // stopped (SIGSTOP, Ctrl+Z) or stopped by a debugger

    bool operator==(const LockHolder&) const = default;

    // "process 4242 (sleep)"
    std::string name() const;
};

// A process that holds the exclusive lock of the file with this device and
// inode through a descriptor of its own, where the system tells it: the
// locks it lists (/proc/locks, whose pid is the process that took the lock)
// checked against the locks each process's descriptors hold (fdinfo), which
// also find the process that inherited the lock from one that ended since.
// Absent when no such process can be seen.
std::optional<LockHolder> lockHolder(dev_t device, ino_t inode);

// A process of the calling user (not this one) that holds the flock of a file
// through a descriptor opened at `path`, an absolute path without links,
// whether the file is still there, replaced or removed since (its descriptor
// then reads "<path> (deleted)"). Absent when no such process can be seen.
std::optional<LockHolder> lockHolderAt(const std::string& path);

} // namespace tessaline::launchd
