/*
 * Turns run records into the rows of the problems section and the runs tab, and the stored filter
 * into the tab's filter bar. Both lists get their rows from runRow, which builds one with
 * RunRowPlan::make or takes it from the caller's memo. A memo must be told of the drawing by begin
 * before the first row is asked for. It keeps rows by run id, so list keys are made unique only on
 * the copy it returns. Both lists stop at popoverRowLimit and count the rest in a note.
 */
#include "model/popover/runs_plan.h"

#include "core/labels.h"
#include "core/labels_detail.h"
#include "core/labels_run_error.h"
#include "core/labels_runs.h"
#include "core/run_days.h"
#include "model/popover/queue_plan.h"

#include <algorithm>

namespace tessaline {

RunRowPlan RunRowPlan::make(RunRecord record, PlanTone tone, bool dismissible, const ProjectScope& scope,
                            const std::vector<std::optional<ModelCatalog>>& catalogs, Date now,
                            const Calendar& calendar) {
    RunRowPlan plan;
    plan.tone = tone;
    plan.dismissible = dismissible;
    plan.run = std::move(record);
    // From here on the run is read from the plan, because the parameter has been moved from.
    const RunRecord& run = plan.run;
    plan.archiveEnabled = run.archivePath.has_value() && !run.archivePath->empty();

    MRRowPlan& row = plan.row;
    row.key = run.id;
    row.iid = run.iid;
    if (run.project) row.project = run.project->str();
    row.number = Labels::mr(run.iid);
    if (run.title) row.title = run.title->str();
    row.linkHelp = (run.title ? run.title->str() : std::string()) + "\n" + std::string(Labels::mrLinkHint);
    // A recommendation goes before the outcome: a run that has one shows its verdict chip even
    // when the outcome is "failed".
    if (run.recommendation) {
        const std::optional<std::string> recommendation = run.recommendation->str();
        row.chips.push_back(ChipPlan{*recommendation, verdictTone(recommendation), true, {}});
    } else if (run.outcome == "failed") {
        row.chips.push_back(ChipPlan{std::string(Labels::runFailedChip), PlanTone::bad, true, {}});
    }
    if (const auto at = run.listedAt()) row.trailing = Labels::time(*at, now, calendar);
    row.accessories = dismissible ? 2 : 1;
    setProjectChip(row, scope);
    // The author is set in either case, so authorLine puts "?" before the summary instead of
    // showing the summary alone.
    row.author = run.author && !run.author->empty() ? run.author->str() : std::string("?");
    row.detail = Labels::runRowSummary(run, catalogs);
    row.detailColor = PlanColor::ink3;
    row.detailLines = 2;
    if (run.error)
        plan.error = ErrorLine{Labels::runError(run.error->view()), run.errorTone(), run.error->str()};
    return plan;
}

RunRowContext RunRowContext::of(const ProjectScope& scope, const std::vector<std::optional<ModelCatalog>>& catalogs,
                                Date now, const Calendar& calendar) {
    // Cuts the time down to the start of its day, so kept rows last through the day and are all
    // planned again when the date changes. With the bare time the context would differ at nearly
    // every drawing and nothing would be reused.
    return RunRowContext{scope, catalogs, calendar.startOfDay(now), calendar};
}

namespace {

// The row of a run, taken from `memo` when it keeps one made from the same run.
RunRowPlan runRow(const RunRecord& run, PlanTone tone, bool dismissible, const ProjectScope& scope,
                  const std::vector<std::optional<ModelCatalog>>& catalogs, Date now, const Calendar& calendar,
                  RunRowMemo* memo) {
    const auto make = [&] { return RunRowPlan::make(run, tone, dismissible, scope, catalogs, now, calendar); };
    if (!memo) return make();
    // Two runs with the same id share one place in the memo. If they differ, the comparison with
    // the kept source fails and the row is made again, so each still gets its own content.
    return memo->plan(run.id, RunRowSeen{run, tone, dismissible}, make);
}

} // namespace

ProblemsPlan ProblemsPlan::make(const std::vector<RunRecord>& problems, const MRSearch& search,
                                const ProjectScope& scope, const std::vector<std::optional<ModelCatalog>>& catalogs,
                                Date now, const Calendar& calendar, RunRowMemo* memo) {
    ProblemsPlan plan;
    // Once per drawing: begin drops the rows not asked for since the previous begin, so a second
    // call straight after the first would empty the memo.
    if (memo) memo->begin(RunRowContext::of(scope, catalogs, now, calendar));
    const auto shown = search.filter(problems, scope);
    // Counts the matches before the cut: 300 found problems give "300", 250 rows and a note about
    // the other 50.
    plan.count = std::to_string(shown.size());
    const std::size_t limit = std::min(shown.size(), popoverRowLimit);
    UniqueKeys keys;
    for (std::size_t i = 0; i < limit; ++i) {
        const auto& run = shown[i];
        const auto tone = run.errorTone() == RunRecord::ErrorTone::failure ? PlanTone::bad : PlanTone::hold;
        auto row = runRow(run, tone, true, scope, catalogs, now, calendar, memo);
        row.row.key = keys(row.row.key);
        plan.rows.push_back(std::move(row));
    }
    if (shown.size() > limit) plan.more = moreRowsNote(shown.size() - limit);
    return plan;
}

RunFilter StoredRunFilterValues::filter(const ProjectScope& scope) const {
    // A stored text that names no known period counts as two days, so the filter can be built from
    // whatever is stored.
    const auto parsedPeriod = fromRaw<RunFilter::Period>(period);
    return RunFilter::fromStored(parsedPeriod.value_or(RunFilter::Period::twoDays), project, kinds, scope.reviewed);
}

RunFilterBarPlan RunFilterBarPlan::make(const RunFilter& filter, const std::vector<RunRecord>& runs,
                                        const ProjectScope& scope, Date now, const Calendar& calendar) {
    RunFilterBarPlan plan;
    if (scope.isMultiple()) {
        ProjectMenu menu;
        if (filter.project) {
            menu.text = scope.listName(*filter.project);
            menu.tone = PlanTone::brand;
        } else {
            menu.text = std::string(allProjects);
        }
        menu.items.push_back({std::string(allProjects), ""});
        for (const auto& key : scope.reviewed) menu.items.push_back({scope.listName(key), key});
        plan.projectMenu = std::move(menu);
    }
    for (const auto kind : allRunFilterKinds) {
        Pill pill;
        pill.kind = kind;
        pill.on = filter.kinds.contains(kind);
        // Flips this kind in a copy to learn what a press would store; the filter itself stays as
        // it is. With hold and problem on, the hold pill stores problem alone and the approve pill
        // stores all three.
        auto kinds = filter.kinds;
        if (pill.on)
            kinds.erase(kind);
        else
            kinds.insert(kind);
        pill.storedWhenToggled = RunFilter::storedKinds(kinds);
        switch (kind) {
        case RunFilter::Kind::hold:
        case RunFilter::Kind::approve:
            pill.text = std::string(Labels::runFilterKind(kind));
            pill.help = "Běhy s tímto verdiktem";
            break;
        case RunFilter::Kind::problem:
            // The count is asked over all the runs passed in, not over the list already filtered
            // for display.
            pill.text = std::string(Labels::runFilterKind(kind)) + " " +
                        std::to_string(filter.count(kind, runs, scope, now, calendar));
            pill.help = "Běhy, které selhaly nebo jejichž komentář bot neodeslal";
            break;
        }
        plan.pills.push_back(std::move(pill));
    }
    plan.periodText = std::string(RunFilter::title(filter.period));
    for (const auto period : allRunFilterPeriods)
        plan.periods.push_back({std::string(RunFilter::title(period)), std::string(rawValue(period))});
    return plan;
}

// Adds up the widths and a gap of 6 between neighbours. A project menu of 100, pills of 60, 60 and
// 70 and a period menu of 80 need 290 + 4 + 80 = 374, and five gaps between six items make it 404,
// so 404 pixels are enough and 403 are not. Negative widths count as 0, but a pill of width 0
// still takes its gap.
bool RunFilterBarPlan::fitsOneRow(int projectWidth, const std::vector<int>& pillWidths, int periodWidth,
                                  int available) {
    long long needed = 0;
    int items = 0;
    if (projectWidth > 0) {
        needed += projectWidth;
        ++items;
    }
    for (const int width : pillWidths) {
        needed += std::max(0, width);
        ++items;
    }
    // The flexible space is an item of its own, at least minimumGap wide.
    needed += minimumGap + std::max(0, periodWidth);
    items += 2;
    needed += static_cast<long long>(spacing) * (items - 1);
    return needed <= available;
}

RunsPlan RunsPlan::make(const std::vector<RunRecord>& runs, const StoredRunFilterValues& stored,
                        const MRSearch& search, const ProjectScope& scope,
                        const std::vector<std::optional<ModelCatalog>>& catalogs, Date now,
                        const Calendar& calendar, const std::vector<RunRecord>* kept, RunRowMemo* memo) {
    RunsPlan plan;
    if (memo) memo->begin(RunRowContext::of(scope, catalogs, now, calendar));
    const auto filter = stored.filter(scope);
    plan.bar = RunFilterBarPlan::make(filter, runs, scope, now, calendar);
    // Declared outside the branch because kept may point to it until the rows are made.
    std::vector<RunRecord> filtered;
    if (!kept) {
        filtered = filter.apply(runs, scope, now, calendar);
        kept = &filtered;
    }
    const auto found = search.filter(*kept, scope);
    // The caption speaks of the filter only, so it stays unset when an active search is what found
    // nothing.
    if (found.empty() && !search.isActive())
        plan.empty = filter.isNarrowed() ? "Filtru neodpovídá žádný běh." : "Žádné běhy.";
    if (found.size() > popoverRowLimit) plan.more = moreRowsNote(found.size() - popoverRowLimit);
    // The cut comes before the grouping, so the limit holds for all days together and a day at the
    // cut may show only some of its runs.
    const std::vector<RunRecord> shown = found.copied(popoverRowLimit);
    // Days and runs draw from the same set of keys, so a day's key cannot equal that of a row.
    UniqueKeys keys;
    for (auto& day : RunsLog::byDay(shown, now, calendar)) {
        RunDayPlan dayPlan;
        dayPlan.key = std::to_string(day.id.time_since_epoch().count());
        dayPlan.key = keys(dayPlan.key);
        dayPlan.title = day.title;
        for (auto& run : day.runs) {
            auto row = runRow(run, PlanTone::neutral, false, scope, catalogs, now, calendar, memo);
            row.row.key = keys(row.row.key);
            dayPlan.rows.push_back(std::move(row));
        }
        plan.days.push_back(std::move(dayPlan));
    }
    return plan;
}

} // namespace tessaline
