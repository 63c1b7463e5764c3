// Tokens travel only on a child's standard input; any text built from what the
// child printed shows "***" in their place.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// The text with every occurrence of the token, trimmed of white space and line
// breaks, replaced by "***", and then every occurrence of each of its lines
// (split at CR and LF, each trimmed, blank ones skipped) too. An absent or
// blank token changes nothing.
std::string maskingToken(std::string_view text, std::optional<std::string_view> token);

} // namespace tessaline
