#include "core/labels_usage_windows.h"

#include "core/numbers.h"

namespace tessaline::Labels {

std::string usageWindowTitle(const ProviderUsage::Window& window) {
    using Kind = ProviderUsage::Window::Kind;
    if (window.kind == Kind::fiveHour) return "5h okno";
    if (window.kind == Kind::weekly) return "Týden";
    if (!window.durationMins || *window.durationMins < 1) return "Okno";
    std::int64_t minutes = *window.durationMins;
    if (minutes == 1440) return "Den";
    if (minutes % 1440 == 0) return "Okno " + formatInteger(minutes / 1440) + " dní";
    if (minutes % 60 == 0) return "Okno " + formatInteger(minutes / 60) + " h";
    return "Okno " + formatInteger(minutes) + " min";
}

} // namespace tessaline::Labels
