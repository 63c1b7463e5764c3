// The process that keeps a loaded job: it runs the job at load when asked,
// every StartInterval seconds while no run is in progress, and at once on
// SIGUSR1 (kickstart); on SIGTERM it ends the job (SIGTERM to the job's
// process group, SIGKILL after a grace period), forgets the job and exits.
// It exits by itself only when its state is gone or names another supervisor
// (the job unloaded, or loaded anew); while its state cannot be reached (its
// folder refused, locked or unreadable) it goes on as it was.
// It lives in its own session with nothing inherited open: standard input,
// output and error on /dev/null, every other descriptor closed.
#pragma once

#include "job_plist.h"
#include "job_state.h"

#include <string>

namespace tessaline::launchd {

// Seconds between SIGTERM and SIGKILL when a job is ended.
inline constexpr int jobExitGrace = 5;

// Starts the supervisor of `job`. `state` is the label's locked state file,
// naming no live supervisor; the supervisor records itself (and its run at
// load) through it before this returns. True when it did.
bool startSupervisor(const JobPlist& job, const std::string& stateFolder, LockedState& state);

} // namespace tessaline::launchd
