#include "core/isolated_text.h"
#include "core/project_identity.h"
#include "core/project_scope.h"

#include "visual_order.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

using testing::ownTextOutOfOrder;

// Titles, authors and names that try to reorder what stands after them.
const std::vector<std::string>& hostileTexts() {
    static const std::vector<std::string> texts = {
        "Oprava\u2069\u202E přihlášení",        // closes the isolate early, then overrides
        "\u202Eeltit",                           // an override alone
        "\u2066abc",                             // an isolate left open
        "\u2067\u05E9\u05DC\u05D5\u05DD",        // a right-to-left isolate left open
        "abc\u2069\u2069\u202B",                 // two stray closers, then an embedding
        "\u202D\u202Eabc\u202C",                 // nested overrides, one closed
        "\u202C\u202C\u202Eabc",                 // stray embedding closers
        "x\u2029\u202Eabc",                      // a paragraph separator, then an override
        "x\u2029\u2066abc",                      // a paragraph separator, then an isolate left open
        "\u2067\u05D0\u2029\u2069\u2069\u202E",  // closers in the next paragraph, then an override
        "x\n\u202Eabc",                          // a line feed
        "x\r\n\u202B\u05D0",                     // CR LF
        "x\xC2\x85\u202Eabc",                    // U+0085
        "x\x1C\u202Eabc",                        // an information separator
        "\u200F\u202E\u05D0\u05D1 12",           // a right-to-left mark first
        "\u05D0\u05D1\u05D2",                    // plain right-to-left text
        "\xE2\x80\u202E\xE2" "ab",             // ill-formed bytes around an override
        "\u2068\u2069\u2069\u202E\u2066\u202A", // the wrapper's own marks
        std::string(200, 'x') + "\u2066\u202E",
    };
    return texts;
}

std::string deeplyNested() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += i % 2 ? "\u2066" : "\u202B";
    return text + "\u202E\u05D0";
}

TEST(IsolatedText, BalancesTheControlsInsideAndIsolatesEachParagraph) {
    struct Case {
        std::string in, out;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"abc", "\u2068abc\u2069"},
        {"MR \u202Eeltit", "\u2068MR \u202Eeltit\u202C\u2069"},
        {"a\u2069\u202Eb", "\u2068a\u202Eb\u202C\u2069"},
        {"\u2066a", "\u2068\u2066a\u2069\u2069"},
        {"a\u202Cb", "\u2068ab\u2069"},
        {"a\u2066b\u202Ac\u2069d\u202C", "\u2068a\u2066b\u202Ac\u202C\u2069d\u2069"},
        {"a\u202Ab\u2067c", "\u2068a\u202Ab\u2067c\u2069\u202C\u2069"},
        {"a\u2029b", "\u2068a\u2069\u2029\u2068b\u2069"},
        {"\u202Ea\r\n\nb", "\u2068\u202Ea\u202C\u2069\r\n\n\u2068b\u2069"},
        {"a\n", "\u2068a\u2069\n"},
        {"\u2069", ""},
        {"\u200F\u05D0 \u061C1 \u200E", "\u2068\u200F\u05D0 \u061C1 \u200E\u2069"},
        {"a\u2028b\tc", "\u2068a\u2028b\tc\u2069"},
    };
    for (const Case& c : cases) EXPECT_EQ(isolated(c.in), c.out) << c.in;
}

TEST(IsolatedText, OurTextAfterAnyOutsideTextKeepsItsOrder) {
    std::vector<std::string> texts = hostileTexts();
    texts.push_back(deeplyNested());
    for (const std::string& hostile : texts) {
        // Old form first, to show what the wrapper alone let through.
        EXPECT_EQ(ownTextOutOfOrder(isolated(hostile) + " · běží", {" · běží"}), "") << hostile;
        const std::string heading = "Review " + isolated(hostile) + "!12 skončilo";
        EXPECT_EQ(ownTextOutOfOrder(heading, {"Review ", "!12 skončilo"}), "") << hostile;
        const std::string failure =
            isolated(hostile) + " · " + isolated(hostile) + " chyba: " + isolated(hostile);
        EXPECT_EQ(ownTextOutOfOrder(failure, {" · ", " chyba: "}), "") << hostile;
    }
}

TEST(IsolatedText, TheWrapperAloneWasNotEnough) {
    // What a bare pair of marks gives: the check sees the damage.
    const std::string hostile = "Oprava\u2069\u202E přihlášení";
    EXPECT_NE(ownTextOutOfOrder("\u2068" + hostile + "\u2069 · běží", {" · běží"}), "");
    EXPECT_NE(ownTextOutOfOrder("\u2068abc\u2069\u2069\u202B\u2069 · běží", {" · běží"}), "");
    EXPECT_NE(ownTextOutOfOrder("\u2068x\u2029\u202Eabc\u2069 · běží", {" · běží"}), "");
    // Bare outside text before our last character.
    EXPECT_NE(ownTextOutOfOrder("Odebrat účet ja\u202Ena?", {"Odebrat účet ", "?"}), "");
}

TEST(IsolatedText, PlainTextLeavesEveryDirectionControlOut) {
    for (const std::string& hostile : hostileTexts()) {
        const std::string plain = withoutDirectionControls(isolated(hostile));
        EXPECT_EQ(plain, withoutDirectionControls(hostile)) << hostile;
        for (const char* control :
             {"\u202A", "\u202B", "\u202C", "\u202D", "\u202E", "\u2066", "\u2067", "\u2068", "\u2069"})
            EXPECT_EQ(plain.find(control), std::string::npos) << hostile;
    }
    EXPECT_EQ(withoutDirectionControls("\u2068a\u2069 · \u2068\u202Eb\u202C\u2069\u200F"), "a · b\u200F");
}

TEST(IsolatedText, OutsideTextOnOneLineAndAsLines) {
    struct Case {
        std::string in, line, lines, plain;
    };
    const std::string sixty(60, 'x');
    const std::vector<Case> cases = {
        {"", "", "", ""},
        {"Oprava přihlášení", "Oprava přihlášení", "Oprava přihlášení", "Oprava přihlášení"},
        {"a\nb", "a b", "a\nb", "a b"},
        {"a\rb", "a b", "a\nb", "a b"},
        {"a\r\nb", "a b", "a\nb", "a b"},
        {"a\n\rb", "a  b", "a\n\nb", "a  b"},
        {"a\r\n\r\nb", "a  b", "a\n\nb", "a  b"},
        {"a\u2028b\u2029c", "a b c", "a\nb\nc", "a b c"},
        {"a\xC2\x85"
         "b",
         "a b", "a\nb", "a b"},
        {"a\vb\fc", "a b c", "a\nb\nc", "a b c"},
        {"a\x1C"
         "b\x1D"
         "c\x1E"
         "d",
         "a b c d", "a\nb\nc\nd", "a b c d"},
        {"a\tb", "a b", "a\tb", "a b"},
        {"\aBEL\x1B[31mESC\x7F", "BEL[31mESC", "BEL[31mESC", "BEL[31mESC"},
        {std::string("a\0b", 3), "ab", "ab", "ab"},
        {"a\x1F"
         "b\x01",
         "ab", "ab", "ab"},
        {"a\xC2\x80"
         "b\xC2\x9F"
         "c\xC2\xA0"
         "d",
         "abc\u00A0d", "abc\u00A0d", "abc\u00A0d"},
        {"\u202Elive\n\u2067x", "\u202Elive \u2067x", "\u202Elive\n\u2067x", "live x"},
        {"\u2068a\u2069 \u200F\u05D0\u061C\u200E", "\u2068a\u2069 \u200F\u05D0\u061C\u200E",
         "\u2068a\u2069 \u200F\u05D0\u061C\u200E", "a \u05D0"},
        // Ill-formed bytes are shown as U+FFFD, one for each maximal subpart.
        {"\xE2\x80"
         "a\xC2",
         "\uFFFDa\uFFFD", "\uFFFDa\uFFFD", "\uFFFDa\uFFFD"},
        {sixty + "\n" + sixty, sixty + " " + sixty, sixty + "\n" + sixty, sixty + " " + sixty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oneLine(c.in), c.line) << c.in;
        EXPECT_EQ(outsideLines(c.in), c.lines) << c.in;
        EXPECT_EQ(plainLine(c.in), c.plain) << c.in;
        EXPECT_EQ(isolatedLine(c.in), isolated(c.line)) << c.in;
        // What `isolated` made reads as the text itself.
        EXPECT_EQ(plainLine(isolated(c.in)), c.plain) << c.in;
        EXPECT_EQ(plainLine(isolatedLine(c.in)), c.plain) << c.in;
    }
    // One isolate for the whole line: no paragraph of its own ends it early.
    for (const std::string& hostile : hostileTexts()) {
        const std::string line = isolatedLine(hostile);
        EXPECT_EQ(ownTextOutOfOrder(line + " · běží", {" · běží"}), "") << hostile;
        for (const char* breaking : {"\n", "\r", "\xC2\x85", "\u2028", "\u2029", "\x1C"})
            EXPECT_EQ(line.find(breaking), std::string::npos) << hostile;
    }
}

// Code and raw text are shown character after character as written: their
// lines and tabs kept, no direction control or mark left to reorder them, no
// control character that draws nothing.
TEST(IsolatedText, LinesShownAsWritten) {
    const struct {
        std::string in, shown;
    } cases[] = {
        {"", ""},
        {"if (x) {\n\treturn 1;\n    }\n", "if (x) {\n\treturn 1;\n    }\n"},
        {"\u202Eedoc\u202C = 1;", "edoc = 1;"},
        {"a\u2067\u05D0\u2069\u200F\u061C\u200E\u2066\u202A\u202B\u202D", "a\u05D0"},
        {"\aBEL\x1B[31m\x7F\r\nb\rc\u2028d\u2029e\xC2\x85" "f", "BEL[31m\nb\nc\nd\ne\nf"},
        {"\xE2\x80\u202E\xAE", "\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainLines(c.in), c.shown) << c.in;
    // Each line in the order written, whatever it held.
    const std::string code = plainLines("\u202Eedoc\u202C = 1;\n\t\u2067x = 2;\n\u2069\u202Bok\u202C");
    EXPECT_EQ(ownTextOutOfOrder(code, {"edoc = 1;", "\tx = 2;", "ok"}), "") << code;
    // What is shown is what is read, its lines apart.
    for (const std::string& hostile : hostileTexts()) {
        std::string shown = plainLines(hostile);
        for (char& c : shown)
            if (c == '\n' || c == '\t') c = ' ';
        EXPECT_EQ(shown, plainLine(hostile)) << hostile;
    }
}

// Outside text shows nothing when none of its characters draws: blank,
// controls, or only zero-width and other invisible characters.
TEST(IsolatedText, WhatShowsNothing) {
    for (const std::string nothing :
         {"", " ", "\t", "\n", "\r\n", "\u00A0\u2003\u3000", "\u202E\u2066\n\u2069", "\u200F\u061C", "\x07\x1B",
          "\u2028\u2029", "\u200B", "\u2060", "\u00AD", "\uFEFF", "\u200C\u200D\u180E", " \u200B\u2066\u2069 "})
        EXPECT_TRUE(showsNothing(nothing)) << nothing;
    for (const std::string something : {".", "x", " \u202Ex", "\u05D0", "\xE2\x80", "\u200Bx", "\u0600"})
        EXPECT_FALSE(showsNothing(something)) << something;
}

// A lone lead byte or a torn sequence before a character that is left out
// or replaced: the ill-formed bytes become U+FFFD first, so the bytes after
// the character never join them into a new one (here U+202E, U+2066, U+200F
// or U+061C, each of which would reorder or mark what is shown).
TEST(IsolatedText, IllFormedBytesNeverJoinAcrossWhatIsLeftOut) {
    struct Case {
        const char* name;
        std::string in;
        std::string line, lines, plain, isolatedText;
    };
    const std::string r = "\uFFFD";
    const std::vector<Case> cases = {
        {"lead byte, C0, continuations", "x\xE2\x01\x80\xAE", "x" + r + r + r, "x" + r + r + r, "x" + r + r + r,
         "\u2068x" + r + "\x01" + r + r + "\u2069"},
        {"torn sequence, DEL", "\xE2\x80\x7F\xAE", r + r, r + r, r + r, "\u2068" + r + "\x7F" + r + "\u2069"},
        {"torn sequence, C1", "\xE2\x80\xC2\x80\xAE", r + r, r + r, r + r, "\u2068" + r + "\u0080" + r + "\u2069"},
        {"torn sequence, tab", "\xE2\x80\t\xAE", r + " " + r, r + "\t" + r, r + " " + r,
         "\u2068" + r + "\t" + r + "\u2069"},
        {"torn sequence, line feed", "\xE2\x80\n\xAE", r + " " + r, r + "\n" + r, r + " " + r,
         "\u2068" + r + "\u2069\n\u2068" + r + "\u2069"},
        {"torn sequence, stray closer", "\xE2\x80\u202C\xAE", r + "\u202C" + r, r + "\u202C" + r, r + r,
         "\u2068" + r + r + "\u2069"},
        {"torn sequence, stray isolate closer", "\xE2\x81\u2069\xA6", r + "\u2069" + r, r + "\u2069" + r, r + r,
         "\u2068" + r + r + "\u2069"},
        {"torn sequence, mark", "\xE2\x80\u200F\xAE", r + "\u200F" + r, r + "\u200F" + r, r + r,
         "\u2068" + r + "\u200F" + r + "\u2069"},
        {"lead byte, NUL", std::string("\xD8\x00\x9C", 3), r + r, r + r, r + r,
         "\u2068" + r + std::string(1, '\0') + r + "\u2069"},
        {"four-byte lead, ESC", "\xF0\x9F\x1B\x98\x80", r + r + r, r + r + r, r + r + r,
         "\u2068" + r + "\x1B" + r + r + "\u2069"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(oneLine(c.in), c.line) << c.name;
        EXPECT_EQ(outsideLines(c.in), c.lines) << c.name;
        EXPECT_EQ(plainLine(c.in), c.plain) << c.name;
        EXPECT_EQ(isolated(c.in), c.isolatedText) << c.name;
        EXPECT_EQ(isolatedLine(c.in), isolated(c.line)) << c.name;
        EXPECT_EQ(withoutDirectionControls(c.in), withoutDirectionControls(c.isolatedText)) << c.name;
    }
}

TEST(IsolatedText, ProjectNamesInComposedTextsStandApart) {
    ProjectScope scope;
    const std::string away = "github.com/group/\u202Eppa";
    scope.reviewed = {away, "group/lib"};
    scope.defaultPath = "group/lib";
    scope.places[away] =
        ProjectPlace{.key = away, .path = "group/\u202Eppa", .forge = "github", .host = "github.com"};
    EXPECT_EQ(scope.isolatedMr(12, away), "\u2068\u202Eppa\u202C\u2069!12");
    EXPECT_EQ(scope.isolatedMr(12, std::nullopt), "\u2068lib\u2069!12");
    EXPECT_EQ(withoutDirectionControls(scope.isolatedMr(12, away)), "ppa!12");
    EXPECT_EQ(ownTextOutOfOrder("Review " + scope.isolatedMr(12, away) + " skončilo",
                                {"Review ", "!12 skončilo"}),
              "");
    const auto chip = scope.isolatedChip(away);
    ASSERT_TRUE(chip);
    EXPECT_EQ(withoutDirectionControls(*chip), withoutDirectionControls(*scope.chip(away)));
    EXPECT_EQ(ownTextOutOfOrder(*chip, {" · GitHub"}), "");
    EXPECT_EQ(ownTextOutOfOrder(scope.isolatedListName(away), {" (GitHub)"}), "");
    EXPECT_EQ(scope.isolatedListName("group/lib"), "\u2068lib\u2069");

    const ProjectAccount account{
        .id = "work", .forge = "gitlab", .host = "git\u2069\u202Elab.cz", .user = "ja\u202Ena"};
    EXPECT_EQ(ownTextOutOfOrder(account.isolatedTitle(), {"GitLab · ", " · "}), "");
    EXPECT_EQ(withoutDirectionControls(account.isolatedTitle()), withoutDirectionControls(account.title()));
}

} // namespace
} // namespace tessaline
