// Titles of subscription windows.
#pragma once

#include "core/provider_usage.h"

#include <string>

namespace tessaline::Labels {

// "5h okno", "Týden", or for other windows by their length: "Den", "Okno 2 dní",
// "Okno 5 h", "Okno 90 min", "Okno" without a length.
std::string usageWindowTitle(const ProviderUsage::Window& window);

} // namespace tessaline::Labels
