// The merge requests with a run listed strictly later than a queue report
// (none when the report has no time): the same answer as
// DryRunReport::hasFinishedReview, looked up in a set, so a long history and a
// long queue cost their sum, not their product.
#pragma once

#include "core/date.h"
#include "core/dry_run_report.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

class FinishedReviews {
public:
    FinishedReviews(const DryRunReport& report, const std::vector<RunRecord>& runs, const ProjectScope& scope);
    bool contains(std::int64_t iid, const std::optional<std::string>& project) const;

    // What it was made from besides the runs.
    const std::optional<Date>& since() const { return since_; }
    const std::string& defaultPath() const { return defaultPath_; }

private:
    // Ordered by iid, then path; looked up without copying the path.
    struct Less {
        using is_transparent = void;
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            if (a.first != b.first) return a.first < b.first;
            return std::string_view(a.second) < std::string_view(b.second);
        }
    };
    std::optional<Date> since_;
    std::string defaultPath_;
    std::set<std::pair<std::int64_t, std::string>, Less> finished_;
};

} // namespace tessaline
