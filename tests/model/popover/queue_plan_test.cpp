// The queue tab: the refresh button and its cool-down, the notes, the rows'
// dots and action labels, the failures and the summary; the re-review list.
#include "model/popover/queue_plan.h"

#include "core/labels_codes.h"
#include "core/labels_queue.h"
#include "core/queue_lists_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tessaline {
namespace {

// Builds a queue decision from the parts the tests vary. The author is the same for each one, and
// members not named here keep their defaults, so these decisions carry no own-review or re-review
// state of their own.
DryRunReport::Decision decision(std::optional<std::string> project, std::int64_t iid, std::string title,
                                std::string action, std::string reason) {
    DryRunReport::Decision made;
    made.project = std::move(project);
    made.iid = iid;
    made.author = "karel";
    made.title = std::move(title);
    made.action = std::move(action);
    made.reason = std::move(reason);
    return made;
}

// Pins rounding and clamping together. 541 s is just over nine minutes and gives 10, while 540 s
// is exactly nine and stays 9. Zero, negative and NaN inputs give 0, and 1e300 is held at the
// largest 32-bit value because converting such a double straight to an integer would be undefined.
TEST(QueuePlanCooldown, RoundsRemainingMinutesUp) {
    const struct {
        double seconds;
        std::int64_t minutes;
    } cases[] = {{599, 10}, {541, 10}, {540, 9}, {60, 1}, {59.5, 1}, {0.2, 1}, {0, 0}, {-3, 0},
                 {std::nan(""), 0}, {1e300, std::numeric_limits<std::int32_t>::max()}};
    for (const auto& c : cases) EXPECT_EQ(QueuePlan::cooldownMinutes(c.seconds), c.minutes) << c.seconds;
}

// Shared inputs for the queue plan. The tests change these members first and then call plan(),
// which reads them at that moment, so an assignment made after the call has no effect on a plan
// already returned.
struct QueuePlanTest : QueueListsFixture {
    Calendar calendar{"Europe/Prague"};
    // 10:40 UTC is 11:40 in Prague on this winter date, so local times in the expected texts are
    // one hour ahead of the UTC inputs.
    Date now = parseDate("2025-03-07T10:40:00Z");
    std::optional<std::string> queueError, tickQueueError;
    // A copy taken after the base fixture is constructed, which is what makes reading state in
    // this initializer valid. Changing it leaves state itself as it was.
    std::vector<BotState::InProgressJob> running = state.inProgress;

    // The parse result is dereferenced without a check, so the text has to be a valid ISO date.
    static Date parseDate(const char* text) { return *ISODate::parse(text); }

    // Passes the fixture's members on in the positional order that make() expects. The cool-down
    // is in seconds, while the plan shows it in minutes.
    QueuePlan plan(const NewestQueue& queue, const MRSearch& search = {}, bool loading = false,
                   double cooldown = 0) const {
        return QueuePlan::make(
            {queue, running, runs, scope, search, loading, queueError, tickQueueError, cooldown, now, calendar});
    }
    // Holds the address of the caller's report and does not copy it. The report must be a named
    // object that outlives the use of the returned pair, since a temporary would leave the pointer
    // dangling.
    NewestQueue tick(const DryRunReport& r) const { return std::make_pair(&r, false); }
};

TEST_F(QueuePlanTest, BeforeAnyTickOnlyTheHeadingAndTheNote) {
    auto shown = plan(std::nullopt);
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.refreshTitle, "Obnovit teď");
    EXPECT_TRUE(shown.refreshEnabled);
    EXPECT_EQ(shown.note, "Bot zatím nezapsal žádný tick (queue.json).");
    EXPECT_FALSE(shown.summary);
    EXPECT_FALSE(shown.stamp);

    // Still no queue, but with a fetch in progress: the button changes its title, is disabled, and
    // the missing-tick note gives way.
    shown = plan(std::nullopt, {}, true);
    EXPECT_EQ(shown.refreshTitle, "Načítám…");
    EXPECT_FALSE(shown.refreshEnabled);
    EXPECT_FALSE(shown.note) << "a running fetch shows no note";

    // The cool-down alone disables the button, without any fetch running. 541 s is rounded up,
    // hence 10 minutes in the caption.
    shown = plan(std::nullopt, {}, false, 541);
    EXPECT_FALSE(shown.refreshEnabled);
    EXPECT_EQ(shown.cooldown, "Znovu za 10 min");
}

// The two errors are set one after the other, and the first stays set when the second is added.
// That way the last checks show precedence and not just that either error can appear. An error
// also replaces the note about the missing tick.
TEST_F(QueuePlanTest, AFailedFetchTakesPrecedenceOverTheUnreadableQueueFile) {
    tickQueueError = "queue.json: neplatný JSON";
    EXPECT_EQ(plan(std::nullopt).error, "queue.json: neplatný JSON");
    queueError = "tick --dry-run selhal";
    const auto shown = plan(std::nullopt);
    EXPECT_EQ(shown.error, "tick --dry-run selhal");
    EXPECT_FALSE(shown.note);
}

TEST_F(QueuePlanTest, RowsOfTheNewestQueue) {
    DryRunReport withMore = report;
    // Both are appended at the end, so the fixture's own rows keep indexes 0 to 6 and these two
    // become 7 and 8 in the table below.
    withMore.decisions.push_back(decision("group/lib", 500, "Čeká na pipeline", "wait", "pipeline-running"));
    withMore.decisions.push_back(decision("group/lib", 501, "Neznámá akce", "zzz", "?"));
    const auto shown = plan(tick(withMore));
    EXPECT_EQ(shown.stamp, "z ticku 11:00");
    // Skipped decisions are never rows.
    std::vector<std::string> keys;
    for (const auto& row : shown.rows) keys.push_back(row.row.key);
    // The order matters as much as the keys, because the cases below address rows by index. Keys
    // come in several forms: a bare number, a project path with a number, and a path that starts
    // with a host.
    EXPECT_EQ(keys, (std::vector<std::string>{"group/app!42", "7", "group/lib!12", "github.com/acme/api!120",
                                              "group/lib!1234", "group/app!45", "group/app!46", "group/lib!500",
                                              "group/lib!501"}));
    // Index 8 covers an action the labels do not know: its raw name is shown in a neutral ink with
    // a neutral ring, so an unfamiliar value stays readable and the row is not dropped.
    const struct {
        std::size_t index;
        std::string label;
        PlanColor ink;
        DotPlan dot;
    } cases[] = {
        {0, "běží", PlanColor::brandInk, {DotPlan::Kind::status, PlanColor::brand}},
        {1, "doběhlo", PlanColor::ink3, {DotPlan::Kind::filled, PlanColor::ink3}},
        {2, "k review", PlanColor::goodInk, {DotPlan::Kind::filled, PlanColor::brand}},
        {6, "delta re-review", PlanColor::goodInk, {DotPlan::Kind::filled, PlanColor::brand}},
        {7, "čeká", PlanColor::holdInk, {DotPlan::Kind::ring, PlanColor::warn}},
        {8, "zzz", PlanColor::ink3, {DotPlan::Kind::ring, PlanColor::ink3}},
    };
    for (const auto& c : cases) {
        const auto& row = shown.rows.at(c.index).row;
        EXPECT_EQ(row.trailing, c.label) << c.index;
        EXPECT_EQ(row.trailingColor, c.ink) << c.index;
        EXPECT_EQ(row.dot, c.dot) << c.index;
    }
    // A finished entry explains itself and shows no reason.
    EXPECT_EQ(shown.rows[1].row.trailingHelp, Labels::queueFinishedHelp);
    EXPECT_EQ(shown.rows[1].row.detail, std::nullopt);
    EXPECT_EQ(shown.rows[2].row.detail, "(" + Labels::reason("eligible") + ")");
    EXPECT_EQ(shown.rows[2].row.trailingHelp, "");
    ASSERT_TRUE(shown.summary);
    // The expected text is built from the same jobs, runs and scope as the plan. Different inputs
    // here could classify entries differently and change the counts.
    EXPECT_EQ(*shown.summary, withMore.summary(withMore.entries(running, runs, scope)));
    ASSERT_EQ(shown.failures.size(), 2u);
    // Direction controls are stripped before comparing, since the displayed text may wrap its
    // parts in invisible isolation marks that the plain expected string lacks.
    EXPECT_EQ(withoutDirectionControls(shown.failures[1].text),
              scope.mr(12, "group/lib") + " chyba: diff too large");
}

// Rows kept between drawings: a changed decision is planned again alone, a
// job that starts replans its row, another scope all of them; the plans are
// those made without keeping.
TEST_F(QueuePlanTest, AKeptRowIsPlannedAgainOnlyWhenItsEntryChanged) {
    // The report, the jobs and the scope are local copies because the steps below edit them one at
    // a time. Each step builds on the state and on the memo left by the step before.
    DryRunReport shownReport = report;
    QueueRowMemo memo;
    std::vector<BotState::InProgressJob> jobs = running;
    ProjectScope shownScope = scope;
    QueuePlan last;
    // Draws twice from equal inputs, once with the memo and once without, and requires equal
    // plans. The return value is the growth of madeCount() during this drawing, as the counter
    // itself runs on across drawings.
    const auto draw = [&] {
        const std::size_t before = memo.madeCount();
        last = QueuePlan::make({tick(shownReport), jobs, runs, shownScope, {}, false, queueError, tickQueueError, 0,
                                now, calendar, &memo});
        EXPECT_EQ(last, QueuePlan::make({tick(shownReport), jobs, runs, shownScope, {}, false, queueError,
                                         tickQueueError, 0, now, calendar}));
        return memo.madeCount() - before;
    };
    const std::size_t first = draw(); // fills `last`: read it only afterwards
    const std::size_t rows = last.rows.size();
    EXPECT_EQ(first, rows);
    // With more than two rows, planning one row again can be told apart from planning all of them.
    ASSERT_GT(rows, 2u);
    EXPECT_EQ(draw(), 0u) << "nothing changed";
    // Changes the first decision that is not skipped. A skipped one has no row, so editing it
    // could not produce the single replanned row expected next.
    for (auto& decision : shownReport.decisions) {
        if (decision.action == "skip") continue;
        decision.title += " (upraveno)";
        break;
    }
    EXPECT_EQ(draw(), 1u) << "one title";
    // Counted from the last drawing before the jobs are cleared, because the next draw()
    // overwrites it and the running flags would be gone.
    const auto runningRows = std::count_if(last.rows.begin(), last.rows.end(), [](const auto& row) { return row.entry.running; });
    ASSERT_GT(runningRows, 0);
    jobs.clear();
    EXPECT_EQ(draw(), std::size_t(runningRows)) << "the rows whose review stopped running";
    shownScope.defaultPath = "group/other";
    EXPECT_EQ(draw(), rows) << "another scope";
}

TEST_F(QueuePlanTest, NotesWhenNothingWaits) {
    DryRunReport allRunning = report;
    // The first decision is the merge request already under review, so nothing further waits and
    // the note says "nothing else". Errors are cleared too, since a failure would suppress the
    // note, as the end of this test shows.
    allRunning.decisions = {report.decisions[0]};
    allRunning.errors.clear();
    EXPECT_EQ(plan(tick(allRunning)).note, "Nic dalšího nečeká na review.");
    allRunning.decisions.clear();
    EXPECT_EQ(plan(tick(allRunning)).note, "Nic nečeká na review.");
    DryRunReport::Failure failure;
    failure.project = "group/lib";
    failure.message = "403 Forbidden";
    allRunning.errors = {failure};
    const auto shown = plan(tick(allRunning));
    EXPECT_FALSE(shown.note) << "errors alone: only the failure rows";
    ASSERT_EQ(shown.failures.size(), 1u);
    EXPECT_EQ(withoutDirectionControls(shown.failures[0].text),
              scope.listName("group/lib") + " chyba: 403 Forbidden");
    EXPECT_EQ(shown.failures[0].help, "403 Forbidden");
}

TEST_F(QueuePlanTest, ASearchWithoutMatchesHidesTheSectionAndMatchesHideTheSummary) {
    EXPECT_FALSE(plan(tick(report), MRSearch("nicnenajde")).visible);
    // The search narrows the queue to one row. The summary describes the whole queue, so it is
    // left out while only part of the queue is shown.
    const auto shown = plan(tick(report), MRSearch("!1234"));
    EXPECT_TRUE(shown.visible);
    EXPECT_EQ(shown.rows.size(), 1u);
    EXPECT_FALSE(shown.summary);
    EXPECT_FALSE(shown.note);
}

TEST_F(QueuePlanTest, AHugeQueueOverALongHistoryIsCutAndCounted) {
    DryRunReport big;
    big.generatedAt = report.generatedAt;
    // Numbers run from 1 to 5000, one decision each. With 4750 rows reported as left out, 250 are
    // shown.
    for (int i = 0; i < 5000; ++i)
        big.decisions.push_back(decision("group/app", i + 1, "MR " + std::to_string(i), "go", "eligible"));
    std::vector<RunRecord> history(100'000, runs.front());
    // Numbers cycle through 1 to 7000: index 6999 gets 7000 and index 7000 starts again at 1. Each
    // of the 5000 decisions therefore has several runs with its number in the history.
    for (std::size_t i = 0; i < history.size(); ++i) history[i].iid = static_cast<std::int64_t>(i % 7000) + 1;
    const auto shown = QueuePlan::make(
        {tick(big), running, history, scope, {}, false, queueError, tickQueueError, 0, now, calendar});
    EXPECT_EQ(shown.rows.size(), popoverRowLimit);
    EXPECT_EQ(shown.more, "… a ještě 4750 řádků");
    ASSERT_TRUE(shown.summary);
    // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
    // rest of the summary to the next check.
    EXPECT_EQ(shown.summary->rfind("5000 otevřených MR", 0), 0u) << "the summary counts every entry";
    EXPECT_EQ(*shown.summary, big.summary(big.entries(running, history, scope)))
        << "entries past the rows shown count as running and ready too";
}

TEST_F(QueuePlanTest, RereviewCandidates) {
    // A cap of 5 leaves room beside the two reviews in progress, so the start buttons in the first
    // part are enabled.
    const auto gate = ManualStart::Gate::make(state, {}, 5, false, scope);
    EXPECT_FALSE(RereviewPlan::make(std::nullopt, gate, runs, {}, false, now, now, calendar).visible);

    auto shown = RereviewPlan::make(tick(report), gate, runs, {}, true, now, now, calendar);
    ASSERT_TRUE(shown.visible);
    ASSERT_FALSE(shown.rows.empty());
    EXPECT_EQ(shown.count, std::to_string(shown.rows.size()));
    EXPECT_EQ(shown.note, "MR s novým commitem od posledního review bota. Automatické re-review je zapnuté: bot "
                          "je zkontroluje sám po klidové době.");
    // A row carries either the earlier verdict as a chip or, when there is none, a warning ring.
    for (const auto& row : shown.rows) {
        if (row.candidate.rereview.verdict) {
            ASSERT_EQ(row.row.chips.size(), 1u);
            EXPECT_EQ(row.row.chips[0].text, *row.candidate.rereview.verdict);
            EXPECT_FALSE(row.row.dot);
        } else {
            EXPECT_EQ(row.row.dot, (DotPlan{DotPlan::Kind::ring, PlanColor::warn}));
        }
        EXPECT_TRUE(row.buttonEnabled);
        EXPECT_EQ(row.buttonHelp, RereviewPlan::startHelp);
    }

    // The same two running reviews now fill a cap of 2. The rows remain listed, but their buttons
    // are disabled and the help text gives the reason.
    const auto full = ManualStart::Gate::make(state, {}, 2, false, scope);
    shown = RereviewPlan::make(tick(report), full, runs, {}, false, now, now, calendar);
    for (const auto& row : shown.rows) {
        EXPECT_FALSE(row.buttonEnabled);
        EXPECT_EQ(row.buttonHelp, "Běží 2 z 2 review najednou. Strop mění Nastavení → Bot → Souběh review.");
    }
    EXPECT_FALSE(RereviewPlan::make(tick(report), gate, runs, MRSearch("zzz"), false, now, now, calendar).visible);

    // Kept between drawings: the plans are those made without keeping; a
    // gate that blocks every start and another day plan every row again.
    RereviewRowMemo memo;
    const auto candidates = report.rereviews(gate, runs);
    // Compares a kept plan with a fresh one and returns how many rows were planned. The same
    // moment is passed for both date arguments, so they move together when the day changes.
    const auto kept = [&](const ManualStart::Gate& with, Date at) {
        const std::size_t before = memo.madeCount();
        EXPECT_EQ(RereviewPlan::fromCandidates(candidates, with, {}, false, at, at, calendar, &memo),
                  RereviewPlan::fromCandidates(candidates, with, {}, false, at, at, calendar));
        return memo.madeCount() - before;
    };
    // These four calls depend on their order, as each compares with what the previous one left in
    // the memo: the first fills it, the second reuses all rows, the third changes only the gate
    // and the fourth only the day.
    EXPECT_EQ(kept(gate, now), shown.rows.size());
    EXPECT_EQ(kept(gate, now), 0u);
    EXPECT_EQ(kept(full, now), shown.rows.size());
    EXPECT_EQ(kept(full, now + std::chrono::hours(24)), shown.rows.size());

    // A queue with no decisions differs from no queue at all: the section stays visible and
    // explains itself with a note, where the std::nullopt case at the top of this test hides it.
    DryRunReport none = report;
    none.decisions.clear();
    shown = RereviewPlan::make(tick(none), gate, runs, {}, false, now, now, calendar);
    EXPECT_TRUE(shown.visible);
    EXPECT_FALSE(shown.count);
    EXPECT_EQ(shown.note, "Žádné MR nemá od posledního review bota nový commit. Automatické re-review je "
                          "vypnuté: znovu je zkontroluješ odsud.");
}

} // namespace
} // namespace tessaline
