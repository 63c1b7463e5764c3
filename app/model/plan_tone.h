// The semantic tones of the windows' chips, tiles and texts, as the
// presenters choose them; the widgets map them onto the kit's colours.
#pragma once

#include <optional>
#include <string>

namespace tessaline {

enum class PlanTone { good, brand, hold, bad, neutral };

// A chip: its text, tone, whether it carries a dot, and its help text.
struct ChipPlan {
    std::string text;
    PlanTone tone = PlanTone::neutral;
    bool dot = false;
    std::string help;
    bool operator==(const ChipPlan&) const = default;
};

} // namespace tessaline
