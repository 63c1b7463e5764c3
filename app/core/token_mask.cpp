#include "core/token_mask.h"

#include "core/text.h"

namespace tessaline {

std::string maskingToken(std::string_view text, std::optional<std::string_view> token) {
    std::optional<std::string> secret = token ? nonBlank(*token) : std::nullopt;
    if (!secret) return std::string(text);
    std::string masked;
    std::size_t from = 0;
    for (std::size_t at = text.find(*secret); at != std::string_view::npos; at = text.find(*secret, from)) {
        masked.append(text.substr(from, at - from));
        masked += "***";
        from = at + secret->size();
    }
    masked.append(text.substr(from));
    return masked;
}

} // namespace tessaline
