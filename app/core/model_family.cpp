/*
 * Reduces a model name to one lower-case family word: the name is trimmed, lower-cased and freed
 * of a final bracket suffix, then tried against two shapes in turn. budgetKey falls back to the
 * trimmed name when neither fits.
 */
#include "core/model_family.h"

#include "core/text.h"

#include <algorithm>

namespace tessaline::ModelFamily {

namespace {

bool isAsciiLower(char c) {
    return c >= 'a' && c <= 'z';
}

// Drops a final "[…]" that holds no further "]".
void dropBracketSuffix(std::string& s) {
    if (s.empty() || s.back() != ']') return;
    const auto open = s.rfind('[');
    if (open == std::string::npos) return;
    const std::string_view inside(s.data() + open + 1, s.size() - open - 2);
    if (inside.find(']') == std::string_view::npos) s.erase(open);
}

} // namespace

std::optional<std::string> of(std::string_view name) {
    std::string s = lowercased(trimmed(name));
    dropBracketSuffix(s);

    constexpr std::string_view prefix = "claude-";
    if (s.starts_with(prefix)) {
        const auto start = prefix.size();
        auto end = start;
        while (end < s.size() && isAsciiLower(s[end]))
            ++end;
        // The letters must end at a hyphen: "claude-opus-4-1" gives "opus", but "claude-opus" runs
        // to the end of the name and then fails the letters-only test below because of its hyphen.
        if (end > start && end < s.size() && s[end] == '-') return s.substr(start, end - start);
    }
    if (!s.empty() && std::all_of(s.begin(), s.end(), isAsciiLower)) return s;
    return std::nullopt;
}

std::string budgetKey(std::string_view name) {
    if (auto family = of(name)) return *family;
    return trimmed(name);
}

} // namespace tessaline::ModelFamily
