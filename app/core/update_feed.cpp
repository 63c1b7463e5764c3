/*
 * Supplies the update feed address fixed at build time, or nothing when the configured text cannot
 * serve as one. infoDictionary wraps the build's setting as JSON, and url reads the entry back,
 * trims it and passes it through a purely syntactic check; no connection is made.
 */
#include "core/update_feed.h"

#include "core/text.h"

#include <string_view>

#ifndef TESSA_UPDATE_FEED_URL
// A build that defines its own value must give a string literal, since the macro is used directly
// as an argument.
#define TESSA_UPDATE_FEED_URL ""
#endif

namespace tessaline::UpdateFeed {

namespace {

bool isAlpha(char c) {
    // Plain ASCII ranges, independent of the locale, so bytes of accented letters are refused
    // unless percent-escaped.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isHex(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Characters allowed unescaped in a URI after its scheme: unreserved,
// reserved and "%" (followed by two hex digits).
bool isURICharacter(char c) {
    if (isAlpha(c) || isDigit(c)) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=").find(c) != std::string_view::npos;
}

// An absolute URI: scheme ":" rest, with a non-empty scheme of a letter
// followed by letters, digits, "+", "-" or ".".
bool isAbsoluteURI(std::string_view text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(text[0])) return false;
    for (char c : text.substr(0, colon))
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return false;
    for (std::size_t i = colon + 1; i < text.size(); ++i) {
        if (text[i] == '%') {
            // Both digits must lie inside the text: "a:%41" passes, "a:%4" fails at the bound
            // before the missing digit is read.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
        } else if (!isURICharacter(text[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

const JSONValue& infoDictionary() {
    // Built on the first call and kept until the program ends, so callers may hold the reference
    // or its address.
    static const JSONValue dictionary =
        JSONValue::object({{"SUFeedURL", JSONValue::string(TESSA_UPDATE_FEED_URL)}});
    return dictionary;
}

std::optional<std::string> url(const JSONValue* infoDictionary) {
    if (infoDictionary == nullptr) return std::nullopt;
    const JSONValue* entry = infoDictionary->find("SUFeedURL");
    auto text = entry ? entry->stringPtr() : std::nullopt;
    if (!text) return std::nullopt;
    auto address = nonBlank(*text);
    if (!address || !isAbsoluteURI(*address)) return std::nullopt;
    return address;
}

} // namespace tessaline::UpdateFeed
