/*
 * Pure calculations on popover heights, with no state kept between calls.
 */
#include "core/popover_layout.h"

#include "core/numbers.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>

namespace tessaline::PopoverLayout {

double screenHeight(std::optional<double> visibleFrame, const std::optional<std::string_view>& override) {
    if (override) {
        // An override such as "0" or "-5" is ignored, and the visible frame is tried next.
        const std::optional<double> height = parseDouble(trimmedSpacesAndTabs(*override));
        if (height && std::isfinite(*height) && *height > 0) return *height;
    }
    if (visibleFrame) return *visibleFrame;
    return fallbackScreenHeight;
}

double maxBodyHeight(double screenHeight, double footerHeight) {
    // With a footer of 40, a screen of 800 gives 744, while one of 200 gives 144 and is raised to
    // 160.
    return std::max(screenHeight - footerHeight - screenMargin, minimumBodyHeight);
}

std::optional<double> fittedWindowHeight(double content, double window, double scale) {
    // The negated comparisons also turn away NaN, which `content <= 0` would let through.
    if (!(content > 0) || !(scale > 0)) return std::nullopt;
    // At scale 2 a content of 300.3 is 600.6 pixels, rounded up to 601, so 300.5 points.
    const double aligned = std::ceil(content * scale) / scale;
    if (std::abs(aligned - window) < 1) return std::nullopt;
    return aligned;
}

} // namespace tessaline::PopoverLayout
