// Czech explanations of the short error texts that the bot records for a run
// (the `error` of a run in runs.jsonl and of its log records).
#pragma once

#include <string>
#include <string_view>

namespace tessaline::Labels {

// The Czech explanation of a run's error text. Recheck codes ("closed",
// "head-moved" …), comment validation problems ("validation: a, b"), model pass
// failures ("pass1 failed: …") and the publish, model-list and approve failures
// get their texts; any other text is returned unchanged.
std::string runError(std::string_view error);

} // namespace tessaline::Labels
