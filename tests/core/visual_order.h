// How a composed text is laid out for the eye, by ICU's implementation of the
// bidirectional algorithm: whether our own pieces of it keep their order
// whatever the outside pieces between them hold.
#pragma once

#include <unicode/ubidi.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::testing {

// The visual position of each UTF-16 unit of `text` in a paragraph of
// `level` (UBIDI_LTR, or UBIDI_DEFAULT_LTR to let the text choose).
inline std::vector<std::int32_t> visualPositions(const icu::UnicodeString& text, UBiDiLevel level) {
    UErrorCode status = U_ZERO_ERROR;
    UBiDi* bidi = ubidi_openSized(text.length(), 0, &status);
    ubidi_setPara(bidi, text.getBuffer(), text.length(), level, nullptr, &status);
    std::vector<std::int32_t> positions(static_cast<std::size_t>(text.length()));
    if (text.length() > 0) ubidi_getLogicalMap(bidi, positions.data(), &status);
    ubidi_close(bidi);
    if (U_FAILURE(status)) return {};
    return positions;
}

// Empty when each of `own` (our pieces of `composed`, in logical order, each
// found after the previous one) is shown as written, in a left-to-right
// paragraph and in one whose direction the text chooses: its characters side
// by side from left to right, everything written before it to its left and
// everything written after it to its right. Otherwise what went wrong.
inline std::string ownTextOutOfOrder(std::string_view composed, const std::vector<std::string>& own) {
    const auto utf16 = [&](std::size_t bytes) {
        const icu::StringPiece prefix(composed.data(), static_cast<std::int32_t>(bytes));
        return icu::UnicodeString::fromUTF8(prefix);
    };
    const icu::UnicodeString text = utf16(composed.size());
    struct Range {
        std::int32_t start, end;
    };
    std::vector<Range> ranges;
    std::size_t from = 0;
    for (const std::string& piece : own) {
        const std::size_t at = composed.find(piece, from);
        if (at == std::string_view::npos) return "\"" + piece + "\" is not in the text";
        ranges.push_back({utf16(at).length(), utf16(at + piece.size()).length()});
        from = at + piece.size();
    }
    const auto length = static_cast<std::size_t>(text.length());
    for (const UBiDiLevel level : {UBiDiLevel(UBIDI_LTR), UBiDiLevel(UBIDI_DEFAULT_LTR)}) {
        const std::vector<std::int32_t> positions = visualPositions(text, level);
        if (positions.size() != length) return "ICU could not lay the text out";
        // The rightmost place of what is written up to each unit, the
        // leftmost of what is written from it on.
        std::vector<std::int32_t> rightmostBefore(length + 1, -1), leftmostAfter(length + 1, INT32_MAX);
        for (std::size_t unit = 0; unit < length; ++unit)
            rightmostBefore[unit + 1] = std::max(rightmostBefore[unit], positions[unit]);
        for (std::size_t unit = length; unit-- > 0;)
            leftmostAfter[unit] = std::min(leftmostAfter[unit + 1], positions[unit]);
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const auto start = static_cast<std::size_t>(ranges[i].start);
            const auto end = static_cast<std::size_t>(ranges[i].end);
            if (start == end) continue;
            for (std::size_t unit = start; unit + 1 < end; ++unit) {
                if (positions[unit + 1] != positions[unit] + 1)
                    return "\"" + own[i] + "\" is not shown as written";
            }
            if (rightmostBefore[start] > positions[start])
                return "\"" + own[i] + "\" is shown left of text written before it";
            if (leftmostAfter[end] < positions[end - 1])
                return "\"" + own[i] + "\" is shown right of text written after it";
        }
    }
    return {};
}

} // namespace tessaline::testing
