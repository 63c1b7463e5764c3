// Quoting of words for a POSIX shell, for commands that are shown to the
// user or copied; child processes themselves always get argument vectors.
#pragma once

#include <string>
#include <string_view>

namespace tessaline::ShellQuote {

// The characters that need no quoting: ASCII letters, digits and "_@%+=:,./-".
bool isSafe(char c);

// The empty text gives ''; a text made only of safe characters is returned
// unchanged; anything else is wrapped in single quotes with each single quote
// written '\''.
std::string quote(std::string_view text);

} // namespace tessaline::ShellQuote
