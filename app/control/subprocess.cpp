#include "control/subprocess.h"

#include "core/codex_login.h"
#include "core/text.h"
#include "core/token_mask.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QMetaObject>
#include <QCoroSignal>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <coroutine>
#include <cstdint>
#include <map>
#include <deque>
#include <cmath>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>

namespace tessaline {

namespace Subprocess {

namespace {

// A regular file (after links) that the current user may execute.
bool isExecutableFile(const std::string& path) {
    return CodexLogin::systemFileSystem().isExecutableFile(path);
}

// The child changes into its working folder before the program is started,
// so a relative path is made absolute against ours, where it was checked.
QString programPath(const std::string& executable) {
    std::error_code error;
    auto absolute = std::filesystem::absolute(executable, error);
    return QString::fromStdString(error ? executable : absolute.string());
}

QString qString(const std::string& text) {
    return QString::fromStdString(text);
}

int milliseconds(double seconds) {
    if (!(seconds > 0)) return 0;
    const double ms = std::ceil(seconds * 1000.0);
    return ms >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(ms);
}

std::string_view bytesOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

// Every running child of run(), with what ends it; main thread only.
struct Children {
    std::map<std::uint64_t, std::function<void()>> terminators;
    std::uint64_t next = 1;
    // Coroutines waiting for the last child to end.
    std::vector<std::coroutine_handle<>> waiting;
};

Children& children() {
    static Children all;
    return all;
}

// Holds a child's place among the running ones for its lifetime.
class ChildEntry {
public:
    explicit ChildEntry(std::function<void()> terminate) : id_(children().next++) {
        children().terminators.emplace(id_, std::move(terminate));
    }
    ChildEntry(const ChildEntry&) = delete;
    ChildEntry& operator=(const ChildEntry&) = delete;
    ~ChildEntry() {
        Children& all = children();
        all.terminators.erase(id_);
        if (!all.terminators.empty()) return;
        // Resumed from the event loop, never from inside a run's ending.
        for (std::coroutine_handle<> waiter : std::exchange(all.waiting, {}))
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

private:
    std::uint64_t id_;
};

struct NoChildLeft {
    bool await_ready() const noexcept { return children().terminators.empty(); }
    void await_suspend(std::coroutine_handle<> waiter) { children().waiting.push_back(waiter); }
    void await_resume() const noexcept {}
};

BootClock& replacedClock() {
    static BootClock clock;
    return clock;
}

} // namespace

std::chrono::nanoseconds bootTime() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

void setBootClock(BootClock clock) {
    replacedClock() = std::move(clock);
}

std::size_t runningCount() {
    return children().terminators.size();
}

void terminateAll() {
    // A copy: ending one child may not change the list under our feet.
    std::vector<std::function<void()>> terminators;
    for (const auto& [id, terminate] : children().terminators)
        terminators.push_back(terminate);
    for (const auto& terminate : terminators)
        terminate();
}

QCoro::Task<> endAll() {
    while (runningCount() > 0) {
        terminateAll();
        co_await NoChildLeft{};
    }
}

void LineSplitter::append(std::string_view chunk, const Deliver& deliver) {
    // pending_ holds no LF, so the search starts at the new bytes.
    std::size_t searchFrom = pending_.size();
    pending_.append(chunk);
    std::size_t lineStart = 0;
    while (true) {
        const auto newline = pending_.find('\n', searchFrom);
        if (newline == std::string::npos) break;
        std::string_view line(pending_.data() + lineStart, newline - lineStart);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty()) deliver(repairedUTF8(line));
        lineStart = newline + 1;
        searchFrom = lineStart;
    }
    pending_.erase(0, lineStart);
    // A line without end is handed over in pieces.
    while (pending_.size() >= maxLineBytes) {
        deliver(repairedUTF8(std::string_view(pending_).substr(0, maxLineBytes)));
        pending_.erase(0, maxLineBytes);
    }
}

void LineSplitter::finish(const Deliver& deliver) {
    std::string_view line(pending_);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!line.empty()) deliver(repairedUTF8(line));
    pending_.clear();
}

QCoro::Task<ProcessResult> run(std::string executable, std::vector<std::string> arguments,
                               std::optional<Environment> environment,
                               std::optional<std::string> currentDirectory, std::optional<std::string> input,
                               double timeout, LineCallback onStderrLine, CancelToken cancel,
                               std::optional<std::string> secret) {
    if (!isExecutableFile(executable)) throw SubprocessError(executable + " není spustitelný soubor");

    QProcess process;
    process.setProgram(programPath(executable));
    QStringList qArguments;
    qArguments.reserve(static_cast<qsizetype>(arguments.size()));
    for (const auto& argument : arguments)
        qArguments.append(qString(argument));
    process.setArguments(qArguments);
    if (environment) {
        QProcessEnvironment childEnvironment; // starts empty: nothing is inherited
        for (const auto& [name, value] : *environment)
            childEnvironment.insert(qString(name), qString(value));
        process.setProcessEnvironment(childEnvironment);
    }
    if (currentDirectory) process.setWorkingDirectory(qString(*currentDirectory));
    if (!input) process.setStandardInputFile(QProcess::nullDevice());

    std::string output;
    // The last lines of standard error, at most maxErrorBytes of them.
    std::deque<std::string> lines;
    std::size_t lineBytes = 0;
    LineSplitter splitter;
    std::exception_ptr callbackError;
    const LineSplitter::Deliver deliverLine = [&](std::string line) {
        if (onStderrLine && !callbackError) {
            try {
                onStderrLine(line);
            } catch (...) {
                callbackError = std::current_exception();
            }
        }
        lineBytes += line.size() + 1;
        lines.push_back(std::move(line));
        while (lineBytes > maxErrorBytes && lines.size() > 1) {
            lineBytes -= lines.front().size() + 1;
            lines.pop_front();
        }
    };
    const auto appendOutput = [&](const QByteArray& bytes) {
        const std::string_view chunk = bytesOf(bytes);
        output.append(chunk.substr(0, maxOutputBytes - std::min(output.size(), maxOutputBytes)));
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { appendOutput(process.readAllStandardOutput()); });
    // With a secret, standard error is kept as it came until the end, so
    // that the token is masked before anything cuts or cleans it.
    std::string rawErrors;
    const auto appendErrors = [&](const QByteArray& bytes) {
        if (!secret) {
            splitter.append(bytesOf(bytes), deliverLine);
            return;
        }
        const std::string_view chunk = bytesOf(bytes);
        rawErrors.append(chunk.substr(0, maxOutputBytes - std::min(rawErrors.size(), maxOutputBytes)));
    };
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&] { appendErrors(process.readAllStandardError()); });

    bool ended = false;
    bool failedToStart = false;
    std::optional<QString> readError;
    QObject::connect(&process, &QProcess::finished, &process, [&] { ended = true; });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failedToStart = true;
        else if (error == QProcess::ReadError && !readError)
            readError = process.errorString();
        // A write error (the child closed its input early) is no failure.
    });

    QTimer killTimer;
    killTimer.setSingleShot(true);
    killTimer.setTimerType(Qt::PreciseTimer);
    killTimer.setInterval(milliseconds(killGrace));
    QObject::connect(&killTimer, &QTimer::timeout, &process, [&] {
        if (process.state() != QProcess::NotRunning) process.kill();
    });
    // SIGTERM once; SIGKILL follows when the child outlives the grace period.
    // True when this call sent it.
    auto terminate = [&] {
        if (process.state() == QProcess::NotRunning || killTimer.isActive()) return false;
        process.terminate();
        killTimer.start();
        return true;
    };

    // Qt's timers stand still while the computer sleeps: the time-out is
    // measured on the boot clock, looked at every timeoutCheckInterval.
    const BootClock clock = replacedClock() ? replacedClock() : BootClock(&bootTime);
    std::chrono::nanoseconds startedAt{};
    const auto limit = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::max(0.0, std::min(timeout, 1e9))));
    bool watcherFired = false;
    QTimer watcher;
    watcher.setSingleShot(true);
    watcher.setTimerType(Qt::PreciseTimer);
    const auto armWatcher = [&] {
        const double left = std::chrono::duration<double>(limit - (clock() - startedAt)).count();
        if (left <= 0) {
            watcherFired = terminate();
            return;
        }
        watcher.start(milliseconds(std::min(left, timeoutCheckInterval)));
    };
    QObject::connect(&watcher, &QTimer::timeout, &process, armWatcher);

    process.start(QIODevice::ReadWrite);
    // A failed launch (no such working folder, exec refused) is reported
    // from the event loop, as the change back to NotRunning.
    while (process.state() == QProcess::Starting)
        co_await qCoro(&process, &QProcess::stateChanged);
    if (failedToStart || (process.state() == QProcess::NotRunning && !ended)) {
        // Qt has closed the pipes; nothing is left running.
        throw SubprocessError(executable + ": " + process.errorString().toStdString());
    }

    if (input) {
        process.write(input->data(), static_cast<qint64>(input->size()));
        process.closeWriteChannel();
    }
    startedAt = clock();
    armWatcher();
    // Installed once the child runs, so that a token cancelled before the
    // launch still stops the child.
    auto cancellation = cancel.onCancel([&] { terminate(); });
    // Counted among the running children until it has ended.
    std::optional<ChildEntry> entry;
    if (!ended) entry.emplace([&] { terminate(); });

    if (!ended) co_await qCoro(&process, &QProcess::finished);
    cancellation.reset();
    entry.reset();
    watcher.stop();
    killTimer.stop();

    // Whatever arrived after the last notification.
    appendOutput(process.readAllStandardOutput());
    appendErrors(process.readAllStandardError());
    if (secret) {
        output = maskingToken(output, secret);
        splitter.append(maskingToken(rawErrors, secret), deliverLine);
    }
    splitter.finish(deliverLine);

    ProcessResult result;
    if (process.exitStatus() == QProcess::NormalExit)
        result.ending = ProcessEnding::exited(process.exitCode());
    else if (watcherFired)
        result.ending = ProcessEnding::timedOut(timeout);
    else
        result.ending = ProcessEnding::signaled(process.exitCode());

    if (readError) throw SubprocessError("čtení z roury selhalo: " + readError->toStdString());
    if (callbackError) std::rethrow_exception(callbackError);

    result.stdout = repairedUTF8(output);
    result.stderr = joinedTexts(std::vector<std::string>(lines.begin(), lines.end()), "\n");
    co_return result;
}

} // namespace Subprocess

} // namespace tessaline
