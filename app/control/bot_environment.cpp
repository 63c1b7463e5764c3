/*
 * Works out the paths and settings for driving the bot, and the environment its child processes
 * get. detect() settles the folders first, then the label, then the property list that label
 * names, because each step reads the result of the one before. The checkout and Node are then
 * picked from ranked sources, while the search path and the log come from the agent or a default.
 * Nothing is cached here: a new call looks at the settings, the disk and the environment again.
 */
#include "control/bot_environment.h"

#include "control/process_context.h"
#include "control/update_install.h"
#include "control/user_defaults.h"
#include "core/codex_login.h"
#include "core/launch_agent_plist.h"
#include "core/text.h"

#include <QCoreApplication>
#include <QSettings>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

// TESSA_BOT_DIR and TESSA_SYSTEM_NODE are build settings (app/control/CMakeLists.txt).

namespace tessaline {

namespace {

// A regular file (after links) that the current user may execute.
bool isExecutableFile(const std::string& path) {
    return CodexLogin::systemFileSystem().isExecutableFile(path);
}

// stat follows links, so a link to a file counts, while a folder, a missing path or a dangling
// link does not. AT_EACCESS asks for the effective user and group, the ones open() is judged by.
bool isReadableFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

// The agent's label decides file names and launchctl arguments: only a label
// that names a plist file in the LaunchAgents folder is taken.
std::optional<std::string> usableLabel(const BotPaths& paths, const std::optional<std::string>& label) {
    if (label && paths.plistFile(*label)) return label;
    return std::nullopt;
}

} // namespace

AppBundle AppBundle::installed() {
    // Qt's own answer once the application exists; the kernel's before.
    std::string executable;
    if (QCoreApplication::instance()) executable = QCoreApplication::applicationFilePath().toStdString();
    if (executable.empty()) {
        // The error code keeps read_symlink from throwing; a failed read gives an empty path, and
        // program then stays unset.
        std::error_code error;
        executable = std::filesystem::read_symlink("/proc/self/exe", error).string();
    }
    AppBundle bundle{TESSA_BOT_DIR, TESSA_SYSTEM_NODE, std::nullopt};
    if (!executable.empty()) bundle.program = programPath(executable);
    return bundle;
}

std::string AppBundle::programPath(const std::string& executable) {
    if (const auto layout = UpdateInstall::find(QString::fromStdString(executable)))
        return layout->currentExecutable().toStdString();
    return executable;
}

std::optional<BotEnvironment::BundledBot> BotEnvironment::BundledBot::from(const AppBundle& bundle) {
    if (!bundle.botDir || !bundle.nodePath) return std::nullopt;
    // The script is an input to Node, so being readable is enough for it, while Node itself must
    // be executable.
    if (!isReadableFile(joinedPath(*bundle.botDir, "bin/tessaline")) || !isExecutableFile(*bundle.nodePath))
        return std::nullopt;
    return BundledBot{*bundle.botDir, *bundle.nodePath};
}

std::string BotEnvironment::defaultSearchPath(std::string_view home) {
    return std::string(home) + "/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin";
}

BotEnvironment BotEnvironment::detect(const QSettings& defaults, const AppBundle& bundle) {
    const std::string home = ProcessContext::home();
    BotEnvironment environment;
    environment.paths = BotPaths::fromEnvironment(home, ProcessContext::environment());
    const std::string defaultPath = defaultSearchPath(home);

    // Needs environment.paths filled in, since a label is checked against them. A saved label that
    // is not usable counts as none and the folder is searched: if it holds usable
    // com.b.tessaline.plist and com.a.tessaline.plist, the label becomes com.a.tessaline.
    auto label = usableLabel(environment.paths, UserDefaults::text(defaults, UserDefaults::agentLabelKey));
    if (!label) {
        for (const auto& installed : installedLabels(environment.paths.launchAgentsDir)) {
            if ((label = usableLabel(environment.paths, installed))) break;
        }
    }
    if (!label) label = BotPaths::defaultLabel(ProcessContext::userName());
    environment.label = *label;
    // The default label has not been through usableLabel. If it names no plist file, the path
    // stays empty and the read below is skipped.
    environment.plistPath = environment.paths.plistFile(environment.label).value_or("");

    std::optional<LaunchAgentPlist::Program> program;
    if (!environment.plistPath.empty()) {
        try {
            program = LaunchAgentPlist::read(environment.plistPath);
        } catch (const std::exception&) {
            // No agent, or not one we can read: the next sources decide.
        }
    }
    const auto bundled = BundledBot::from(bundle);

    if (auto repo = UserDefaults::text(defaults, UserDefaults::repoPathKey))
        environment.repoPath = *repo;
    else if (bundled)
        environment.repoPath = bundled->repoPath;
    else if (program)
        environment.repoPath = program->repoPath();
    else
        environment.repoPath = joinedPath(home, "Work/tessaline");

    // Decided apart from the checkout: with just the repoPath override set, Node still comes from
    // the shipped bot.
    if (auto node = UserDefaults::text(defaults, UserDefaults::nodePathKey))
        environment.nodePath = *node;
    else if (bundled)
        environment.nodePath = bundled->nodePath;
    else if (program)
        environment.nodePath = program->node;
    else if (auto found = locate("node", defaultPath))
        environment.nodePath = *found;
    else
        environment.nodePath = TESSA_SYSTEM_NODE;

    // An installed agent's PATH and error log are kept even when the checkout and Node came from
    // an override or the shipped bot.
    environment.searchPath = program && program->path ? *program->path : defaultPath;
    environment.logFile = program && program->stderrPath ? *program->stderrPath : environment.paths.logFile();
    environment.notifyApp = bundle.program.value_or("");
    return environment;
}

std::map<std::string, std::string>
BotEnvironment::processEnvironment(const std::map<std::string, std::string>& extra) const {
    auto variables = ProcessContext::environment();
    variables["PATH"] = searchPath;
    variables["HOME"] = paths.home;
    // try_emplace leaves an inherited LANG alone, whereas PATH and HOME above replace what was
    // inherited.
    variables.try_emplace("LANG", "en_US.UTF-8");
    if (!notifyApp.empty()) variables[std::string(LaunchAgentPlist::notifyAppVariable)] = notifyApp;
    for (const auto& [name, value] : extra)
        variables[name] = value;
    return variables;
}

std::optional<std::string> BotEnvironment::locate(std::string_view name, std::string_view searchPath) {
    while (!searchPath.empty()) {
        const auto colon = searchPath.find(':');
        const auto folder = searchPath.substr(0, colon);
        // For "/a::/b" the pieces are "/a", an empty one that is skipped, and "/b". The last piece
        // has no colon, so the rest becomes empty and the loop ends after it.
        searchPath = colon == std::string_view::npos ? std::string_view{} : searchPath.substr(colon + 1);
        if (folder.empty()) continue;
        auto candidate = joinedPath(folder, name);
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> BotEnvironment::installedLabels(const std::string& folder) {
    constexpr std::string_view suffix = ".tessaline.plist";
    std::vector<std::string> labels;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return labels;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name(entry->d_name);
        // The whole suffix must match, but just ".plist" is cut off: com.a.tessaline.plist has 21
        // characters, 6 go, and com.a.tessaline remains.
        if (name.ends_with(suffix))
            labels.emplace_back(name.substr(0, name.size() - std::string_view(".plist").size()));
    }
    ::closedir(directory);
    // readdir promises no order; sorting makes detect() pick the same label each time for the same
    // folder contents.
    std::stable_sort(labels.begin(), labels.end());
    return labels;
}

} // namespace tessaline
