// Starting the new version after an update: the old process quits, then
// starts the new executable detached, telling it which process to wait for
// (TESSA_WAIT_FOR_PID); the new one waits, bounded, for the old one to end
// before it claims the single-instance name, and finds the tools shipped
// beside it.
#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <string>

#include <sys/types.h>

namespace tessaline::Relaunch {

inline constexpr const char* waitVariable = "TESSA_WAIT_FOR_PID";
inline constexpr std::chrono::milliseconds waitLimit{10'000};

// The process to wait for: a whole positive number in the variable, else none.
std::optional<pid_t> pidToWaitFor(const std::map<std::string, std::string>& environment);

// Whether the process has ended (gone, or a zombie nobody has reaped yet).
bool hasEnded(pid_t pid);

// Waits until `pid` has ended, at most `limit`; true when it ended.
bool waitForEnd(pid_t pid, std::chrono::milliseconds limit = waitLimit);

// The environment of the new version: `environment` (this process's) with
// TESSA_WAIT_FOR_PID=<ourPid>, without TESSA_LAUNCHCTL. That variable names
// the launch-agent tool of this version (the program sets it from its own
// place; a test may name one), and the new version finds its own.
QProcessEnvironment environmentForNewVersion(QProcessEnvironment environment, qint64 ourPid);

// Starts `executable` (an absolute path to an executable file) detached, with
// the environment above. False when the path is not such a file or the start
// failed.
bool startDetached(const QString& executable, qint64 ourPid);

} // namespace tessaline::Relaunch
