#include "core/isolated_text.h"

namespace tessaline {

std::string isolated(std::string_view text) {
    if (text.empty()) return {};
    std::string shown;
    shown.reserve(text.size() + 6);
    shown += "\xE2\x81\xA8"; // U+2068
    shown += text;
    shown += "\xE2\x81\xA9"; // U+2069
    return shown;
}

} // namespace tessaline
