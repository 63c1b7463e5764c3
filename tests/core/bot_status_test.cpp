/*
 * Pins the order in which BotStatus::derive picks one status when several conditions hold at once.
 * A table row starts from fresh Inputs describing a loaded agent with nothing going on, changes a
 * few fields, and states the expected status, symbol and running count. Time enters through the
 * fixed kNow passed to derive, so notice ages and pause ends are exact offsets from it. Read from
 * the top, the rows show an unloaded agent outranking a stop, then a required update, then errors,
 * then running jobs, then a pause.
 */
#include "core/bot_status.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace tessaline;
using namespace std::chrono;

namespace {

// The literal must stay parseable, since the result is dereferenced unchecked during static
// initialisation.
const Date kNow = *ISODate::parse("2025-03-07T10:00:00Z");

BotState::InProgressJob job(std::int64_t iid) {
    BotState::InProgressJob j;
    j.iid = iid;
    return j;
}

// Records share one timestamp, a minute before kNow, so a case with several of them depends on
// their position in the list and not on ts.
LogRecord errorRecord(std::string msg, std::optional<std::int64_t> iid = std::nullopt) {
    LogRecord r;
    r.ts = kNow - minutes{1};
    r.level = "error";
    r.msg = std::move(msg);
    r.iid = iid;
    return r;
}

// Inputs of one derivation; every case changes a few of them.
struct Inputs {
    // True by default because an unloaded agent outranks the other inputs and would mask what a
    // case sets.
    std::optional<bool> agentLoaded = true;
    std::optional<BotState> state;
    bool tickLockPresent = false;
    std::optional<LimitNotice> limitNotice;
    std::optional<LimitNotice> weeklyBudgetNotice;
    std::vector<LogRecord> recentErrors;
    std::optional<UpdateRequirement> updateRequired;
    // nullopt means that the jobs come from state; an engaged but empty list means that nothing
    // runs, whatever state says.
    std::optional<std::vector<BotState::InProgressJob>> jobs;

    BotStatus derive() const {
        return BotStatus::derive(agentLoaded, state, tickLockPresent, limitNotice, weeklyBudgetNotice,
                                 recentErrors, kNow, updateRequired, jobs);
    }
};

BotState stateWith(std::vector<BotState::InProgressJob> jobs, bool stopped = false,
                   std::optional<Date> pausedUntil = std::nullopt) {
    BotState s;
    s.inProgress = std::move(jobs);
    if (stopped) s.stoppedAt = kNow - hours{1};
    // A pause holds while its end lies after now: kNow + 1 min gives paused, but kNow itself and
    // kNow - 1 min give idle.
    s.pausedUntil = pausedUntil;
    return s;
}

} // namespace

TEST(BotStatus, DerivationOrder) {
    const UpdateRequirement requirement{"2.0.0", std::nullopt};
    const LimitNotice fiveHour{"five-hour-limit", kNow - hours{1}};
    const LimitNotice weekly{"weekly-budget", kNow - days{1}};
    struct Case {
        const char* name;
        // Captures by reference in these lambdas stay valid because the notices and the
        // requirement live in the same function as the table.
        std::function<void(Inputs&)> setup;
        BotStatus status;
        std::string_view symbol;
        std::int64_t count;
    };
    using In = Inputs&;
    const std::vector<Case> cases{
        {"unloaded hides everything",
         [](In in) {
             in.agentLoaded = false;
             // The jobs survive into the off status: two of them still run, so the count is 2 and
             // the symbol is the filled glass, not power.circle as with none.
             in.state = stateWith({job(1), job(2)}, true);
             in.recentErrors = {errorRecord("boom")};
         },
         BotStatus::off({job(1), job(2)}), "magnifyingglass.circle.fill", 2},
        {"unloaded and nothing running", [](In in) { in.agentLoaded = false; }, BotStatus::off({}),
         "power.circle", 0},
        {"agent state unknown", [](In in) { in.agentLoaded = std::nullopt; }, BotStatus::idle(),
         "magnifyingglass.circle", 0},
        {"stopped with a job",
         [&](In in) {
             in.state = stateWith({job(1)}, true);
             in.updateRequired = requirement;
         },
         BotStatus::stopped(1), "stop.circle", 1},
        {"update beats errors",
         [&](In in) {
             in.recentErrors = {errorRecord("boom")};
             in.updateRequired = requirement;
         },
         BotStatus::updateRequired(requirement), "arrow.down.circle.fill", 0},
        {"newest error beats running reviews",
         [](In in) {
             in.state = stateWith({job(1)});
             // With equal timestamps the last record in the list counts as newest: its iid 42 and
             // its text give "!42 · new". The count is 0 although job 1 is in progress.
             in.recentErrors = {errorRecord("old"), errorRecord("new", 42)};
         },
         BotStatus::error("!42 · new"), "exclamationmark.triangle", 0},
        {"tick only", [](In in) { in.tickLockPresent = true; }, BotStatus::working(0),
         "magnifyingglass.circle.fill", 0},
        {"reviews beat pause",
         [](In in) {
             // The pause still has an hour to go, yet the two jobs decide the status.
             in.state = stateWith({job(1), job(2)}, false, kNow + hours{1});
         },
         BotStatus::working(2), "magnifyingglass.circle.fill", 2},
        {"given jobs replace the state's",
         [](In in) {
             in.state = stateWith({job(1)});
             in.jobs = std::vector<BotState::InProgressJob>{};
         },
         BotStatus::idle(), "magnifyingglass.circle", 0},
        {"given jobs without a state", [](In in) { in.jobs = std::vector<BotState::InProgressJob>{job(3)}; },
         BotStatus::working(1), "magnifyingglass.circle.fill", 1},
        {"paused", [](In in) { in.state = stateWith({}, false, kNow + minutes{1}); },
         BotStatus::paused(kNow + minutes{1}), "pause.circle", 0},
        {"pause over", [](In in) { in.state = stateWith({}, false, kNow - minutes{1}); }, BotStatus::idle(),
         "magnifyingglass.circle", 0},
        {"pause ending now", [](In in) { in.state = stateWith({}, false, kNow); }, BotStatus::idle(),
         "magnifyingglass.circle", 0},
        {"weekly budget before window",
         [&](In in) {
             // This pause ended a minute ago, so it does not hide the notices. Both notices are
             // current, and the weekly one is named although it is a day old and the window one
             // just an hour.
             in.state = stateWith({}, false, kNow - minutes{1});
             in.limitNotice = fiveHour;
             in.weeklyBudgetNotice = weekly;
         },
         BotStatus::waitingForLimit("weekly-budget"), "hourglass.circle", 0},
        {"window notice", [&](In in) { in.limitNotice = fiveHour; },
         BotStatus::waitingForLimit("five-hour-limit"), "hourglass.circle", 0},
        {"old window notice",
         [](In in) {
             // Six hours old is too old to count, while fiveHour at one hour old does.
             in.limitNotice = LimitNotice{"five-hour-limit", kNow - hours{6}};
         },
         BotStatus::idle(), "magnifyingglass.circle", 0},
        {"undated window notice",
         [](In in) {
             // Without a date the age cannot be judged, and the notice is taken as current.
             in.limitNotice = LimitNotice{"five-hour-limit", std::nullopt};
         },
         BotStatus::waitingForLimit("five-hour-limit"), "hourglass.circle", 0},
        {"old weekly notice, current window notice",
         [&](In in) {
             in.limitNotice = fiveHour;
             // Eight days is past the age at which a weekly notice counts, one day is not, so the
             // choice falls through to the window notice.
             in.weeklyBudgetNotice = LimitNotice{"weekly-budget", kNow - days{8}};
         },
         BotStatus::waitingForLimit("five-hour-limit"), "hourglass.circle", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Inputs inputs;
        c.setup(inputs);
        const BotStatus status = inputs.derive();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(status.symbolName(), c.symbol);
        EXPECT_EQ(status.runningCount(), c.count);
    }
}
