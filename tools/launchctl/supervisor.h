// The process that keeps a loaded job: it runs the job at load when asked,
// every StartInterval seconds while no run is in progress, and at once on
// SIGUSR1 (kickstart); on SIGTERM it ends the job (SIGTERM to the job's
// process group, SIGKILL after a grace period), forgets the job and exits.
// It holds the job's supervisor lock for its whole life and gives it up only
// after its job has ended. It exits by itself only when another process has
// taken its place: its state folder is gone, or the lock at the supervisor
// lock's name is held by another process (its own file removed and a new
// one made). While its state cannot be written (its folder refused, its state
// locked, a write that fails) it goes on as it was and writes again at a
// later pass; a state it finds spoiled or gone it writes anew, at the latest
// at its look every supervisorRecheck (and at each kickstart).
// It lives in its own session with standard input, output and error on
// /dev/null and its supervisor lock as the one other descriptor.
#pragma once

#include "job_plist.h"
#include "job_state.h"

#include <string>

namespace tessaline::launchd {

// Seconds between SIGTERM and SIGKILL when a job is ended.
inline constexpr int jobExitGrace = 5;

// Starts the supervisor of `job`. `state` is the label's locked state,
// naming no live supervisor, and `lock` its supervisor lock, held: the
// supervisor takes both over, records itself (and its run at load) before
// this returns and keeps the supervisor lock. Empty when it did, else why not.
std::string startSupervisor(const JobPlist& job, LockedState& state, SupervisorLock& lock);

} // namespace tessaline::launchd
