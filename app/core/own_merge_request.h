// The user's own open merge requests, as the popover's menu of them lists
// them: the queue's decision with its running and finished marks, and whether
// the merge request still wants a review.
#pragma once

#include "core/dry_run_report.h"

#include <array>
#include <string>
#include <string_view>

namespace tessaline {

struct OwnMergeRequest {
    // The own-review codes under which a merge request still waits for a review.
    static constexpr std::array<std::string_view, 2> unreviewed{"eligible", "new-commits-since-my-review"};

    DryRunReport::Decision decision;
    bool running = false;  // a review of it runs now
    bool finished = false; // a review of it ended after the report was made

    bool operator==(const OwnMergeRequest&) const = default;

    // "<project>!<iid>" as the decision writes it, or "<iid>" without a project.
    std::string id() const { return decision.id(); }
    // Neither running nor finished, and no own-review state or one of `unreviewed`.
    bool wantsReview() const { return wants(decision, running, finished); }
    static bool wants(const DryRunReport::Decision& decision, bool running, bool finished);
};

} // namespace tessaline
