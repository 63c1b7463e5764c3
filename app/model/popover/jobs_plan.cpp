/*
 * Turns running jobs, human-review items and watched projects into row plans made of finished
 * texts, dots and colours. The builders for jobs and human reviews filter by search and scope, lay
 * out the first popoverRowLimit matches and put the number left over into a note. The builder for
 * watched projects takes its rows from ProjectWatch, without a search or a limit, and stays hidden
 * when there is no report or no row. The time and the calendar come in as arguments, so a caller
 * decides which clock a list goes by.
 */
#include "model/popover/jobs_plan.h"

#include "core/labels.h"
#include "core/labels_detail.h"
#include "core/labels_review_lists.h"
#include "core/labels_status.h"

namespace tessaline {

JobsPlan JobsPlan::make(const std::vector<BotState::InProgressJob>& jobs, const MRSearch& search,
                        const ProjectScope& scope, const std::vector<std::optional<ModelCatalog>>& catalogs, Date now,
                        const Calendar& calendar) {
    JobsPlan plan;
    const auto shown = search.filter(jobs, scope);
    // The limit applies to the matches, after the search. With a limit of 5 and 8 matches, 5 rows
    // are laid out and the note below stands for 3.
    const std::size_t limit = std::min(shown.size(), popoverRowLimit);
    plan.rows.reserve(limit);
    // Declared outside the loop so that one object sees the ids of all rows in their order.
    UniqueKeys keys;
    for (std::size_t i = 0; i < limit; ++i) {
        const auto& job = shown[i];
        MRRowPlan row;
        row.key = keys(job.id());
        row.iid = job.iid;
        row.project = job.project;
        row.number = Labels::mr(job.iid);
        row.title = job.title;
        row.linkHelp = std::string(Labels::mrLinkHint);
        row.dot = DotPlan{DotPlan::Kind::status, PlanColor::brand};
        // The manual chip goes in before setProjectChip runs, so it is already in the row when the
        // project's chip is considered.
        if (job.isManual())
            row.chips.push_back(ChipPlan{std::string(Labels::manualMark), PlanTone::neutral, false,
                                         std::string(manualHelp)});
        row.trailing = Labels::jobSince(job, now, calendar);
        setProjectChip(row, scope);
        row.author = job.author;
        row.detail = Labels::jobStageLine(job, catalogs, now);
        row.detailColor = PlanColor::ink2;
        row.detailLines = 2;
        // The row is declared inside the loop, so the next job starts from a fresh one and not
        // from what the move left behind.
        plan.rows.push_back(std::move(row));
    }
    // Counts the matches that got no row; jobs the search or the scope dropped are not part of it.
    if (shown.size() > limit) plan.more = moreRowsNote(shown.size() - limit);
    return plan;
}

HumanReviewPlan HumanReviewPlan::make(const std::vector<DryRunReport::HumanReviewItem>& items,
                                      const MRSearch& search, const ProjectScope& scope, Date now,
                                      const Calendar& calendar) {
    HumanReviewPlan plan;
    const auto shown = search.filter(items, scope);
    // Taken before the limit, so the count covers the matches under the note too: 8 matches with a
    // limit of 5 give "8", not "5".
    plan.count = std::to_string(shown.size());
    const std::size_t limit = std::min(shown.size(), popoverRowLimit);
    UniqueKeys keys;
    for (std::size_t i = 0; i < limit; ++i) {
        const auto& item = shown[i];
        MRRowPlan row;
        row.key = keys(item.id());
        row.iid = item.iid;
        row.project = item.project;
        row.number = Labels::mr(item.iid);
        row.title = item.title;
        // The details come first and the link hint follows on a line of its own, so a single help
        // text serves both.
        row.linkHelp = Labels::humanReviewDetails(item) + "\n" + std::string(Labels::mrLinkHint);
        row.eyeMarker = true;
        // The chip shows the recommendation's own text, with a tone chosen from it; an item
        // without one gets no chip.
        if (item.recommendation)
            row.chips.push_back(ChipPlan{*item.recommendation, verdictTone(item.recommendation), true, {}});
        if (item.reviewedAt) row.trailing = Labels::time(*item.reviewedAt, now, calendar);
        row.accessories = 1;
        setProjectChip(row, scope);
        // An empty author leaves the row's default in place. The empty summary below is treated
        // the same way.
        if (!item.author.empty()) row.author = item.author;
        const auto summary = Labels::humanReviewSummary(item);
        if (!summary.empty()) row.detail = summary;
        row.detailColor = PlanColor::ink2;
        row.detailLines = 2;
        // The item is copied in whole beside its row, so the plan does not refer back to the list
        // it was made from.
        plan.rows.push_back(HumanReviewRowPlan{std::move(row), item});
    }
    if (shown.size() > limit) plan.more = moreRowsNote(shown.size() - limit);
    return plan;
}

WatchPlan WatchPlan::make(const std::optional<StatusReport>& report, const NewestQueue& queue,
                          const ProjectScope& scope, Date wallNow, const Calendar& calendar) {
    WatchPlan plan;
    // Without a report, as without rows below, the default plan goes back: not visible and with no
    // stamp.
    if (!report) return plan;
    // A missing queue is passed on as a null report and does not hide the list; the rows then rest
    // on the status report and the scope.
    const auto rows = ProjectWatch::rows(*report, queue ? queue->first : nullptr, scope);
    if (rows.empty()) return plan;
    plan.visible = true;
    plan.stamp = queueStamp(queue, wallNow, calendar);
    UniqueKeys keys;
    for (const auto& watch : rows) {
        WatchRowPlan row;
        row.key = keys(watch.key);
        row.name = watch.name;
        row.detail = watch.detail;
        row.help = watch.help;
        // Read once, because both the dot and the trailing text depend on it and have to agree.
        const auto health = watch.health();
        // There is no default branch, so a new health value needs its own case here or the row
        // keeps the default dot. Unknown health differs in shape as well as colour: a ring, where
        // the other three are filled.
        switch (health) {
        case ProjectWatch::Health::ok: row.dot = DotPlan{DotPlan::Kind::filled, PlanColor::good}; break;
        case ProjectWatch::Health::warning: row.dot = DotPlan{DotPlan::Kind::filled, PlanColor::warn}; break;
        case ProjectWatch::Health::failed: row.dot = DotPlan{DotPlan::Kind::filled, PlanColor::bad}; break;
        case ProjectWatch::Health::unknown: row.dot = DotPlan{DotPlan::Kind::ring, PlanColor::ink3}; break;
        }
        // A count wins over the health: a project with unknown health and a count shows the count
        // beside its ring. Without a count, unknown health shows the "not checked" text, and known
        // health leaves the trailing text absent.
        if (watch.count) {
            row.trailing = watch.count;
            row.trailingColor = PlanColor::ink2;
        } else if (health == ProjectWatch::Health::unknown) {
            row.trailing = std::string(Labels::projectNotChecked);
            row.trailingColor = PlanColor::ink3;
        }
        // Problems keep the order of the watch. Each one is coloured by its own failed flag, so a
        // single row can mix both colours.
        for (const auto& problem : watch.problems)
            row.problems.push_back({problem.text, problem.failed ? PlanColor::badInk : PlanColor::holdInk});
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

} // namespace tessaline
