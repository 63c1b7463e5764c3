// The application's one runner of child processes: starts a program with an
// argument vector (never a shell line), drains its output while it runs,
// hands standard error on line by line, ends it on time-out or cancellation,
// and returns how it ended with what it wrote.
#pragma once

#include "control/cancel_token.h"
#include "control/process_result.h"

#include <QCoroTask>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// A finished Czech message for the user; what() is that message unchanged.
class SubprocessError : public std::runtime_error {
public:
    explicit SubprocessError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

namespace Subprocess {

using Environment = std::map<std::string, std::string>;
using LineCallback = std::function<void(const std::string& line)>;

// A child that outlives SIGTERM by this many seconds gets SIGKILL.
inline constexpr double killGrace = 5.0;

// What a child's output may cost, however much it writes: standard output
// past maxOutputBytes is dropped (an answer cut there no longer parses), a
// standard-error line without a line feed is cut every maxLineBytes, and the
// result keeps the last maxErrorBytes of standard error (every line still
// reaches the line handler).
inline constexpr std::size_t maxOutputBytes = std::size_t(64) << 20;
inline constexpr std::size_t maxLineBytes = std::size_t(1) << 20;
inline constexpr std::size_t maxErrorBytes = std::size_t(1) << 20;

// Runs `executable` (an absolute path) with `arguments`.
// - environment: the child's whole environment; absent inherits the
//   application's.
// - currentDirectory: the child's working folder; absent keeps the
//   application's.
// - input: the bytes on the child's standard input, followed by end of file;
//   absent gives the null device.
// - timeout: seconds of real time (sleep included, see BootClock) after which
//   the child is sent SIGTERM; the ending is then timedOut unless the child
//   exits with a status of its own.
// - onStderrLine: called on the main thread for every non-empty standard-error
//   line, in order, while the child runs; every call has happened before the
//   result is returned. An exception from it is rethrown once the child has
//   ended, and no further lines are handed to it.
// - cancel: cancelling sends the child SIGTERM; the run still returns the
//   child's result (normally signaled with 15).
// - secret: a token the child was handed. Its standard streams are masked
//   (maskingToken) as they came, before standard error is cut into lines
//   and cleaned, so no line handed on and no text returned holds it; the
//   lines then reach onStderrLine only once the child has ended.
// A child that ends badly is a result, not an error. Throws SubprocessError
// only when the program cannot be started ("<executable> není spustitelný
// soubor", "<executable>: <reason>") or its output cannot be read. The run
// ends when the child has ended, even while processes it started keep its
// output pipes open. Must be awaited on the main thread.
QCoro::Task<ProcessResult> run(std::string executable, std::vector<std::string> arguments,
                               std::optional<Environment> environment,
                               std::optional<std::string> currentDirectory, std::optional<std::string> input,
                               double timeout, LineCallback onStderrLine = {}, CancelToken cancel = {},
                               std::optional<std::string> secret = std::nullopt);

// The clock time-outs count on: CLOCK_BOOTTIME, which goes on while the
// computer sleeps. A time-out is checked at least every timeoutCheckInterval
// seconds of waking time, so a child whose time ran out during sleep is ended
// soon after waking.
using BootClock = std::function<std::chrono::nanoseconds()>;
inline constexpr double timeoutCheckInterval = 1.0;
std::chrono::nanoseconds bootTime();
// Puts another clock in place of bootTime() for the runs started after it (a
// test's clock that jumps as a sleep would); an empty one restores bootTime.
void setBootClock(BootClock clock);

// The children of run() that have not ended yet (main thread).
std::size_t runningCount();
// Sends SIGTERM to every child of run() still running (SIGKILL follows after
// killGrace) without waiting.
void terminateAll();
// Ends every child of run() — SIGTERM, SIGKILL after killGrace — and
// returns once none runs, children started meanwhile included. Each run
// still returns its result to its caller.
QCoro::Task<> endAll();

// Cuts standard error into lines as its bytes arrive in chunks of any size:
// a line ends at LF; one CR before it is dropped; empty lines are skipped;
// the unfinished rest is the last line at end of file. Lines are UTF-8 with
// invalid sequences replaced.
class LineSplitter {
public:
    using Deliver = std::function<void(std::string line)>;

    void append(std::string_view chunk, const Deliver& deliver);
    void finish(const Deliver& deliver);

private:
    std::string pending_; // the unfinished line, no LF in it
};

} // namespace Subprocess

} // namespace tessaline
