// The semantic tones of the detail window's chips, tiles and texts, as the
// presenters choose them; the widgets map them onto the kit's colours.
#pragma once

#include <optional>
#include <string>

namespace tessaline {

enum class PlanTone { good, brand, hold, bad, neutral };

// A chip: its text, tone and whether it carries a dot.
struct ChipPlan {
    std::string text;
    PlanTone tone = PlanTone::neutral;
    bool dot = false;
    bool operator==(const ChipPlan&) const = default;
};

} // namespace tessaline
