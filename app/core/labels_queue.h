// Czech texts of the queue: the one-line summary of the open merge requests
// and the marks of a row whose decision a review has overtaken.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline::Labels {

// A review of the merge request runs now.
inline constexpr std::string_view queueRunning = "běží";
// A review of the merge request ended after the queue was written.
inline constexpr std::string_view queueFinished = "doběhlo";

// "12 otevřených MR, 1 běží, 3 způsobilých, 8 přeskočeno"; the running part
// only when something runs. The words do not change with the counts.
std::string queueSummary(std::int64_t open, std::int64_t running, std::int64_t eligible,
                         std::int64_t skipped);

} // namespace tessaline::Labels
