/*
 * Checks that a secret token is replaced by *** in text shown to the user. The free function
 * maskingToken does the replacing, and JiraTokenResult has a member of the same name that returns
 * a masked copy from which message() is built. For account failures the text is masked first and
 * then handed to AccountForm::addFailure.
 */
#include "core/token_mask.h"

#include "core/account_form.h"
#include "core/jira_token.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(TokenMask, ReplacesEveryOccurrenceOfTheTrimmedToken) {
    struct Case {
        const char* text;
        std::optional<std::string_view> token;
        const char* masked;
    };
    // The token is trimmed before the search, and a blank or absent one masks nothing. Matches are
    // taken from the left without overlap: in "aaa" the token "aa" uses up the first two letters
    // and leaves "***a".
    const Case cases[] = {
        {"bad token glpat-abc: glpat-abc rejected", " glpat-abc\n", "bad token ***: *** rejected"},
        {"glpat-abcglpat-abc", "glpat-abc", "******"},
        {"nothing here", "glpat-abc", "nothing here"},
        {"keep  spaces", "  ", "keep  spaces"},
        {"keep", std::nullopt, "keep"},
        {"aaa", "aa", "***a"},
        {"", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskingToken(c.text, c.token), c.masked) << c.text;
}

TEST(TokenMask, ProblemTextsNeverShowTheToken) {
    const std::string token = "ATATT3xFfGF0secret";
    // The bot echoed the token in its answer: every text the user sees is masked.
    JiraTokenResult echoed = JiraTokenResult::parse(
        R"json({"ok":false,"problem":"Jira refused ATATT3xFfGF0secret (401)","projectName":"ATATT3xFfGF0secret"})json");
    JiraTokenResult masked = echoed.maskingToken(" " + token + "\n");
    EXPECT_EQ(masked.problem, "Jira refused *** (401)");
    EXPECT_EQ(masked.message(), "Jira refused *** (401). Vložte token znovu.");
    EXPECT_EQ(masked.message().find(token), std::string::npos);

    // A successful result has no problem text, but its message quotes the project name, so that
    // field needs masking as well.
    JiraTokenResult verified{true, std::nullopt, true, std::nullopt, "x " + token, std::nullopt};
    EXPECT_EQ(verified.maskingToken(token).message(), "Token je ověřený a uložený (projekt x ***).");

    std::string failure =
        maskingToken("tessaline accounts add skončil s kódem 1: token " + token + " invalid", token);
    EXPECT_EQ(AccountForm::addFailure(failure),
              "tessaline accounts add skončil s kódem 1: token *** invalid Vložte token znovu.");
}

TEST(TokenMask, EveryLineOfATokenIsMaskedToo) {
    struct Case {
        const char* text;
        const char* token;
        const char* masked;
    };
    // Where the text has LF and the token CRLF, the whole token does not match and each line is
    // masked by itself. The blank line in "abc\n\ndef" adds no search text. Masking "abc" before
    // "abcd" would leave "***d" and show the end of the longer line.
    const Case cases[] = {
        // The whole token, then its lines wherever a child printed them apart.
        {"token abc\r\ndef refused", "abc\r\ndef", "token *** refused"},
        {"token abc\ndef refused", "abc\r\ndef", "token ***\n*** refused"},
        {"abc def", "abc\n\ndef", "*** ***"},
        {"x abc y", "abc\rdef", "x *** y"},
        {"a\tb-c\t", "a\tb-c\t", "***\t"},
        {"--glpat-x and --glpat-x", "--glpat-x", "*** and ***"},
        // A longer line is masked before a shorter one it holds.
        {"abcd", "abc\nabcd", "***"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(maskingToken(c.text, std::string_view(c.token)), c.masked) << c.text;
}
