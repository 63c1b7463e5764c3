/*
 * Maps the popover's tabs to their stored and shown texts and counts the rows behind them. make()
 * fills a set of counts, taking ready numbers from the caller when no search is active and
 * otherwise counting through the search and the project scope. operator[] then reads one count by
 * tab, and elsewhere() goes through it to find the other tabs that have something to show.
 */
#include "core/popover_tab.h"

#include "core/mr_search.h"
#include "core/project_scope.h"

namespace tessaline {

std::string_view rawValue(PopoverTab tab) {
    switch (tab) {
    case PopoverTab::overview:
        return "overview";
    case PopoverTab::runs:
        return "runs";
    case PopoverTab::queue:
        return "queue";
    }
    // Each enumerator returns above, so this only serves a value outside the enum.
    return "overview";
}

template <> std::optional<PopoverTab> fromRaw<PopoverTab>(std::string_view raw) {
    // Comparing with rawValue() keeps reading and writing in step; a tab missing from
    // allPopoverTabs could be written but not read back.
    for (const PopoverTab tab : allPopoverTabs) {
        if (rawValue(tab) == raw) return tab;
    }
    return std::nullopt;
}

std::string_view title(PopoverTab tab) {
    switch (tab) {
    case PopoverTab::overview:
        return "Přehled";
    case PopoverTab::runs:
        return "Běhy";
    case PopoverTab::queue:
        return "Fronta";
    }
    return "Přehled";
}

std::int64_t DryRunReport::queueTabCount(const std::vector<RereviewCandidate>& rereviews,
                                         const MRSearch& search, const ProjectScope& scope) const {
    // The two filters exclude each other, so a candidate whose decision is not skipped isn't
    // counted twice. With two live decisions, one skipped, and a candidate for a live and for the
    // skipped one, all matching, the count is 2 + 1 = 3.
    return search.count(decisions, scope, [](const Decision& decision) { return decision.action != "skip"; }) +
           // Candidates of skipped decisions appear only in the re-review section.
           search.count(rereviews, scope,
                        [](const RereviewCandidate& candidate) { return candidate.decision.action == "skip"; });
}

PopoverTabCounts PopoverTabCounts::make(const MRSearch& search, const ProjectScope& scope,
                                        const std::vector<BotState::InProgressJob>& jobs,
                                        const std::vector<DryRunReport::HumanReviewItem>& humanReview,
                                        const std::vector<RunRecord>& runs, const std::optional<Queue>& queue,
                                        std::optional<std::int64_t> runsCount) {
    PopoverTabCounts counts;
    // Without a search this stays absent rather than 0, so elsewhere() does not offer the overview
    // then.
    if (search.isActive()) counts.overview = search.count(jobs, scope) + search.count(humanReview, scope);
    // During a search the ready number is passed over and the runs are counted again, because only
    // matches may count.
    counts.runs = runsCount && !search.isActive() ? *runsCount : search.count(runs, scope);
    // Without a queue neither branch runs and the count stays absent, which is distinct from an
    // empty queue's 0.
    if (queue && queue->count && !search.isActive())
        counts.queue = queue->count;
    else if (queue)
        counts.queue = queue->report.queueTabCount(queue->rereviews, search, scope);
    return counts;
}

std::optional<std::int64_t> PopoverTabCounts::operator[](PopoverTab tab) const {
    switch (tab) {
    case PopoverTab::overview:
        return overview;
    case PopoverTab::runs:
        return runs;
    case PopoverTab::queue:
        return queue;
    }
    return std::nullopt;
}

std::vector<PopoverTab> PopoverTabCounts::elsewhere(PopoverTab than) const {
    std::vector<PopoverTab> tabs;
    for (const PopoverTab tab : allPopoverTabs) {
        const std::optional<std::int64_t> count = (*this)[tab];
        if (tab != than && count && *count > 0) tabs.push_back(tab);
    }
    return tabs;
}

} // namespace tessaline
