/*
 * Exercises the counts beside the popover's tabs, the sizing of the popover and its window, and
 * the cost figures kept for each review pass. The PopoverCounts fixture turns the inherited queue
 * data into a gate and re-review candidates, then hands the same scope, jobs, reviews and runs to
 * PopoverTabCounts::make under different searches. In the expected counts a missing value and a
 * zero differ: the first means no figure to show, the second a search that found nothing. The
 * layout and cost tests use no fixture and pass plain numbers, settings and run records.
 */
#include "core/popover_tab.h"

#include "core/bot_settings.h"
#include "core/cap_costs.h"
#include "core/manual_review.h"
#include "core/mr_search.h"
#include "core/popover_layout.h"
#include "core/project_scope.h"

#include "queue_lists_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace tessaline {
namespace {

// Tabs are compared in declared order, so the index that walks allPopoverTabs also walks the
// expected table; a new or moved tab needs the same change in both. The raw value has to survive
// the trip back through fromRaw.
TEST(PopoverTab, RawValuesAndTitles) {
    EXPECT_EQ(allPopoverTabs, (std::array{PopoverTab::overview, PopoverTab::runs, PopoverTab::queue}));
    EXPECT_EQ(popoverTabDefaultsKey, "popoverTab");
    const std::vector<std::pair<std::string_view, std::string_view>> expected{
        {"overview", "Přehled"}, {"runs", "Běhy"}, {"queue", "Fronta"}};
    for (std::size_t i = 0; i < allPopoverTabs.size(); ++i) {
        EXPECT_EQ(rawValue(allPopoverTabs[i]), expected[i].first);
        EXPECT_EQ(title(allPopoverTabs[i]), expected[i].second);
        EXPECT_EQ(fromRaw<PopoverTab>(expected[i].first), allPopoverTabs[i]);
    }
    // Reading is exact: a capital letter, a leading space, a trailing newline, the Czech title and
    // the empty string all fail to name a tab.
    for (const std::string_view other : {"Runs", "", " runs", "Přehled", "overview\n"})
        EXPECT_FALSE(fromRaw<PopoverTab>(other)) << other;
}

struct PopoverCounts : QueueListsFixture {
    // Declaration order matters here. The inherited state, scope, report and runs are built first,
    // then the gate, and only then the candidates that are computed from it; swapping these two
    // members would use the gate before it is initialised.
    ManualStart::Gate gate{state.inProgress, 2, false, scope};
    std::vector<RereviewCandidate> rereviews = report.rereviews(gate, runs);

    // Without a queue the optional stays empty, which make() must answer with a missing queue
    // count and not with 0.
    PopoverTabCounts counts(std::string_view text, bool withQueue = true) {
        std::optional<PopoverTabCounts::Queue> queue;
        if (withQueue) queue.emplace(PopoverTabCounts::Queue{report, rereviews});
        return PopoverTabCounts::make(MRSearch(text), scope, state.inProgress, report.humanReview, runs,
                                      queue);
    }
};

// Expected values stand in the order overview, runs, queue. An empty search leaves the overview
// without a count, while runs and queue still show their totals; any real search turns the
// overview into a number too, even if that is 0. A queue that was not passed stays missing in both
// situations.
TEST_F(PopoverCounts, PerTab) {
    struct Case {
        std::string text;
        bool withQueue;
        PopoverTabCounts expected;
    };
    // Without search: 7 visible decisions plus the skipped 112 from the re-review
    // section (the visible candidates are not counted twice).
    const std::vector<Case> cases{
        {"", true, {std::nullopt, 8, 8}},
        {"", false, {std::nullopt, 8, std::nullopt}},
        {"nothing-like-this", true, {0, 0, 0}},
        {"nothing-like-this", false, {0, 0, std::nullopt}},
        // 42: a job, a run, a decision.
        {"!42", true, {1, 1, 1}},
        // 112 lives only in the re-review section; "12" also finds 12, 120, 1234
        // and the run with ticket "ABC-12".
        {"12", true, {0, 4, 4}},
        {"dokumentace", true, {0, 0, 1}},
        // Jobs and items without project are of the default project; 44 is no
        // candidate and skipped.
        {"app!4", true, {3, 2, 3}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(counts(c.text, c.withQueue), c.expected) << c.text;
    // The queue's own counting must agree with the total that make() gives for an empty search.
    EXPECT_EQ(report.queueTabCount(rereviews, MRSearch::none(), scope), 8);
    // Counted from the candidates' decisions alone, as the other tabs do.
    const auto unhandled = report.unhandledRereviews(scope, runs);
    // Multisets ignore order but keep duplicates, so a decision listed twice on one side only
    // would still fail the comparison.
    std::multiset<std::string> ids, unhandledIds;
    for (const RereviewCandidate& candidate : rereviews)
        ids.insert(candidate.id());
    for (const DryRunReport::Decision* decision : unhandled)
        unhandledIds.insert(decision->id());
    EXPECT_EQ(unhandledIds, ids);
    EXPECT_EQ(report.queueTabCount(unhandled), 8);
    // The third member of Queue carries a total worked out beforehand. Without a search the result
    // agrees with it, but under "!42" the answer has to be 1, because the stored 8 covers the
    // whole queue.
    PopoverTabCounts::Queue known{report, rereviews, 8};
    EXPECT_EQ(
        PopoverTabCounts::make(MRSearch::none(), scope, state.inProgress, report.humanReview, runs, known)
            .queue,
        8);
    EXPECT_EQ(PopoverTabCounts::make(MRSearch("!42"), scope, state.inProgress, report.humanReview, runs,
                                     PopoverTabCounts::Queue{report, rereviews, 8})
                  .queue,
              1)
        << "a search counts the candidates themselves";
}

TEST_F(PopoverCounts, ARunsCountFoundAlreadyServesOnlyWithoutASearch) {
    const std::optional<PopoverTabCounts::Queue> none;
    // The run list is empty, so the 7 can come only from the last argument.
    EXPECT_EQ(PopoverTabCounts::make(MRSearch::none(), scope, {}, {}, {}, none, 7).runs, 7);
    // With a search the ready-made 7 must change nothing: the call with it and the call without it
    // give the same count.
    EXPECT_EQ(PopoverTabCounts::make(MRSearch("!42"), scope, {}, {}, runs, none, 7).runs,
              PopoverTabCounts::make(MRSearch("!42"), scope, {}, {}, runs, none).runs);
}

TEST(PopoverTabCountsElsewhere, OtherTabsWithMatches) {
    // Two matches in overview, none in runs, one in queue. elsewhere() leaves out the tab it is
    // asked about and those with zero matches, and keeps tab order, so asking from queue gives
    // overview alone.
    const PopoverTabCounts counts{2, 0, 1};
    using V = std::vector<PopoverTab>;
    EXPECT_EQ(counts.elsewhere(PopoverTab::runs), (V{PopoverTab::overview, PopoverTab::queue}));
    EXPECT_EQ(counts.elsewhere(PopoverTab::queue), (V{PopoverTab::overview}));
    EXPECT_EQ(counts.elsewhere(PopoverTab::overview), (V{PopoverTab::queue}));
    // Missing counts are treated like zeros by elsewhere(), so only runs with its 3 is offered,
    // but operator[] still reports them as missing.
    const PopoverTabCounts noSearch{std::nullopt, 3, std::nullopt};
    EXPECT_EQ(noSearch.elsewhere(PopoverTab::queue), (V{PopoverTab::runs}));
    EXPECT_EQ(noSearch.elsewhere(PopoverTab::runs), V{});
    EXPECT_EQ(noSearch[PopoverTab::overview], std::nullopt);
    EXPECT_EQ(noSearch[PopoverTab::runs], 3);
    EXPECT_EQ(noSearch[PopoverTab::queue], std::nullopt);
    const PopoverTabCounts none{0, 0, 0};
    for (const PopoverTab tab : allPopoverTabs)
        EXPECT_EQ(none.elsewhere(tab), V{});
}

// The override wins when it reads as a finite number above zero; otherwise the visible height is
// used, and 800 when there is none. Spaces and tabs around the number are accepted, yet a trailing
// newline is not, so "600\n" falls back to 700. "1e400" does not fit a double and falls back as
// well.
TEST(PopoverLayout, ScreenHeight) {
    struct Case {
        std::optional<double> visible;
        std::optional<std::string_view> override;
        double expected;
    };
    const std::vector<Case> cases{
        {700, " \t600 ", 600},
        {std::nullopt, "600", 600},
        {700, "0", 700},
        {700, "-5", 700},
        {700, "vysoká", 700},
        {700, "inf", 700},
        {700, "1e400", 700},
        {700, "600\n", 700},
        {700, "", 700},
        {std::nullopt, "0", 800},
        {std::nullopt, std::nullopt, 800},
        {700, std::nullopt, 700},
        {700, "612.5", 612.5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PopoverLayout::screenHeight(c.visible, c.override), c.expected) << c.override.value_or("-");
}

TEST(PopoverLayout, BodyAndWindowHeights) {
    // 800 less 44 is 756, and the result is 16 below that. The same sum for 200 would give 140, so
    // the 160 on the next line shows a lower bound.
    EXPECT_EQ(PopoverLayout::maxBodyHeight(800, 44), 740);
    EXPECT_EQ(PopoverLayout::maxBodyHeight(200, 44), 160);
    EXPECT_EQ(PopoverLayout::windowFitDelay, 0.2);
    // The wanted height is rounded up to the pixel grid of the scale before it is compared with
    // the current one. At scale 2 the step is half a point: 300.2 becomes 300.5, only 0.5 away
    // from 300, so no resize is asked for.
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(300.2, 300, 2), std::nullopt);
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(310, 300, 2), 310);
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(300.6, 299.4, 2), 301); // 1.6 away after alignment
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(250.1, 300, 1), 251);
    // Heights that are zero, negative or not a number, and a scale of zero, give no height at all,
    // so the caller has nothing to apply.
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(0, 300, 2), std::nullopt);
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(310, 300, 0), std::nullopt);
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(-1, 300, 2), std::nullopt);
    EXPECT_EQ(PopoverLayout::fittedWindowHeight(std::nan(""), 300, 2), std::nullopt);
}

// A missing model leaves that whole pass out of the record, and the cost given beside it is
// ignored.
RunRecord costed(std::optional<std::string> pass1Model, double cost1, std::optional<std::string> pass2Model,
                 double cost2) {
    RunRecord run;
    run.outcome = "posted";
    if (pass1Model) run.pass1 = RunRecord::Pass{pass1Model, std::nullopt, cost1, {}, {}};
    if (pass2Model) run.pass2 = RunRecord::Pass{pass2Model, std::nullopt, cost2, {}, {}};
    return run;
}

TEST(CapCosts, PassOneOfTheConfiguredFamilyAndPassTwoByBudgetKey) {
    // The first pass counts runs whose model belongs to the configured family, so "sonnet" and
    // "claude-sonnet-4-5" both count and the opus and haiku runs do not. The second pass is
    // grouped by budget key, after the whitespace around the model name is removed.
    BotSettings settings;
    settings.pass1Model = "claude-sonnet-4-5";
    settings.pass2BudgetsUsd = {{"opus", 12}, {"claude-opus-4-1", 20}};
    const std::vector<RunRecord> runs{
        costed("sonnet", 0.2, "claude-opus-4-1", 1.0), // own budget: counted under its name
        costed("claude-sonnet-4-5", 0.4, " claude-opus-4-1\n", 3.0),
        costed("opus", 9, "claude-opus-4-5", 2.0),   // no budget of its own: its family
        costed(std::nullopt, 0, "gpt-5-codex", 0.5), // no family: its name
        costed("haiku", 0.1, "opus", 0),             // free second pass: left out
    };
    const CapCosts costs = CapCosts::make(runs, settings);
    // Two runs, the highest at 0.4. The odd last digit is what doubles give for (0.2 + 0.4) / 2,
    // so the sum has to be taken in a way that yields the same rounding.
    EXPECT_EQ(costs.pass1, (PassCosts{2, 0.4, 0.30000000000000004, 0}));
    EXPECT_EQ(costs.pass2, (std::map<std::string, PassCosts>{
                               {"claude-opus-4-1", PassCosts{2, 3.0, 2.0, 0}},
                               {"opus", PassCosts{1, 2.0, 2.0, 0}},
                               {"gpt-5-codex", PassCosts{1, 0.5, 0.5, 0}},
                           }));

    // The configured family is now haiku, so a lone sonnet run without a second pass adds nothing
    // and the result equals an empty one.
    settings.pass1Model = "claude-haiku-4-5";
    EXPECT_EQ(CapCosts::make({costed("sonnet", 1, std::nullopt, 0)}, settings), CapCosts{});
    EXPECT_EQ(CapCosts::make({}, settings), CapCosts{});
}

} // namespace
} // namespace tessaline
