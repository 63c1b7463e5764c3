// Texts that come from outside (titles, authors, project paths, bot
// messages) shown beside the application's own: each is set apart with a
// first-strong isolate, so right-to-left marks or overrides inside it cannot
// reorder what follows.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// U+2068 … U+2069 around the text; the empty text stays empty.
std::string isolated(std::string_view text);
std::optional<std::string> isolatedIfAny(const std::optional<std::string>& text);

} // namespace tessaline
