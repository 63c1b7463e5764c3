/*
 * Drives the bot's launch agent through a launchctl tool and keeps its property list in step with
 * the environment. Calls to the tool go through Subprocess, and the exit status decides between
 * success, "not loaded" and an error. The state of the agent has three answers, with an empty
 * optional for "cannot tell", and callers treat that apart from a plain no. ensureCurrent() ties
 * the parts together: compare the installed list, render a new one, unload, write and load, in
 * that order.
 */
#include "control/launch_agent_controller.h"

#include "control/subprocess.h"
#include "core/launch_agent_plist.h"
#include "core/safe_file.h"
#include "core/text.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>

#ifndef TESSA_LAUNCHCTL_PATH
#define TESSA_LAUNCHCTL_PATH "/usr/local/libexec/tessaline/tessaline-launchctl"
#endif

namespace tessaline::LaunchAgentController {

namespace {

namespace fs = std::filesystem;

// The file helper's error is rethrown as filesystem_error, which carries the path and the system's
// error code; writeAtomically does the same.
std::string readTextFile(const std::string& path) {
    try {
        // Far beyond any property list: an endless file must not take memory.
        return readFile(path, 4 * LaunchAgentPlist::maxSize);
    } catch (const FileAccessError& error) {
        throw fs::filesystem_error("cannot read file", fs::path(path), error.code());
    }
}

// Written to a new file beside the target, synced, then renamed over it.
void writeAtomically(const std::string& path, const std::string& text) {
    try {
        writeFileAtomically(path, text, FileAccess::shared);
    } catch (const FileAccessError& error) {
        throw fs::filesystem_error("cannot write file", fs::path(error.path()), error.code());
    }
}

std::string joinedArguments(const std::vector<std::string>& arguments) {
    return joinedTexts(arguments, " ");
}

// Throws Subprocess's error when the tool cannot be started.
QCoro::Task<ProcessResult> listResult(std::string label) {
    std::vector<std::string> arguments{std::string("list"), std::move(label)};
    co_return co_await Subprocess::run(launchctlPath(), std::move(arguments), std::nullopt, std::nullopt,
                                       std::nullopt, listTimeout);
}

// Awaiting inside the try block is what catches a failed start here; returning the task itself
// would let the exception reach the caller.
QCoro::Task<std::optional<ProcessResult>> list(std::string label) {
    try {
        co_return co_await listResult(std::move(label));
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
    const char* overridden = std::getenv(toolVariable);
    // A variable that is set but empty counts as unset, and the built-in path is used.
    if (overridden != nullptr && overridden[0] != '\0') return overridden;
    return TESSA_LAUNCHCTL_PATH;
}

QCoro::Task<std::optional<bool>> loadedAnswer(std::string label) {
    // Built before label is moved into the call below.
    const std::string name = "launchctl list " + label;
    const ProcessResult result = co_await listResult(std::move(label));
    if (exitedZero(result)) co_return true;
    if (result.ending == ProcessEnding::exited(LaunchAgentPlist::notLoadedStatus)) co_return false;
    // Only the tool's "not loaded" says so; any other ending tells nothing.
    throw CannotTell(result.failureText(name));
}

QCoro::Task<std::optional<bool>> isLoaded(std::string label) {
    try {
        co_return co_await loadedAnswer(std::move(label));
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<bool>> isRunning(std::string label) {
    const auto result = co_await list(std::move(label));
    // An agent that is not loaded also ends up here, because its status is not 0: the answer is
    // then unknown, not false.
    if (!result || !exitedZero(*result)) co_return std::nullopt;
    co_return LaunchAgentPlist::jobRunning(result->stdout);
}

QCoro::Task<void> run(std::vector<std::string> arguments) {
    const std::string name = "launchctl " + joinedArguments(arguments);
    const ProcessResult result = co_await Subprocess::run(launchctlPath(), std::move(arguments), std::nullopt,
                                                          std::nullopt, std::nullopt, commandTimeout);
    // Given a type of its own so that unload() can tell an agent that is already gone from a real
    // failure.
    if (result.ending == ProcessEnding::exited(LaunchAgentPlist::notLoadedStatus))
        throw NotLoaded(result.failureText(name));
    if (!exitedZero(result)) throw SubprocessError(result.failureText(name));
}

QCoro::Task<void> kickstart(std::string label) {
    // For user id 1000 the target reads gui/1000/<label>.
    std::vector<std::string> arguments{std::string("kickstart"),
                                       "gui/" + std::to_string(::getuid()) + "/" + label};
    co_await run(std::move(arguments));
}

QCoro::Task<void> unload(BotEnvironment environment) {
    const auto loaded = co_await isLoaded(environment.label);
    // An empty optional equals neither false nor true, so an unknown state goes on to the unload
    // command.
    if (loaded == false) co_return;
    // Not known to be loaded: it either goes, is found not loaded, or the
    // tool says why it could not tell.
    try {
        co_await run(command("unload", environment));
    } catch (const NotLoaded&) {
        // When the state was unknown, "not loaded" is the wanted end and is swallowed. When the
        // agent had just been reported as loaded, the contradiction is passed on to the caller.
        if (loaded == true) throw;
    }
}

std::string renderedAgent(const BotEnvironment& environment) {
    const std::string templatePath = joinedPath(environment.repoPath, templateFile);
    const std::string templateText = readTextFile(templatePath);
    std::string rendered =
        LaunchAgentPlist::render(templateText, environment.label, environment.paths.home,
                                 environment.nodePath, environment.repoPath, environment.notifyApp);
    if (!environment.notifyApp.empty()) {
        // The variable is added by finding its place in the template's text:
        // what came out is read as launchctl and isCurrent will read it.
        LaunchAgentPlist::Program program;
        try {
            program = LaunchAgentPlist::parse(rendered);
        } catch (const LaunchAgentPlist::ParseError&) {
            throw TemplateError("ze šablony agenta " + templatePath + " nevznikne čitelný seznam vlastností");
        }
        // Compares the value as read back, so a path that was left out or altered on its way
        // through the template is caught before the list is written.
        if (program.notifyApp != environment.notifyApp)
            throw TemplateError("do agenta ze šablony " + templatePath + " nejde zapsat " +
                                std::string(LaunchAgentPlist::notifyAppVariable) +
                                ", bot by nemohl posílat upozornění");
    }
    return rendered;
}

namespace {

// The folder must exist before the write, as the new file is created beside its target. Folders
// already there are left as they are; one that cannot be created throws, and the old list remains.
void writeAgent(const BotEnvironment& environment, const std::string& rendered) {
    fs::create_directories(environment.paths.launchAgentsDir);
    fs::create_directories(environment.paths.stateDir);
    writeAtomically(environment.plistPath, rendered);
}

} // namespace

void install(const BotEnvironment& environment) {
    writeAgent(environment, renderedAgent(environment));
}

namespace {

// A missing list and an unreadable one give the same empty answer, so both count as not ours and
// not current.
std::optional<LaunchAgentPlist::Program> installedProgram(const BotEnvironment& environment) {
    try {
        return LaunchAgentPlist::read(environment.plistPath);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool runs(const LaunchAgentPlist::Program& program, const BotEnvironment& environment) {
    return program.runs(joinedPath(environment.repoPath, scriptFile), environment.nodePath);
}

} // namespace

bool runsOurBot(const BotEnvironment& environment) {
    const auto program = installedProgram(environment);
    return program && runs(*program, environment);
}

bool isCurrent(const BotEnvironment& environment) {
    const auto program = installedProgram(environment);
    if (!program || !runs(*program, environment)) return false;
    // No program to notify with means the variable must be absent from the list: an installed list
    // that still names one is not current and gets rewritten.
    const std::optional<std::string> notifyApp =
        environment.notifyApp.empty() ? std::nullopt : std::optional(environment.notifyApp);
    return program->notifyApp == notifyApp;
}

// Takes the environment by value, because the coroutine uses it after suspending, when a caller's
// object might be gone. A current, loaded agent is left alone; a current one that is not loaded,
// or whose state is unknown, is just loaded.
QCoro::Task<void> ensureCurrent(BotEnvironment environment) {
    const bool current = isCurrent(environment);
    const auto loaded = co_await isLoaded(environment.label);
    if (current && loaded == true) co_return;
    if (!current) {
        // Rendered before anything is unloaded: a template that gives no
        // usable agent leaves the loaded one running.
        const std::string rendered = renderedAgent(environment);
        // Unloaded before the list is replaced, so the tool still reads the list the agent was
        // loaded from. If this throws, nothing has been written.
        if (loaded == true) co_await run(command("unload", environment));
        writeAgent(environment, rendered);
    }
    // Reached with the list on disk current in both cases, either found so above or just written.
    co_await run(command("load", environment));
}

} // namespace tessaline::LaunchAgentController
