/*
 * Sorts changed paths into bits, where one path may set several, and gathers the bits under a lock
 * until they are taken.
 */
#include "model/watched_changes.h"

namespace tessaline {

WatchedChanges WatchedChanges::of(const std::vector<std::string>& changedPaths, const Filter& filter) {
    WatchedChanges changes;
    for (const auto& path : changedPaths) {
        if (filter.paths.needsReload(path)) changes.bits |= botFiles;
        if (path.ends_with(filter.configSuffix)) changes.bits |= config;
        if (path.ends_with(filter.plistSuffix)) changes.bits |= agentPlist;
    }
    return changes;
}

bool PendingChanges::merge(WatchedChanges changes) {
    if (changes.isEmpty()) return false;
    std::lock_guard lock(mutex_);
    // Read before the bits are added: only the first merge after a take returns true, so one drain
    // serves them all.
    const bool wasEmpty = pending_.isEmpty();
    pending_.bits |= changes.bits;
    return wasEmpty;
}

WatchedChanges PendingChanges::take() {
    std::lock_guard lock(mutex_);
    WatchedChanges taken = pending_;
    pending_ = {};
    return taken;
}

} // namespace tessaline
