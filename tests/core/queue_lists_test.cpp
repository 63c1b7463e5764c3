/*
 * Checks the lists made by combining a report's decisions with the jobs in progress and the
 * recorded runs: visible rows, own merge requests, pending human reviews and rereview candidates.
 * Tests on the shared fixture use one realistic set of data, and the others build small reports by
 * hand to state ties, missing times and sort order exactly. Two rules return throughout: an absent
 * project means the scope's default one, and a run marks a row finished only when its time is
 * later than the report's. The fixture is built anew for each test, so a test may change the
 * report freely.
 */
#include "core/bot_state.h"
#include "core/dry_run_report.h"
#include "core/labels_queue.h"
#include "core/manual_review.h"
#include "core/own_merge_request.h"
#include "core/project_scope.h"
#include "core/rereview_candidate.h"
#include "core/settled_run_heads.h"
#include "core/run_record.h"

#include "queue_lists_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

// A text that does not parse has no value to hand out, so a mistyped time stops the test here
// instead of comparing as some other date.
Date at(std::string_view text) {
    return ISODate::parse(text).value();
}

// The gate is built from the state and scope of the base fixture, which are complete before this
// member is initialised.
struct QueueLists : QueueListsFixture {
    ManualStart::Gate gate{state.inProgress, 2, false, scope};
};

TEST_F(QueueLists, RowsAreTheVisibleDecisionsWithRunningAndFinishedMarks) {
    // Running takes precedence over finished: 42 has both a job and a later run, and its row is
    // marked running only.
    const std::vector<DryRunReport::Entry> rows = report.entries(state.inProgress, runs, scope);
    struct Row {
        std::string id;
        bool running;
        bool finished;
        std::string label;
    };
    // 42: a job of the default project without project, though a later run exists;
    // 7: a run of "group/app" finished after the report; 12: a run finished exactly
    // at generatedAt; 120: a run without finish started after the report; 1234: a
    // failed run after the report.
    const std::vector<Row> expected{
        {"group/app!42", true, false, "běží"},
        {"7", false, true, "doběhlo"},
        {"group/lib!12", false, false, "k review"},
        {"github.com/acme/api!120", false, true, "doběhlo"},
        {"group/lib!1234", false, true, "doběhlo"},
        {"group/app!45", false, false, "k review"},
        {"group/app!46", false, false, "delta re-review"},
    };
    // The loop indexes both lists by the same i, so a differing length has to end the test before
    // it.
    ASSERT_EQ(rows.size(), expected.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(rows[i].id(), expected[i].id);
        EXPECT_EQ(rows[i].running, expected[i].running);
        EXPECT_EQ(rows[i].finished, expected[i].finished);
        EXPECT_EQ(rows[i].isCurrent(), !expected[i].running && !expected[i].finished);
        EXPECT_EQ(rows[i].actionLabel(), expected[i].label);
    }
    // The parts need not add up to the total: 1, 3 and 3 make 7 of 11. The running count comes
    // from the marks on the rows, where only 42 has one.
    EXPECT_EQ(report.summary(rows), "11 otevřených MR, 1 běží, 3 způsobilých, 3 přeskočeno");
}

TEST_F(QueueLists, UnknownActionCodesAreShownAsWritten) {
    // This entry carries no running or finished mark, so the label comes from the action alone,
    // and a code without a translation is passed through.
    DryRunReport::Entry entry{report.decisions[0]};
    entry.decision.action = "hold-on";
    EXPECT_EQ(entry.actionLabel(), "hold-on");
}

TEST_F(QueueLists, AReportWithoutTimeNeverFinishesARow) {
    report.generatedAt.reset();
    // No jobs are passed, so a missing finished mark cannot be explained by a running mark taking
    // its place. With no report time there is nothing a run could be later than.
    for (const DryRunReport::Entry& row : report.entries({}, runs, scope))
        EXPECT_FALSE(row.finished) << row.id();
    for (const DryRunReport::Decision& decision : report.decisions)
        EXPECT_FALSE(report.hasFinishedReview(decision.iid, decision.project, runs, scope)) << decision.id();
}

TEST_F(QueueLists, FinishedReviewOfOneMergeRequest) {
    struct Case {
        std::int64_t iid;
        std::optional<std::string> project;
        bool finished;
    };
    // 7 gives the same answer without a project and with the default path, but not with
    // "group/lib". 42 counts as finished here although its row is shown as running, because this
    // question is asked without the jobs in progress.
    const std::vector<Case> cases{
        {7, std::nullopt, true},
        {7, "group/app", true},
        {7, "group/lib", false},
        {12, "group/lib", false},
        {120, "github.com/acme/api", true},
        {42, std::nullopt, true},
        {99, std::nullopt, false},
        {5, "group/app", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report.hasFinishedReview(c.iid, c.project, runs, scope), c.finished)
            << c.iid << " " << c.project.value_or("-");
    }
}

// Only the running part disappears at zero; a count of 0 skipped is still written. Large numbers
// have no thousands separator, as 1234 and 1001 show.
TEST(QueueSummary, RunningPartOnlyWhileSomethingRuns) {
    EXPECT_EQ(Labels::queueSummary(12, 0, 3, 8), "12 otevřených MR, 3 způsobilých, 8 přeskočeno");
    EXPECT_EQ(Labels::queueSummary(12, 1, 3, 8), "12 otevřených MR, 1 běží, 3 způsobilých, 8 přeskočeno");
    EXPECT_EQ(Labels::queueSummary(5, 0, 2, 3), "5 otevřených MR, 2 způsobilých, 3 přeskočeno");
    EXPECT_EQ(Labels::queueSummary(1234, 2, 1001, 0),
              "1234 otevřených MR, 2 běží, 1001 způsobilých, 0 přeskočeno");
}

// An iid is unique only within its project. Without a project the default one is searched, so 42
// is found, while 12 is found only when "group/lib" is named.
TEST_F(QueueLists, DecisionOfOneMergeRequest) {
    EXPECT_EQ(report.decision(42, std::nullopt, scope).value().title, "Oprava přihlášení přes SSO");
    EXPECT_EQ(report.decision(7, "group/app", scope).value().author, "petr");
    EXPECT_FALSE(report.decision(7, "group/lib", scope));
    EXPECT_FALSE(report.decision(12, std::nullopt, scope));
    EXPECT_EQ(report.decision(12, "group/lib", scope).value().iid, 12);
}

// The flag next to the chosen report is true when it is the manual one. The late and timeless
// reports carry different decisions, so a wrong choice shows up in the comparison and not only in
// the flag.
TEST(QueueNewest, TheFetchedReportWinsTiesAndMissingTimesAreThePast) {
    DryRunReport early;
    early.generatedAt = at("2025-03-07T10:00:00Z");
    DryRunReport late;
    late.generatedAt = at("2025-03-07T10:05:00Z");
    late.decisions.push_back(DryRunReport::Decision{std::nullopt, 1, {}, {}, {}, {}, {}, {}});
    DryRunReport timeless;
    timeless.decisions.push_back(DryRunReport::Decision{std::nullopt, 2, {}, {}, {}, {}, {}, {}});

    struct Case {
        const char* name;
        std::optional<DryRunReport> manual;
        std::optional<DryRunReport> tick;
        std::optional<std::pair<DryRunReport, bool>> expected;
    };
    // With equal times the two reports are identical, so only the flag tells which side won. A
    // report without time loses to one with a time on either side, but it is still returned when
    // it is alone, and the manual one wins when both lack a time.
    const std::vector<Case> cases{
        {"equal times", early, early, std::pair{early, true}},
        {"manual newer", late, early, std::pair{late, true}},
        {"tick newer", early, late, std::pair{late, false}},
        {"manual without time", timeless, early, std::pair{early, false}},
        {"both without time", timeless, timeless, std::pair{timeless, true}},
        {"tick without time", early, timeless, std::pair{early, true}},
        {"only manual", early, std::nullopt, std::pair{early, true}},
        {"only timeless manual", timeless, std::nullopt, std::pair{timeless, true}},
        {"only tick", std::nullopt, late, std::pair{late, false}},
        {"none", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DryRunReport::newest(c.manual, c.tick), c.expected) << c.name;
}

TEST_F(QueueLists, PendingHumanReviewsUnderBothKeysOfTheDefaultProject) {
    // 40: marked after its review; 41: reviewed again after the mark under "41";
    // 39: reviewed at the very time it was marked under "group/app!39"; 38: marked
    // under "38" though written with the default path; 37: never marked and no
    // review time; 36: "36" names the default project, not "group/lib".
    std::vector<std::int64_t> iids;
    for (const auto& item :
         DryRunReport::pending(report.humanReview, state.humanReviewDone, scope.defaultPath))
        iids.push_back(item.iid);
    EXPECT_EQ(iids, (std::vector<std::int64_t>{41, 37, 36}));
}

// An item is pending when it has no mark or when its review is later than the mark. A review one
// second after 12:00:00 brings it back, one at that very time does not, and a marked item without
// a review time counts as done.
TEST(QueuePending, MarksAndReviewTimes) {
    const auto item = [](std::optional<std::string> project, std::int64_t iid,
                         std::optional<Date> reviewedAt) {
        DryRunReport::HumanReviewItem it;
        it.project = std::move(project);
        it.iid = iid;
        it.reviewedAt = reviewedAt;
        return it;
    };
    const Date mark = at("2025-03-06T12:00:00Z");
    struct Case {
        const char* name;
        DryRunReport::HumanReviewItem item;
        std::map<std::string, Date> done;
        std::optional<std::string> defaultPath;
        bool pending;
    };
    // A mark may be stored under the bare iid or under the project path with the iid. The bare
    // form belongs to the default project only, so "1" covers "g/r" and not "g/x". Keys are
    // compared whole: "g/r!11" says nothing about 1. With marks at 12:00 and 14:00 under the two
    // keys, a review at 13:00 is covered by the later one.
    const std::vector<Case> cases{
        {"never marked", item("g/r", 1, std::nullopt), {}, "g/r", true},
        {"reviewed again later", item("g/r", 1, at("2025-03-06T12:00:01Z")), {{"g/r!1", mark}}, "g/r", true},
        {"marked after review", item("g/r", 1, at("2025-03-06T11:00:00Z")), {{"g/r!1", mark}}, "g/r", false},
        {"reviewed at the mark", item("g/r", 1, mark), {{"g/r!1", mark}}, "g/r", false},
        {"marked without review time", item("g/r", 1, std::nullopt), {{"g/r!1", mark}}, "g/r", false},
        {"bare key, no project, no default",
         item(std::nullopt, 1, std::nullopt),
         {{"1", mark}},
         std::nullopt,
         false},
        {"bare key of the default project", item("g/r", 1, std::nullopt), {{"1", mark}}, "g/r", false},
        {"full key of an item without project",
         item(std::nullopt, 1, std::nullopt),
         {{"g/r!1", mark}},
         "g/r",
         false},
        {"bare key does not name another project", item("g/x", 1, std::nullopt), {{"1", mark}}, "g/r", true},
        {"other iid", item("g/r", 1, std::nullopt), {{"g/r!11", mark}}, "g/r", true},
        {"later of both marks counts",
         item("g/r", 1, at("2025-03-06T13:00:00Z")),
         {{"1", mark}, {"g/r!1", at("2025-03-06T14:00:00Z")}},
         "g/r",
         false},
    };
    for (const Case& c : cases) {
        const auto result = DryRunReport::pending({c.item}, c.done, c.defaultPath);
        EXPECT_EQ(result.size(), c.pending ? 1u : 0u) << c.name;
    }
}

TEST_F(QueueLists, OwnMergeRequestsInReportOrder) {
    const std::vector<OwnMergeRequest> own = report.ownReviews(gate, runs);
    // The rows are read by index below, so a shorter list must stop the test at this point.
    ASSERT_EQ(own.size(), 3u);
    EXPECT_EQ(own[0].id(), "group/app!43");
    EXPECT_TRUE(own[0].wantsReview()); // reason "own-mr", own review "eligible"
    EXPECT_EQ(own[1].id(), "group/app!45");
    EXPECT_FALSE(own[1].wantsReview()); // "already-reviewed"
    EXPECT_EQ(own[2].id(), "group/app!46");
    EXPECT_TRUE(own[2].wantsReview()); // reason "eligible", "new-commits-since-my-review"
    for (const auto& row : own)
        EXPECT_FALSE(row.running || row.finished) << row.id();
}

TEST(OwnMergeRequests, RunningAndFinishedMarks) {
    const ProjectScope scope{{"g/r", "g/x"}, "g/r", {}};
    DryRunReport report;
    report.generatedAt = at("2025-03-07T10:00:00Z");
    // 6 belongs to the list although its reason is "pipeline-running", so "own-mr" is not the only
    // reason that lets a decision in. The first decision has no project, to be matched with a job
    // that names the default one.
    report.decisions = {
        DryRunReport::Decision{std::nullopt, 1, "me", "a", "skip", "own-mr", {}, {}},
        DryRunReport::Decision{"g/r", 2, "me", "b", "skip", "own-mr", {}, {}},
        DryRunReport::Decision{"g/r", 3, "me", "c", "skip", "own-mr", {}, {}},
        DryRunReport::Decision{"g/r", 4, "me", "d", "skip", "own-mr", {}, {}},
        DryRunReport::Decision{"g/r", 5, "x", "e", "go", "eligible", {}, {}},
        DryRunReport::Decision{std::nullopt, 6, "me", "f", "wait", "pipeline-running", "some-other-state", {}},
    };
    BotState::InProgressJob job;
    job.iid = 1;
    job.project = "g/r";
    const ManualStart::Gate gate{{job}, 1, false, scope};
    // One millisecond after the report is enough to finish 2, while 3, finished exactly at the
    // report's time, stays open. The missing project here stands for "g/r".
    RunRecord later;
    later.iid = 2;
    later.finishedAt = at("2025-03-07T10:00:00.001Z");
    RunRecord atTheReport;
    atTheReport.iid = 3;
    atTheReport.project = "g/r";
    atTheReport.finishedAt = at("2025-03-07T10:00:00Z");
    // This run has no finish time; its start after the report is what marks 4 as finished.
    RunRecord startedLater;
    startedLater.iid = 4;
    startedLater.startedAt = at("2025-03-07T10:30:00Z");
    // 1 gets a later finished run as well as a job, to show that the job wins and the row is not
    // marked finished.
    RunRecord runningOne = later;
    runningOne.iid = 1;

    const std::vector<OwnMergeRequest> own =
        report.ownReviews(gate, {later, atTheReport, startedLater, runningOne});
    ASSERT_EQ(own.size(), 5u); // 5 is not the user's
    EXPECT_EQ(own[4].id(), "6");
    EXPECT_FALSE(own[4].wantsReview()); // an own-review code that is not "unreviewed"
    EXPECT_EQ(own[0], (OwnMergeRequest{report.decisions[0], true, false}));
    EXPECT_EQ(own[0].id(), "1"); // the absent project is kept in the id
    EXPECT_EQ(own[1], (OwnMergeRequest{report.decisions[1], false, true}));
    EXPECT_EQ(own[2], (OwnMergeRequest{report.decisions[2], false, false}));
    EXPECT_EQ(own[3], (OwnMergeRequest{report.decisions[3], false, true}));
    // Running and finished rows do not ask for a review: 1 is running, 2 and 4 are finished, and 6
    // has another own-review code. That leaves 3.
    EXPECT_EQ(std::count_if(own.begin(), own.end(), [](const auto& r) { return r.wantsReview(); }), 1);
    EXPECT_TRUE(own[2].wantsReview());

    // The same runs that finished 2 and 4 above must stop counting once the report has no time.
    report.generatedAt.reset();
    for (const auto& row : report.ownReviews(gate, {later, startedLater}))
        EXPECT_FALSE(row.finished);
}

TEST_F(QueueLists, RereviewCandidatesNewestChangeFirst) {
    // 44's new head has a posted run (recorded without project, so the default
    // one); 1234's has only a failed run; 46's settled run is of another
    // project; 120's rereview has no head.
    std::vector<std::string> ids;
    for (const RereviewCandidate& candidate : report.rereviews(gate, runs))
        ids.push_back(candidate.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"group/lib!1234", "group/app!46", "7", "group/app!112",
                                             "github.com/acme/api!120"}));
    // The same from the history's settled runs by head, made once.
    const SettledRunHeads settled(runs);
    std::vector<std::string> fromSettled;
    for (const RereviewCandidate& candidate : report.rereviews(gate, settled))
        fromSettled.push_back(candidate.id());
    EXPECT_EQ(fromSettled, ids);
    EXPECT_EQ(report.unhandledRereviews(gate.scope, settled), report.unhandledRereviews(gate.scope, runs));

    // Made again over the list before, whatever changed since: the same list
    // as made afresh.
    const std::vector<RereviewCandidate> first = report.rereviews(gate, settled);
    // The changes below pick the candidates at positions 0, 1 and 2, so fewer than three would
    // read past the end.
    ASSERT_GE(first.size(), 3u);
    const auto changedTitle = [&] {
        DryRunReport changed = report;
        for (auto& decision : changed.decisions)
            if (decision.id() == first[1].id()) decision.title += " (upraveno)";
        return changed;
    };
    const auto twice = [&] {
        DryRunReport changed = report;
        // The loop walks the untouched report while the copy grows; appending to the list being
        // walked could invalidate the iteration.
        for (const auto& decision : report.decisions)
            if (decision.id() == first[0].id()) changed.decisions.push_back(decision);
        return changed;
    };
    const auto newHead = [&] {
        DryRunReport changed = report;
        for (auto& decision : changed.decisions)
            if (decision.id() == first[2].id()) decision.rereview->head = "eeee";
        return changed;
    };
    // Each variant makes the earlier list stale in its own way: a changed title, a decision
    // present twice, a new head, or no decisions left. The unchanged report comes first, as the
    // case where the earlier list still fits.
    const DryRunReport variants[] = {report, changedTitle(), twice(), newHead(), DryRunReport{}};
    // A job for the first candidate changes its running mark without any change in the report, so
    // reusing an old row must take the gate into account too.
    ManualStart::Gate running = gate;
    BotState::InProgressJob job;
    job.iid = first[0].decision.iid;
    job.project = first[0].decision.project;
    running.jobs.push_back(job);
    for (const DryRunReport& variant : variants) {
        for (const ManualStart::Gate* now : {&gate, &running}) {
            // The earlier list always comes from the original report and gate, whatever the
            // variant. Five variants with two gates give ten comparisons against a list made from
            // nothing.
            EXPECT_EQ(variant.rereviews(*now, settled, report.rereviews(gate, settled)),
                      variant.rereviews(*now, settled));
        }
    }
}

TEST(RereviewCandidates, SettledOutcomesAndOrder) {
    const ProjectScope scope{{"a", "b"}, "a", {}};
    const auto decision = [](std::optional<std::string> project, std::int64_t iid,
                             std::optional<std::string> head, std::optional<Date> changedAt) {
        DryRunReport::Decision d{std::move(project), iid, "x", "t", "delta", "eligible", {}, {}};
        d.rereview = DryRunReport::Rereview{"old", std::nullopt, std::nullopt, std::move(head), changedAt};
        return d;
    };
    const auto run = [](std::string outcome, std::optional<std::string> project, std::int64_t iid,
                        std::string head) {
        RunRecord r;
        r.outcome = std::move(outcome);
        r.project = std::move(project);
        r.iid = iid;
        r.headSha = std::move(head);
        return r;
    };
    struct Case {
        std::string outcome;
        bool candidate;
    };
    // The first five outcomes settle a head and remove the candidate; the others leave it waiting.
    // Outcome codes are case-sensitive, so "Posted" does not settle anything.
    for (const Case& c : std::vector<Case>{{"posted", false},
                                           {"shadow", false},
                                           {"superseded", false},
                                           {"needs_attention", false},
                                           {"rebased", false},
                                           {"failed", true},
                                           {"head_moved", true},
                                           {"publish_failed", true},
                                           {"Posted", true}}) {
        DryRunReport report;
        report.decisions = {decision("a", 1, "h", std::nullopt)};
        const ManualStart::Gate gate{{}, 1, false, scope};
        // The run names no project while the decision says "a", the default, so a match also
        // depends on treating the two as one project. Both overloads must agree on it.
        const std::vector<RunRecord> sameHead{run(c.outcome, std::nullopt, 1, "h")};
        EXPECT_EQ(report.rereviews(gate, sameHead).size(), c.candidate ? 1u : 0u) << c.outcome;
        EXPECT_EQ(report.rereviews(gate, SettledRunHeads(sameHead)).size(), c.candidate ? 1u : 0u) << c.outcome;
        // Another head settles nothing, however it begins.
        for (const std::string other : {"hh", ""}) {
            const std::vector<RunRecord> otherHead{run(c.outcome, "a", 1, other)};
            EXPECT_EQ(report.rereviews(gate, otherHead).size(), 1u);
            EXPECT_EQ(report.rereviews(gate, SettledRunHeads(otherHead)).size(), 1u);
        }
    }

    DryRunReport report;
    const Date ten = at("2025-03-07T10:00:00Z");
    // The newest change comes first, so 11:00 leads and the decision without a time ends the list.
    // Equal times go by project text, then iid. An absent project sorts as written, not as the
    // default: "5" precedes "a!2" though 5 is greater than 2. The letter "ä" comes after "b", and
    // so does its two-part spelling, which compared byte by byte would come before.
    report.decisions = {
        decision("b", 3, "h", ten),          decision(std::nullopt, 9, "h", std::nullopt),
        decision("a", 2, "h", ten),          decision("b", 1, "h", ten),
        decision(std::nullopt, 5, "h", ten), decision("ä", 1, "h", ten),
        decision("a\xCC\x88", 0, "h", ten),  decision("c", 8, "h", at("2025-03-07T11:00:00Z")),
    };
    // The job has no project, so it belongs to the default "a" and marks "a!2". A running
    // candidate keeps its place in the list and is only flagged.
    BotState::InProgressJob job;
    job.iid = 2;
    const ManualStart::Gate gate{{job}, 1, false, scope};
    std::vector<std::string> ids;
    std::vector<bool> running;
    // With no runs given, no head is settled and all eight decisions remain, leaving the order as
    // the thing under test.
    for (const auto& candidate : report.rereviews(gate, {})) {
        ids.push_back(candidate.id());
        running.push_back(candidate.running);
    }
    // "a" + combining diaeresis composes to "ä": the same project text, so the iid decides.
    EXPECT_EQ(ids, (std::vector<std::string>{"c!8", "5", "a!2", "b!1", "b!3", "a\xCC\x88!0", "ä!1", "9"}));
    EXPECT_EQ(running, (std::vector<bool>{false, false, true, false, false, false, false, false}));
}

} // namespace
} // namespace tessaline
