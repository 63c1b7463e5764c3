// Whether the bot's tick lock is held, and whether a process still exists.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tessaline {

enum class ProcessPresence {
    running,   // signal 0 succeeded
    otherUser, // signal 0 failed with EPERM: it exists
    gone,      // any other failure, or a process id that names no process
};

using ProcessProbe = std::function<ProcessPresence(std::int64_t pid)>;

// Signal 0 to the process. A pid of 0 or below (a process group) or beyond
// the 32-bit range is never signalled: it names no process.
ProcessPresence probeProcess(std::int64_t pid);

// The lock is the folder `lockPath` holding "pid". Missing or not a folder:
// free. Unreadable "pid", blank, not a decimal number (an optional "+" or
// "-" allowed, white space around it) or outside the 32-bit range: held. A
// pid of 0 or below names no process: free. Otherwise held unless the
// process is gone.
bool tickLockHeld(const std::string& lockPath, const ProcessProbe& probe);

} // namespace tessaline
