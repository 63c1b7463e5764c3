#include "control/launch_agent_controller.h"

#include "control/subprocess.h"
#include "core/launch_agent_plist.h"
#include "core/text.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <system_error>
#include <unistd.h>

#ifndef TESSA_LAUNCHCTL_PATH
#define TESSA_LAUNCHCTL_PATH "/usr/local/libexec/tessaline/tessaline-launchctl"
#endif

namespace tessaline::LaunchAgentController {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void throwFileError(const char* what, const std::string& path, int error) {
    throw fs::filesystem_error(what, fs::path(path), std::error_code(error, std::generic_category()));
}

std::string readTextFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throwFileError("cannot read file", path, errno);
    std::string bytes;
    char buffer[16384];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            throwFileError("cannot read file", path, error);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        // Far beyond any property list: an endless file must not take memory.
        if (bytes.size() > 4 * LaunchAgentPlist::maxSize) {
            ::close(fd);
            throwFileError("cannot read file", path, EFBIG);
        }
    }
    ::close(fd);
    return bytes;
}

// Written to a new file beside the target, synced, then renamed over it.
void writeAtomically(const std::string& path, const std::string& text) {
    std::random_device random;
    const std::string temporary =
        path + "." + std::to_string(::getpid()) + "-" + std::to_string(random()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) throwFileError("cannot write file", temporary, errno);
    std::size_t written = 0;
    int error = 0;
    while (written < text.size()) {
        const ssize_t put = ::write(fd, text.data() + written, text.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            error = put < 0 ? errno : EIO;
            break;
        }
        written += static_cast<std::size_t>(put);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        throwFileError("cannot write file", path, error);
    }
}

std::string joinedArguments(const std::vector<std::string>& arguments) {
    return joinedTexts(arguments, " ");
}

QCoro::Task<std::optional<ProcessResult>> list(std::string label) {
    std::vector<std::string> arguments{std::string("list"), std::move(label)};
    try {
        co_return co_await Subprocess::run(launchctlPath(), std::move(arguments), std::nullopt, std::nullopt,
                                           std::nullopt, listTimeout);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// [verb, "-w", plistPath]
std::vector<std::string> command(const char* verb, const BotEnvironment& environment) {
    return {verb, "-w", environment.plistPath};
}

bool exitedZero(const ProcessResult& result) {
    return result.ending == ProcessEnding::exited(0);
}

} // namespace

std::string launchctlPath() {
    const char* overridden = std::getenv("TESSA_LAUNCHCTL");
    if (overridden != nullptr && overridden[0] != '\0') return overridden;
    return TESSA_LAUNCHCTL_PATH;
}

QCoro::Task<std::optional<bool>> isLoaded(std::string label) {
    const auto result = co_await list(std::move(label));
    if (!result) co_return std::nullopt;
    co_return exitedZero(*result);
}

QCoro::Task<std::optional<bool>> isRunning(std::string label) {
    const auto result = co_await list(std::move(label));
    if (!result || !exitedZero(*result)) co_return std::nullopt;
    co_return LaunchAgentPlist::jobRunning(result->stdout);
}

QCoro::Task<void> run(std::vector<std::string> arguments) {
    const std::string name = "launchctl " + joinedArguments(arguments);
    const ProcessResult result = co_await Subprocess::run(launchctlPath(), std::move(arguments), std::nullopt,
                                                          std::nullopt, std::nullopt, commandTimeout);
    if (!exitedZero(result)) throw SubprocessError(result.failureText(name));
}

QCoro::Task<void> kickstart(std::string label) {
    std::vector<std::string> arguments{std::string("kickstart"),
                                       "gui/" + std::to_string(::getuid()) + "/" + label};
    co_await run(std::move(arguments));
}

QCoro::Task<void> unload(BotEnvironment environment) {
    const auto loaded = co_await isLoaded(environment.label);
    if (loaded == true) co_await run(command("unload", environment));
}

void install(const BotEnvironment& environment) {
    const std::string templatePath = joinedPath(environment.repoPath, templateFile);
    const std::string templateText = readTextFile(templatePath);
    const std::string rendered = LaunchAgentPlist::render(
        templateText, environment.label, environment.paths.home, environment.nodePath, environment.repoPath);
    fs::create_directories(environment.paths.launchAgentsDir);
    fs::create_directories(environment.paths.stateDir);
    writeAtomically(environment.plistPath, rendered);
}

bool isCurrent(const BotEnvironment& environment) {
    try {
        const auto program = LaunchAgentPlist::read(environment.plistPath);
        return program.script == joinedPath(environment.repoPath, scriptFile) &&
               program.node == environment.nodePath;
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<void> ensureCurrent(BotEnvironment environment) {
    const bool current = isCurrent(environment);
    const auto loaded = co_await isLoaded(environment.label);
    if (current && loaded == true) co_return;
    if (!current) {
        if (loaded == true) co_await run(command("unload", environment));
        install(environment);
    }
    co_await run(command("load", environment));
}

} // namespace tessaline::LaunchAgentController
