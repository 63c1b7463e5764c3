// Watching the bot's folders for changes: FileWatcher reports batches of
// changed paths from a thread of its own; WatchedChanges and PendingChanges
// carry what those batches mean over to the main thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {

// A set of change kinds, one bit each.
struct WatchedChanges {
    std::uint32_t rawValue = 0;

    static const WatchedChanges botFiles;   // 1: a file of the bot's state changed
    static const WatchedChanges config;     // 2: the bot's config.json changed
    static const WatchedChanges agentPlist; // 4: the launch agent's property list changed

    constexpr WatchedChanges() = default;
    constexpr explicit WatchedChanges(std::uint32_t raw) : rawValue(raw) {}
    constexpr WatchedChanges(std::initializer_list<WatchedChanges> members) {
        for (WatchedChanges member : members)
            rawValue |= member.rawValue;
    }

    constexpr bool isEmpty() const { return rawValue == 0; }
    constexpr bool contains(WatchedChanges other) const {
        return (rawValue & other.rawValue) == other.rawValue;
    }
    constexpr void insert(WatchedChanges other) { rawValue |= other.rawValue; }
    constexpr void remove(WatchedChanges other) { rawValue &= ~other.rawValue; }
    constexpr WatchedChanges operator|(WatchedChanges other) const {
        return WatchedChanges(rawValue | other.rawValue);
    }
    constexpr WatchedChanges operator&(WatchedChanges other) const {
        return WatchedChanges(rawValue & other.rawValue);
    }
    constexpr bool operator==(const WatchedChanges&) const = default;
};

inline constexpr WatchedChanges WatchedChanges::botFiles{1u};
inline constexpr WatchedChanges WatchedChanges::config{2u};
inline constexpr WatchedChanges WatchedChanges::agentPlist{4u};

// The hand-over between the watcher's thread and the main thread. Each
// operation holds the lock for itself only.
class PendingChanges {
public:
    PendingChanges() = default;
    PendingChanges(const PendingChanges&) = delete;
    PendingChanges& operator=(const PendingChanges&) = delete;

    // Adds `changes` and returns what was pending before: an empty answer
    // tells the caller to schedule the one main-thread pass.
    WatchedChanges merge(WatchedChanges changes);
    // Returns what is pending and empties it.
    WatchedChanges take();

private:
    std::mutex lock_;
    WatchedChanges pending_;
};

// Watches folders with inotify: each folder given and every folder directly
// inside it (also those created later), so files one level down are seen.
// Changes are gathered for `latency` seconds from the first one and handed to
// `onChange` as one batch: "<folder>/<name>" paths, each once, in the order
// first seen; a change of a watched folder itself is reported by its own path.
// Temporary files (".tmp") and the bot's bookkeeping files are left out.
// When the kernel's event queue overflows, the batch names every folder given
// and every entry directly in it. `onChange` runs on the watcher's thread,
// never two at once. Never fails: folders that cannot be watched are skipped,
// and with none left no thread is started and nothing is ever reported.
class FileWatcher {
public:
    using OnChange = std::function<void(const std::vector<std::string>& paths)>;

    FileWatcher(std::vector<std::string> paths, OnChange onChange, double latency = 1.0);
    FileWatcher(const FileWatcher&) = delete;
    FileWatcher& operator=(const FileWatcher&) = delete;
    ~FileWatcher();

    // Ends watching and waits for the thread: after it returns no callback
    // runs. A batch still being gathered is dropped. Idempotent. Called from
    // inside `onChange`, it only asks the thread to end.
    void stop();

    // True from a successful start until stop().
    bool isRunning() const;

private:
    struct Table;
    void run(Table& table);

    std::vector<std::string> roots_;
    OnChange onChange_;
    double latency_;
    int inotifyFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    mutable std::mutex stopLock_;
};

} // namespace tessaline
