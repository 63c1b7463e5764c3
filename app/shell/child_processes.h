// The program's own child processes that are still running when it ends.
#pragma once

#include <sys/types.h>

#include <vector>

namespace tessaline::ChildProcesses {

// The running processes whose parent is this process (from /proc).
std::vector<pid_t> running();

// Asks every running child to end (SIGTERM), waits up to `graceMs` for them,
// then kills what is left. Returns how many there were.
int end(int graceMs);

} // namespace tessaline::ChildProcesses
