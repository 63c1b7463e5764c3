/*
 * Checks how ChangeFilter turns a batch of changed paths into WatchedChanges bits, using a table
 * with one batch per row.
 */
#include "model/change_filter.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

TEST(ChangeFilter, BitsOfABatch) {
    ChangeFilter filter;
    // Each suffix begins with a slash, so joined to its directory it spells the full path of the
    // one file to match.
    filter.paths.home = "/h";
    filter.paths.stateDir = "/h/.local/state/tessaline";
    filter.paths.configDir = "/h/.config/tessaline";
    filter.paths.launchAgentsDir = "/h/Library/LaunchAgents";
    filter.configSuffix = "/config.json";
    filter.plistSuffix = "/cz.me.tessaline.plist";
    struct Case {
        std::vector<std::string> paths;
        WatchedChanges bits;
    };
    // Near misses such as state.json.tmp and other.plist give no bits, while tick.lock/pid counts
    // despite lying a level deeper. A mixed batch gives the union of its paths' bits.
    const std::vector<Case> cases = {
        {{"/h/.local/state/tessaline/state.json"}, WatchedChanges::botFiles},
        {{"/h/.local/state/tessaline/state.json.tmp"}, {}},
        {{"/h/.local/state/tessaline/tick.lock/pid"}, WatchedChanges::botFiles},
        {{"/h/.local/state/tessaline/runs/x/review.json"}, {}},
        {{"/h/.config/tessaline/config.json"}, WatchedChanges::config},
        {{"/h/.config/tessaline/oauth-token"}, {}},
        {{"/h/Library/LaunchAgents/cz.me.tessaline.plist"}, WatchedChanges::agentPlist},
        {{"/h/Library/LaunchAgents/other.plist"}, {}},
        {{"/h/.local/state/tessaline/queue.json", "/h/.config/tessaline/config.json",
          "/h/Library/LaunchAgents/cz.me.tessaline.plist"},
         {WatchedChanges::botFiles, WatchedChanges::config, WatchedChanges::agentPlist}},
        {{}, {}},
    };
    for (const auto& test : cases) {
        // The last row has no paths, so the message must not index element 0 there.
        EXPECT_EQ(filter.changes(test.paths), test.bits) << (test.paths.empty() ? "" : test.paths[0]);
    }
}

} // namespace
} // namespace tessaline
