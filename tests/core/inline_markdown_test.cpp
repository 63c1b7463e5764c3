/*
 * Checks how InlineMarkdown turns a string into styled runs and back into text. parse is the
 * strict entry and throws on ill-formed UTF-8, while attributed gives the whole input as one plain
 * run in that case; plainText returns the characters of the runs without their styles. Expected
 * runs come from the small builders below and are compared whole, so where one run ends and the
 * next begins matters as much as the characters. The tests with very long inputs mostly compare
 * characters only.
 */
#include "core/inline_markdown.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// The four flags are positional, in the order emphasis, strong, code, strike. The link is left at
// its default, so a run built here also asserts that the text carries no link.
StyledRun styled(std::string text, bool emphasis, bool strong, bool code, bool strike) {
    StyledRun run;
    run.text = std::move(text);
    run.emphasis = emphasis;
    run.strong = strong;
    run.code = code;
    run.strikethrough = strike;
    return run;
}
StyledRun plain(std::string text) { return styled(std::move(text), false, false, false, false); }
StyledRun em(std::string text) { return styled(std::move(text), true, false, false, false); }
StyledRun strong(std::string text) { return styled(std::move(text), false, true, false, false); }
StyledRun strongEm(std::string text) { return styled(std::move(text), true, true, false, false); }
StyledRun code(std::string text) { return styled(std::move(text), false, false, true, false); }
StyledRun strike(std::string text) { return styled(std::move(text), false, false, false, true); }
StyledRun linked(std::string text, std::string target, bool strong = false) {
    StyledRun run = styled(std::move(text), false, strong, false, false);
    run.link = std::move(target);
    return run;
}

// Shared by two tests. The input is a std::string so that long cases can be put together with
// repeat; the name is only printed when a case fails.
struct Case {
    const char* name;
    std::string input;
    StyledText expected;
};

} // namespace

TEST(InlineMarkdown, ParsesInlineSyntax) {
    // Delimiters pair from the inside: in "**a*" the single closer takes the star next to the "a",
    // and the outer one stays as text. A star may open or close inside a word, an underscore may
    // not. A code span ends only at a backtick run as long as its opener, so "`` `x` ``" keeps the
    // single backticks and loses one space on each side.
    const std::vector<Case> cases = {
        {"plain", "just text", {plain("just text")}},
        {"emphasis", "a *b* c", {plain("a "), em("b"), plain(" c")}},
        {"underscore emphasis", "_b_", {em("b")}},
        {"strong", "**b**", {strong("b")}},
        {"strong inside emphasis", "*a **b** c*", {em("a "), strongEm("b"), em(" c")}},
        {"triple", "***b***", {strongEm("b")}},
        {"strikethrough", "~~gone~~ kept", {strike("gone"), plain(" kept")}},
        {"unmatched opener stays literal", "*a", {plain("*a")}},
        {"unmatched closer stays literal", "a* b", {plain("a* b")}},
        {"spaced stars are no emphasis", "a * b * c", {plain("a * b * c")}},
        {"intraword underscore is literal", "snake_case_name", {plain("snake_case_name")}},
        {"intraword star emphasises", "un*frigging*believable", {plain("un"), em("frigging"), plain("believable")}},
        {"leftover delimiter", "**a*", {plain("*"), em("a")}},
        {"code span", "use `x < y`", {plain("use "), code("x < y")}},
        {"code span with backtick inside", "``a ` b``", {code("a ` b")}},
        {"code span strips one space each side", "`` `x` ``", {code("`x`")}},
        {"code span keeps stars", "`*not*`", {code("*not*")}},
        {"unclosed backticks are literal", "a `b", {plain("a `b")}},
        {"link", "see [docs](https://example.com/a)", {plain("see "), linked("docs", "https://example.com/a")}},
        {"link with title", "[t](https://x.y \"T\")", {linked("t", "https://x.y")}},
        {"strong link text", "[**b**](https://x.y)", {linked("b", "https://x.y", true)}},
        {"brackets without target are literal", "[not a link] x", {plain("[not a link] x")}},
        {"autolink", "<https://x.y/z>", {linked("https://x.y/z", "https://x.y/z")}},
        {"mail autolink", "<a@b.cz>", {linked("a@b.cz", "mailto:a@b.cz")}},
        {"angle brackets that are no link", "a <b> c", {plain("a <b> c")}},
        {"escapes", "\\*not\\* \\`x\\`", {plain("*not* `x`")}},
        {"backslash before a letter stays", "C:\\dir", {plain("C:\\dir")}},
    };
    for (const Case& c : cases) {
        // Calls parse and not attributed, whose fallback would hide an exception behind a plain
        // run.
        EXPECT_EQ(InlineMarkdown::parse(c.input), c.expected) << c.name;
    }
}

TEST(InlineMarkdown, KeepsBlockMarkersAndWhiteSpaceLiteral) {
    const std::vector<std::string> literal = {
        "# not a heading",
        "- item\n- item",
        "1. first\n2. second",
        "> quote",
        "~~~\nfenced\n",
        "line one\n\n  line two\twith tab  \n",
        "* star item",
    };
    for (const std::string& text : literal) {
        const StyledText runs = InlineMarkdown::attributed(text);
        // Compares characters only: line breaks, tabs and trailing spaces must all come back, and
        // the three tildes must not be taken for strikethrough.
        EXPECT_EQ(InlineMarkdown::plainText(runs), text) << text;
    }
    EXPECT_EQ(InlineMarkdown::attributed("# not a heading"), StyledText{plain("# not a heading")});
    // A blank line neither splits a run nor ends inline parsing: "a" and both line feeds form one
    // run, and the emphasis after them still works.
    EXPECT_EQ(InlineMarkdown::attributed("a\n\n*b*\n"), (StyledText{plain("a\n\n"), em("b"), plain("\n")}));
}

TEST(InlineMarkdown, FailureGivesThePlainText) {
    // C3 starts a two-byte UTF-8 sequence, but a space follows it, so the input is ill-formed.
    const std::string broken = "bad \xC3 byte *x*";
    EXPECT_THROW(InlineMarkdown::parse(broken), std::invalid_argument);
    // The fallback covers the whole input, so the well-formed "*x*" after the bad byte keeps its
    // stars too.
    EXPECT_EQ(InlineMarkdown::attributed(broken), StyledText{plain(broken)});
    // Empty input gives no runs at all, not one run with empty text.
    EXPECT_TRUE(InlineMarkdown::attributed("").empty());
}

TEST(InlineMarkdown, ToleratesPathologicalInput) {
    // One long run of stars with nothing to enclose, then openers without a single closer: both
    // have to stay text.
    const std::string stars(5000, '*');
    EXPECT_EQ(InlineMarkdown::plainText(InlineMarkdown::attributed(stars)), stars);
    std::string brackets(2000, '[');
    EXPECT_EQ(InlineMarkdown::plainText(InlineMarkdown::attributed(brackets)), brackets);
}

TEST(InlineMarkdown, ImagesAndNestedLinks) {
    // Images have no style of their own: the "!" stays plain and the rest is read as a link.
    EXPECT_EQ(InlineMarkdown::parse("![alt](https://x.y/i.png)"),
              (StyledText{plain("!"), linked("alt", "https://x.y/i.png")}));
    // Links do not nest. The inner one wins, and the brackets and target of the outer one become
    // plain text.
    EXPECT_EQ(InlineMarkdown::parse("[a [b](y) c](x)"),
              (StyledText{plain("[a "), linked("b", "y"), plain(" c](x)")}));
    // Inner brackets without a target are ordinary link text, so here the outer link holds.
    EXPECT_EQ(InlineMarkdown::parse("[a [b] c](x)"), (StyledText{linked("a [b] c", "x")}));
    // A link without text shows its target, so there is still something to see.
    EXPECT_EQ(InlineMarkdown::parse("[](https://x.y)"), (StyledText{linked("https://x.y", "https://x.y")}));
    EXPECT_EQ(InlineMarkdown::parse("*a [b](x) c*"),
              (StyledText{em("a "), [] {
                               // linked has no parameter for emphasis, so a lambda called on the
                               // spot adds it: a link inside emphasis carries both.
                               StyledRun run = linked("b", "x");
                               run.emphasis = true;
                               return run;
                           }(),
                           em(" c")}));
    // Links bind tighter than emphasis: the star inside the link text cannot close the one before
    // the bracket, so both stay literal.
    EXPECT_EQ(InlineMarkdown::parse("*a [b* c](x)"), (StyledText{plain("*a "), linked("b* c", "x")}));
    // Code spans bind tighter still: the "]" between backticks does not end the link text.
    EXPECT_EQ(InlineMarkdown::parse("[`]`](x)"), (StyledText{[] {
                  StyledRun run = code("]");
                  run.link = "x";
                  return run;
              }()}));
    // A scheme has to begin with a letter, so "1http" makes no link, while the two letters of "ht"
    // are enough.
    EXPECT_EQ(InlineMarkdown::parse("<1http://x> <ht:x>"), (StyledText{plain("<1http://x> "), linked("ht:x", "ht:x")}));
}

TEST(InlineMarkdown, DestinationParenthesesNestEightDeep) {
    // Eight balanced pairs still belong to the target, and the parenthesis after them closes the
    // link. With nine the link is given up, and the whole input comes back as one plain run.
    const std::string eight = "x" + std::string(8, '(') + "y" + std::string(8, ')');
    EXPECT_EQ(InlineMarkdown::parse("[a](" + eight + ")"), (StyledText{linked("a", eight)}));
    const std::string nine = "x" + std::string(9, '(') + "y" + std::string(9, ')');
    EXPECT_EQ(InlineMarkdown::parse("[a](" + nine + ")"), (StyledText{plain("[a](" + nine + ")")}));
}

// Shapes that once took quadratic time or overflowed the stack: each must
// come back with its characters intact.
TEST(InlineMarkdown, ToleratesHostileNesting) {
    auto repeat = [](std::string_view piece, std::size_t times) {
        std::string out;
        for (std::size_t k = 0; k < times; ++k) out += piece;
        return out;
    };
    const std::string nested = repeat("[", 20000) + repeat("](x)", 20000);
    const StyledText runs = InlineMarkdown::attributed(nested);
    // The innermost pair becomes a link and its target leaves the text, so the result cannot equal
    // the input; the check is that parsing finishes with some runs.
    ASSERT_FALSE(runs.empty());
    const std::vector<std::string> literal = {
        repeat("[](", 30000), repeat("[", 100000), repeat("*a", 50000), repeat("*_", 30000), repeat("[a](", 25000),
        repeat("`", 3000) + "x", repeat("a*", 30000), repeat("<", 30000), repeat("[a](x (", 20000),
    };
    for (const std::string& text : literal) {
        const StyledText parsed = InlineMarkdown::attributed(text);
        std::string plain = InlineMarkdown::plainText(parsed);
        // Some of these stars and underscores do pair up and vanish from the text, as in "*a*a".
        // Removing both characters from the result and from the input leaves the part that has to
        // match exactly.
        std::erase(plain, '*');
        std::erase(plain, '_');
        std::string expected = text;
        std::erase(expected, '*');
        std::erase(expected, '_');
        // The inputs run to thousands of characters, so a failure names only the first eight.
        EXPECT_EQ(plain, expected) << text.substr(0, 8);
    }
}

// One delimiter run that closes or opens more than fifteen spans: every span
// ends where it should, so the text after them is plain again.
TEST(InlineMarkdown, ManySpansOnOneDelimiterRun) {
    auto repeat = [](std::string_view piece, std::size_t times) {
        std::string out;
        for (std::size_t k = 0; k < times; ++k) out += piece;
        return out;
    };
    // Emphasis is a flag and not a depth, so neighbouring text at different depths joins into one
    // run. In the second case the first " b" lies inside twenty spans and the last inside one, yet
    // a single emphasised run is expected. Losing count of the open spans would show in " tail",
    // which must be plain.
    const std::vector<Case> cases = {
        {"twenty closed by one run", repeat("*a ", 20) + "b" + std::string(20, '*') + " tail",
         {em(repeat("a ", 20) + "b"), plain(" tail")}},
        {"twenty opened by one run", std::string(20, '*') + "a" + repeat(" b*", 20) + " tail",
         {em("a" + repeat(" b", 20)), plain(" tail")}},
        {"twenty strong opened by one run", std::string(40, '*') + "a" + repeat(" b**", 20) + " tail",
         {strong("a" + repeat(" b", 20)), plain(" tail")}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InlineMarkdown::parse(c.input), c.expected) << c.name;
    }
}
