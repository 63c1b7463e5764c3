// The queue, the bot's state and its runs at one moment, over three projects
// with "group/app" as the default (tests/fixtures/queue_lists/).
#pragma once

#include "core/bot_state.h"
#include "core/dry_run_report.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tessaline {

struct QueueListsFixture : ::testing::Test {
    DryRunReport report = DryRunReport::parse(fixtureText("queue_lists/queue.json"));
    BotState state = BotState::parse(fixtureText("queue_lists/state.json")).value();
    std::vector<RunRecord> runs = RunsLog::parse(fixtureText("queue_lists/runs.jsonl"));
    ProjectScope scope{{"group/app", "group/lib", "github.com/acme/api"},
                       "group/app",
                       {{"github.com/acme/api", ProjectPlace{"github.com/acme/api", "acme/api", std::nullopt,
                                                             "github", "github.com"}}}};
};

}  // namespace tessaline
