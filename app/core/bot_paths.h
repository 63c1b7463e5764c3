// Every folder and file of the bot that the application reads, writes or
// watches, derived from the home folder and the environment.
#pragma once

#include "core/forge.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

struct BotPaths {
    std::string home;
    std::string configDir;       // $XDG_CONFIG_HOME/tessaline, else ~/.config/tessaline
    std::string stateDir;        // $XDG_STATE_HOME/tessaline, else ~/.local/state/tessaline
    std::string launchAgentsDir; // ~/Library/LaunchAgents

    bool operator==(const BotPaths&) const = default;

    // Empty XDG values count as unset; set ones are used as they are.
    static BotPaths fromEnvironment(std::string home, const std::map<std::string, std::string>& environment);

    std::string configFile() const;
    std::string claudeTokenFile() const;
    std::string gitlabTokenFile() const;
    // configDir/linear-keys/<project key>; a key with slashes names a file in
    // subfolders. Absent for a key that would leave that folder: one with an
    // empty, "." or ".." segment or starting with "/".
    std::optional<std::string> linearKeyFile(std::string_view project) const;
    std::string briefsDir() const;

    std::string stateFile() const;
    std::string runsFile() const;
    std::string usageFile() const;
    std::string logFile() const;  // the bot's log, JSON lines
    std::string tickLock() const; // a folder that exists while a tick runs
    std::string queueFile() const;
    std::string limitNoticeFile() const;
    std::string weeklyBudgetNoticeFile() const;
    std::string archiveDir() const;
    // models.json for Claude, models-<provider>.json for the others.
    std::string modelsFile(Provider provider) const;
    std::string modelsFile() const { return modelsFile(Provider::claude); }

    // launchAgentsDir/<label>.plist; absent unless the label is made only of
    // [A-Za-z0-9._-] (and not empty).
    std::optional<std::string> plistFile(std::string_view label) const;
    // A label made only of [A-Za-z0-9._-], not empty: safe as a file name.
    static bool isAgentLabel(std::string_view label);

    // "cz.<user>.tessaline", every character of the user name outside
    // [A-Za-z0-9._-] replaced by "-" so that the label is a safe one.
    static std::string defaultLabel(std::string_view user);
    // Temporary files (".tmp") and the bot's own bookkeeping files.
    static bool isBookkeeping(std::string_view path);
    // The application runs from a disk image or a translocated copy.
    static bool isTransientAppLocation(std::string_view path);

    // The watcher's filter: the state folder itself, entries directly in it and
    // entries directly in the tick lock, except temporary and bookkeeping files.
    bool needsReload(std::string_view changedPath) const;
};

// Joins two path parts with one "/" (a trailing "/" of the left part is not
// doubled).
std::string joinedPath(std::string_view left, std::string_view right);

// What follows the last "/" of a path (the whole path when it has none).
std::string_view lastPathComponent(std::string_view path);

} // namespace tessaline
