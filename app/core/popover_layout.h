// Size rules of the popover: the height its body may take on a screen and
// when the window is worth resizing to its content. Lengths are in points.
#pragma once

#include <optional>
#include <string_view>

namespace tessaline::PopoverLayout {

// Subtracted, besides the footer, from the screen height.
inline constexpr double screenMargin = 16;
// The least maximum height of the body.
inline constexpr double minimumBodyHeight = 160;
// The screen height assumed when none is known.
inline constexpr double fallbackScreenHeight = 800;
// Seconds the window fitter waits after a size change.
inline constexpr double windowFitDelay = 0.2;

// The override (the debug setting of the screen height) when it is a finite
// number above 0 once spaces and tabs around it are removed; else the visible
// frame's height; else the fallback.
double screenHeight(std::optional<double> visibleFrame, const std::optional<std::string_view>& override);

// Screen minus footer minus the margin, at least the minimum body height.
double maxBodyHeight(double screenHeight, double footerHeight);

// The content height aligned up to whole device pixels, or absent when the
// input is not positive or the window is already within 1 point of it.
std::optional<double> fittedWindowHeight(double content, double window, double scale);

} // namespace tessaline::PopoverLayout
