// Where everything lives that the application needs to drive the bot: its
// folders, the launch agent's label and property list, the bot's checkout,
// Node, the search path for child processes and the bot's log. Detected at
// start-up and after the user changes the application's own paths.
#pragma once

#include "core/bot_paths.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace tessaline {

// What the installed application ships in place of an application bundle:
// the bot under <prefix>/share/tessaline/bot, run by the system's Node, and
// the program itself, which the bot runs to post its notifications.
struct AppBundle {
    std::optional<std::string> botDir;
    std::optional<std::string> nodePath;
    std::optional<std::string> program;

    bool operator==(const AppBundle&) const = default;

    // The build settings TESSA_BOT_DIR and TESSA_SYSTEM_NODE, and
    // programPath() of the running executable.
    static AppBundle installed();

    // The path by which others should start this program: for a release in
    // a self-contained install (<root>/versions/<v>/bin/tessaline) the same
    // program through <root>/current, which an update points at the new
    // version; any other executable as it is.
    static std::string programPath(const std::string& executable);
};

struct BotEnvironment {
    BotPaths paths;
    std::string label;
    std::string plistPath;
    std::string repoPath; // the bot's checkout, holding bin/tessaline
    std::string nodePath;
    std::string searchPath; // colon-separated, PATH of every child
    std::string logFile;    // JSON lines
    // The program the bot runs as `<notifyApp> --notify <title> <message>`;
    // empty when unknown.
    std::string notifyApp;

    bool operator==(const BotEnvironment&) const = default;

    // The bot the application ships, when it can run: bin/tessaline readable
    // in the bot folder and Node an executable file.
    struct BundledBot {
        std::string repoPath;
        std::string nodePath;

        bool operator==(const BundledBot&) const = default;

        static std::optional<BundledBot> from(const AppBundle& bundle);
    };

    // The user's overrides first ("agentLabel", "repoPath", "nodePath"; blank
    // counts as absent), then the shipped bot, then the installed launch
    // agent, then fixed defaults. notifyApp is the bundle's program. Reads
    // this process's home, user and environment. Never fails.
    static BotEnvironment detect(const QSettings& defaults, const AppBundle& bundle);

    // The environment of a child process: this process's own, with PATH set
    // to searchPath, HOME to the home folder, LANG kept or else
    // "en_US.UTF-8", TESSA_NOTIFY_APP to notifyApp when known, then every
    // entry of `extra` over it.
    std::map<std::string, std::string>
    processEnvironment(const std::map<std::string, std::string>& extra = {}) const;

    // The first executable file called `name` in the folders of the
    // colon-separated search path (empty pieces skipped).
    static std::optional<std::string> locate(std::string_view name, std::string_view searchPath);

    // The labels of the bot's agents in a folder: entries named
    // "<label>.tessaline.plist" give "<label>.tessaline", in byte order. A
    // missing or unreadable folder gives none.
    static std::vector<std::string> installedLabels(const std::string& folder);

    // "<home>/.local/bin:/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"
    static std::string defaultSearchPath(std::string_view home);
};

} // namespace tessaline
