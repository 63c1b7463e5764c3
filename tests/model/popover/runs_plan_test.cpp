// The problems section and the runs tab: run rows, the filter bar, the empty
// captions and the days.
#include "model/popover/runs_plan.h"

#include "core/labels_detail.h"
#include "core/queue_lists_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaline {
namespace {

// Shared clock and time zone for the run lists. Noon UTC is 13:00 in Prague on this date, well
// away from midnight, so small shifts in time stay within the same local day.
struct RunsPlanTest : QueueListsFixture {
    Calendar calendar{"Europe/Prague"};
    Date now = *ISODate::parse("2025-03-07T12:00:00Z");

    // Both the parse and the conversion have to succeed, since the result is dereferenced without
    // a check; the JSON needs whatever RunRecord::from requires.
    RunRecord run(const char* json) const { return *RunRecord::from(JSONValue::parse(json)); }
};

TEST_F(RunsPlanTest, RowMarkersTonesAndErrorLines) {
    // The chip prefers the recommendation: a failed run with HOLD shows HOLD, and only without one
    // does it show the failure label. An unknown recommendation is shown as written in a neutral
    // tone. The error line is separate, so the first case has both, and the last has neither
    // because it carries no error text.
    const struct {
        const char* json;
        std::optional<std::string> chip;
        PlanTone chipTone;
        std::optional<RunRecord::ErrorTone> errorTone;
    } cases[] = {
        {R"({"iid":1,"outcome":"failed","recommendation":"HOLD","error":"pass1 failed: x"})", "HOLD", PlanTone::hold,
         RunRecord::ErrorTone::failure},
        {R"({"iid":2,"outcome":"failed","error":"pass1 failed: x"})", "SELHALO", PlanTone::bad,
         RunRecord::ErrorTone::failure},
        {R"({"iid":3,"outcome":"posted","recommendation":"APPROVE"})", "APPROVE", PlanTone::good, std::nullopt},
        {R"({"iid":4,"outcome":"posted","recommendation":"MAYBE"})", "MAYBE", PlanTone::neutral, std::nullopt},
        {R"({"iid":5,"outcome":"publish_failed"})", std::nullopt, PlanTone::neutral, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto row = RunRowPlan::make(run(c.json), PlanTone::neutral, false, scope, {}, now, calendar);
        if (c.chip) {
            ASSERT_EQ(row.row.chips.size(), 1u) << c.json;
            EXPECT_EQ(row.row.chips[0].text, *c.chip);
            EXPECT_EQ(row.row.chips[0].tone, c.chipTone);
            EXPECT_TRUE(row.row.chips[0].dot);
        } else {
            EXPECT_TRUE(row.row.chips.empty()) << c.json;
        }
        // Maps a missing error line to an empty optional, so one comparison covers both its
        // absence and its tone.
        EXPECT_EQ(row.error ? std::optional(row.error->tone) : std::nullopt, c.errorTone) << c.json;
    }
}

// Missing or unknown values degrade one by one: no title, "?" for the author and no trailing
// label. The link help therefore starts with a newline, its title part being empty. Markup in the
// error is kept literally in the help.
TEST_F(RunsPlanTest, ARunWithoutProjectTitleOrKnownKindStillReads) {
    const auto row = RunRowPlan::make(run(R"({"iid":9,"outcome":"weird","kind":"??","error":"<b>x</b>"})"),
                                      PlanTone::neutral, false, scope, {}, now, calendar);
    EXPECT_EQ(row.row.number, "!9");
    EXPECT_EQ(row.row.title, std::nullopt);
    EXPECT_EQ(row.row.linkHelp, "\n" + std::string(Labels::mrLinkHint));
    EXPECT_EQ(row.row.author, "?");
    EXPECT_EQ(row.row.trailing, std::nullopt);
    EXPECT_FALSE(row.archiveEnabled);
    EXPECT_EQ(row.row.accessories, 1);
    ASSERT_TRUE(row.error);
    EXPECT_EQ(row.error->help, "<b>x</b>");
}

// The row's tint follows the error's tone: needs_attention gives hold and failed gives bad. These
// rows can be dismissed, and they count two accessories where the plain row in the test above
// counts one. The archive button is enabled for the run that has an archive path.
TEST_F(RunsPlanTest, ProblemsAreTintedByTheirErrorTone) {
    const std::vector<RunRecord> problems{
        run(R"({"iid":1,"outcome":"needs_attention","error":"closed","finishedAt":"2025-03-07T11:00:00Z"})"),
        run(R"({"iid":2,"outcome":"failed","error":"pass1 failed","archivePath":"/tmp/a"})"),
    };
    auto shown = ProblemsPlan::make(problems, {}, scope, {}, now, calendar);
    ASSERT_EQ(shown.rows.size(), 2u);
    EXPECT_EQ(shown.count, "2");
    EXPECT_EQ(shown.rows[0].tone, PlanTone::hold);
    EXPECT_EQ(shown.rows[0].error->tone, RunRecord::ErrorTone::attention);
    EXPECT_EQ(shown.rows[1].tone, PlanTone::bad);
    EXPECT_TRUE(shown.rows[1].dismissible);
    EXPECT_EQ(shown.rows[1].row.accessories, 2);
    EXPECT_TRUE(shown.rows[1].archiveEnabled);
    // A search that matches none of the problems hides the section just as an empty list does.
    EXPECT_FALSE(ProblemsPlan::make(problems, MRSearch("!77"), scope, {}, now, calendar).visible());
    EXPECT_FALSE(ProblemsPlan::make({}, {}, scope, {}, now, calendar).visible());
}

TEST_F(RunsPlanTest, FilterBar) {
    StoredRunFilterValues stored;
    auto shown = RunsPlan::make(runs, stored, {}, scope, {}, now, calendar);
    ASSERT_TRUE(shown.bar.projectMenu);
    EXPECT_EQ(shown.bar.projectMenu->text, "Všechny projekty");
    EXPECT_EQ(shown.bar.projectMenu->tone, PlanTone::neutral);
    // Four items are the three projects of the scope plus the leading entry for all of them, which
    // is stored as an empty string.
    ASSERT_EQ(shown.bar.projectMenu->items.size(), 4u);
    EXPECT_EQ(shown.bar.projectMenu->items[0].stored, "");
    EXPECT_EQ(shown.bar.projectMenu->items[1].stored, "group/app");
    ASSERT_EQ(shown.bar.pills.size(), 3u);
    EXPECT_EQ(shown.bar.pills[0].text, "HOLD");
    EXPECT_EQ(shown.bar.pills[1].text, "APPROVE");
    EXPECT_EQ(shown.bar.pills[2].text, "Chyby 2");
    EXPECT_EQ(shown.bar.pills[2].storedWhenToggled, "problem");
    EXPECT_EQ(shown.bar.periodText, "dnes a včera");

    // Stored filters are text and may hold names that are no longer known. "bogus" is ignored when
    // the pills are drawn and disappears from the value written by the next toggle.
    stored.kinds = "hold,bogus,problem";
    stored.project = "group/lib";
    stored.period = "week";
    shown = RunsPlan::make(runs, stored, {}, scope, {}, now, calendar);
    EXPECT_EQ(shown.bar.projectMenu->text, scope.listName("group/lib"));
    EXPECT_EQ(shown.bar.projectMenu->tone, PlanTone::brand);
    EXPECT_TRUE(shown.bar.pills[0].on);
    EXPECT_FALSE(shown.bar.pills[1].on);
    EXPECT_EQ(shown.bar.pills[0].storedWhenToggled, "problem") << "foreign names are dropped on the first toggle";
    // Toggling APPROVE on inserts it between the other two: the stored list follows the order of
    // the pills, not the order of the clicks.
    EXPECT_EQ(shown.bar.pills[1].storedWhenToggled, "hold,approve,problem");
    EXPECT_EQ(shown.bar.pills[2].text, "Chyby 1") << "the project narrows the count, the kinds do not";
    EXPECT_EQ(shown.bar.periodText, "7 dní");

    scope = ProjectScope{{"group/app"}, "group/app", {}};
    EXPECT_FALSE(RunsPlan::make(runs, {}, {}, scope, {}, now, calendar).bar.projectMenu);
}

TEST(RunFilterBarLayout, OneRowWhenEverythingFits) {
    // project 120 + pills 50, 70, 60 + gap 4 + period 80 + five spacings of 6 = 414.
    const struct {
        int project;
        int available;
        bool oneRow;
    } cases[] = {{120, 414, true}, {120, 413, false}, {0, 288, true}, {0, 287, false}, {120, 10, false}};
    // The limit is inclusive: 414 fits and 413 does not. Without a project menu both its 120 and
    // one spacing fall away, which leaves 414 - 126 = 288.
    for (const auto& c : cases)
        EXPECT_EQ(RunFilterBarPlan::fitsOneRow(c.project, {50, 70, 60}, 80, c.available), c.oneRow)
            << c.project << " " << c.available;
}

TEST_F(RunsPlanTest, EmptyCaptionsAndDays) {
    EXPECT_EQ(RunsPlan::make({}, {}, {}, scope, {}, now, calendar).empty, "Žádné běhy.");
    StoredRunFilterValues narrowed;
    narrowed.kinds = "approve";
    EXPECT_EQ(RunsPlan::make({}, narrowed, {}, scope, {}, now, calendar).empty, "Filtru neodpovídá žádný běh.");
    // An active search suppresses the caption, even though the list is empty and a filter is set.
    EXPECT_EQ(RunsPlan::make({}, narrowed, MRSearch("x"), scope, {}, now, calendar).empty, std::nullopt);

    // The default period covers today and yesterday, yet one day comes back: a day without runs
    // gets no heading.
    const auto shown = RunsPlan::make(runs, {}, {}, scope, {}, now, calendar);
    ASSERT_EQ(shown.days.size(), 1u);
    EXPECT_EQ(shown.days[0].title, "Dnes");
    EXPECT_EQ(shown.days[0].rows.size(), runs.size() - 1) << "the run placed at no moment is left out";
}

TEST_F(RunsPlanTest, AHundredThousandRunsAreCutAndCounted) {
    std::vector<RunRecord> history;
    history.reserve(100'000);
    for (int i = 0; i < 100'000; ++i) {
        auto copy = runs.front();
        copy.iid = i;
        // One second apart, the oldest run is 99,999 s back, about 27.8 hours, which is the
        // morning of 6 March in Prague. All of them fall within the default today and yesterday,
        // so the period removes none and the cut alone explains the missing rows.
        copy.finishedAt = now - std::chrono::seconds(i);
        history.push_back(std::move(copy));
    }
    const auto shown = RunsPlan::make(history, {}, {}, scope, {}, now, calendar);
    std::size_t rows = 0;
    // Summed over the days because the limit applies to the whole list, not to each day.
    for (const auto& day : shown.days) rows += day.rows.size();
    EXPECT_EQ(rows, popoverRowLimit);
    ASSERT_TRUE(shown.more);
    EXPECT_EQ(*shown.more, "… a ještě " + std::to_string(100'000 - popoverRowLimit) + " řádků");
}

// A list that keeps its rows' plans between drawings plans again only the
// rows whose runs changed, and all of them when what every row depends on
// changed: the plans are those made without it.
TEST_F(RunsPlanTest, AKeptPlanIsMadeAgainOnlyForAChangedRun) {
    // Hides the fixture's member of the same name, so the steps below edit and extend only this
    // list.
    std::vector<RunRecord> runs;
    // The hour is i % 10, so the runs fall between 00:00 and 09:00 UTC, all on the same Prague
    // day. The different ids and numbers keep the rows distinct.
    for (int i = 0; i < 30; ++i)
        runs.push_back(run(("{\"id\":\"r" + std::to_string(i) + "\",\"iid\":" + std::to_string(100 + i) +
                            ",\"outcome\":\"posted\",\"recommendation\":\"APPROVE\",\"author\":\"eva\","
                            "\"finishedAt\":\"2025-03-07T0" + std::to_string(i % 10) + ":00:00.000Z\"}")
                               .c_str()));
    StoredRunFilterValues stored;
    RunRowMemo memo;
    // Requires the kept plan to equal one made without the memo, then returns the running total of
    // plans made. The caller subtracts the earlier total to get the share of this drawing.
    const auto draw = [&](Date at, const Calendar& in) {
        const auto kept = RunsPlan::make(runs, stored, {}, scope, {}, at, in, nullptr, &memo);
        EXPECT_EQ(kept, RunsPlan::make(runs, stored, {}, scope, {}, at, in));
        return memo.madeCount();
    };
    // The steps share one memo and one list, so their order is part of the test. The added run
    // raises the total from 30 to 31, which is why the last two steps expect 31. On the next day
    // the runs count as yesterday's and stay within the default period, so they are all still
    // drawn.
    const struct Step {
        const char* what;
        std::function<void()> change;
        Date at;
        Calendar calendar;
        std::size_t made; // plans made by the drawing
    } steps[] = {
        {"first drawing", [] {}, now, calendar, 30},
        {"nothing changed", [] {}, now, calendar, 0},
        {"one run's outcome", [&] { runs[7].outcome = SharedText("failed"); }, now, calendar, 1},
        {"a new run", [&] { runs.push_back(run(R"({"id":"new","iid":999,"outcome":"posted","finishedAt":"2025-03-07T11:00:00.000Z"})")); },
         now, calendar, 1},
        {"later the same day", [] {}, now + std::chrono::hours(1), calendar, 0},
        {"the next day tells other times", [] {}, now + std::chrono::hours(24), calendar, 31},
        {"another time zone", [] {}, now + std::chrono::hours(24), Calendar("UTC"), 31},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Read before draw() so that the difference covers this step alone.
        const std::size_t before = memo.madeCount();
        EXPECT_EQ(draw(step.at, step.calendar) - before, step.made);
    }
}

} // namespace
} // namespace tessaline
