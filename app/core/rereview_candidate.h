// Merge requests that received new commits after the bot reviewed them, as
// the popover's re-review section offers them.
#pragma once

#include "core/dry_run_report.h"

#include <string>

namespace tessaline {

struct RereviewCandidate {
    DryRunReport::Decision decision;
    DryRunReport::Rereview rereview;
    bool running = false; // a review of it runs now

    bool operator==(const RereviewCandidate&) const = default;

    // "<project>!<iid>" as the decision writes it, or "<iid>" without a project.
    std::string id() const { return decision.id(); }
};

} // namespace tessaline
