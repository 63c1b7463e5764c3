/*
 * Collects a report's own decisions, in report order, noting for each whether a review is running
 * or has finished; a separate rule tells from two such flags and the decision's review state
 * whether a review is wanted.
 */
#include "core/own_merge_request.h"

#include "core/manual_review.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include <algorithm>

namespace tessaline {

bool OwnMergeRequest::wants(const DryRunReport::Decision& decision, bool running, bool finished) {
    if (running || finished) return false;
    if (!decision.ownReview) return true;
    return std::find(unreviewed.begin(), unreviewed.end(), *decision.ownReview) != unreviewed.end();
}

std::vector<OwnMergeRequest> DryRunReport::ownReviews(const ManualStart::Gate& gate,
                                                      const std::vector<RunRecord>& runs) const {
    std::vector<OwnMergeRequest> own;
    for (const Decision& decision : decisions) {
        if (!decision.isOwn()) continue;
        OwnMergeRequest row{decision};
        row.running = gate.scope.holds(gate.jobs, decision.iid, decision.project);
        // Runs are consulted only when no job holds the merge request, so a row is never both
        // running and finished.
        row.finished = !row.running && hasFinishedReview(decision.iid, decision.project, runs, gate.scope);
        own.push_back(std::move(row));
    }
    return own;
}

} // namespace tessaline
