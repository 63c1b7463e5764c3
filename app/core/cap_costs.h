// What past review passes cost, beside the USD caps of the settings: the
// first passes of the configured pass-1 model and the second passes by the
// budget key the settings hold their caps under.
#pragma once

#include "core/run_record.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

struct BotSettings;

struct CapCosts {
    std::optional<PassCosts> pass1;         // first passes of the pass-1 model's family
    std::map<std::string, PassCosts> pass2; // second passes by pass-2 budget key

    bool operator==(const CapCosts&) const = default;

    // Pass 2 is keyed by the settings' cap key of each model: its own name
    // when it has a budget of its own, else its family.
    static CapCosts make(const std::vector<RunRecord>& runs, const BotSettings& settings);
};

} // namespace tessaline
