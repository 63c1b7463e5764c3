// How a composed text is laid out for the eye, by ICU's implementation of the
// bidirectional algorithm: whether our own pieces of it keep their order
// whatever the outside pieces between them hold.
#pragma once

#include <unicode/ubidi.h>
#include <unicode/unistr.h>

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
// by side from left to right, and each piece to the right of the one before.
// Otherwise what went wrong.
inline std::string ownTextOutOfOrder(std::string_view composed, const std::vector<std::string>& own) {
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(composed.data(), static_cast<std::int32_t>(composed.size())));
    struct Range {
        std::int32_t start, end;
    };
    std::vector<Range> ranges;
    std::size_t from = 0;
    for (const std::string& piece : own) {
        const std::size_t at = composed.find(piece, from);
        if (at == std::string_view::npos) return "\"" + piece + "\" is not in the text";
        const auto units = [&](std::size_t bytes) {
            return icu::UnicodeString::fromUTF8(icu::StringPiece(composed.data(), static_cast<std::int32_t>(bytes)))
                .length();
        };
        ranges.push_back({units(at), units(at + piece.size())});
        from = at + piece.size();
    }
    for (const UBiDiLevel level : {UBiDiLevel(UBIDI_LTR), UBiDiLevel(UBIDI_DEFAULT_LTR)}) {
        const std::vector<std::int32_t> positions = visualPositions(text, level);
        if (positions.size() != static_cast<std::size_t>(text.length())) return "ICU could not lay the text out";
        std::int32_t previousEnd = -1;
        for (std::size_t i = 0; i < ranges.size(); ++i) {
            const auto [start, end] = ranges[i];
            for (std::int32_t unit = start; unit + 1 < end; ++unit) {
                if (positions[std::size_t(unit) + 1] != positions[std::size_t(unit)] + 1)
                    return "\"" + own[i] + "\" is not shown as written";
            }
            if (start < end) {
                if (positions[std::size_t(start)] <= previousEnd) return "\"" + own[i] + "\" is shown too far left";
                previousEnd = positions[std::size_t(end) - 1];
            }
        }
    }
    return {};
}

} // namespace tessaline::testing
