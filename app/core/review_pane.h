// Which run's review the merge-request detail window shows, and the notes
// standing above it.
#pragma once

#include "core/merge_request_detail.h"

#include <string>
#include <variant>
#include <vector>

namespace tessaline {

struct ReviewPane {
    // Show this run's review with the notes above it, in order.
    struct Review {
        MergeRequestRun run;
        std::vector<std::string> notes;
        bool operator==(const Review&) const = default;
    };
    // The picked run has no review.
    struct RunWithoutReview {
        MergeRequestRun run;
        bool operator==(const RunWithoutReview&) const = default;
    };
    // No runs, or no run with a review and no pick.
    struct None {
        bool operator==(const None&) const = default;
    };

    std::variant<Review, RunWithoutReview, None> value = None{};

    const Review* review() const { return std::get_if<Review>(&value); }
    const RunWithoutReview* runWithoutReview() const { return std::get_if<RunWithoutReview>(&value); }
    bool isNone() const { return std::holds_alternative<None>(value); }
    // The run of the first two cases.
    const MergeRequestRun* run() const;

    bool operator==(const ReviewPane&) const = default;
};

} // namespace tessaline
