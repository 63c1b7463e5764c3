// The screen height the popover plans for.
#pragma once

#include <optional>
#include <string>

namespace tessaline::PopoverScreen {

// The environment variable TESSA_APP_DEBUG_SCREEN_HEIGHT, read once on first
// use and kept for the life of the process; absent when not set.
const std::optional<std::string>& debugHeight();

// PopoverLayout::screenHeight of the visible height with debugHeight.
double height(std::optional<double> visibleHeight);

} // namespace tessaline::PopoverScreen
