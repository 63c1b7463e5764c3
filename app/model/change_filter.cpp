/*
 * Each path is tested against the bot's files and both suffixes on its own, so one path may report
 * several kinds of change, or none.
 */
#include "model/change_filter.h"

namespace tessaline {

WatchedChanges ChangeFilter::changes(const std::vector<std::string>& changedPaths) const {
    WatchedChanges changes;
    for (const auto& path : changedPaths) {
        if (paths.needsReload(path)) changes.insert(WatchedChanges::botFiles);
        if (path.ends_with(configSuffix)) changes.insert(WatchedChanges::config);
        if (path.ends_with(plistSuffix)) changes.insert(WatchedChanges::agentPlist);
    }
    return changes;
}

} // namespace tessaline
