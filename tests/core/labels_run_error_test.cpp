/*
 * Checks how runError turns a raw error string into the Czech text a user reads. Short recheck
 * codes must match whole; other errors are recognised by a prefix such as "validation: " or "pass1
 * failed: ", and what follows it is translated, quoted or dropped depending on the kind. A string
 * that fits no form comes back unchanged, so many rows expect their own input. The tests go kind
 * by kind, and each passes its table to one shared loop.
 */
#include "core/labels_run_error.h"

#include <gtest/gtest.h>

#include <string>

using tessaline::Labels::runError;

namespace {

struct Case {
    std::string error;
    std::string expected;
};

// EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row; the
// streamed input tells which row it was.
void expectAll(const std::vector<Case>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(runError(c.error), c.expected) << "error: " << c.error;
}

} // namespace

// The last three rows hold the rule in place: another case, a trailing space or an empty string is
// no code, and the input is returned as it came.
TEST(RunError, RecheckCodesMatchExactly) {
    expectAll({
        {"closed", "zavřeno"},
        {"merged", "už sloučeno"},
        {"head-moved", "mezitím přibyl nový commit"},
        {"self-approved", "už schváleno námi"},
        {"superseded-approvals", "už schválili dva kolegové"},
        {"superseded-reviews", "už zrecenzovali dva kolegové"},
        {"already-posted", "náš komentář k této hlavě už je odeslaný"},
        {"Closed", "Closed"},
        {"closed ", "closed "},
        {"", ""},
    });
}

// The text after the prefix is split at commas, each piece is trimmed and translated, and the
// results are joined with ", " in the order of the input. An unknown code stays in the list as
// written. The space after the colon belongs to the prefix, so "validation:length" is not taken as
// a validation error at all. Note that the text for "length" has a comma of its own, so the output
// cannot be split back into codes.
TEST(RunError, ValidationProblemsAreListedInOrder) {
    expectAll({
        {"validation: length, secret",
         "Neodesláno: komentář je moc krátký, nebo moc dlouhý, komentář obsahuje tajný údaj"},
        {"validation: ai-trace,diacritics,header,verdict-line",
         "Neodesláno: v komentáři zůstala stopa AI, komentář je bez diakritiky, nesedí hlavička komentáře, "
         "chybí závěrečný verdikt"},
        {"validation: verdict-mismatch,approve-over-blocker",
         "Neodesláno: verdikt nesedí s doporučením, approve přes otevřený P1/P2"},
        {"validation: x", "Neodesláno: x"},
        {"validation: ", "Neodesláno: "},
        // Adjacent commas and commas at the ends give no entry; a piece of
        // spaces gives an empty one.
        {"validation: ,length,,secret,", "Neodesláno: komentář je moc krátký, nebo moc dlouhý, "
                                         "komentář obsahuje tajný údaj"},
        {"validation: length, ,secret", "Neodesláno: komentář je moc krátký, nebo moc dlouhý, , "
                                        "komentář obsahuje tajný údaj"},
        // Only spaces and tabs are trimmed, and the codes are compared exactly.
        {"validation: \tlength\t", "Neodesláno: komentář je moc krátký, nebo moc dlouhý"},
        {"validation: length\n", "Neodesláno: length\n"},
        {"validation: Length", "Neodesláno: Length"},
        {"validation:length", "validation:length"},
    });
}

// The detail is compared in lower case, but an unknown one is quoted from the original text. A
// known detail gives "Průchod N: " with its explanation and drops the rest, so "findings[0]" after
// "schema-invalid" is not shown; an unknown one gives "Průchod N selhal: " with the whole detail,
// including its leading line breaks.
TEST(RunError, PassFailuresExplainTheDetail) {
    expectAll({
        {"pass1 failed: Timed out after 300 seconds", "Průchod 1: vypršel čas"},
        {"pass2 failed: timeout", "Průchod 2: vypršel čas"},
        {"pass2 failed: This content was flagged as a possible CYBERSECURITY RISK",
         "Průchod 2: OpenAI odmítl obsah jako bezpečnostní riziko"},
        {"pass1 failed: model is at capacity", "Průchod 1: model byl přetížený, bot to zkusí znovu"},
        {"pass1 failed: Not logged in · Please run /login", "Průchod 1: CLI není přihlášené"},
        {"pass1 failed: run /login first", "Průchod 1: CLI není přihlášené"},
        {"pass1 failed: Claude AI usage limit reached", "Průchod 1: narazil na limit předplatného"},
        {"pass1 failed: Rate limit exceeded", "Průchod 1: narazil na limit předplatného"},
        {"pass1 failed: out of credits", "Průchod 1: narazil na limit předplatného"},
        {"pass1 failed: HTTP 429", "Průchod 1: narazil na limit předplatného"},
        {"pass2 failed: workspace routing error", "Průchod 2: výpadek služby Codex"},
        {"pass1 failed: no-result-file", "Průchod 1: model nevrátil výsledek"},
        {"pass1 failed: schema-invalid: findings[0]", "Průchod 1: výsledek neměl očekávaný tvar"},
        {"pass1 failed: missing-files", "Průchod 1: model nezapsal soubor s nálezy"},
        {"pass2 failed: codex-host unavailable", "Průchod 2: Codex se nespustil"},
        {"pass1 failed: error_max_turns", "Průchod 1: došly tahy"},
        {"pass2 failed: error_max_budget_usd", "Průchod 2: překročil cenový strop průchodu"},
        {"pass1 failed: exit 137", "Průchod 1: CLI skončilo chybou"},
        {"pass1 failed: exit-code 1", "Průchod 1: CLI skončilo chybou"},
        {"pass1 failed: EXIT-CODE", "Průchod 1: CLI skončilo chybou"},
        // "exit" needs one space and a digit.
        {"pass1 failed: exit  137", "Průchod 1 selhal: exit  137"},
        {"pass1 failed: exited", "Průchod 1 selhal: exited"},
        // Unknown details are shown as written, not lower-cased.
        {"pass1 failed: Something ODD", "Průchod 1 selhal: Something ODD"},
        // A detail that shows nothing leaves no colon leading to it.
        {"pass1 failed: ", "Průchod 1 selhal"},
        {"pass1 failed:  \t\n", "Průchod 1 selhal"},
        {"pass1 failed: \n boom", "Průchod 1 selhal: \n boom"},
        // A detail over several lines still matches.
        {"pass1 failed: first line\nTimed out", "Průchod 1: vypršel čas"},
        {"pass1 failed: one\ntwo", "Průchod 1 selhal: one\ntwo"},
    });
}

// One detail can fit several tests and the first that fits wins, so moving an entry changes what
// users see. "not logged in (429)" fits both login and limits and must report the login. Some
// tests look only at the start of the detail: "no-result-file" counts there, but not after "got ".
TEST(RunError, PassFailureTestsGoInTableOrder) {
    expectAll({
        // Capacity before login, login before limits, limits before time-outs,
        // time-outs before exit statuses.
        {"pass1 failed: at capacity, run /login", "Průchod 1: model byl přetížený, bot to zkusí znovu"},
        {"pass1 failed: not logged in (429)", "Průchod 1: CLI není přihlášené"},
        {"pass1 failed: timed out after a 429", "Průchod 1: narazil na limit předplatného"},
        {"pass1 failed: exit 1 after it timed out", "Průchod 1: vypršel čas"},
        // A detail that only contains a prefix test's word does not match it.
        {"pass1 failed: got no-result-file", "Průchod 1 selhal: got no-result-file"},
    });
}

// After the fallback phrase, the remaining text goes through the same explanations as any other
// detail, and only the heading gains "(Claude místo Codexu)". "usage limit reached" is therefore
// explained, while "weird" is quoted.
TEST(RunError, CodexFallbackAndPassNumbers) {
    // The pass number is exactly one digit, and the prefix is anchored at the start and compares
    // case. U+0663 takes two bytes in UTF-8, so the digit has to be read as a character, not as
    // one byte, and it is printed back unconverted.
    expectAll({
        {"pass2 failed: claude after OpenAI flagged the content: usage limit reached",
         "Průchod 2 (Claude místo Codexu): narazil na limit předplatného"},
        {"pass2 failed: claude after OpenAI flagged the content: weird",
         "Průchod 2 (Claude místo Codexu) selhal: weird"},
        // Two digits, no digit or another spelling: shown unchanged.
        {"pass12 failed: timeout", "pass12 failed: timeout"},
        {"pass failed: timeout", "pass failed: timeout"},
        {"Pass1 failed: timeout", "Pass1 failed: timeout"},
        {"pass1 failed:timeout", "pass1 failed:timeout"},
        {"xpass1 failed: timeout", "xpass1 failed: timeout"},
        // Any decimal digit counts as the pass number.
        {"pass\u0663 failed: timeout", "Průchod \u0663: vypršel čas"},
    });
}

// Publish and model-list failures drop their detail, so an empty one gives the same sentence. An
// approve failure quotes it in brackets, because the comment has already gone out and only the
// approval is missing; with an empty detail the brackets go as well. Here too the prefix needs its
// trailing space and exact case.
TEST(RunError, PublishModelListAndApproveFailures) {
    expectAll({
        {"publish failed: 502 Bad Gateway", "Komentář se nepodařilo odeslat, bot to zkusí znovu"},
        {"publish failed: ", "Komentář se nepodařilo odeslat, bot to zkusí znovu"},
        {"codex-models: spawn ENOENT", "Codex nevrátil seznam modelů, bot to zkusí znovu"},
        {"approve failed: 403 Forbidden", "Komentář odešel, approve se nepovedlo (403 Forbidden)"},
        {"approve failed: ", "Komentář odešel, approve se nepovedlo"},
        {"publish failed:", "publish failed:"},
        {"Approve failed: x", "Approve failed: x"},
        {"something else entirely", "something else entirely"},
    });
}

// Lower-casing does not fold width: full-width "ＴＩＭＥＤ" stays full-width, misses "timed out" and is
// quoted as written. Bytes that are not valid UTF-8 must not hide a known phrase that follows
// them.
TEST(RunError, PassDetailIsLowerCasedAsUnicode) {
    // Lower-casing covers letters beyond ASCII; invalid UTF-8 does not crash.
    expectAll({
        {"pass1 failed: ＴＩＭＥＤ OUT", "Průchod 1 selhal: ＴＩＭＥＤ OUT"},
        {"pass1 failed: ČEKÁNÍ: TIMED OUT", "Průchod 1: vypršel čas"},
        {"pass1 failed: Usage Limit", "Průchod 1: narazil na limit předplatného"},
        {"pass1 failed: \xff\xfe timed out", "Průchod 1: vypršel čas"},
    });
}
