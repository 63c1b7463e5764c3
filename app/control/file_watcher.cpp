/*
 * Turns inotify events into batches of changed paths. The constructor sets up the first watches
 * and starts run() on a thread, which from then on is the one that uses the Table. run() sleeps in
 * poll() on two descriptors, one for events and one that stop() writes to, gathers paths in a
 * Batch and hands them to the callback once the deadline has passed. The descriptors are closed
 * after the thread is joined, or by the constructor when no thread starts.
 */
#include "control/file_watcher.h"

#include "core/bot_paths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace tessaline {

// Reading the old value and adding the new one happen under one lock. From empty, merging botFiles
// (1) returns 0, merging config (2) then returns 1, and take() gives 3: a single caller saw the
// empty answer.
WatchedChanges PendingChanges::merge(WatchedChanges changes) {
    std::lock_guard guard(lock_);
    WatchedChanges before = pending_;
    pending_.insert(changes);
    return before;
}

WatchedChanges PendingChanges::take() {
    std::lock_guard guard(lock_);
    WatchedChanges taken = pending_;
    pending_ = {};
    return taken;
}

namespace {

// IN_ONLYDIR is a condition, not an event: adding a watch fails for a path that is not a folder.
constexpr std::uint32_t folderEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM |
                                       IN_MOVED_TO | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.pop_back();
    return path;
}

// The names directly in a folder, without "." and "..", in the order the
// folder lists them; with their kind when the listing knows it.
struct Entry {
    std::string name;
    bool isFolder;
};

std::vector<Entry> entriesOf(const std::string& folder) {
    std::vector<Entry> entries;
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    if (!dir) return entries;
    while (dirent* entry = readdir(dir.get())) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems do not report the kind in the listing; there, being able to open the
        // entry as a folder decides.
        if (entry->d_type == DT_UNKNOWN) {
            std::unique_ptr<DIR, int (*)(DIR*)> probe(opendir(joinedPath(folder, name).c_str()), closedir);
            isFolder = probe != nullptr;
        }
        entries.push_back({std::string(name), isFolder});
    }
    return entries;
}

struct Watch {
    std::string folder;
    bool isRoot;
};

} // namespace

// The watch descriptors, owned by the watcher's thread once it runs.
struct FileWatcher::Table {
    // Borrowed from the watcher, which closes it; the Table does not.
    int fd;
    std::unordered_map<int, Watch> watches;

    bool add(const std::string& folder, bool isRoot) {
        int wd = inotify_add_watch(fd, folder.c_str(), folderEvents);
        if (wd < 0) return false;
        watches[wd] = Watch{folder, isRoot};
        return true;
    }

    void addSubfolders(const std::string& root) {
        for (const Entry& entry : entriesOf(root))
            if (entry.isFolder) add(joinedPath(root, entry.name), false);
    }
};

namespace {

class Batch {
public:
    void add(std::string path) {
        if (BotPaths::isBookkeeping(path)) return;
        if (seen_.insert(path).second) paths_.push_back(std::move(path));
    }
    bool isEmpty() const { return paths_.empty(); }
    std::vector<std::string> take() {
        // Forgetting the seen paths lets a file that changes again appear in the next batch.
        seen_.clear();
        return std::exchange(paths_, {});
    }

private:
    std::vector<std::string> paths_;
    std::unordered_set<std::string> seen_;
};

} // namespace

// The comparison also turns a NaN latency into 0, so the deadline is computed from a number that
// is zero or positive.
FileWatcher::FileWatcher(std::vector<std::string> paths, OnChange onChange, double latency)
    : onChange_(std::move(onChange)), latency_(latency > 0 ? latency : 0) {
    for (std::string& path : paths)
        if (!path.empty()) roots_.push_back(withoutTrailingSlash(std::move(path)));
    if (roots_.empty()) return;

    inotifyFd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) return;
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) {
        close(inotifyFd_);
        inotifyFd_ = -1;
        return;
    }
    // The first watches are in place before the constructor returns, so no
    // change made after it is missed.
    auto table = std::make_shared<Table>(Table{inotifyFd_, {}});
    bool any = false;
    for (const std::string& root : roots_) {
        if (!table->add(root, true)) continue;
        any = true;
        table->addSubfolders(root);
    }
    // With no thread to join, stop() returns early and would not close these, so they are closed
    // here.
    if (!any) {
        close(inotifyFd_);
        close(wakeFd_);
        inotifyFd_ = wakeFd_ = -1;
        return;
    }
    // The lambda holds its own share of the table, which keeps it alive after the constructor's
    // local pointer is gone.
    thread_ = std::thread([this, table] { run(*table); });
}

FileWatcher::~FileWatcher() {
    stop();
}

bool FileWatcher::isRunning() const {
    std::lock_guard guard(stopLock_);
    return thread_.joinable() && !stopping_;
}

void FileWatcher::stop() {
    std::lock_guard guard(stopLock_);
    if (!thread_.joinable()) return;
    // Set before the write, so that the thread finds it true when the write wakes it from a poll()
    // without a timeout.
    stopping_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(wakeFd_, &one, sizeof one);
    // A thread cannot join itself. The descriptors stay open, and a later stop() from another
    // thread, such as the destructor's, joins and closes them.
    if (thread_.get_id() == std::this_thread::get_id()) return; // from inside onChange
    thread_.join();
    close(inotifyFd_);
    close(wakeFd_);
    inotifyFd_ = wakeFd_ = -1;
}

void FileWatcher::run(Table& table) {
    using Clock = std::chrono::steady_clock;
    Batch batch;
    std::optional<Clock::time_point> due;
    alignas(inotify_event) char buffer[64 * 1024];

    while (!stopping_) {
        int timeout = -1;
        if (due) {
            // Rounded up: with 0.4 ms left, a timeout of 0 would make the loop spin until the
            // deadline, while 1 ms sleeps past it. A deadline already passed is clamped to 0,
            // because a negative timeout would wait forever.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - Clock::now()).count();
            timeout = static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
        }
        pollfd fds[2] = {{inotifyFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        int ready = poll(fds, 2, timeout);
        if (ready < 0 && errno != EINTR) break;
        if (stopping_) break;

        if (ready > 0 && (fds[0].revents & POLLIN)) {
            while (true) {
                // The descriptor does not block, so the queue is read until nothing is left and
                // read() fails.
                ssize_t length = read(inotifyFd_, buffer, sizeof buffer);
                if (length <= 0) break;
                for (char* at = buffer; at < buffer + length;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    // Events vary in length: the name is padded with null bytes that len includes.
                    // For "config.json" a len of 16 after the 16-byte header puts the next event
                    // 32 bytes on.
                    at += sizeof(inotify_event) + event->len;
                    // Checked before the lookup, since an overflow event carries the descriptor
                    // -1, which belongs to no watch.
                    if (event->mask & IN_Q_OVERFLOW) {
                        for (const std::string& root : roots_) {
                            batch.add(root);
                            for (const Entry& entry : entriesOf(root))
                                batch.add(joinedPath(root, entry.name));
                        }
                        continue;
                    }
                    auto found = table.watches.find(event->wd);
                    if (found == table.watches.end()) continue;
                    // The kernel has already dropped this watch, for instance because its folder
                    // was deleted, so the entry goes too.
                    if (event->mask & IN_IGNORED) {
                        table.watches.erase(found);
                        continue;
                    }
                    const Watch watch = found->second;
                    std::string name = event->len > 0 ? std::string(event->name) : std::string();
                    std::string path = name.empty() ? watch.folder : joinedPath(watch.folder, name);
                    // A folder that appears in a watched folder is watched
                    // too; whatever it already holds counts as changed.
                    if (watch.isRoot && (event->mask & IN_ISDIR) &&
                        (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                        // Watched first and listed second: a file created in between shows up in
                        // the listing, as an event, or both, and the batch drops the repeat.
                        if (table.add(path, false)) {
                            batch.add(path);
                            for (const Entry& entry : entriesOf(path))
                                batch.add(joinedPath(path, entry.name));
                        }
                    }
                    batch.add(std::move(path));
                }
            }
            // Later changes do not move the deadline: with a latency of 1 s, changes at 0 s and
            // 0.9 s go out together at about 1 s, so steady activity cannot hold a batch back.
            if (!batch.isEmpty() && !due)
                due = Clock::now() +
                      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(latency_));
        }

        if (due && Clock::now() >= *due) {
            due.reset();
            if (batch.isEmpty()) continue;
            std::vector<std::string> paths = batch.take();
            try {
                onChange_(paths);
            } catch (...) {
                // The callback's own failure must not end watching.
            }
        }
    }
}

} // namespace tessaline
