// What a batch of changed paths under the watched folders means for the
// model: the bot's state files, its config.json, or the agent's plist.
#pragma once

#include "control/file_watcher.h"
#include "core/bot_paths.h"

#include <string>
#include <vector>

namespace tessaline {

// Captured when watching starts.
struct ChangeFilter {
    BotPaths paths;
    std::string configSuffix; // "/config.json"
    std::string plistSuffix;  // "/<label>.plist"

    bool operator==(const ChangeFilter&) const = default;

    WatchedChanges changes(const std::vector<std::string>& changedPaths) const;
};

} // namespace tessaline
