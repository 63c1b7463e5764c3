#include "core/rereview_candidate.h"

#include "core/manual_review.h"
#include "core/project_scope.h"
#include "core/run_record.h"
#include "core/text.h"

#include <algorithm>
#include <map>
#include <string_view>

namespace tessaline {

namespace {

bool isSettled(const std::string& outcome) {
    return std::find(DryRunReport::settledOutcomes.begin(), DryRunReport::settledOutcomes.end(), outcome) !=
           DryRunReport::settledOutcomes.end();
}

} // namespace

std::vector<RereviewCandidate> DryRunReport::rereviews(const ManualStart::Gate& gate,
                                                       const std::vector<RunRecord>& runs) const {
    const ProjectScope& scope = gate.scope;
    // The settled runs of each head a re-review waits on, found in one pass:
    // a long history and a long queue cost their sum, not their product.
    std::map<std::string_view, std::vector<const RunRecord*>, std::less<>> settledByHead;
    for (const Decision& decision : decisions) {
        if (decision.rereview && decision.rereview->head) settledByHead.try_emplace(*decision.rereview->head);
    }
    if (!settledByHead.empty()) {
        for (const RunRecord& run : runs) {
            if (!run.headSha) continue;
            auto found = settledByHead.find(run.headSha->view());
            if (found != settledByHead.end() && isSettled(run.outcome)) found->second.push_back(&run);
        }
    }
    std::vector<RereviewCandidate> candidates;
    for (const Decision& decision : decisions) {
        if (!decision.rereview) continue;
        const Rereview& rereview = *decision.rereview;
        bool handled = false;
        if (rereview.head) {
            const auto& settled = settledByHead.find(*rereview.head)->second;
            handled = std::any_of(settled.begin(), settled.end(), [&](const RunRecord* run) {
                return scope.isSame(run->iid, run->project, decision.iid, decision.project);
            });
        }
        if (handled) continue;
        candidates.push_back(
            RereviewCandidate{decision, rereview, scope.holds(gate.jobs, decision.iid, decision.project)});
    }

    // Newest change first (none last), then the project's text (none first), then the iid.
    struct Key {
        Date changedAt;
        std::string project;
        std::int64_t iid;
    };
    std::vector<std::pair<Key, RereviewCandidate>> keyed;
    keyed.reserve(candidates.size());
    for (RereviewCandidate& candidate : candidates) {
        Key key{candidate.rereview.changedAt.value_or(Date::min()),
                canonicallyComposed(candidate.decision.project.value_or("")), candidate.decision.iid};
        keyed.emplace_back(std::move(key), std::move(candidate));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first.changedAt != b.first.changedAt) return a.first.changedAt > b.first.changedAt;
        if (a.first.project != b.first.project) return a.first.project < b.first.project;
        return a.first.iid < b.first.iid;
    });
    std::vector<RereviewCandidate> sorted;
    sorted.reserve(keyed.size());
    for (auto& [key, candidate] : keyed)
        sorted.push_back(std::move(candidate));
    return sorted;
}

} // namespace tessaline
