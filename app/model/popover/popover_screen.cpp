/*
 * Hands the visible height to PopoverLayout::screenHeight together with an optional debug text
 * from the environment.
 */
#include "model/popover/popover_screen.h"

#include "core/popover_layout.h"

#include <cstdlib>

namespace tessaline::PopoverScreen {

const std::optional<std::string>& debugHeight() {
    static const std::optional<std::string> value = []() -> std::optional<std::string> {
        const char* text = std::getenv("TESSA_APP_DEBUG_SCREEN_HEIGHT");
        if (!text) return std::nullopt;
        // Copied, because a later change to the environment may overwrite the buffer getenv points
        // to.
        return std::string(text);
    }();
    return value;
}

double height(std::optional<double> visibleHeight) {
    const auto& debug = debugHeight();
    return PopoverLayout::screenHeight(visibleHeight,
                                       debug ? std::optional<std::string_view>(*debug) : std::nullopt);
}

} // namespace tessaline::PopoverScreen
