/*
 * Checks how recorded runs are selected, ordered, grouped by day and labelled. RunFilter narrows a
 * list by period, project and kinds; RunsLog::byDay groups a list under day headings, and two
 * further RunsLog functions look for problems not yet seen or still open. The current moment and
 * the calendar are passed in, so every expectation is fixed and can be tried in two zones and
 * across clock changes. Most tests build runs with run() and compare only their ids, which also
 * checks the order.
 */
#include "core/labels_runs.h"
#include "core/run_days.h"
#include "core/run_filter.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// A literal that does not parse fails the test by name but does not stop it: the default date
// stands in so that the caller can go on.
Date at(const char* iso) {
    auto date = ISODate::parse(iso);
    EXPECT_TRUE(date) << iso;
    return date.value_or(Date{});
}

// The defaults describe a posted run of merge request 1 with no project, so a test spells out only
// what it is about. Without a finish the run is undated unless the caller sets startedAt. The
// finish is not checked as in at(): text that does not parse also leaves the run undated.
RunRecord run(std::string id, std::optional<std::string> finished, std::string outcome = "posted",
              std::optional<std::string> recommendation = {}, std::optional<std::string> project = {},
              std::int64_t iid = 1) {
    RunRecord r;
    r.id = std::move(id);
    r.project = std::move(project);
    r.iid = iid;
    r.outcome = std::move(outcome);
    r.recommendation = std::move(recommendation);
    if (finished) r.finishedAt = ISODate::parse(*finished);
    return r;
}

// Keeps the order and any duplicates, so comparing with a list of ids checks the sorting as well
// as the selection.
std::vector<std::string> ids(const std::vector<RunRecord>& runs) {
    std::vector<std::string> out;
    for (const RunRecord& r : runs)
        out.push_back(r.id);
    return out;
}

// The case tables below hold references to these calendars, so they live at namespace scope and
// outlast every table.
const Calendar prague("Europe/Prague");
const Calendar utc("UTC");

// Built anew on each call, so a test may change its copy, as the open-problems test does when it
// clears the reviewed list. Runs without a project count under defaultPath.
ProjectScope scope() {
    ProjectScope s;
    s.reviewed = {"group/app", "group/lib"};
    s.defaultPath = "group/app";
    return s;
}

} // namespace

// A period is a span from one local midnight to another, ending at the midnight after today. Two
// days means today and yesterday. A week means today and the six days before: from 5 March 2025 it
// reaches back to 27 February, since that February has 28 days.
TEST(RunFilterPeriod, BoundsAreLocalMidnightsAcrossZonesAndSummerTime) {
    struct Case {
        const char* name;
        const Calendar& calendar;
        const char* now;
        RunFilter::Period period;
        const char* lower;
        const char* upper;
    };
    // The offsets of the bounds differ where the clocks change in between. Two days over the fall
    // back last 49 hours, from 26 October 00:00+02:00 to 28 October 00:00+01:00. Taking 48 hours
    // off the upper bound would give 01:00 on the 26th and lose that day's first hour, so the
    // bounds must step by calendar days.
    const Case cases[] = {
        {"Wednesday 00:30 Prague, two days", prague, "2025-03-05T00:30:00+01:00", RunFilter::Period::twoDays,
         "2025-03-04T00:00:00+01:00", "2025-03-06T00:00:00+01:00"},
        {"Wednesday 00:30 Prague, week", prague, "2025-03-05T00:30:00+01:00", RunFilter::Period::week,
         "2025-02-27T00:00:00+01:00", "2025-03-06T00:00:00+01:00"},
        {"same moment in UTC is still Tuesday", utc, "2025-03-04T23:30:00Z", RunFilter::Period::twoDays,
         "2025-03-03T00:00:00Z", "2025-03-05T00:00:00Z"},
        {"day after spring forward", prague, "2025-03-31T00:30:00+02:00", RunFilter::Period::twoDays,
         "2025-03-30T00:00:00+01:00", "2025-04-01T00:00:00+02:00"},
        {"week over spring forward", prague, "2025-03-31T12:00:00+02:00", RunFilter::Period::week,
         "2025-03-25T00:00:00+01:00", "2025-04-01T00:00:00+02:00"},
        {"on the day of spring forward", prague, "2025-03-30T23:59:00+02:00", RunFilter::Period::twoDays,
         "2025-03-29T00:00:00+01:00", "2025-03-31T00:00:00+02:00"},
        {"day after fall back", prague, "2025-10-27T00:30:00+01:00", RunFilter::Period::twoDays,
         "2025-10-26T00:00:00+02:00", "2025-10-28T00:00:00+01:00"},
        {"UTC has no summer time", utc, "2025-03-31T00:30:00Z", RunFilter::Period::week,
         "2025-03-25T00:00:00Z", "2025-04-01T00:00:00Z"},
    };
    for (const Case& c : cases) {
        const auto span = RunFilter::bounds(c.period, at(c.now), c.calendar);
        // Stops here when there is no span, because the next lines dereference it.
        ASSERT_TRUE(span) << c.name;
        EXPECT_EQ(span->lower, at(c.lower)) << c.name;
        EXPECT_EQ(span->upper, at(c.upper)) << c.name;
    }
}

// Raw values are matched by exact case, so "Week" is not a period. They are separate from the
// Czech titles, which can change without touching them.
TEST(RunFilterPeriod, RawValuesAndTitles) {
    EXPECT_EQ(rawValue(RunFilter::Period::twoDays), "twoDays");
    EXPECT_EQ(rawValue(RunFilter::Period::week), "week");
    EXPECT_EQ(fromRaw<RunFilter::Period>("week"), RunFilter::Period::week);
    EXPECT_EQ(fromRaw<RunFilter::Period>("Week"), std::nullopt);
    EXPECT_EQ(RunFilter::title(RunFilter::Period::twoDays), "dnes a včera");
    EXPECT_EQ(RunFilter::title(RunFilter::Period::week), "7 dní");
}

TEST(RunFilterApply, PeriodEndsAndPlacement) {
    // Wednesday 00:30 in Prague.
    const Date now = at("2025-03-05T00:30:00+01:00");
    // With no finish, the start decides which day the run belongs to.
    RunRecord startedOnly = run("start-only", std::nullopt);
    startedOnly.startedAt = at("2025-03-04T10:00:00+01:00");
    // The finish goes first when both are set. By its start this run would fall into the two days;
    // by its finish on 1 March it belongs only to the week.
    RunRecord finishedWinsOverStart = run("finish-wins", "2025-03-01T10:00:00+01:00");
    finishedWinsOverStart.startedAt = at("2025-03-04T10:00:00+01:00");
    // Several runs sit exactly on a bound. The lower one is included, so tuesday-midnight is in
    // the two days and week-start in the week, while before-week misses by one second. The upper
    // one is excluded, which leaves out thursday-midnight.
    const std::vector<RunRecord> runs = {
        run("monday-late", "2025-03-03T23:59:00+01:00"),
        run("tuesday-midnight", "2025-03-04T00:00:00+01:00"),
        run("thursday-midnight", "2025-03-06T00:00:00+01:00"),
        run("week-start", "2025-02-27T00:00:00+01:00"),
        run("before-week", "2025-02-26T23:59:59+01:00"),
        startedOnly,
        finishedWinsOverStart,
        run("undated", std::nullopt),
    };
    const RunFilter twoDays{RunFilter::Period::twoDays, std::nullopt, {}};
    const RunFilter week{RunFilter::Period::week, std::nullopt, {}};
    EXPECT_EQ(ids(twoDays.apply(runs, scope(), now, prague)),
              (std::vector<std::string>{"start-only", "tuesday-midnight"}));
    EXPECT_EQ(ids(week.apply(runs, scope(), now, prague)),
              (std::vector<std::string>{"start-only", "tuesday-midnight", "monday-late", "finish-wins",
                                        "week-start"}));
    // The same runs read in UTC: Monday 23:59 Prague is Monday 22:59 UTC, now is Tuesday 23:30 UTC.
    EXPECT_EQ(ids(twoDays.apply(runs, scope(), now, utc)),
              (std::vector<std::string>{"start-only", "tuesday-midnight", "monday-late"}));
}

TEST(RunFilterApply, NewestFirstWithStableTies) {
    const Date now = at("2025-03-05T12:00:00Z");
    // Runs a and c finish at the same moment and must keep their input order, so the sort has to
    // be stable.
    const std::vector<RunRecord> runs = {
        run("a", "2025-03-05T08:00:00Z"),
        run("b", "2025-03-05T09:00:00Z"),
        run("c", "2025-03-05T08:00:00Z"),
    };
    const RunFilter filter{RunFilter::Period::twoDays, std::nullopt, {}};
    EXPECT_EQ(ids(filter.apply(runs, scope(), now, utc)), (std::vector<std::string>{"b", "a", "c"}));
}

TEST(RunFilterApply, ProjectAndKindsCombined) {
    const Date now = at("2025-03-05T12:00:00Z");
    // The times rise by an hour from one run to the next, so each expected list below is this
    // order reversed.
    const std::vector<RunRecord> runs = {
        run("hold", "2025-03-05T01:00:00Z", "posted", "HOLD"),
        run("approve", "2025-03-05T02:00:00Z", "posted", "APPROVE"),
        run("failed", "2025-03-05T03:00:00Z", "failed"),
        run("failed-hold", "2025-03-05T04:00:00Z", "failed", "hold"),
        run("plain", "2025-03-05T05:00:00Z", "shadow"),
        run("lib-hold", "2025-03-05T06:00:00Z", "posted", "HOLD", "group/lib"),
        run("app-named-approve", "2025-03-05T07:00:00Z", "needs_attention", "Approve", "group/app"),
    };
    struct Case {
        const char* name;
        std::optional<std::string> project;
        std::set<RunFilterKind> kinds;
        std::vector<std::string> shown;
    };
    using K = RunFilterKind;
    // Kinds widen the choice and the project narrows it: a run passes with at least one of the
    // chosen kinds, and only within the chosen project. An empty set of kinds lets everything
    // through. failed-hold fits both hold and problem but is listed once, and app-named-approve
    // counts as a problem because its outcome is needs_attention.
    const Case cases[] = {
        {"everything",
         std::nullopt,
         {},
         {"app-named-approve", "lib-hold", "plain", "failed-hold", "failed", "approve", "hold"}},
        {"hold or problem, each once",
         std::nullopt,
         {K::hold, K::problem},
         {"app-named-approve", "lib-hold", "failed-hold", "failed", "hold"}},
        {"default project includes runs without project",
         "group/app",
         {},
         {"app-named-approve", "plain", "failed-hold", "failed", "approve", "hold"}},
        {"other project", "group/lib", {}, {"lib-hold"}},
        {"other project and approve", "group/lib", {K::approve}, {}},
        {"default project and approve", "group/app", {K::approve}, {"app-named-approve", "approve"}},
        {"unknown project", "group/none", {}, {}},
    };
    for (const Case& c : cases) {
        const RunFilter filter{RunFilter::Period::twoDays, c.project, c.kinds};
        EXPECT_EQ(ids(filter.apply(runs, scope(), now, utc)), c.shown) << c.name;
        // keptCount must agree with the list apply returns for the same arguments. The cast keeps
        // the comparison between signed numbers.
        EXPECT_EQ(filter.keptCount(runs, scope(), now, utc), std::int64_t(c.shown.size())) << c.name;
    }
    // Four days later the two-day span starts on 8 March, after every run in the list.
    EXPECT_EQ((RunFilter{RunFilter::Period::twoDays, std::nullopt, {}}.keptCount(
                  runs, scope(), at("2025-03-09T12:00:00Z"), utc)),
              0);

    // count answers for the kind it is given and ignores the kinds the filter itself holds, but it
    // keeps the project and the period. Approve therefore gives 2 (approve and app-named-approve)
    // although this filter is set to hold, and problem gives 3 (failed, failed-hold and
    // app-named-approve).
    const RunFilter narrowed{RunFilter::Period::twoDays, "group/app", {K::hold}};
    EXPECT_EQ(narrowed.count(K::approve, runs, scope(), now, utc), 2);
    EXPECT_EQ(narrowed.count(K::hold, runs, scope(), now, utc), 2);
    EXPECT_EQ(narrowed.count(K::problem, runs, scope(), now, utc), 3);
    // Without a project, lib-hold joins hold and failed-hold, which makes 3.
    const RunFilter all{RunFilter::Period::twoDays, std::nullopt, {K::problem}};
    EXPECT_EQ(all.count(K::hold, runs, scope(), now, utc), 3);
    EXPECT_EQ(all.count(K::hold, runs, scope(), at("2025-03-09T12:00:00Z"), utc), 0);
}

TEST(RunFilterKinds, OfOneRun) {
    using K = RunFilterKind;
    struct Case {
        std::string outcome;
        std::optional<std::string> recommendation;
        std::set<K> kinds;
    };
    // The recommendation and the outcome are judged separately, so one run can be both hold and
    // problem. The recommendation matches in either case but is not trimmed: "approve " with a
    // trailing blank gives no kind.
    const Case cases[] = {
        {"posted", "HOLD", {K::hold}},
        {"posted", "hold", {K::hold}},
        {"posted", "APPROVE", {K::approve}},
        {"failed", "HOLD", {K::hold, K::problem}},
        {"publish_failed", std::nullopt, {K::problem}},
        {"needs_attention", "NIT", {K::problem}},
        {"posted", std::nullopt, {}},
        {"shadow", "approve ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run("r", std::nullopt, c.outcome, c.recommendation).kinds(), c.kinds) << c.outcome;
}

TEST(RunFilterStored, ReadsAndWrites) {
    using K = RunFilterKind;
    const std::vector<std::string> reviewed = {"group/app", "group/lib"};
    RunFilter read =
        RunFilter::fromStored(RunFilter::Period::week, "group/lib", "problem,,hold,bogus", reviewed);
    EXPECT_EQ(read, (RunFilter{RunFilter::Period::week, "group/lib", {K::hold, K::problem}}));
    EXPECT_TRUE(read.isNarrowed());
    // The order written is fixed, hold before approve before problem, whatever order was read, so
    // equal choices give equal text.
    EXPECT_EQ(RunFilter::storedKinds(read.kinds), "hold,problem");

    EXPECT_EQ(RunFilter::fromStored(RunFilter::Period::twoDays, "", "", reviewed),
              (RunFilter{RunFilter::Period::twoDays, std::nullopt, {}}));
    // Empty strings stand for no project and no kinds, which is the filter that narrows nothing.
    // The period does not count as narrowing: the one above is narrowed by its project and kinds.
    EXPECT_FALSE(RunFilter::fromStored(RunFilter::Period::twoDays, "", "", reviewed).isNarrowed());
    // A project that is no longer among the reviewed ones is dropped, so the filter does not stay
    // on a project that cannot be chosen.
    EXPECT_EQ(RunFilter::fromStored(RunFilter::Period::twoDays, "group/gone", "hold", reviewed).project,
              std::nullopt);
    // Entries are compared exactly: " hold" has a leading blank and "HOLD" the wrong case, so only
    // approve remains, and its repeat merges in the set.
    EXPECT_EQ(
        RunFilter::fromStored(RunFilter::Period::twoDays, "", " hold,HOLD,approve,approve", reviewed).kinds,
        (std::set<K>{K::approve}));
    EXPECT_EQ(RunFilter::storedKinds({}), "");
    EXPECT_EQ(RunFilter::storedKinds({K::problem, K::approve, K::hold}), "hold,approve,problem");
    EXPECT_EQ(RunFilter::storedKinds({K::problem, K::approve}), "approve,problem");
}

TEST(RunDays, GroupsNeighboursUnderCzechHeadings) {
    const Date now = at("2025-03-05T00:30:00+01:00"); // Wednesday
    const std::vector<RunRecord> newestFirst = {
        run("today", "2025-03-05T00:10:00+01:00"),
        run("yesterday-late", "2025-03-04T23:00:00+01:00"),
        run("yesterday-early", "2025-03-04T00:00:00+01:00"),
        run("undated", std::nullopt),
        run("monday", "2025-03-03T12:00:00+01:00"),
        run("sunday", "2025-03-02T12:00:00+01:00"),
    };
    // Six runs make four groups: the two of Tuesday share one, and the undated run belongs to no
    // day and is left out.
    const auto days = RunsLog::byDay(newestFirst, now, prague);
    ASSERT_EQ(days.size(), 4u);
    EXPECT_EQ(days[0].title, "Dnes");
    // A group's id is the local midnight that starts its day, not the time of a run in it.
    EXPECT_EQ(days[0].id, at("2025-03-05T00:00:00+01:00"));
    EXPECT_EQ(days[1].title, "Včera");
    EXPECT_EQ(ids(days[1].runs), (std::vector<std::string>{"yesterday-late", "yesterday-early"}));
    EXPECT_EQ(days[2].title, "Pondělí 3. 3.");
    EXPECT_EQ(days[3].title, "Neděle 2. 3.");

    // The groups come in the order of the input. byDay does not sort, so the caller decides
    // whether the newest day is first.
    std::vector<RunRecord> fileOrder(newestFirst.rbegin(), newestFirst.rend());
    const auto reversed = RunsLog::byDay(fileOrder, now, prague);
    ASSERT_EQ(reversed.size(), 4u);
    EXPECT_EQ(reversed[0].title, "Neděle 2. 3.");
    EXPECT_EQ(reversed[3].title, "Dnes");

    // Unsorted input: only neighbours merge.
    const auto split = RunsLog::byDay({newestFirst[0], newestFirst[1], newestFirst[0]}, now, prague);
    ASSERT_EQ(split.size(), 3u);
    // Both groups are the same day, so an id is unique only when the input is sorted by time.
    EXPECT_EQ(split[0].id, split[2].id);
}

TEST(RunDays, HeadingsAndDaysFollowTheZone) {
    struct Case {
        const Calendar& calendar;
        const char* now;
        const char* day;
        const char* title;
    };
    // The heading depends on the calendar day, not on the hours passed. In the third row the run
    // is only 23 hours 31 minutes old, because the night lost an hour, yet it lies two days back
    // and gets its date. The row with 23:30+01:00 is 22:30 in UTC, still the same day there. Older
    // days show weekday, day and month without the year, even for the December before.
    const Case cases[] = {
        {prague, "2025-03-31T00:30:00+02:00", "2025-03-30T23:30:00+02:00", "Včera"},
        {prague, "2025-03-31T00:30:00+02:00", "2025-03-30T00:00:00+01:00", "Včera"},
        {prague, "2025-03-31T00:30:00+02:00", "2025-03-29T23:59:00+01:00", "Sobota 29. 3."},
        {prague, "2025-03-30T03:30:00+02:00", "2025-03-30T00:00:00+01:00", "Dnes"},
        {prague, "2025-10-27T10:00:00+01:00", "2025-10-26T00:00:00+02:00", "Včera"},
        {prague, "2025-10-27T10:00:00+01:00", "2025-10-25T00:00:00+02:00", "Sobota 25. 10."},
        {utc, "2025-03-04T23:30:00Z", "2025-03-04T00:00:00Z", "Dnes"},
        {utc, "2025-03-04T23:30:00Z", "2025-03-04T23:30:00+01:00", "Dnes"},
        {utc, "2025-03-04T23:30:00Z", "2025-03-01T00:00:00Z", "Sobota 1. 3."},
        {utc, "2025-03-04T23:30:00Z", "2025-02-25T00:00:00Z", "Úterý 25. 2."},
        {utc, "2025-03-04T23:30:00Z", "2024-12-18T00:00:00Z", "Středa 18. 12."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Labels::runDay(at(c.day), at(c.now), c.calendar), c.title) << c.day;

    // Across spring forward the 23-hour day is one group.
    const auto days =
        RunsLog::byDay({run("late", "2025-03-30T23:30:00+02:00"), run("early", "2025-03-30T01:30:00+01:00")},
                       at("2025-03-31T00:30:00+02:00"), prague);
    ASSERT_EQ(days.size(), 1u);
    // The id carries the winter offset, since that midnight came before the clocks changed.
    EXPECT_EQ(days[0].id, at("2025-03-30T00:00:00+01:00"));
}

// A problem counts when it is later than the seen moment and falls on today or yesterday. No seen
// moment means that nothing has been seen yet.
TEST(RunsLogUnseenProblem, StrictlyAfterSeenWithinTwoDays) {
    const Date now = at("2025-03-05T12:00:00Z");
    // The posted run at 11:00 is later than the seen moment but is no problem, so it must not
    // raise the flag. The failed one at exactly 10:00 counts as seen.
    const std::vector<RunRecord> atSeen = {run("p", "2025-03-05T10:00:00Z", "failed"),
                                           run("ok", "2025-03-05T11:00:00Z", "posted")};
    EXPECT_FALSE(RunsLog::hasUnseenProblem(atSeen, at("2025-03-05T10:00:00Z"), now, utc));
    EXPECT_TRUE(RunsLog::hasUnseenProblem(atSeen, at("2025-03-05T09:59:59Z"), now, utc));
    EXPECT_TRUE(RunsLog::hasUnseenProblem(atSeen, std::nullopt, now, utc));
    const std::vector<RunRecord> later = {run("p", "2025-03-05T10:00:01Z", "needs_attention")};
    EXPECT_TRUE(RunsLog::hasUnseenProblem(later, at("2025-03-05T10:00:00Z"), now, utc));
    // 2 March is before the span, which starts at midnight on 4 March, so even a problem never
    // seen stays quiet.
    const std::vector<RunRecord> old = {run("p", "2025-03-02T10:00:00Z", "failed")};
    EXPECT_FALSE(RunsLog::hasUnseenProblem(old, std::nullopt, now, utc));
    const std::vector<RunRecord> yesterday = {run("p", "2025-03-04T00:00:00Z", "publish_failed")};
    EXPECT_TRUE(RunsLog::hasUnseenProblem(yesterday, std::nullopt, now, utc));
    // An undated run cannot be placed in the span, so it never counts.
    EXPECT_FALSE(RunsLog::hasUnseenProblem({run("p", std::nullopt, "failed")}, std::nullopt, now, utc));
}

// Each merge request is judged by its latest run within the week, and it is listed only if that
// run is a problem. A later success therefore clears an earlier failure, as with number 6.
TEST(RunsLogOpenProblems, LatestRunOfEachMergeRequest) {
    const Date now = at("2025-03-05T12:00:00Z");
    using Job = BotState::InProgressJob;
    // A merge request is its project and number together, with a missing project read as the
    // default. Both runs of number 5 thus belong to one request, although only one names
    // group/app. Number 8 failed on 26 February, a day before the week starts, and number 9 lies
    // outside the reviewed projects.
    const std::vector<RunRecord> runs = {
        run("5-old-fail", "2025-03-04T10:00:00Z", "failed", {}, {}, 5),
        run("5-new-fail", "2025-03-05T10:00:00Z", "needs_attention", {}, "group/app", 5),
        run("6-fail", "2025-03-04T11:00:00Z", "failed", {}, {}, 6),
        run("6-ok", "2025-03-05T09:00:00Z", "posted", {}, {}, 6),
        run("7-lib-fail", "2025-03-03T11:00:00Z", "publish_failed", {}, "group/lib", 7),
        run("8-too-old", "2025-02-26T11:00:00Z", "failed", {}, {}, 8),
        run("9-other-project", "2025-03-04T11:00:00Z", "failed", {}, "else/where", 9),
        run("10-undated", std::nullopt, "failed", {}, {}, 10),
    };
    EXPECT_EQ(ids(RunsLog::openProblems(runs, {}, {}, scope(), now, utc)),
              (std::vector<std::string>{"5-new-fail", "7-lib-fail"}));

    // A dismissed id hides that run only.
    EXPECT_EQ(ids(RunsLog::openProblems(runs, {"5-new-fail"}, {}, scope(), now, utc)),
              (std::vector<std::string>{"7-lib-fail"}));
    // Only the id of the latest run matters. Dismissing 5-new-fail did not bring 5-old-fail
    // forward, and dismissing 5-old-fail changes nothing.
    EXPECT_EQ(ids(RunsLog::openProblems(runs, {"5-old-fail"}, {}, scope(), now, utc)),
              (std::vector<std::string>{"5-new-fail", "7-lib-fail"}));

    // A job of the same merge request hides it; one in another project does not.
    Job same;
    // This job names no project, so it counts under the default one and matches number 5 of
    // group/app.
    same.iid = 5;
    Job elsewhere;
    // The same number as the failed run of group/lib, but under group/app, so it is a different
    // merge request.
    elsewhere.iid = 7;
    elsewhere.project = "group/app";
    EXPECT_EQ(ids(RunsLog::openProblems(runs, {}, {same, elsewhere}, scope(), now, utc)),
              (std::vector<std::string>{"7-lib-fail"}));

    // No reviewed projects: every project counts.
    ProjectScope open = scope();
    // The default path stays set, so the runs of number 5 are still one merge request. The result
    // is ordered by time, which puts number 9 between the other two.
    open.reviewed.clear();
    EXPECT_EQ(ids(RunsLog::openProblems(runs, {}, {}, open, now, utc)),
              (std::vector<std::string>{"5-new-fail", "9-other-project", "7-lib-fail"}));
}

// With equal times the position in the list decides which run is the latest, so swapping the two
// runs turns an open problem into none.
TEST(RunsLogOpenProblems, EqualMomentsLaterInListWins) {
    const Date now = at("2025-03-05T12:00:00Z");
    const std::vector<RunRecord> laterFails = {run("ok", "2025-03-05T10:00:00Z", "posted", {}, {}, 5),
                                               run("fail", "2025-03-05T10:00:00Z", "failed", {}, {}, 5)};
    EXPECT_EQ(ids(RunsLog::openProblems(laterFails, {}, {}, scope(), now, utc)),
              (std::vector<std::string>{"fail"}));
    const std::vector<RunRecord> laterOk = {laterFails[1], laterFails[0]};
    EXPECT_TRUE(RunsLog::openProblems(laterOk, {}, {}, scope(), now, utc).empty());
}

TEST(RunRowTexts, PillsChipAndSummary) {
    EXPECT_EQ(Labels::runFilterKind(RunFilterKind::hold), "HOLD");
    EXPECT_EQ(Labels::runFilterKind(RunFilterKind::approve), "APPROVE");
    EXPECT_EQ(Labels::runFilterKind(RunFilterKind::problem), "Chyby");
    EXPECT_EQ(Labels::runFailedChip, "SELHALO");

    struct Case {
        std::optional<std::string> kind;
        std::string outcome;
        std::optional<std::string> recommendation;
        std::optional<double> seconds;
        std::optional<std::string> model;
        std::string summary;
    };
    // The parts come in a fixed order: kind, outcome, duration, model. A missing kind and "review"
    // add nothing, while unknown kinds and outcomes appear as they are. A failed run shows its
    // outcome only when it also has a recommendation; the recommendation itself is never written.
    // Durations drop what is left below a minute, so 125 seconds read "2 min".
    const Case cases[] = {
        {std::nullopt, "posted", "APPROVE", 125, std::nullopt, "odesláno · 2 min"},
        {"review", "shadow", "HOLD", 42, "opus", "stín (neodesláno) · 42 s · opus"},
        {"rereview", "failed", std::nullopt, std::nullopt, std::nullopt, "re-review · –"},
        {"rereview", "failed", "HOLD", 3600, std::nullopt, "re-review · selhalo · 1 h 0 min"},
        {"rebased", "weird_code", std::nullopt, 0, std::nullopt, "rebased · weird_code · 0 s"},
    };
    for (const Case& c : cases) {
        RunRecord r = run("r", std::nullopt, c.outcome, c.recommendation);
        r.kind = c.kind;
        // Both times are set or neither. Zero seconds gives equal times and "0 s", while no times
        // at all give the dash.
        if (c.seconds) {
            r.startedAt = at("2025-03-05T10:00:00Z");
            r.finishedAt = addingSeconds(*r.startedAt, *c.seconds);
        }
        if (c.model) {
            RunRecord::Pass pass;
            pass.model = c.model;
            r.pass1 = pass;
        }
        // No catalogue is passed, so the model appears under its own code, "opus".
        EXPECT_EQ(Labels::runRowSummary(r, std::vector<std::optional<ModelCatalog>>{}), c.summary)
            << c.summary;
    }
}
