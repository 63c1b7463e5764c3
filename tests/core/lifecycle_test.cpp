/*
 * Pins down, as truth tables, when the bot should run, which launch action follows, how a quit
 * proceeds and when a tick may be kicked. Inputs that can be undetermined are optional booleans,
 * and nullopt is a third value with its own expected results, not a synonym of false. The tests
 * share no state, so their order is free.
 */
#include "core/lifecycle.h"

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::BotLifecycle;

namespace {
constexpr std::optional<bool> unknown = std::nullopt;
}

TEST(BotLifecycle, Wanted) {
    EXPECT_FALSE(wanted(false, true));
    EXPECT_TRUE(wanted(true, false));
    // A known first argument decides alone; when it is unknown the second decides, and two
    // unknowns give true.
    EXPECT_TRUE(wanted(unknown, unknown));
    EXPECT_FALSE(wanted(unknown, false));
    EXPECT_TRUE(wanted(unknown, true));
}

TEST(BotLifecycle, LaunchActionTable) {
    // Unknown loading never triggers a change by itself: only a bot known to be loaded gets
    // finishStop, and a wanted one is enabled only if stopped or known not to be loaded.
    struct Case {
        bool wanted;
        std::optional<bool> loaded;
        bool stopped;
        LaunchAction action;
    } cases[] = {
        {true, false, false, LaunchAction::enable},    {true, false, true, LaunchAction::enable},
        {true, true, true, LaunchAction::enable},      {true, unknown, true, LaunchAction::enable},
        {true, true, false, LaunchAction::none},       {true, unknown, false, LaunchAction::none},
        {false, true, true, LaunchAction::finishStop}, {false, true, false, LaunchAction::none},
        {false, false, true, LaunchAction::none},      {false, unknown, true, LaunchAction::none},
        {false, unknown, false, LaunchAction::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launchAction(c.wanted, c.loaded, c.stopped), c.action)
            << c.wanted << " " << (c.loaded ? int(*c.loaded) : -1) << " " << c.stopped;
}

TEST(BotLifecycle, QuitStepFirstRuleWins) {
    struct Case {
        bool sessionEnding, settled, ownsAgent, reviewsRunning;
        QuitStep step;
    } cases[] = {
        {true, false, true, true, QuitStep::quit},   // powering off, even with reviews running
        {false, true, true, true, QuitStep::quit},   // already settled
        {false, false, false, true, QuitStep::quit}, // the agent runs another copy of the bot
        {false, false, true, true, QuitStep::ask},   {false, false, true, false, QuitStep::unloadAndQuit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(quitStep(c.sessionEnding, c.settled, c.ownsAgent, c.reviewsRunning), c.step);
}

TEST(BotLifecycle, KicksTickOnlyWhenOwnedAndKnownLoaded) {
    EXPECT_TRUE(kicksTick(true, true));
    EXPECT_FALSE(kicksTick(true, unknown));
    EXPECT_FALSE(kicksTick(true, false));
    EXPECT_FALSE(kicksTick(false, true));
}
