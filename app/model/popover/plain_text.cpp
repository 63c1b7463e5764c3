#include "model/popover/plain_text.h"

namespace tessaline {

std::string isolated(std::string_view text) {
    if (text.empty()) return {};
    std::string out;
    out.reserve(text.size() + 6);
    out += "\xE2\x81\xA8"; // U+2068 FIRST STRONG ISOLATE
    out += text;
    out += "\xE2\x81\xA9"; // U+2069 POP DIRECTIONAL ISOLATE
    return out;
}

std::optional<std::string> isolatedIfAny(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return isolated(*text);
}

} // namespace tessaline
