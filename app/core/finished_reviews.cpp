/*
 * Keeps the iid and path of runs listed after the report, filling in the default path both when
 * storing and when looking up, so a run and a query without a project still match.
 */
#include "core/finished_reviews.h"

namespace tessaline {

FinishedReviews::FinishedReviews(const DryRunReport& report, const std::vector<RunRecord>& runs,
                                 const ProjectScope& scope)
    : since_(report.generatedAt), defaultPath_(scope.defaultPath) {
    if (!since_) return;
    for (const auto& run : runs) {
        const auto at = run.listedAt();
        // A run without a listing time cannot be placed after the report.
        if (!at || *at <= *since_) continue;
        finished_.emplace(run.iid, run.project ? run.project->str() : defaultPath_);
    }
}

bool FinishedReviews::contains(std::int64_t iid, const std::optional<std::string>& project) const {
    if (finished_.empty()) return false;
    const std::string_view path = project ? std::string_view(*project) : std::string_view(defaultPath_);
    return finished_.contains(std::pair<std::int64_t, std::string_view>(iid, path));
}

} // namespace tessaline
