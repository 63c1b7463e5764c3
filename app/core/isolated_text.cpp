#include "core/isolated_text.h"

#include "core/text.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace tessaline {

namespace {

constexpr std::string_view firstStrongIsolate = "\xE2\x81\xA8";    // U+2068
constexpr std::string_view popDirectionalIsolate = "\xE2\x81\xA9"; // U+2069
constexpr std::string_view popDirectionalFormat = "\xE2\x80\xAC";  // U+202C

enum class Kind {
    other,
    embedding, // U+202A LRE, U+202B RLE, U+202D LRO, U+202E RLO
    pdf,       // U+202C
    isolate,   // U+2066 LRI, U+2067 RLI, U+2068 FSI
    pdi,       // U+2069
    separator, // bidirectional class B: LF, CR, U+001C–U+001E, U+0085, U+2029
};

struct Piece {
    Kind kind;
    std::size_t length;
};

// Outside text as well-formed UTF-8: each ill-formed sequence becomes one
// U+FFFD as a whole (its maximal subpart, as ICU and browsers decode it)
// before anything is taken out of the text. Were a control dropped first, a
// lone lead byte before it would join the bytes after it into a new
// character, a direction control among them. Valid text is not copied.
std::string_view wellFormed(std::string_view text, std::string& repaired) {
    if (isValidUTF8(text)) return text;
    repaired = repairedUTF8(text);
    return repaired;
}

// What starts at `at`, in well-formed text.
Piece pieceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
    const unsigned char first = byte(0);
    if (first == '\n' || first == '\r' || (first >= 0x1C && first <= 0x1E)) return {Kind::separator, 1};
    if (first == 0xC2 && at + 1 < text.size() && byte(1) == 0x85) return {Kind::separator, 2};
    if (first == 0xE2 && at + 2 < text.size()) {
        const unsigned char second = byte(1);
        const unsigned char third = byte(2);
        if (second == 0x80) {
            if (third == 0xA9) return {Kind::separator, 3};
            if (third == 0xAC) return {Kind::pdf, 3};
            if (third >= 0xAA && third <= 0xAE) return {Kind::embedding, 3};
        } else if (second == 0x81 && third >= 0xA6 && third <= 0xA9) {
            return {third == 0xA9 ? Kind::pdi : Kind::isolate, 3};
        }
    }
    return {Kind::other, 1};
}

} // namespace

std::string isolated(std::string_view outside) {
    std::string shown;
    if (outside.empty()) return shown;
    std::string repaired;
    const std::string_view text = wellFormed(outside, repaired);
    // Text without separators and direction controls (nearly every title and
    // name) is only wrapped.
    bool plain = true;
    for (std::size_t at = 0; plain && at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte == '\n' || byte == '\r' || (byte >= 0x1C && byte <= 0x1E) || byte == 0xC2 || byte == 0xE2)
            plain = pieceAt(text, at).kind == Kind::other;
    }
    if (plain) {
        shown.reserve(text.size() + firstStrongIsolate.size() + popDirectionalIsolate.size());
        shown += firstStrongIsolate;
        shown += text;
        shown += popDirectionalIsolate;
        return shown;
    }
    shown.reserve(text.size() + 6);
    // What the text opened and has not closed yet, innermost last: true for an
    // isolate, false for an embedding or override.
    std::vector<bool> open;
    std::size_t openIsolates = 0;
    bool inside = false;
    const auto enter = [&] {
        if (inside) return;
        shown += firstStrongIsolate;
        inside = true;
    };
    const auto leave = [&] {
        for (; !open.empty(); open.pop_back())
            shown += open.back() ? popDirectionalIsolate : popDirectionalFormat;
        openIsolates = 0;
        if (inside) shown += popDirectionalIsolate;
        inside = false;
    };
    for (std::size_t at = 0; at < text.size();) {
        const Piece piece = pieceAt(text, at);
        const std::string_view bytes = text.substr(at, piece.length);
        at += piece.length;
        switch (piece.kind) {
        case Kind::other: enter(); shown += bytes; break;
        case Kind::embedding:
            enter();
            open.push_back(false);
            shown += bytes;
            break;
        case Kind::isolate:
            enter();
            open.push_back(true);
            ++openIsolates;
            shown += bytes;
            break;
        case Kind::pdf:
            // Closes an embedding opened inside the current isolate, or nothing.
            if (!open.empty() && !open.back()) {
                open.pop_back();
                shown += bytes;
            }
            break;
        case Kind::pdi:
            // Closes the innermost isolate the text opened (and the embeddings
            // within it), or nothing: never the wrapper's.
            if (openIsolates == 0) break;
            for (; !open.back(); open.pop_back()) shown += popDirectionalFormat;
            open.pop_back();
            --openIsolates;
            shown += bytes;
            break;
        case Kind::separator:
            leave();
            shown += bytes;
            break;
        }
    }
    leave();
    return shown;
}

std::string withoutDirectionControls(std::string_view outside) {
    std::string repaired;
    const std::string_view text = wellFormed(outside, repaired);
    std::string plain;
    plain.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Piece piece = pieceAt(text, at);
        const bool control = piece.kind == Kind::embedding || piece.kind == Kind::pdf ||
                             piece.kind == Kind::isolate || piece.kind == Kind::pdi;
        if (!control) plain += text.substr(at, piece.length);
        at += piece.length;
    }
    return plain;
}

namespace {

enum class Control { none, lineBreak, tab, dropped };

// What the control character at `at` of well-formed text is, and its length;
// `none` for every other character.
std::pair<Control, std::size_t> controlAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
    const unsigned char first = byte(0);
    if (first == '\r') return {Control::lineBreak, at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1};
    if (first == '\n' || first == '\v' || first == '\f' || (first >= 0x1C && first <= 0x1E))
        return {Control::lineBreak, 1};
    if (first == '\t') return {Control::tab, 1};
    if (first < 0x20 || first == 0x7F) return {Control::dropped, 1};
    if (first == 0xC2 && at + 1 < text.size() && byte(1) >= 0x80 && byte(1) <= 0x9F)
        return {byte(1) == 0x85 ? Control::lineBreak : Control::dropped, 2};
    if (first == 0xE2 && at + 2 < text.size() && byte(1) == 0x80 && (byte(2) == 0xA8 || byte(2) == 0xA9))
        return {Control::lineBreak, 3};
    return {Control::none, 1};
}

// The text with each line break replaced by `lineBreak`, each tab by `tab`,
// and the other controls left out.
std::string withControls(std::string_view outside, std::string_view lineBreak, std::string_view tab) {
    std::string repaired;
    const std::string_view text = wellFormed(outside, repaired);
    std::string out;
    out.reserve(text.size());
    std::size_t kept = 0; // start of the plain run not yet copied
    for (std::size_t at = 0; at < text.size();) {
        const auto [control, length] = controlAt(text, at);
        if (control == Control::none) {
            at += length;
            continue;
        }
        out.append(text, kept, at - kept);
        if (control == Control::lineBreak)
            out += lineBreak;
        else if (control == Control::tab)
            out += tab;
        at += length;
        kept = at;
    }
    out.append(text, kept, text.size() - kept);
    return out;
}

bool isDirectionMark(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
    if (byte(0) == 0xD8 && at + 1 < text.size() && byte(1) == 0x9C) return true; // U+061C
    return byte(0) == 0xE2 && at + 2 < text.size() && byte(1) == 0x80 && (byte(2) == 0x8E || byte(2) == 0x8F);
}

} // namespace

std::string oneLine(std::string_view text) {
    return withControls(text, " ", " ");
}

std::string isolatedLine(std::string_view text) {
    return isolated(oneLine(text));
}

std::string outsideLines(std::string_view text) {
    return withControls(text, "\n", "\t");
}

namespace {

// The text without any direction control or mark.
std::string withoutDirection(const std::string& line) {
    std::string plain;
    plain.reserve(line.size());
    for (std::size_t at = 0; at < line.size();) {
        if (isDirectionMark(line, at)) {
            at += static_cast<unsigned char>(line[at]) == 0xD8 ? 2 : 3;
            continue;
        }
        const Piece piece = pieceAt(line, at);
        const bool control = piece.kind == Kind::embedding || piece.kind == Kind::pdf ||
                             piece.kind == Kind::isolate || piece.kind == Kind::pdi;
        if (!control) plain += line.substr(at, piece.length);
        at += piece.length;
    }
    return plain;
}

} // namespace

std::string plainLine(std::string_view text) {
    return withoutDirection(oneLine(text));
}

std::string plainLines(std::string_view text) {
    return withoutDirection(outsideLines(text));
}

bool showsNothing(std::string_view text) {
    return drawsNothing(text);
}

} // namespace tessaline
