// Blanks: the tab and the Unicode space separators (general category Zs), but
// no line breaks. Some of the bot's texts are trimmed of blanks only.
#pragma once

#include <string_view>

namespace tessaline {

bool isBlank(char32_t codePoint);

// The text without blanks at either end (a view into the same text).
std::string_view trimmedBlanks(std::string_view text);

} // namespace tessaline
