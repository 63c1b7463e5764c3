/*
 * Classifies code points as blanks and trims them from both ends of UTF-8 text by moving byte
 * offsets, without copying.
 */
#include "core/blanks.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>

namespace tessaline {

bool isBlank(char32_t codePoint) {
    return codePoint == U'\t' || u_charType(static_cast<UChar32>(codePoint)) == U_SPACE_SEPARATOR;
}

std::string_view trimmedBlanks(std::string_view text) {
    // The offsets below are int32_t, so longer text is returned untrimmed.
    if (text.size() > static_cast<std::size_t>(INT32_MAX)) return text;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t start = 0;
    while (start < length) {
        int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        // Malformed UTF-8 decodes to a negative value, which ends the trimming and keeps those
        // bytes.
        if (c < 0 || !isBlank(static_cast<char32_t>(c))) break;
        start = next;
    }
    int32_t end = length;
    // Stopping at start makes all-blank text an empty view; "\t a " gives start 2, end 3.
    while (end > start) {
        int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isBlank(static_cast<char32_t>(c))) break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace tessaline
