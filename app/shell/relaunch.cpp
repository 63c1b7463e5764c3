/*
 * Carries the handover between two versions through one environment variable. The old process
 * writes its pid there in startDetached(); the new one reads it with pidToWaitFor() and polls
 * hasEnded() through waitForEnd() until that process is gone or the limit passes.
 */
#include "shell/relaunch.h"

#include "control/launch_agent_controller.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <thread>

namespace tessaline::Relaunch {

std::optional<pid_t> pidToWaitFor(const std::map<std::string, std::string>& environment) {
    const auto found = environment.find(waitVariable);
    if (found == environment.end()) return std::nullopt;
    const std::string& text = found->second;
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be the number: "123" passes, while "123 " and "12a" stop early and count
    // as none.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    // 0 and below address process groups: never a process to wait for.
    if (value <= 0 || value > 0x7fffffffLL) return std::nullopt;
    return pid_t(value);
}

bool hasEnded(pid_t pid) {
    if (pid <= 0) return true;
    // Signal 0 delivers nothing and only tests for the pid. Failure with another error, such as
    // missing permission, still means the process exists.
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    // A zombie has ended; only its parent's wait is missing.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return false;
    const QByteArray text = stat.read(4096);
    const qsizetype close = text.lastIndexOf(')');
    // The state letter stands two characters after the last ')', as in "7 (name) Z 1"; the name
    // itself may hold brackets.
    return close >= 0 && close + 2 < text.size() && text.at(close + 2) == 'Z';
}

bool waitForEnd(pid_t pid, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // The process is checked before the clock, so even a limit of zero gives one true answer.
    while (!hasEnded(pid)) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

QProcessEnvironment environmentForNewVersion(QProcessEnvironment environment, qint64 ourPid) {
    // Removed because an inherited value would win over the tool shipped beside the new version.
    environment.remove(QString::fromUtf8(LaunchAgentController::toolVariable));
    environment.insert(QString::fromUtf8(waitVariable), QString::number(ourPid));
    return environment;
}

bool startDetached(const QString& executable, qint64 ourPid) {
    const QFileInfo file(executable);
    if (!file.isAbsolute() || !file.isFile() || !file.isExecutable()) return false;
    QProcess process;
    process.setProgram(file.absoluteFilePath());
    process.setProcessEnvironment(environmentForNewVersion(QProcessEnvironment::systemEnvironment(), ourPid));
    return process.startDetached();
}

} // namespace tessaline::Relaunch
