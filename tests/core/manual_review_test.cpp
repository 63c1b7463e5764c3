/*
 * Covers reviews started by hand in the application, from their ids to the gate that decides
 * whether another may start. A review is started in a ManualReviews list under a project scope,
 * collects output lines, is finished with a summary and can then be dismissed; its run id ties
 * those calls together. The later tests merge this list with the jobs in the bot's own state, so
 * that a review known to both sides counts once. The gate derives its cap, free room and blocker
 * from that merged view.
 */
#include "core/manual_review.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <set>

using namespace tessaline;
using namespace std::chrono;

namespace {

const Date kNow = *ISODate::parse("2025-03-07T10:00:00Z");
// The default project is "g/r", so a review or job without a project names the same merge request
// as one with "g/r" written out. Many cases below depend on this equality.
const ProjectScope scope{{"g/r", "x/y"}, "g/r", {}};

// Two calls with the same arguments still give different reviews, as each gets its own run id.
ManualReview review(std::int64_t iid, std::optional<std::string> project = std::nullopt) {
    ManualReview r;
    r.iid = iid;
    r.project = std::move(project);
    r.startedAt = kNow;
    return r;
}

BotState::InProgressJob job(std::int64_t iid, std::optional<std::string> project = std::nullopt,
                            std::optional<std::string> trigger = std::nullopt) {
    BotState::InProgressJob j;
    j.iid = iid;
    j.project = std::move(project);
    j.trigger = std::move(trigger);
    return j;
}

BotState stateWith(std::vector<BotState::InProgressJob> jobs) {
    BotState s;
    s.inProgress = std::move(jobs);
    return s;
}

} // namespace

TEST(UUID, RandomVersionFourAndTextForm) {
    std::set<UUID> seen;
    for (int i = 0; i < 100; ++i)
        seen.insert(UUID::random());
    EXPECT_EQ(seen.size(), 100u);
    const std::string text = UUID::random().string();
    ASSERT_EQ(text.size(), 36u);
    // Eight digits, a hyphen, four digits and another hyphen come first, which puts the version
    // digit at index 14.
    EXPECT_EQ(text[14], '4');
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos);

    // Equal seeds must give equal ids, so the result may depend on nothing but the generator
    // passed in.
    std::mt19937_64 a(7), b(7);
    EXPECT_EQ(UUID::random(a), UUID::random(b));
    EXPECT_EQ((UUID{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE,
                     0xFF}})
                  .string(),
              "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(ManualReview, FreshRunsKeptLinesAndPlaceholder) {
    ManualReview r = review(5, "x/y");
    r.title = "Title";
    r.author = "jana";
    EXPECT_NE(review(5).run, review(5).run);
    EXPECT_EQ(r.ref(), (MergeRequestRef{"x/y", 5}));

    for (int i = 1; i <= 6; ++i)
        r.append("line " + std::to_string(i));
    EXPECT_EQ(r.lines.front(), "line 1");
    r.append("line 7");
    EXPECT_EQ(r.lines,
              (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6", "line 7"}));

    // While it runs, a review can stand in for a job the bot has not recorded yet, marked with the
    // "manual" trigger. Setting the summary is what finishes it, and from then on there is no
    // placeholder.
    auto placeholder = r.job();
    ASSERT_TRUE(placeholder);
    auto expected = job(5, "x/y", "manual");
    expected.startedAt = kNow;
    expected.title = "Title";
    expected.author = "jana";
    EXPECT_EQ(*placeholder, expected);
    EXPECT_TRUE(placeholder->isManual());

    r.summary = "Hotovo";
    EXPECT_TRUE(r.finished());
    EXPECT_EQ(r.job(), std::nullopt);
}

TEST(ManualReviews, StartFinishAppendDismiss) {
    ManualReviews reviews;
    ManualReview first = review(5);
    // Kept aside because the later calls address the review by its run id, not by merge request.
    const UUID run = first.run;
    EXPECT_TRUE(reviews.start(first, scope));
    // The same merge request written with the default project's key.
    EXPECT_FALSE(reviews.start(review(5, "g/r"), scope));
    EXPECT_TRUE(reviews.start(review(5, "x/y"), scope));
    EXPECT_EQ(reviews.all.size(), 2u);

    reviews.append("a", run);
    reviews.append("ignored", UUID{});
    EXPECT_EQ(reviews.all[0].lines, std::vector<std::string>{"a"});

    reviews.dismiss(run); // still running: stays
    EXPECT_EQ(reviews.all.size(), 2u);

    // The first result stands: a second finish of the same run changes nothing, and an unmatched
    // id is ignored.
    reviews.finish(run, "first");
    reviews.finish(run, "second");
    reviews.finish(UUID{}, "nobody");
    EXPECT_EQ(reviews.all[0].summary, "first");
    // Output may arrive after the finish and is still kept.
    reviews.append("late line", run);
    EXPECT_EQ(reviews.all[0].lines, (std::vector<std::string>{"a", "late line"}));
    EXPECT_EQ(reviews.running().size(), 1u);
    EXPECT_EQ(reviews.finished().size(), 1u);
    EXPECT_EQ(reviews.placeholders().size(), 1u);

    // A new start of a finished merge request replaces its result at the end.
    ManualReview again = review(5, "g/r");
    EXPECT_TRUE(reviews.start(again, scope));
    ASSERT_EQ(reviews.all.size(), 2u);
    EXPECT_EQ(reviews.all[0].project, "x/y");
    EXPECT_EQ(reviews.all[1].run, again.run);

    reviews.finish(again.run, "done");
    // Now that the run is finished, dismiss removes it, unlike the earlier attempt while it was
    // running.
    reviews.dismiss(again.run);
    ASSERT_EQ(reviews.all.size(), 1u);
    EXPECT_EQ(reviews.all[0].project, "x/y");
}

TEST(ManualReviews, JobsElsewhereAndBusy) {
    ManualReviews reviews;
    reviews.start(review(12), scope);
    ManualReview finished = review(8);
    finished.summary = "x";
    // Put straight into the list, which bypasses the duplicate check of start.
    reviews.all.push_back(finished);

    const BotState state =
        stateWith({job(12, "g/r", "manual"), job(3, "x/y", "manual"), job(4, "g/r", "tick")});
    // The bot's three jobs and the placeholder for 12 make three, not four, since 12 is the same
    // merge request on both sides. The bot's entry is the one kept: its project is "g/r", while
    // the placeholder has none.
    const auto jobs = reviews.runningJobs(state, scope);
    ASSERT_EQ(jobs.size(), 3u);
    EXPECT_EQ(jobs[0].project, "g/r");
    EXPECT_EQ(reviews.runningJobs(std::nullopt, scope).size(), 1u);

    // Job 12 belongs to this list and job 4 was triggered by a tick, which leaves only 3.
    const auto elsewhere = reviews.startedElsewhere(state, scope);
    ASSERT_EQ(elsewhere.size(), 1u);
    EXPECT_EQ(elsewhere[0].iid, 3);

    ManualReviews onlyFinished;
    onlyFinished.all.push_back(finished);
    // A finished review does not make the bot busy. The flag, a job in the bot's state or a
    // running review here is each enough alone.
    EXPECT_FALSE(onlyFinished.botBusy(std::nullopt, false));
    EXPECT_FALSE(onlyFinished.botBusy(BotState{}, false));
    EXPECT_TRUE(onlyFinished.botBusy(std::nullopt, true));
    EXPECT_TRUE(onlyFinished.botBusy(stateWith({job(1)}), false));
    EXPECT_TRUE(reviews.botBusy(std::nullopt, false));
}

TEST(ManualStartGate, Table) {
    using ManualStart::Blocker;
    struct Case {
        const char* name;
        std::vector<BotState::InProgressJob> botJobs;
        std::vector<std::int64_t> ownIids; // running reviews of the default project
        std::optional<std::int64_t> concurrency;
        bool stopping;
        std::optional<MergeRequestRef> ref;
        std::int64_t cap;
        std::optional<Blocker> blocker;
        std::int64_t room;
    };
    const MergeRequestRef other{"x/y", 99};
    // The cap is the configured concurrency, 2 when unset and at least 1. Room is the cap minus
    // the distinct running jobs, never below zero: cap 4 with jobs 1, 2 and 3 leaves 1, and cap 2
    // with three jobs leaves 0. Stopping outranks running, which outranks full, yet stopping does
    // not reduce the room. Without a ref the running check has nothing to match.
    const std::vector<Case> cases{
        {"default concurrency", {}, {}, std::nullopt, false, other, 2, std::nullopt, 2},
        {"zero counts as one", {}, {}, 0, false, other, 1, std::nullopt, 1},
        {"negative counts as one", {job(1)}, {}, -3, false, other, 1, Blocker::full(1, 1), 0},
        {"a free slot", {job(1), job(2)}, {3}, 4, false, other, 4, std::nullopt, 1},
        {"full", {job(1), job(2), job(4)}, {3}, 4, false, other, 4, Blocker::full(4, 4), 0},
        {"over the cap", {job(1), job(2), job(4)}, {}, 2, false, other, 2, Blocker::full(3, 2), 0},
        {"stopping beats everything", {job(99, "x/y")}, {}, 1, true, other, 1, Blocker::stopping(), 0},
        {"stopping without a ref", {}, {}, 4, true, std::nullopt, 4, Blocker::stopping(), 4},
        {"no ref, one job", {job(1)}, {}, std::nullopt, false, std::nullopt, 2, std::nullopt, 1},
        {"already running beats full", {job(99, "x/y")}, {}, 1, false, other, 1, Blocker::running(), 0},
        {"default project by key",
         {job(7)},
         {},
         5,
         false,
         MergeRequestRef{"g/r", 7},
         5,
         Blocker::running(),
         4},
        // The bot already recorded the application's review: counted once.
        {"placeholder and its job", {job(3, "g/r")}, {3}, 2, false, other, 2, std::nullopt, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ManualReviews reviews;
        for (auto iid : c.ownIids)
            reviews.start(review(iid), scope);
        const auto gate =
            ManualStart::Gate::make(stateWith(c.botJobs), reviews, c.concurrency, c.stopping, scope);
        EXPECT_EQ(gate.cap, c.cap);
        EXPECT_EQ(gate.blocker(c.ref), c.blocker);
        EXPECT_EQ(gate.room(), c.room);
    }
}

TEST(ManualStartGate, StateOfARunningMergeRequestWhileStopping) {
    const auto gate = ManualStart::Gate::make(stateWith({job(7)}), {}, 3, true, scope);
    // Whether the merge request runs is reported apart from the blocker, so it stays visible
    // although stopping hides the running blocker.
    EXPECT_EQ(gate.state({"g/r", 7}), (ManualStart::Gate::State{true, ManualStart::Blocker::stopping()}));
    EXPECT_EQ(gate.state({"x/y", 7}), (ManualStart::Gate::State{false, ManualStart::Blocker::stopping()}));
    EXPECT_TRUE(gate.isRunning({std::nullopt, 7}));
}

TEST(ManualStart, DebugIids) {
    EXPECT_EQ(ManualStart::debugIids(std::nullopt), std::vector<std::int64_t>{});
    EXPECT_EQ(ManualStart::debugIids(""), std::vector<std::int64_t>{});
    // Spaces, the tab and the no-break space around an entry are trimmed and signs are accepted.
    // Empty and non-numeric entries are skipped, as is the last number, whose 20 digits overflow
    // 64 bits. Order and duplicates are kept.
    EXPECT_EQ(ManualStart::debugIids(" 12,7,,x,\t+3\u00A0,-2,12345678901234567890"),
              (std::vector<std::int64_t>{12, 7, 3, -2}));
    // Blanks only: no line breaks are trimmed; digits must be ASCII.
    EXPECT_EQ(ManualStart::debugIids("5\n,6,\u0663,7 7,12,12"), (std::vector<std::int64_t>{6, 12, 12}));
}
