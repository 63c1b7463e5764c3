/*
 * Computes everything the popover draws from one reading of the model. make first checks for a
 * required update, which replaces all the rest; then it gathers the lists, counts them for the
 * tabs, and derives the dot, the segments, the search note and the pause from them, with the
 * sections last because they depend on those results. The runs and the re-review candidates are
 * listed only where they are shown or searched, and merely counted elsewhere. The static helpers
 * take plain values, so they work without a model.
 */
#include "model/popover/popover_plan.h"

#include "core/manual_review.h"
#include "core/run_days.h"
#include "model/app_model.h"
#include "model/popover/lists_from_model.h"
#include "model/popover/stored_run_filter.h"

namespace tessaline {

std::string_view sectionName(PopoverSection section) {
    switch (section) {
    case PopoverSection::header: return "header";
    case PopoverSection::pendingStop: return "pendingStop";
    case PopoverSection::search: return "search";
    case PopoverSection::problems: return "problems";
    case PopoverSection::tabBar: return "tabBar";
    case PopoverSection::searchEmptyNote: return "searchEmptyNote";
    case PopoverSection::jobs: return "jobs";
    case PopoverSection::humanReview: return "humanReview";
    case PopoverSection::watch: return "watch";
    case PopoverSection::usage: return "usage";
    case PopoverSection::pause: return "pause";
    case PopoverSection::review: return "review";
    case PopoverSection::runs: return "runs";
    case PopoverSection::queue: return "queue";
    case PopoverSection::rereview: return "rereview";
    case PopoverSection::updateRequired: return "updateRequired";
    }
    // Reached only by a value outside the enum, as each section has its case above.
    return "";
}

// The order of the insertions is the order on screen. The overview with a pause and no search or
// pending stop gives header, search, problems, tabBar, jobs, humanReview, watch, usage, pause,
// review; an active search takes out watch and usage.
std::vector<PopoverSection> PopoverPlan::sectionsFor(PopoverTab tab, bool searchActive, bool pendingStop,
                                                     bool pauseShown, bool searchNote) {
    using S = PopoverSection;
    std::vector<S> sections{S::header};
    if (pendingStop) sections.push_back(S::pendingStop);
    sections.insert(sections.end(), {S::search, S::problems, S::tabBar});
    if (searchNote) sections.push_back(S::searchEmptyNote);
    switch (tab) {
    case PopoverTab::overview:
        sections.insert(sections.end(), {S::jobs, S::humanReview});
        if (!searchActive) sections.insert(sections.end(), {S::watch, S::usage});
        if (pauseShown) sections.push_back(S::pause);
        sections.push_back(S::review);
        break;
    case PopoverTab::runs: sections.push_back(S::runs); break;
    case PopoverTab::queue: sections.insert(sections.end(), {S::queue, S::rereview, S::review}); break;
    }
    return sections;
}

// With 0 hits on the overview and 2 runs found, the text points elsewhere and one button reads
// "Běhy 2". With no hits on any tab, the text says so and there are no buttons.
std::optional<SearchNotePlan> PopoverPlan::searchNoteFor(const MRSearch& search, PopoverTab tab,
                                                         const PopoverTabCounts& counts) {
    if (!search.isActive()) return std::nullopt;
    const std::optional<std::int64_t> here = counts[tab];
    if (!here || *here != 0) return std::nullopt;
    SearchNotePlan note;
    const auto others = counts.elsewhere(tab);
    note.text = others.empty() ? "Hledání nic nenašlo." : "Tady hledání nic nenašlo, jinde ano:";
    for (PopoverTab other : others) {
        note.buttons.push_back(
            {other, std::string(title(other)) + " " + std::to_string(counts[other].value_or(0))});
    }
    return note;
}

// One segment per tab, in the order of allPopoverTabs. An absent count is passed on as absent, not
// as 0, and the dot can appear only on the runs tab.
std::vector<TabSegmentPlan> PopoverPlan::segmentsFor(const PopoverTabCounts& counts, bool runsDot) {
    std::vector<TabSegmentPlan> segments;
    for (PopoverTab tab : allPopoverTabs)
        segments.push_back({tab, std::string(title(tab)), counts[tab], tab == PopoverTab::runs && runsDot});
    return segments;
}

bool PopoverPlan::runsDotFor(PopoverTab tab, const std::vector<RunRecord>& runs, const std::optional<Date>& seenAt,
                             Date now, const Calendar& calendar) {
    if (tab == PopoverTab::runs) return false;
    return RunsLog::hasUnseenProblem(runs, seenAt, now, calendar);
}

namespace {

// Counts the runs the filter keeps, without building their list. With tallies given, the count is
// made again only when a part of the key changes.
std::int64_t keptCount(const AppModel& model, const PopoverLists& lists, Date clock, const Calendar& calendar,
                       PopoverPlan::RunTallies* tallies) {
    const RunFilter& filter = lists.runFilter;
    const auto count = [&] { return filter.keptCount(model.runs(), lists.scope, clock, calendar); };
    if (!tallies) return count();
    // The key holds the span worked out from the clock, not the clock itself, which would differ
    // from drawing to drawing and defeat the keeping. Whatever else the count comes to depend on
    // has to join the key.
    return tallies->count.get(
        {model.runsVersion(), filter, lists.scope, RunFilter::bounds(filter.period, clock, calendar)}, count);
}

bool runsDotOf(const AppModel& model, PopoverTab tab, const std::optional<Date>& seenAt, Date clock,
               const Calendar& calendar, PopoverPlan::RunTallies* tallies) {
    const auto dot = [&] { return PopoverPlan::runsDotFor(tab, model.runs(), seenAt, clock, calendar); };
    // The runs tab goes past the kept value because the tab is not part of the key. Its forced
    // false would otherwise be stored and then returned to the other tabs, hiding their dot.
    if (!tallies || tab == PopoverTab::runs) return dot();
    return tallies->dot.get(
        {model.runsVersion(), seenAt, RunFilter::bounds(RunFilter::Period::twoDays, clock, calendar)}, dot);
}

} // namespace

// The order of the steps matters: the scope comes before the lists that need it, the lists before
// the counts, and the counts before the segments and the note.
PopoverPlan PopoverPlan::make(const AppModel& model, PopoverTab tab, std::string_view searchText,
                              const StoredRunFilter& stored, Date wallNow, const Calendar& calendar,
                              std::shared_ptr<MRSearch::Memory> searchMemory, RunTallies* tallies,
                              std::vector<RereviewCandidate> earlierRereviews) {
    PopoverPlan plan;
    plan.tab = tab;
    const BotStatus status = model.status();
    // The pointer looks into the local status, so the requirement is copied into the plan. After
    // this return the search, counts and lists keep their defaults, and a reader must check
    // updateRequired first.
    if (const auto* update = std::get_if<BotStatus::UpdateRequired>(&status.value)) {
        plan.updateRequired = update->requirement;
        plan.sections = {PopoverSection::updateRequired};
        return plan;
    }
    plan.search = MRSearch(searchText, std::move(searchMemory));
    PopoverLists& lists = plan.lists;
    lists.scope = model.projectScope();
    lists.jobs = model.reviews().runningJobs(model.state(), lists.scope);
    lists.humanReview = model.humanReviewItems();
    lists.runFilter = stored.filter(lists.scope);
    // Read once, so the list or count of the runs and the dot all go by the same moment.
    const Date clock = model.clock();
    // The runs tab lists the filter's runs; the other tabs, without a search,
    // only count them.
    std::optional<std::int64_t> runsCount;
    if (tab == PopoverTab::runs || plan.search.isActive())
        lists.runs = lists.runFilter.apply(model.runs(), lists.scope, clock, calendar);
    else
        runsCount = keptCount(model, lists, clock, calendar, tallies);
    lists.queue = ListPlans::newestQueue(model);
    std::optional<PopoverTabCounts::Queue> queue;
    if (lists.queue) {
        const DryRunReport& report = *lists.queue->first;
        // The candidates are listed on the queue tab; elsewhere, without a
        // search, they are only counted.
        if (tab == PopoverTab::queue || plan.search.isActive()) {
            // The earlier candidates are moved in, so they can be used only this once. The
            // assignment has to come before the queue's counts below, which read lists.rereviews.
            lists.rereviews =
                report.rereviews(model.startGate(), model.settledRunHeads(), std::move(earlierRereviews));
            queue.emplace(PopoverTabCounts::Queue{report, lists.rereviews});
        } else {
            // One walk of new runs costs less than their table, which the
            // queue tab makes once they stay.
            const auto count = report.queueTabCount(model.hasSettledRunHeads()
                                                        ? report.unhandledRereviews(lists.scope, model.settledRunHeads())
                                                        : report.unhandledRereviews(lists.scope, model.runs()));
            // lists.rereviews is still empty here, so the number is handed over separately.
            queue.emplace(PopoverTabCounts::Queue{report, lists.rereviews, count});
        }
    }
    // Either lists.runs was filtered or runsCount is set, never both. An absent runsCount means
    // the runs are to be counted from the list.
    plan.counts = PopoverTabCounts::make(plan.search, lists.scope, lists.jobs, lists.humanReview, lists.runs,
                                         queue, runsCount);
    plan.runsDot = runsDotOf(model, tab, stored.seenAtDate(), clock, calendar, tallies);
    plan.segments = segmentsFor(plan.counts, plan.runsDot);
    plan.searchNote = searchNoteFor(plan.search, tab, plan.counts);
    // Goes by the wall clock, unlike the runs. While a stop is pending, a stopped bot gives no
    // stopped hold, and the pendingStop section stands in the plan instead.
    plan.pause = PausePlan::hold(model.state(), model.pendingStop().has_value(), wallNow);
    plan.sections = sectionsFor(tab, plan.search.isActive(), model.pendingStop().has_value(), plan.pause.has_value(),
                                plan.searchNote.has_value());
    return plan;
}

} // namespace tessaline
