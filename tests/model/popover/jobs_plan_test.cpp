// The overview lists: running reviews, human reviews and watched projects;
// and the row values every list shares.
#include "model/popover/jobs_plan.h"

#include "core/labels_detail.h"
#include "core/queue_lists_fixture.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

// Checks the plan values behind the overview's lists: each make() call turns plain state, a scope,
// a search and a fixed time into rows that are compared field by field. The first tests cover
// helpers the rows share, the author line, the note about further rows and the unique keys. The
// later ones take their jobs and reports from QueueListsFixture and read times in the Prague
// calendar. Nothing is drawn and no model is needed.
TEST(RowPlan, AuthorLineAndIsolation) {
    MRRowPlan row;
    EXPECT_EQ(row.authorLine(), "?");
    row.detail = "pass1 · 3 min";
    // The "?" stands in only when both author and detail are missing; a detail alone is shown
    // without it.
    EXPECT_EQ(row.authorLine(), "pass1 · 3 min");
    row.author = "\u05D0\u05D1"; // right-to-left author
    // U+2068 and U+2069 isolate the author, so right-to-left letters cannot pull the separator and
    // the detail into their own order.
    EXPECT_EQ(row.authorLine(), "\u2068\u05D0\u05D1\u2069 · pass1 · 3 min");
    EXPECT_EQ(withoutDirectionControls(row.authorLine()), "\u05D0\u05D1 · pass1 · 3 min");
    row.detail.reset();
    // With nothing after the author there is nothing to protect, so the isolates are left out.
    EXPECT_EQ(row.authorLine(), "\u05D0\u05D1");
}

TEST(RowPlan, MoreRowsNoteAndUniqueKeys) {
    // Czech has separate forms for 1, for 2 to 4 and for 5 and more; one number is taken from each
    // group.
    EXPECT_EQ(moreRowsNote(1), "… a ještě 1 řádek");
    EXPECT_EQ(moreRowsNote(3), "… a ještě 3 řádky");
    EXPECT_EQ(moreRowsNote(5), "… a ještě 5 řádků");
    // The object remembers the keys it has handed out. The first use returns the key unchanged,
    // repeats get "#1", "#2" and so on, and each key is counted separately: the "8" in between
    // does not disturb the count for "7".
    UniqueKeys keys;
    EXPECT_EQ(keys("7"), "7");
    EXPECT_EQ(keys("7"), "7#1");
    EXPECT_EQ(keys("8"), "8");
    EXPECT_EQ(keys("7"), "7#2");
}

struct OverviewPlanTest : QueueListsFixture {
    Calendar calendar{"Europe/Prague"};
    // Prague is one hour ahead of UTC in March, so "now" is 11:40 on a Friday there.
    Date now = *ISODate::parse("2025-03-07T10:40:00Z");
};

TEST_F(OverviewPlanTest, RunningJobs) {
    EXPECT_FALSE(JobsPlan::make({}, {}, scope, {}, now, calendar).visible());
    const auto shown = JobsPlan::make(state.inProgress, {}, scope, {}, now, calendar);
    ASSERT_EQ(shown.rows.size(), 2u);
    const auto& tick = shown.rows[0];
    EXPECT_EQ(tick.number, "!42");
    EXPECT_TRUE(tick.chips.empty()) << "no manual chip for a tick's job";
    // The start is shown in Prague time, and the duration runs from 11:20 to the fixed 11:40.
    EXPECT_EQ(tick.trailing, "od 11:20 · 20 min");
    EXPECT_EQ(tick.dot, (DotPlan{DotPlan::Kind::status, PlanColor::brand}));
    EXPECT_EQ(tick.linkHelp, Labels::mrLinkHint);
    const auto& manual = shown.rows[1];
    ASSERT_EQ(manual.chips.size(), 1u);
    EXPECT_EQ(manual.chips[0].text, "ručně");
    EXPECT_EQ(manual.chips[0].help, "Spuštěno ručně (Zrecenzovat MR)");
    EXPECT_EQ(manual.trailing, std::nullopt) << "a job without a start time shows no time";
    EXPECT_EQ(manual.projectChip, scope.chip("group/lib"));
    EXPECT_EQ(manual.detailLines, 2);

    // A search without a match hides the whole section rather than leaving an empty list.
    EXPECT_FALSE(JobsPlan::make(state.inProgress, MRSearch("nikdo"), scope, {}, now, calendar).visible());
    EXPECT_EQ(JobsPlan::make(state.inProgress, MRSearch("Zdeněk"), scope, {}, now, calendar).rows.size(), 1u);
}

TEST_F(OverviewPlanTest, HumanReviews) {
    auto shown = HumanReviewPlan::make(report.humanReview, {}, scope, now, calendar);
    ASSERT_EQ(shown.rows.size(), report.humanReview.size());
    EXPECT_EQ(shown.count, std::to_string(report.humanReview.size()));
    const auto& hold = shown.rows[0].row;
    EXPECT_TRUE(hold.eyeMarker);
    EXPECT_EQ(hold.accessories, 1);
    ASSERT_EQ(hold.chips.size(), 1u);
    EXPECT_EQ(hold.chips[0].text, "HOLD");
    EXPECT_EQ(hold.chips[0].tone, PlanTone::hold);
    EXPECT_TRUE(hold.chips[0].dot);
    // The review was on another day than the fixed Friday, so the weekday, here Thursday, comes
    // before the time.
    EXPECT_EQ(hold.trailing, "čt 18:45");
    // Compares only the end of the help text: the general link hint has to come last, whatever
    // precedes it.
    EXPECT_EQ(hold.linkHelp.substr(hold.linkHelp.size() - Labels::mrLinkHint.size()), Labels::mrLinkHint);
    EXPECT_TRUE(shown.rows[1].row.chips.empty()) << "no recommendation, no chip";
    EXPECT_EQ(shown.rows[4].row.trailing, std::nullopt) << "no review time, no time";

    const struct {
        const char* recommendation;
        PlanTone tone;
    } tones[] = {{"APPROVE", PlanTone::good}, {"HOLD", PlanTone::hold}, {"REJECT", PlanTone::neutral}};
    for (const auto& c : tones) EXPECT_EQ(verdictTone(std::string(c.recommendation)), c.tone) << c.recommendation;

    // The count follows the filtered rows, not the length of the report.
    shown = HumanReviewPlan::make(report.humanReview, MRSearch("karel"), scope, now, calendar);
    EXPECT_EQ(shown.count, "2") << "the chip counts only the matching items";
}

TEST_F(OverviewPlanTest, WatchedProjects) {
    // With neither a status nor a dry run there is nothing to list.
    EXPECT_FALSE(WatchPlan::make(std::nullopt, std::nullopt, scope, now, calendar).visible);
    auto status = StatusReport::parse(fixtureText("status/status.json"));
    // The scope is built from the parsed status, so its project places match the projects being
    // listed.
    const auto statusScope = ProjectScope{{}, status.gitlabProjectPath(), status.projectPlaces};
    auto shown = WatchPlan::make(status, std::nullopt, statusScope, now, calendar);
    // An empty list would let the loop below pass without checking anything, and element 0 is used
    // further down.
    ASSERT_FALSE(status.reviewedProjects.empty());
    ASSERT_TRUE(shown.visible);
    EXPECT_FALSE(shown.stamp);
    for (const auto& row : shown.rows) {
        // Nothing checked yet: a hollow grey dot and "čeká na tick".
        EXPECT_EQ(row.dot, (DotPlan{DotPlan::Kind::ring, PlanColor::ink3})) << row.key;
        EXPECT_EQ(row.trailing, "čeká na tick");
        EXPECT_EQ(row.trailingColor, PlanColor::ink3);
    }
    DryRunReport checked;
    checked.generatedAt = now;
    DryRunReport::ProjectCheck check;
    // Only the first project gets a check result, and a failed one. Its dot turns from a hollow
    // grey ring into a filled one in the bad colour, and a problem line appears.
    check.project = status.reviewedProjects[0].key;
    check.error = "401 Unauthorized";
    checked.projects.push_back(check);
    // The plan gets a pointer to the local report, which therefore has to outlive the call.
    shown = WatchPlan::make(status, std::make_pair(&checked, true), statusScope, now, calendar);
    // The stamp is the report's own generation time, 10:40 UTC, written in Prague time.
    EXPECT_EQ(shown.stamp, "dry run 11:40");
    ASSERT_FALSE(shown.rows.empty());
    EXPECT_EQ(shown.rows[0].dot, (DotPlan{DotPlan::Kind::filled, PlanColor::bad}));
    ASSERT_FALSE(shown.rows[0].problems.empty());
    EXPECT_EQ(shown.rows[0].problems[0].color, PlanColor::badInk);
}

} // namespace
} // namespace tessaline
