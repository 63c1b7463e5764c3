/*
 * Reduces batches of changed paths to bits for the kinds of work they call for, then gathers the
 * bits of several batches until someone takes them. A table checks the reduction; the other tests
 * merge and take, on one thread and on several. The value merge returns tells its caller whether
 * to schedule a drain, which keeps a burst down to one.
 */
#include "model/watched_changes.h"

#include <gtest/gtest.h>

#include <thread>

namespace tessaline {
namespace {

TEST(WatchedChanges, BitsOfABatch) {
    WatchedChanges::Filter filter;
    filter.paths.home = "/h";
    filter.paths.stateDir = "/h/.local/state/tessaline";
    filter.paths.configDir = "/h/.config/tessaline";
    filter.paths.launchAgentsDir = "/h/Library/LaunchAgents";
    filter.configSuffix = "/config.json";
    filter.plistSuffix = "/cz.me.tessaline.plist";
    struct Case {
        std::vector<std::string> paths;
        unsigned bits;
    };
    // A batch gives the union of its paths' bits, so three paths of different kinds give three
    // bits. The end of a name counts too: state.json sets a bit, state.json.tmp does not.
    const std::vector<Case> cases = {
        {{"/h/.local/state/tessaline/state.json"}, WatchedChanges::botFiles},
        {{"/h/.local/state/tessaline/state.json.tmp"}, 0},
        {{"/h/.local/state/tessaline/tick.lock/pid"}, WatchedChanges::botFiles},
        {{"/h/.local/state/tessaline/runs/x/review.json"}, 0},
        {{"/h/.config/tessaline/config.json"}, WatchedChanges::config},
        {{"/h/.config/tessaline/oauth-token"}, 0},
        {{"/h/Library/LaunchAgents/cz.me.tessaline.plist"}, WatchedChanges::agentPlist},
        {{"/h/Library/LaunchAgents/other.plist"}, 0},
        {{"/h/.local/state/tessaline/queue.json", "/h/.config/tessaline/config.json",
          "/h/Library/LaunchAgents/cz.me.tessaline.plist"},
         WatchedChanges::botFiles | WatchedChanges::config | WatchedChanges::agentPlist},
        {{}, 0},
    };
    for (const auto& test : cases) {
        EXPECT_EQ(WatchedChanges::of(test.paths, filter).bits, test.bits) << (test.paths.empty() ? "" : test.paths[0]);
    }
}

TEST(PendingChanges, OnlyTheFirstBitsScheduleADrain) {
    PendingChanges pending;
    EXPECT_FALSE(pending.merge({}));
    EXPECT_TRUE(pending.merge({WatchedChanges::botFiles}));
    EXPECT_FALSE(pending.merge({WatchedChanges::config}));
    // Taking also empties the store, so the next merge that brings a bit counts as a first one
    // again.
    EXPECT_EQ(pending.take().bits, WatchedChanges::botFiles | WatchedChanges::config);
    EXPECT_TRUE(pending.take().isEmpty());
    EXPECT_TRUE(pending.merge({WatchedChanges::agentPlist}));
}

TEST(PendingChanges, ManyThreadsOneDrain) {
    PendingChanges pending;
    std::atomic<int> drains = 0;
    std::vector<std::thread> threads;
    for (int index = 0; index < 8; ++index) {
        threads.emplace_back([&] {
            // The bool adds 0 or 1, so the sum counts the calls told to schedule. Nothing is taken
            // in between, so 8000 merges add up to 1.
            for (int round = 0; round < 1000; ++round) drains += pending.merge({WatchedChanges::botFiles});
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(drains, 1);
}

} // namespace
} // namespace tessaline
