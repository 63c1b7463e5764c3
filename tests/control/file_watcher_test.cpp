// The watcher on real folders: what each kind of change the bot makes looks
// like in the batches, and how batches turn into pending change kinds.
#include "control/file_watcher.h"

#include "core/bot_paths.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace tessaline {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Seconds, handed to the watcher as its gathering time. settle() waits four times as long, so a
// larger value slows the tests that settle.
constexpr double latency = 0.3;

// Collects the batches the watcher hands over, from its thread.
class Batches {
public:
    // The returned function keeps a pointer to this object, so the Batches must outlive the
    // watcher. The tests get that order by making the watcher a local and batches a member of the
    // fixture.
    FileWatcher::OnChange callback() {
        return [this](const std::vector<std::string>& paths) {
            std::lock_guard guard(lock_);
            batches_.push_back(paths);
            changed_.notify_all();
        };
    }

    // Waits (generously) until some batch holds `path`.
    bool waitFor(const std::string& path, std::chrono::seconds limit = 20s) {
        std::unique_lock guard(lock_);
        // The condition is looked at before the first wait too, so a batch that came earlier
        // counts. That is why tests call clear() before they wait for a second change of the same
        // path.
        return changed_.wait_for(guard, limit, [&] {
            for (const auto& batch : batches_)
                for (const auto& seen : batch)
                    if (seen == path) return true;
            return false;
        });
    }

    std::vector<std::vector<std::string>> all() {
        std::lock_guard guard(lock_);
        return batches_;
    }
    // Joins the batches in order of arrival and keeps repeats, so a comparison with a list of one
    // path also shows that it was reported once.
    std::vector<std::string> flat() {
        std::vector<std::string> paths;
        for (const auto& batch : all())
            paths.insert(paths.end(), batch.begin(), batch.end());
        return paths;
    }
    void clear() {
        std::lock_guard guard(lock_);
        batches_.clear();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<std::vector<std::string>> batches_;
};

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

void appendFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << text;
}

// Long enough after the last change for a batch still being gathered to
// arrive.
void settle() {
    // 0.3 * 4 = 1.2 seconds. A report that must not come cannot be waited for, so the tests sleep
    // this long before they check that nothing more arrived.
    std::this_thread::sleep_for(std::chrono::duration<double>(latency * 4));
}

class FileWatcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        root = dir.path().toStdString();
        state = root + "/state";
        config = root + "/config";
        agents = root + "/LaunchAgents";
        for (const auto& folder : {state, config, agents})
            fs::create_directories(folder);
    }

    QTemporaryDir dir;
    std::string root, state, config, agents;
    Batches batches;
};

TEST_F(FileWatcherTest, AtomicRenameOfStateGivesOneChange) {
    // Written before the watcher starts, so that this write is not reported and the rename below
    // replaces an existing file.
    writeFile(state + "/state.json", "{}");
    FileWatcher watcher({state}, batches.callback(), latency);
    ASSERT_TRUE(watcher.isRunning());

    writeFile(state + "/state.json.tmp", "{\"phase\":\"idle\"}");
    // The rename puts the new text in place in one step. Only the final name may show up in the
    // batches, not the .tmp name.
    fs::rename(state + "/state.json.tmp", state + "/state.json");

    ASSERT_TRUE(batches.waitFor(state + "/state.json"));
    settle();
    EXPECT_EQ(batches.flat(), std::vector<std::string>{state + "/state.json"});
}

TEST_F(FileWatcherTest, AppendToRunsIsSeen) {
    writeFile(state + "/runs.jsonl", "{\"iid\":1}\n");
    FileWatcher watcher({state}, batches.callback(), latency);
    appendFile(state + "/runs.jsonl", "{\"iid\":42}\n");
    EXPECT_TRUE(batches.waitFor(state + "/runs.jsonl"));
}

TEST_F(FileWatcherTest, TickLockAndItsPidAreSeenComingAndGoing) {
    FileWatcher watcher({state}, batches.callback(), latency);
    const std::string lock = state + "/tick.lock";

    fs::create_directory(lock);
    // This may happen before the watcher has begun to watch the new folder. The pid file must be
    // reported all the same.
    writeFile(lock + "/pid", "4242\n");
    ASSERT_TRUE(batches.waitFor(lock + "/pid"));
    EXPECT_TRUE(batches.waitFor(lock));
    settle();

    // Written into the folder once it is watched.
    batches.clear();
    writeFile(lock + "/pid", "4343\n");
    ASSERT_TRUE(batches.waitFor(lock + "/pid"));
    settle();

    batches.clear();
    // The pid file goes first, because fs::remove deletes a folder only when it is empty.
    fs::remove(lock + "/pid");
    fs::remove(lock);
    EXPECT_TRUE(batches.waitFor(lock + "/pid"));
    EXPECT_TRUE(batches.waitFor(lock));
}

TEST_F(FileWatcherTest, AnExistingSubfolderIsWatchedOneLevelDown) {
    // tick.lock is one level below the watched folder and deeper is two levels below it, so a
    // write in the first is reported and a write in the second is not.
    fs::create_directories(state + "/tick.lock/deeper");
    FileWatcher watcher({state}, batches.callback(), latency);
    writeFile(state + "/tick.lock/deeper/ignored", "x");
    // Written last: when its report has come, the earlier write in deeper has had its chance to be
    // reported too.
    writeFile(state + "/tick.lock/pid", "1\n");
    ASSERT_TRUE(batches.waitFor(state + "/tick.lock/pid"));
    settle();
    for (const auto& path : batches.flat())
        EXPECT_EQ(path.find("/deeper/"), std::string::npos) << path;
}

TEST_F(FileWatcherTest, TemporaryAndBookkeepingFilesAreLeftOut) {
    FileWatcher watcher({state}, batches.callback(), latency);
    for (const char* name : {"telemetry.json", "telemetry-cursor.json", "instance-id", "models.json",
                             "models-codex.json", "queue.json.tmp"})
        writeFile(state + "/" + name, "{}");
    settle();
    EXPECT_TRUE(batches.all().empty());

    // A reported file shows that the silence before it came from leaving names out and not from a
    // watcher that was not working.
    writeFile(state + "/queue.json", "{}");
    ASSERT_TRUE(batches.waitFor(state + "/queue.json"));
    settle();
    EXPECT_EQ(batches.flat(), std::vector<std::string>{state + "/queue.json"});
}

TEST_F(FileWatcherTest, ABurstIsOneBatchInFirstSeenOrder) {
    // Two seconds instead of 0.3 give the four writes room to fall into one batch.
    FileWatcher watcher({state}, batches.callback(), 2.0);
    writeFile(state + "/b.json", "1");
    writeFile(state + "/a.json", "1");
    // The second write of b.json must neither add an entry nor move it behind a.json: the batch
    // stays b, a, c.
    writeFile(state + "/b.json", "2");
    appendFile(state + "/c.jsonl", "x\n");
    ASSERT_TRUE(batches.waitFor(state + "/c.jsonl"));
    auto all = batches.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], (std::vector<std::string>{state + "/b.json", state + "/a.json", state + "/c.jsonl"}));
}

// The model's reading of a batch: the bot's files, its configuration and
// the agent's property list are told apart.
WatchedChanges kindsOf(const BotPaths& paths, const std::string& plist,
                       const std::vector<std::string>& batch) {
    WatchedChanges kinds;
    for (const auto& path : batch) {
        // The three checks are independent, so one path can add several kinds, and the result is
        // the union over the whole batch.
        if (paths.needsReload(path)) kinds.insert(WatchedChanges::botFiles);
        if (path.ends_with("/config.json")) kinds.insert(WatchedChanges::config);
        // Only the file name of the property list is compared, not its folder.
        if (path.ends_with("/" + fs::path(plist).filename().string()))
            kinds.insert(WatchedChanges::agentPlist);
    }
    return kinds;
}

TEST_F(FileWatcherTest, ConfigurationAndPropertyListAreToldApart) {
    BotPaths paths{root, config, state, agents};
    const std::string plist = agents + "/cz.user.tessaline.plist";
    writeFile(config + "/config.json", "{}");
    writeFile(plist, "<plist/>");
    FileWatcher watcher({state, config, agents}, batches.callback(), latency);

    writeFile(config + "/config.json", "{\"mode\":\"live\"}");
    ASSERT_TRUE(batches.waitFor(config + "/config.json"));
    settle();
    // Compared as a whole set, so a change of the configuration that also counted as a change of
    // the bot's files would fail.
    EXPECT_EQ(kindsOf(paths, plist, batches.flat()), WatchedChanges::config);

    batches.clear();
    writeFile(plist, "<plist version=\"1.0\"/>");
    ASSERT_TRUE(batches.waitFor(plist));
    settle();
    EXPECT_EQ(kindsOf(paths, plist, batches.flat()), WatchedChanges::agentPlist);

    batches.clear();
    writeFile(state + "/state.json", "{}");
    ASSERT_TRUE(batches.waitFor(state + "/state.json"));
    settle();
    EXPECT_EQ(kindsOf(paths, plist, batches.flat()), WatchedChanges::botFiles);
}

TEST_F(FileWatcherTest, WithoutFoldersNothingRunsAndNothingFails) {
    FileWatcher none({}, batches.callback(), latency);
    EXPECT_FALSE(none.isRunning());
    FileWatcher missing({root + "/does-not-exist"}, batches.callback(), latency);
    EXPECT_FALSE(missing.isRunning());
    missing.stop();
    missing.stop();
}

TEST_F(FileWatcherTest, StopIsIdempotentAndEndsDeliveries) {
    // Held by pointer so that the destructor can run in the middle of the test, after stop().
    auto watcher =
        std::make_unique<FileWatcher>(std::vector<std::string>{state}, batches.callback(), latency);
    writeFile(state + "/runs.jsonl", "x\n");
    ASSERT_TRUE(batches.waitFor(state + "/runs.jsonl"));
    watcher->stop();
    EXPECT_FALSE(watcher->isRunning());
    watcher->stop();
    // Cleared after stop(), so that what was delivered before it is not mistaken for a late
    // delivery.
    batches.clear();
    writeFile(state + "/runs.jsonl", "y\n");
    settle();
    watcher.reset(); // destruction after stop does nothing more
    EXPECT_TRUE(batches.all().empty());
}

TEST_F(FileWatcherTest, AFolderNamedWithATrailingSlashReportsPlainPaths) {
    // The slash must not be doubled: a report of state//usage.jsonl would not equal the path
    // waited for below.
    FileWatcher watcher({state + "/"}, batches.callback(), latency);
    writeFile(state + "/usage.jsonl", "{}\n");
    EXPECT_TRUE(batches.waitFor(state + "/usage.jsonl"));
}

TEST(PendingChangesTest, MergeTellsWhetherAPassIsScheduled) {
    PendingChanges pending;
    // merge returns what was pending before the call. An empty set tells the caller that no pass
    // is scheduled yet, so it has to schedule one.
    EXPECT_TRUE(pending.merge(WatchedChanges::botFiles).isEmpty());             // first: schedule the pass
    EXPECT_EQ(pending.merge(WatchedChanges::config), WatchedChanges::botFiles); // already scheduled
    // Merging nothing still returns the pending set and leaves it in place for the take below.
    EXPECT_EQ(pending.merge({}), (WatchedChanges{WatchedChanges::botFiles, WatchedChanges::config}));
    EXPECT_EQ(pending.take(), (WatchedChanges{WatchedChanges::botFiles, WatchedChanges::config}));
    EXPECT_TRUE(pending.take().isEmpty());
    EXPECT_TRUE(pending.merge(WatchedChanges::agentPlist).isEmpty()); // after the pass: schedule again
}

TEST(PendingChangesTest, MergesFromAnotherThreadAreNeverLost) {
    PendingChanges pending;
    WatchedChanges handled;
    std::thread watcher([&] {
        // i % 3 gives the bits 1, 2 and 4 in turn, so all three are merged many times over and
        // their union is 7.
        for (int i = 0; i < 10000; ++i)
            pending.merge(WatchedChanges(1u << (i % 3)));
    });
    // Runs against the merges. What a single take returns depends on timing; only the union of
    // them all is fixed.
    for (int i = 0; i < 1000; ++i)
        handled.insert(pending.take());
    watcher.join();
    // Collects what was merged after the loop had ended. Without it a bit merged late could be
    // missing from the union.
    handled.insert(pending.take());
    EXPECT_EQ(handled.rawValue, 7u);
}

TEST(WatchedChangesTest, IsASetOfThreeBits) {
    EXPECT_EQ(WatchedChanges::botFiles.rawValue, 1u);
    EXPECT_EQ(WatchedChanges::config.rawValue, 2u);
    EXPECT_EQ(WatchedChanges::agentPlist.rawValue, 4u);
    WatchedChanges both{WatchedChanges::config, WatchedChanges::agentPlist};
    EXPECT_EQ(both.rawValue, 6u);
    EXPECT_TRUE(both.contains(WatchedChanges::config));
    EXPECT_FALSE(both.contains(WatchedChanges::botFiles));
    // 6 without the bit 2 leaves 4, the agent's property list.
    both.remove(WatchedChanges::config);
    EXPECT_EQ(both, WatchedChanges::agentPlist);
    EXPECT_EQ((WatchedChanges::botFiles | WatchedChanges::config) & WatchedChanges::config,
              WatchedChanges::config);
}

} // namespace
} // namespace tessaline
