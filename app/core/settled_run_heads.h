// The settled runs of a history by the head commit they reviewed: made once
// for a history and asked for the heads of any number of queues, so that a
// new queue over the same history costs its own length alone.
#pragma once

#include "core/run_record.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

class SettledRunHeads {
public:
    // Points into `runs`: valid while that history is unchanged.
    explicit SettledRunHeads(const std::vector<RunRecord>& runs);

    // The settled runs that reviewed `head`, in history order.
    std::span<const RunRecord* const> of(std::string_view head) const;

    // A head's first eight bytes as one number (zeros past a shorter head's
    // end): the heads are ordered by it first.
    static std::uint64_t prefix(std::string_view head);
    // Whether a run with this outcome settles its head.
    static bool isSettled(std::string_view outcome);

private:
    // By prefix, then the whole head; `runs_` in the same order.
    std::vector<std::pair<std::uint64_t, std::string_view>> heads_;
    std::vector<const RunRecord*> runs_;
};

} // namespace tessaline
