#include "core/shell_quote.h"

#include <algorithm>

namespace tessaline::ShellQuote {

bool isSafe(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("_@%+=:,./-").find(c) != std::string_view::npos;
}

std::string quote(std::string_view text) {
    if (text.empty()) return "''";
    // Bytes of non-ASCII characters are never safe, so such text is quoted.
    if (std::all_of(text.begin(), text.end(), isSafe)) return std::string(text);
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

} // namespace tessaline::ShellQuote
