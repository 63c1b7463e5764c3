/*
 * Decodes, checks, trims, cuts and folds UTF-8 text. decodeAt is the base: trimming, validation,
 * repair and the quick path of the search fold step through the bytes with it, while case mapping,
 * composition and cluster boundaries go through ICU. Functions that cut by clusters repair the
 * text first, so that the byte offsets they get fall inside the same valid string they slice. Two
 * things are made on first use and kept: a break iterator per thread and one table of folded code
 * points shared by all threads. Where ICU reports a failure, a simpler result is returned instead
 * of an error.
 */
#include "core/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>

namespace tessaline {

namespace {

constexpr char32_t replacementCharacter = 0xFFFD;

// One step of UTF-8 decoding. `length` is the number of bytes consumed: the
// whole sequence when valid, else the maximal subpart of an ill-formed one
// (at least one byte), which stands for one U+FFFD.
struct Decoded {
    // U+FFFD when `valid` is false; a caller that must tell a real U+FFFD in the text from an
    // error has to look at `valid`.
    char32_t codePoint;
    std::size_t length;
    bool valid;
};

bool inRange(unsigned char byte, unsigned char low, unsigned char high) {
    return byte >= low && byte <= high;
}

// `at` must be below bytes.size(), as the lead byte is read without a check. For E2 82 AC `needed`
// is 2 and `value` goes from 0x02 over 0x82 to 0x20AC, with length 3.
Decoded decodeAt(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t needed = 0;
    char32_t value = 0;
    // Bounds of the second byte, which exclude overlong forms, surrogates and
    // values above U+10FFFF; later continuation bytes are always 80…BF.
    unsigned char secondLow = 0x80, secondHigh = 0xBF;
    // C0 and C1 could only begin overlong forms of ASCII, so the range starts at C2.
    if (inRange(lead, 0xC2, 0xDF)) {
        needed = 1;
        value = lead & 0x1F;
    } else if (inRange(lead, 0xE0, 0xEF)) {
        needed = 2;
        value = lead & 0x0F;
        // E0 80…9F would encode values below U+0800, which fit in two bytes; ED A0…BF would encode
        // the surrogates.
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (inRange(lead, 0xF0, 0xF4)) {
        needed = 3;
        value = lead & 0x07;
        // F0 80…8F would encode values below U+10000; F4 90 and above would pass U+10FFFF.
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5…FF cannot begin a sequence. Just this byte is
        // consumed, so decoding resumes at the next one.
        return {replacementCharacter, 1, false};
    }

    std::size_t length = 1;
    for (std::size_t i = 0; i < needed; ++i) {
        // The text ends inside the sequence: the bytes accepted so far form one ill-formed unit,
        // so a final E2 82 gives length 2.
        if (at + length >= bytes.size()) return {replacementCharacter, length, false};
        const auto byte = static_cast<unsigned char>(bytes[at + length]);
        const bool fits = i == 0 ? inRange(byte, secondLow, secondHigh) : inRange(byte, 0x80, 0xBF);
        // The byte that does not fit is left unconsumed because it may begin the next character:
        // E2 41 gives length 1, and 41 is then decoded as "A".
        if (!fits) return {replacementCharacter, length, false};
        value = (value << 6) | (byte & 0x3F);
        ++length;
    }
    return {value, length, true};
}

// Decodes the code point that ends right before `end` when the bytes there
// form a valid sequence; absent otherwise.
std::optional<Decoded> decodeBefore(std::string_view bytes, std::size_t end) {
    // A sequence has at most four bytes, so four steps back are enough to reach its lead byte.
    std::size_t start = end;
    for (std::size_t back = 0; back < 4 && start > 0; ++back) {
        --start;
        if ((static_cast<unsigned char>(bytes[start]) & 0xC0) != 0x80) {
            const Decoded decoded = decodeAt(bytes, start);
            // The sequence has to end exactly at `end`. In 41 80 the walk stops at 41, which
            // decodes with length 1 and leaves the stray 80 uncovered, so the result is absent.
            if (decoded.valid && start + decoded.length == end) return decoded;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// The result is a view into `text`, so it lives no longer than those bytes. `isTrimmed` is asked
// only about valid code points; an ill-formed sequence stops the trim on its side and stays in the
// result.
template <class Predicate>
std::string_view trimWith(std::string_view text, Predicate isTrimmed) {
    // Most texts begin and end with an ASCII character that stays.
    if (!text.empty()) {
        const auto front = static_cast<unsigned char>(text.front());
        const auto back = static_cast<unsigned char>(text.back());
        if (front < 0x80 && back < 0x80 && !isTrimmed(char32_t(front)) && !isTrimmed(char32_t(back))) return text;
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded decoded = decodeAt(text, begin);
        if (!decoded.valid || !isTrimmed(decoded.codePoint)) break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    // `begin` bounds the walk back, so a text made only of trimmed characters leaves both offsets
    // equal and gives an empty view.
    while (end > begin) {
        const auto decoded = decodeBefore(text, end);
        if (!decoded || !isTrimmed(decoded->codePoint)) break;
        end -= decoded->length;
    }
    return text.substr(begin, end - begin);
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU turns ill-formed bytes into U+FFFD here, so callers need not repair the text first.
icu::UnicodeString fromUTF8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// A character break iterator per thread: making one is costly and an
// iterator is not safe to share between threads.
icu::BreakIterator* characterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failure leaves null, which is kept for the life of the thread and not tried again;
        // clusterBoundary then counts code points.
        if (U_FAILURE(status)) made.reset();
        return made;
    }();
    return iterator.get();
}

// Byte offset after the first `count` grapheme clusters of valid UTF-8 text,
// or the whole length when it has no more; also counts the clusters seen.
std::size_t clusterBoundary(std::string_view text, std::size_t count, std::size_t* seen) {
    // Plain ASCII without a carriage return is a cluster a byte (only CR LF
    // joins two ASCII characters): no break iterator needed.
    const auto plain = [](char c) { return static_cast<unsigned char>(c) < 0x80 && c != '\r'; };
    if (std::all_of(text.begin(), text.end(), plain)) {
        // A `count` beyond the text, such as the maximum that characterCount passes, is cut to its
        // size. An empty text ends here too, with 0.
        const std::size_t clusters = std::min(count, text.size());
        if (seen) *seen = clusters;
        return clusters;
    }
    std::size_t clusters = 0;
    std::size_t offset = 0;
    icu::BreakIterator* breaks = characterBreaks();
    UErrorCode status = U_ZERO_ERROR;
    // The UText reads the UTF-8 bytes in place, so the positions that next() returns are byte
    // offsets into `text` and need no conversion from UTF-16.
    UText* utext = breaks ? utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status)
                          : nullptr;
    if (breaks && utext && U_SUCCESS(status)) {
        breaks->setText(utext, status);
        if (U_SUCCESS(status)) {
            breaks->first();
            while (clusters < count) {
                const int32_t next = breaks->next();
                if (next == icu::BreakIterator::DONE) break;
                offset = static_cast<std::size_t>(next);
                ++clusters;
            }
            if (clusters < count) offset = text.size();
        }
        // Detach the iterator from the text before the text is closed.
        UText empty = UTEXT_INITIALIZER;
        // The iterator lives on in its thread after this call, whereas the bytes of `text` belong
        // to the caller; pointing it at an empty text keeps it from referring to them later.
        UErrorCode ignored = U_ZERO_ERROR;
        utext_openUTF8(&empty, "", 0, &ignored);
        breaks->setText(&empty, ignored);
        utext_close(&empty);
    } else {
        // No break data: fall back to code points.
        while (clusters < count && offset < text.size()) {
            // Coarser than clusters: "e" followed by U+0301 counts as two here.
            offset += decodeAt(text, offset).length;
            ++clusters;
        }
    }
    if (utext) utext_close(utext);
    if (seen) *seen = clusters;
    return offset;
}

// Replaces each wide or narrow compatibility character by its ordinary form
// (full-width Latin letters, half-width katakana and the like).
icu::UnicodeString foldWidth(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfkd = icu::Normalizer2::getNFKDInstance(status);
    if (U_FAILURE(status)) return text;
    icu::UnicodeString out;
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        const int type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString decomposition;
        // Only wide and narrow forms are replaced: U+FF21 becomes "A", while a superscript two
        // stays, which NFKD over the whole text would turn into a plain 2.
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkd->getDecomposition(c, decomposition)) {
            out.append(decomposition);
        } else {
            out.append(c);
        }
        i += U16_LENGTH(c);
    }
    return out;
}

} // namespace

bool isWhitespaceOrNewline(char32_t c) {
    // Tab, the line breaks and U+0085 are controls by general category, so the separator test
    // below would miss them.
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85) return true;
    // The rest of ASCII needs no lookup, and values that are not code points never reach ICU.
    if (c < 0x80 || c > 0x10FFFF) return false;
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool drawsNothing(char32_t c) {
    // A value beyond the last code point has no properties to look up and counts as drawing.
    if (c > 0x10FFFF) return false;
    const auto u = static_cast<UChar32>(c);
    if (u_isUWhiteSpace(u) || u_hasBinaryProperty(u, UCHAR_DEFAULT_IGNORABLE_CODE_POINT)) return true;
    const int8_t type = u_charType(u);
    if (type == U_CONTROL_CHAR) return true;
    return type == U_FORMAT_CHAR && !u_hasBinaryProperty(u, UCHAR_PREPENDED_CONCATENATION_MARK);
}

bool drawsNothing(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decodeAt(text, at);
        if (!decoded.valid || !drawsNothing(decoded.codePoint)) return false;
        at += decoded.length;
    }
    return true;
}

std::string trimmed(std::string_view text) {
    return std::string(trimWith(text, isWhitespaceOrNewline));
}

std::string_view trimmedView(std::string_view text) {
    return trimWith(text, isWhitespaceOrNewline);
}

std::optional<std::string> nonBlank(std::string_view text) {
    const std::string_view kept = trimWith(text, isWhitespaceOrNewline);
    if (kept.empty()) return std::nullopt;
    return std::string(kept);
}

std::optional<std::string> nonBlank(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return nonBlank(std::string_view(*text));
}

std::optional<std::string> nonBlank(const std::string& text) {
    return nonBlank(std::string_view(text));
}

// A null pointer is read as an empty text and so gives absent.
std::optional<std::string> nonBlank(const char* text) {
    return nonBlank(text ? std::string_view(text) : std::string_view());
}

std::optional<std::string> nonBlank(const SharedText& text) {
    return nonBlank(text.view());
}

std::optional<std::string> nonBlank(const std::optional<SharedText>& text) {
    if (!text) return std::nullopt;
    return nonBlank(text->view());
}

std::string trimmedSpacesAndTabs(std::string_view text) {
    return std::string(trimWith(text, [](char32_t c) { return c == U' ' || c == U'\t'; }));
}

bool isBlank(char32_t c) {
    if (c == U'\t' || c == U' ') return true;
    // The remaining test takes in U+00A0 and U+3000, which are space separators, but not U+2028,
    // which has a category of its own.
    if (c < 0x80 || c > 0x10FFFF) return false;
    return u_charType(static_cast<UChar32>(c)) == U_SPACE_SEPARATOR;
}

std::string_view trimmedBlanks(std::string_view text) {
    return trimWith(text, isBlank);
}

// The root locale keeps the result the same for every user: "I" becomes "i" even where Turkish
// rules would give a dotless one.
std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = fromUTF8(text);
    unicode.toLower(icu::Locale::getRoot());
    return toUTF8(unicode);
}

// The full mapping can lengthen the text: "ß" becomes "SS", so offsets into the input do not hold
// for the result.
std::string uppercased(std::string_view text) {
    icu::UnicodeString unicode = fromUTF8(text);
    unicode.toUpper(icu::Locale::getRoot());
    return toUTF8(unicode);
}

// The text is repaired before the cut so that `first` is a true prefix of `valid`:
// prefixCharacters repairs again, which leaves valid text unchanged, and first.size() is then the
// byte offset of the rest.
std::string uppercasedFirst(std::string_view text) {
    const std::string valid = repairedUTF8(text);
    const std::string first = prefixCharacters(valid, 1);
    return uppercased(first) + valid.substr(first.size());
}

std::size_t characterCount(std::string_view text) {
    const std::string valid = repairedUTF8(text);
    std::size_t seen = 0;
    // The largest size_t asks for more clusters than a text can have, so the walk runs to the end
    // and `seen` holds the total.
    clusterBoundary(valid, static_cast<std::size_t>(-1), &seen);
    return seen;
}

std::string prefixCharacters(std::string_view text, std::size_t count) {
    if (count == 0) return {};
    const std::string valid = repairedUTF8(text);
    return valid.substr(0, clusterBoundary(valid, count, nullptr));
}

std::string middleShortened(std::string_view text, std::size_t count) {
    const std::string valid = repairedUTF8(text);
    std::size_t total = 0;
    clusterBoundary(valid, static_cast<std::size_t>(-1), &total);
    if (total <= count) return valid;
    if (count == 0) return {};
    constexpr std::string_view ellipsis = "\u2026";
    // The ellipsis takes one of the `count` places, and `count` is at least 1 here, so nothing
    // wraps. Ten clusters with count 6 give kept 5, tail 2 and head 3; with count 1 only the
    // ellipsis remains.
    const std::size_t kept = count - 1;
    const std::size_t tail = kept / 2;
    const std::size_t head = kept - tail;
    std::string shortened = valid.substr(0, clusterBoundary(valid, head, nullptr));
    shortened += ellipsis;
    // The last `tail` clusters begin after the first total - tail ones. With tail 0 that offset is
    // the end of the text and nothing is added.
    shortened += valid.substr(clusterBoundary(valid, total - tail, nullptr));
    return shortened;
}

namespace {

// Folds with ICU: width, full case folding, canonical decomposition, the
// non-spacing marks dropped, composition.
std::string foldedWhole(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return lowercased(text);

    icu::UnicodeString unicode = foldWidth(fromUTF8(text));
    unicode.foldCase(U_FOLD_CASE_DEFAULT);
    // Marks can be dropped only once decomposition has split them from their letters: "č" becomes
    // "c" and U+030C, and the loop below leaves out the latter.
    icu::UnicodeString decomposed = nfd->normalize(unicode, status);
    // From here on a failure returns the last stage that was finished.
    if (U_FAILURE(status)) return toUTF8(unicode);

    icu::UnicodeString withoutMarks;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) withoutMarks.append(c);
        i += U16_LENGTH(c);
    }
    // Decomposition also takes Hangul syllables apart into letters that are not marks; composition
    // joins them again.
    icu::UnicodeString composed = nfc->normalize(withoutMarks, status);
    if (U_FAILURE(status)) return toUTF8(withoutMarks);
    return toUTF8(composed);
}

// In two blocks, ASCII and the Latin letters with their diacritics and the
// combining marks (below U+0370), and the general punctuation (U+2000 to
// U+206F, the dashes and quotes of prose), no folded code point composes with
// the one before it, so a text made only of those folds one code point at a
// time; the single folds are made once. Any other text is folded whole.
constexpr char32_t latinEnd = 0x370;
constexpr char32_t punctuationStart = 0x2000;
// Exclusive, like latinEnd: U+206F is the last code point of the block.
constexpr char32_t punctuationEnd = 0x2070;

// Gives the fold of one code point, or null outside the two blocks. The table is built on the
// first call, once even when threads race for it, and not changed afterwards, so the pointers stay
// good.
const std::string* pieceFold(char32_t c) {
    static const std::vector<std::string> folds = [] {
        std::vector<std::string> made;
        made.reserve(latinEnd + (punctuationEnd - punctuationStart));
        const auto add = [&](char32_t from, char32_t to) {
            for (char32_t code = from; code < to; ++code) {
                std::string single;
                appendUTF8(single, code);
                // An entry may be empty: U+0301 alone folds to nothing, which is how a separate
                // combining mark vanishes from the result.
                made.push_back(foldedWhole(single));
            }
        };
        // The order of these two calls fixes the index used below: U+0000 to U+036F sit at 0 to
        // 879, and U+2013 at 880 + 19 = 899.
        add(0, latinEnd);
        add(punctuationStart, punctuationEnd);
        return made;
    }();
    if (c < latinEnd) return &folds[c];
    if (c >= punctuationStart && c < punctuationEnd) return &folds[latinEnd + (c - punctuationStart)];
    return nullptr;
}

} // namespace

std::string foldedForSearch(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            // For ASCII the whole fold changes nothing but the case of A to Z, so the table is not
            // needed.
            out.push_back(byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte - 'A' + 'a')
                                                     : static_cast<char>(byte));
            ++at;
            continue;
        }
        const Decoded decoded = decodeAt(text, at);
        const std::string* folded = decoded.valid ? pieceFold(decoded.codePoint) : nullptr;
        // A code point outside the blocks, or an ill-formed byte, discards the pieces made so far
        // and folds the text again from its start, because composition may then reach across code
        // points.
        if (!folded) return foldedWhole(text);
        out += *folded;
        at += decoded.length;
    }
    return out;
}

std::string canonicallyComposed(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return std::string(text);
    const icu::UnicodeString unicode = fromUTF8(text);
    // Text already composed keeps its own bytes and is spared the conversion back from UTF-16.
    if (nfc->isNormalized(unicode, status) && U_SUCCESS(status)) return std::string(text);
    // The check may have left a failure in `status`, and ICU functions do nothing when they are
    // handed one.
    status = U_ZERO_ERROR;
    const icu::UnicodeString composed = nfc->normalize(unicode, status);
    if (U_FAILURE(status)) return std::string(text);
    return toUTF8(composed);
}

std::size_t validUTF8Length(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        // ASCII eight bytes at a time.
        std::uint64_t word = 0;
        // The word is read only while eight whole bytes remain; memcpy makes the read valid at an
        // unaligned offset.
        if (at + sizeof word <= bytes.size()) {
            std::memcpy(&word, bytes.data() + at, sizeof word);
            // The mask picks the top bit of each byte, so zero means eight ASCII bytes whatever
            // the byte order.
            if ((word & 0x8080808080808080u) == 0) {
                at += sizeof word;
                continue;
            }
        }
        // Near a non-ASCII byte or the end, one code point is taken at a time, and the word test
        // is tried again after each.
        const Decoded decoded = decodeAt(bytes, at);
        if (!decoded.valid) return at;
        at += decoded.length;
    }
    return bytes.size();
}

bool isValidUTF8(std::string_view bytes) { return validUTF8Length(bytes) == bytes.size(); }

std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Bytes from here up to `at` are valid and not yet in `out`, so valid runs are copied in one
    // piece. For 61 FF 62 the FF writes "a" and U+FFFD and moves this to 2; the append after the
    // loop adds "b".
    std::size_t copiedUpTo = 0;
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded decoded = decodeAt(bytes, at);
        if (!decoded.valid) {
            out.append(bytes.substr(copiedUpTo, at - copiedUpTo));
            appendUTF8(out, replacementCharacter);
            copiedUpTo = at + decoded.length;
        }
        at += decoded.length;
    }
    out.append(bytes.substr(copiedUpTo));
    return out;
}

void appendUTF8(std::string& out, char32_t c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = replacementCharacter;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC splits into 2, 02 and 2C, which gives E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::string joinedTexts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) out += separator;
        out += texts[i];
    }
    return out;
}

} // namespace tessaline
