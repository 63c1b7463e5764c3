// The bot's per-user launch agent: whether it is loaded, whether its job runs
// now, one run at once, writing its property list from the bot checkout's
// template, and bringing it to the state in which it runs this application's
// bot with this application's Node. Every question and change goes through
// the launchctl tool as a child process; nothing is kept between calls.
#pragma once

#include "control/bot_environment.h"
#include "control/subprocess.h"

#include <QCoroTask>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaline::LaunchAgentController {

// Relative to the bot checkout.
inline constexpr const char* templateFile = "contrib/launchd/tessaline.plist.example";
inline constexpr const char* scriptFile = "bin/tessaline";

inline constexpr double listTimeout = 15;
inline constexpr double commandTimeout = 30;

// The launchctl tool: $TESSA_LAUNCHCTL when set and not empty, else the
// build setting TESSA_LAUNCHCTL_PATH (<libexecdir>/tessaline/tessaline-launchctl).
inline constexpr const char* toolVariable = "TESSA_LAUNCHCTL";
std::string launchctlPath();

// The tool could not tell whether the agent is loaded: it ended otherwise
// than with 0 or LaunchAgentPlist::notLoadedStatus (its state out of reach,
// a signal, the time-out). The text is the failure text of the list, named
// "launchctl list <label>", with what the tool said.
class CannotTell : public SubprocessError {
public:
    using SubprocessError::SubprocessError;
};

// run() of a command that found the agent not loaded (the tool's
// LaunchAgentPlist::notLoadedStatus).
class NotLoaded : public SubprocessError {
public:
    using SubprocessError::SubprocessError;
};

// `launchctl list <label>`, answered: true when it exits 0, false when it
// exits LaunchAgentPlist::notLoadedStatus; any other ending throws
// CannotTell, and a tool that cannot be started throws Subprocess's own
// error. Never none.
QCoro::Task<std::optional<bool>> loadedAnswer(std::string label);

// `launchctl list <label>`: true when it exits 0, false when it exits
// LaunchAgentPlist::notLoadedStatus, none when it cannot tell (any other
// ending: the tool's cannot-tell status, a signal, the time-out) or cannot be
// run. Never throws.
QCoro::Task<std::optional<bool>> isLoaded(std::string label);

// `launchctl list <label>`: when it exits 0, whether the listing shows a PID;
// none for any other ending and when the tool cannot be run. Never throws.
QCoro::Task<std::optional<bool>> isRunning(std::string label);

// `launchctl kickstart gui/<uid>/<label>`. Throws as run() does.
QCoro::Task<void> kickstart(std::string label);

// `launchctl unload -w <plistPath>` unless isLoaded says false: when the tool
// cannot tell, the unload is tried all the same, and finding nothing loaded
// then is no failure. Throws as run() does.
QCoro::Task<void> unload(BotEnvironment environment);

// The rendered property list does not give the agent what it needs: its text
// is the Czech reason, shown after the action that failed.
class TemplateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The property list rendered from the checkout's template for
// `environment`. A missing or unreadable template throws
// std::filesystem::filesystem_error. With a notifyApp, the rendered list is
// read back: when it is no property list or does not hand the bot notifyApp
// as TESSA_NOTIFY_APP (a template in a form the rendering cannot add it to),
// TemplateError is thrown, since such an agent would never be current and its
// notices would have no program.
std::string renderedAgent(const BotEnvironment& environment);

// Writes renderedAgent(environment), after creating the LaunchAgents and
// state folders; whatever renderedAgent throws comes before any folder is
// made. Failures to create a folder or write the file throw
// std::filesystem::filesystem_error.
void install(const BotEnvironment& environment);

// The installed property list runs <repoPath>/bin/tessaline with nodePath,
// both compared exactly: the agent is this application's. An unreadable or
// unparsable list is not.
bool runsOurBot(const BotEnvironment& environment);

// runsOurBot, and the list hands the bot the environment's notifyApp as
// TESSA_NOTIFY_APP (none when notifyApp is empty), as install() writes it.
// A list that lacks it or names another program is stale.
bool isCurrent(const BotEnvironment& environment);

// Installs, loads or reloads the agent as needed:
//   stale, loaded unknown or no  → install; load -w
//   stale, loaded                → unload -w; install; load -w
// A stale agent is rendered first: when that throws, nothing is unloaded.
//   current, loaded unknown or no → load -w
//   current, loaded              → nothing
// The first error ends it and is thrown unchanged.
QCoro::Task<void> ensureCurrent(BotEnvironment environment);

// Runs the tool with `arguments` (30 s, the application's environment and
// working folder, no input). Returns only when it exits 0; any other ending
// throws SubprocessError with the failure text named "launchctl <arguments>",
// NotLoaded for the not-loaded status. A tool that cannot be started throws
// Subprocess's own error.
QCoro::Task<void> run(std::vector<std::string> arguments);

} // namespace tessaline::LaunchAgentController
