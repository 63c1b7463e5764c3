// Text from outside (a merge-request title, a bot's message, a path) shown
// beside our own: enclosed in a first-strong isolate, so that bidirectional
// controls in it (U+202E and the like) reorder nothing after it.
#pragma once

#include <string>
#include <string_view>

namespace tessaline {

// U+2068 FIRST STRONG ISOLATE, the text, U+2069 POP DIRECTIONAL ISOLATE. An
// empty text stays empty.
std::string isolated(std::string_view text);

} // namespace tessaline
