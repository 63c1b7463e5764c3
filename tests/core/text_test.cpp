#include "core/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {
namespace {

TEST(NonBlank, TrimsTheWhitespaceAndNewlineSet) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"", std::nullopt},
        {" \t\n\n  \t", std::nullopt},
        {"  a b\n", "a b"},
        {"\r\n\v\f x \r\n", "x"},
        {"\u00A0\u2003\u3000x\u202F", "x"},  // no-break, em, ideographic, narrow no-break spaces
        {"\u0085\u2028\u2029x\u2028", "x"},  // next line, line and paragraph separators
        {"a \n\t b", "a \n\t b"},            // the inside is untouched
        {"\u200Bx\u200B", "\u200Bx\u200B"}, // zero width space is not white space
        {"\uFEFFx", "\uFEFFx"},
        {"  \xFF  ", "\xFF"},               // invalid bytes are kept, never dropped
        {"\xC2", "\xC2"},                   // a torn U+0085 is not a line break
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nonBlank(c.text), c.expected) << c.text;
        EXPECT_EQ(trimmed(c.text), c.expected.value_or("")) << c.text;
    }
    EXPECT_EQ(nonBlank(std::optional<std::string>()), std::nullopt);
    EXPECT_EQ(nonBlank(std::optional<std::string>(" y ")), "y");
}

TEST(NonBlank, WhitespaceSetMembers) {
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                       U'\u200A', U'\u2028', U'\u2029', U'\u205F', U'\u3000'}) {
        EXPECT_TRUE(isWhitespaceOrNewline(c)) << static_cast<unsigned>(c);
    }
    for (char32_t c : {U'a', U'\0', U'\u001F', U'\u200B', U'\u180E', U'\uFEFF', char32_t(0x110000)}) {
        EXPECT_FALSE(isWhitespaceOrNewline(c)) << static_cast<unsigned>(c);
    }
}

TEST(Trim, SpacesAndTabsOnly) {
    EXPECT_EQ(trimmedSpacesAndTabs(" \t a b \t "), "a b");
    EXPECT_EQ(trimmedSpacesAndTabs("\n a \n"), "\n a \n");
    EXPECT_EQ(trimmedSpacesAndTabs("\u00A0a"), "\u00A0a");
    EXPECT_EQ(trimmedSpacesAndTabs(" \t "), "");
}

TEST(Trim, BlanksOnly) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"\t\u00A0 a, b\u3000\u2009", "a, b"},
        {"\n a \r", "\n a \r"},
        {"\u0085a\u2028", "\u0085a\u2028"},
        {" \u200Ba ", "\u200Ba"},
        {" \t\u00A0", ""},
        {" \xC2", "\xC2"}, // a torn sequence stops the trim
    };
    for (const auto& c : cases) {
        EXPECT_EQ(trimmedBlanks(c.text), c.expected) << c.text;
    }
    EXPECT_TRUE(isBlank(U'\u1680'));
    EXPECT_FALSE(isBlank(U'\v'));
    EXPECT_FALSE(isBlank(char32_t(0x110000)));
}

TEST(CaseMapping, RootLocaleFullMapping) {
    EXPECT_EQ(lowercased("ŽLUŤOUČKÝ KŮŇ"), "žluťoučký kůň");
    EXPECT_EQ(uppercased("žluťoučký kůň"), "ŽLUŤOUČKÝ KŮŇ");
    EXPECT_EQ(uppercased("straße"), "STRASSE");
    // No Turkish or Lithuanian rules whatever the process locale.
    EXPECT_EQ(lowercased("I"), "i");
    EXPECT_EQ(uppercased("i"), "I");
    EXPECT_EQ(lowercased("ABC-123"), "abc-123");
    EXPECT_EQ(lowercased(""), "");
}

TEST(Graphemes, CountAndPrefixByUserPerceivedCharacter) {
    const std::string combining = "e\u0301";       // e + combining acute
    const std::string family = "👨‍👩‍👧";  // one cluster of joined emoji
    const std::string flag = "🇨🇿";
    const std::string text = combining + family + flag + "ab";
    EXPECT_EQ(characterCount(text), 5u);
    EXPECT_EQ(prefixCharacters(text, 0), "");
    EXPECT_EQ(prefixCharacters(text, 1), combining);
    EXPECT_EQ(prefixCharacters(text, 3), combining + family + flag);
    EXPECT_EQ(prefixCharacters(text, 99), text);
    EXPECT_EQ(prefixCharacters("0123456789abcdef", 9), "012345678");
    EXPECT_EQ(prefixCharacters("\r\nx", 1), "\r\n");
    EXPECT_EQ(characterCount(""), 0u);
    // Invalid bytes count as replacement characters.
    EXPECT_EQ(characterCount("a\xFF"), 2u);
    EXPECT_EQ(prefixCharacters("a\xFF" "b", 2), "a\uFFFD");
}

// Shortened in the middle by whole clusters: the start, "…", the end.
TEST(Graphemes, MiddleShortenedKeepsTheStartAndTheEnd) {
    const std::string family = "👨‍👩‍👧";
    const struct {
        std::string text;
        std::size_t count;
        std::string shortened;
    } cases[] = {
        {"0123456789", 10, "0123456789"},
        {"0123456789", 99, "0123456789"},
        {"0123456789", 9, "0123…6789"},
        {"0123456789", 8, "0123…789"},
        {"agent-log.err", 7, "age…err"},
        {"0123456789", 1, "…"},
        {"0123456789", 0, ""},
        // A cluster is kept or left out whole, at either end.
        {"e\u0301" + family + "abcde" + family + "o\u0308", 5, "e\u0301" + family + "…" + family + "o\u0308"},
        {family + family + family + family, 3, family + "…" + family},
        {"a\xFF" "bcdef\xFE", 5, "a\uFFFD…f\uFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(middleShortened(c.text, c.count), c.shortened) << c.text << " " << c.count;
        EXPECT_LE(characterCount(middleShortened(c.text, c.count)), c.count) << c.text;
    }
}

// What draws nothing: white space, controls, default-ignorable and format
// characters; a prepended concatenation mark and every letter, mark or
// symbol draw.
TEST(DrawsNothing, WhiteSpaceControlsIgnorablesAndFormats) {
    for (const char32_t c : {U' ', U'\t', U'\n', U'\x85', U'\xA0', U'\x07', U'\x7F', U'\xAD', U'\u034F', U'\u061C',
                             U'\u115F', U'\u180E', U'\u200B', U'\u200D', U'\u200F', U'\u2028', U'\u202E', U'\u2060',
                             U'\u2064', U'\u2069', U'\u3000', U'\u3164', U'\uFE0F', U'\uFEFF', U'\uFFF9',
                             U'\U0001D173', U'\U000E0001', U'\U000E0100'})
        EXPECT_TRUE(drawsNothing(c)) << std::hex << static_cast<std::uint32_t>(c);
    for (const char32_t c : {U'x', U'.', U'\u0301', U'\u05D0', U'\u0600', U'\u06DD', U'\u2800', U'\uFFFD',
                             U'\uFFFC', U'\U000110BD', U'\U0001F600'})
        EXPECT_FALSE(drawsNothing(c)) << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_TRUE(drawsNothing(""));
    EXPECT_TRUE(drawsNothing("\u200B \u2060\n\uFEFF"));
    EXPECT_FALSE(drawsNothing("\u200Bx"));
    EXPECT_FALSE(drawsNothing("\u200B\xE2\x80")) << "an ill-formed sequence draws U+FFFD";
}

TEST(SearchFolding, CaseDiacriticsAndWidthDoNotMatter) {
    struct Case {
        std::string text;
        std::string folded;
    };
    const std::vector<Case> cases = {
        {"Čéšť", "cest"},
        {"ŽLUŤOUČKÝ kůň", "zlutoucky kun"},
        {"Ｔｅｓｓａ１２", "tessa12"},   // full-width letters and digits
        {"ｶﾀｶﾅ", "カタカナ"},           // half-width katakana
        {"e\u0301", "e"},               // decomposed accent
        {"Straße", "strasse"},
        {"feature/ABC-12", "feature/abc-12"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(foldedForSearch(c.text), c.folded) << c.text;
    EXPECT_EQ(foldedForSearch("Příliš"), foldedForSearch("PRILIS"));
}

TEST(UTF8, RepairUsesOneReplacementPerMaximalSubpart) {
    struct Case {
        std::string bytes;
        std::string repaired;
    };
    const std::string r = "\uFFFD";
    const std::vector<Case> cases = {
        {"plain ascii", "plain ascii"},
        {"čeština ✓ 🇨🇿", "čeština ✓ 🇨🇿"},
        {"a\x80" "b", "a" + r + "b"},                              // lone continuation byte
        {"\xC0\xAF", r + r},                                       // overlong lead bytes never start a sequence
        {"\xE0\x80\x80", r + r + r},                               // overlong three-byte form
        {"\xED\xA0\x80", r + r + r},                               // encoded surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},                       // beyond U+10FFFF
        {"\xF5\x80", r + r},
        {"\xE2\x82", r},                                           // torn at the end: one subpart
        {"\xE2\x82x", r + "x"},
        {"\xF0\x9F\x98", r},                                       // truncated emoji
        {"\xF0\x9F\x98\xF0\x9F\x98\x80", r + "😀"},
        {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",  // the Unicode standard's example
         "a" + r + r + r + "b" + r + "c" + r + r + "d"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(repairedUTF8(c.bytes), c.repaired) << c.bytes;
        EXPECT_EQ(isValidUTF8(c.bytes), c.bytes == c.repaired) << c.bytes;
        EXPECT_TRUE(isValidUTF8(repairedUTF8(c.bytes)));
    }
}

TEST(UTF8, AppendEncodesAndReplacesImpossibleValues) {
    std::string out;
    for (char32_t c : {U'A', U'\u00E9', U'\u20AC', U'\U0001F600', char32_t(0xD800), char32_t(0x110000)}) {
        appendUTF8(out, c);
    }
    EXPECT_EQ(out, "Aé€😀\uFFFD\uFFFD");
}

TEST(CaseMapping, UppercasedFirstChangesOnlyTheFirstCharacter) {
    const std::pair<std::string, std::string> cases[] = {
        {"opus", "Opus"}, {"sonnet[1m]", "Sonnet[1m]"}, {"čas Běží", "Čas Běží"}, {"ßx", "SSx"},
        {"e\u0301tude", "E\u0301tude"}, {"1opus", "1opus"}, {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(uppercasedFirst(text), expected) << text;
}

} // namespace
} // namespace tessaline

namespace tessaline {
namespace {

// Texts below U+0370 and in the general punctuation fold one code point at a
// time; an "Ω" at the end sends the same text through the fold of whole
// texts, which must agree.
TEST(FoldedForSearch, PiecewiseFoldAgreesWithTheWholeText) {
    const auto agree = [](const std::string& text) {
        EXPECT_EQ(foldedForSearch(text + "Ω"), foldedForSearch(text) + "ω") << text;
    };
    std::vector<char32_t> pieceWise;
    for (char32_t c = 0; c < 0x370; ++c)
        pieceWise.push_back(c);
    for (char32_t c = 0x2000; c < 0x2070; ++c)
        pieceWise.push_back(c);
    for (const char32_t c : pieceWise) {
        std::string single;
        appendUTF8(single, c);
        agree(single);
        agree("A" + single + "\xCC\x8C");     // with a following caron
        agree(single + "e\xCD\x85" + single); // and a ypogegrammeni, which folds to a letter
    }
    for (const char* text : {"Příliš žluťoučký kůň úpěl ďábelské ódy", "STRAẞE", "İstanbul", "ǅemal",
                             "a\xCC\x81\xCC\xA3", "ŉ", "Ǆ ǆ ǅ", "Ⓐ", "Zrychlení – dávkové „zápisy“…"}) {
        agree(text);
    }
    EXPECT_EQ(foldedForSearch("Příliš ŽLUŤOUČKÝ"), "prilis zlutoucky");
    EXPECT_EQ(foldedForSearch("\xEF\xBC\xB3\xEF\xBC\xB3\xEF\xBC\xAF"), "sso"); // full-width
    EXPECT_EQ(foldedForSearch("bad \xC3 byte"), foldedForSearch("bad \xEF\xBF\xBD byte"));
}

} // namespace
} // namespace tessaline
