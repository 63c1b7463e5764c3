#include "core/token_mask.h"

#include "core/text.h"

#include <algorithm>
#include <vector>

namespace tessaline {

namespace {

std::string replacedAll(std::string_view text, std::string_view secret) {
    std::string masked;
    std::size_t from = 0;
    for (std::size_t at = text.find(secret); at != std::string_view::npos; at = text.find(secret, from)) {
        masked.append(text.substr(from, at - from));
        masked += "***";
        from = at + secret.size();
    }
    masked.append(text.substr(from));
    return masked;
}

} // namespace

std::string maskingToken(std::string_view text, std::optional<std::string_view> token) {
    std::optional<std::string> secret = token ? nonBlank(*token) : std::nullopt;
    if (!secret) return std::string(text);
    // The whole token first, then each of its lines: a child that cut the
    // token at its line breaks (or dropped its empty lines) shows the pieces.
    std::vector<std::string> pieces{*secret};
    std::size_t start = 0;
    while (start <= secret->size()) {
        std::size_t end = secret->find_first_of("\r\n", start);
        if (end == std::string::npos) end = secret->size();
        if (auto line = nonBlank(std::string_view(*secret).substr(start, end - start))) {
            if (std::find(pieces.begin(), pieces.end(), *line) == pieces.end()) pieces.push_back(std::move(*line));
        }
        start = end + 1;
    }
    // Longer pieces before the shorter ones they may hold.
    std::stable_sort(pieces.begin() + 1, pieces.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    std::string masked(text);
    for (const std::string& piece : pieces)
        masked = replacedAll(masked, piece);
    return masked;
}

} // namespace tessaline
