// Unicode text helpers shared by every reader and label. All texts are UTF-8.
#pragma once

#include "core/shared_text.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// Trims the white-space-and-newline set from both ends (space separators of
// every kind, tab, LF, VT, FF, CR, U+0085, U+2028, U+2029); nothing left gives
// absent. The inside of the text is untouched.
std::optional<std::string> nonBlank(std::string_view text);
std::optional<std::string> nonBlank(const std::optional<std::string>& text);
// Exact matches for the common argument types, which would otherwise be
// ambiguous between the two forms above.
std::optional<std::string> nonBlank(const std::string& text);
std::optional<std::string> nonBlank(const char* text);
std::optional<std::string> nonBlank(const SharedText& text);
std::optional<std::string> nonBlank(const std::optional<SharedText>& text);

// The same trim without turning an empty result into absent.
std::string trimmed(std::string_view text);
// The same, as a view into the text.
std::string_view trimmedView(std::string_view text);

// Trims only spaces (U+0020) and tabs from both ends.
std::string trimmedSpacesAndTabs(std::string_view text);

// Blanks: the tab and the Unicode space separators, but no line breaks. Some
// of the bot's texts are trimmed of blanks only; the result is a view into the
// same text.
bool isBlank(char32_t codePoint);
std::string_view trimmedBlanks(std::string_view text);

// True when the code point is in the white-space-and-newline set above.
bool isWhitespaceOrNewline(char32_t codePoint);

// Characters that draw nothing: white space and line breaks (Unicode's
// White_Space), controls, the default-ignorable code points (zero-width
// spaces and joiners, the word joiner, the soft hyphen, the byte-order mark,
// direction controls and marks, variation selectors, tags …) and the other
// format characters, but for the prepended concatenation marks, which draw
// a sign of their own (U+0600 ARABIC NUMBER SIGN and the like).
bool drawsNothing(char32_t codePoint);
// True when every character of the text draws nothing, or it is empty; an
// ill-formed sequence counts as U+FFFD, which draws.
bool drawsNothing(std::string_view text);

// Root-locale case mapping (full Unicode mapping, no language rules).
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);
// The first user-perceived character upper-cased, the rest unchanged
// ("opus" → "Opus").
std::string uppercasedFirst(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t characterCount(std::string_view text);

// The first `count` user-perceived characters (grapheme clusters).
std::string prefixCharacters(std::string_view text, std::size_t count);

// The text shortened in its middle to at most `count` user-perceived
// characters: its first ones, "…" and its last ones, half each (the start
// one more when they do not halve), so that a file name keeps the end that
// names its kind. A text that fits is returned as it is (ill-formed bytes
// repaired); clusters are never split.
std::string middleShortened(std::string_view text, std::size_t count);

// Folds for search without locale: case, diacritics and character width do not
// matter in the result ("Čéšť" and "cest" fold alike).
std::string foldedForSearch(std::string_view text);

// Canonical composition (NFC): canonically equivalent texts give the same
// bytes, so that comparing the results compares the texts by scalar value.
std::string canonicallyComposed(std::string_view text);

// Valid UTF-8 is returned unchanged; each maximal ill-formed subsequence
// becomes one U+FFFD.
std::string repairedUTF8(std::string_view bytes);
bool isValidUTF8(std::string_view bytes);
// How many bytes from the start are valid UTF-8: the offset of the first
// ill-formed sequence, or the size when there is none.
std::size_t validUTF8Length(std::string_view bytes);

// Appends the UTF-8 encoding of a code point (U+FFFD for surrogates and values
// beyond U+10FFFF).
void appendUTF8(std::string& out, char32_t codePoint);

// The texts in order with `separator` between each two; none gives "".
std::string joinedTexts(const std::vector<std::string>& texts, std::string_view separator);

} // namespace tessaline
