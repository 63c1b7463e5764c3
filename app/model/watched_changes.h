// What a batch of changed paths under the watched folders means for the
// model, and the hand-over of those change bits from the watcher's thread to
// the main thread.
#pragma once

#include "core/bot_paths.h"

#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

struct WatchedChanges {
    static constexpr unsigned botFiles = 1;   // a file of the state folder: reload
    static constexpr unsigned config = 2;     // config.json: load the status report
    static constexpr unsigned agentPlist = 4; // the agent's plist: ask launchctl

    unsigned bits = 0;

    bool operator==(const WatchedChanges&) const = default;
    bool isEmpty() const { return bits == 0; }
    bool contains(unsigned bit) const { return (bits & bit) != 0; }

    // The watcher's view, captured when watching starts.
    struct Filter {
        BotPaths paths;
        std::string configSuffix; // "/config.json"
        std::string plistSuffix;  // "/<label>.plist"
        bool operator==(const Filter&) const = default;
    };

    static WatchedChanges of(const std::vector<std::string>& changedPaths, const Filter& filter);
};

// The change bits waiting for the main thread, guarded by a lock: the
// watcher's thread merges into them, the main thread takes them.
class PendingChanges {
public:
    // Merges the bits in; true when nothing was pending before, that is when
    // the caller must schedule a drain.
    bool merge(WatchedChanges changes);
    // The pending bits, leaving none.
    WatchedChanges take();

private:
    std::mutex mutex_;
    WatchedChanges pending_;
};

} // namespace tessaline
