/*
 * Checks how the text printed by a publishing command and the way its process ended are read
 * together into one outcome, posted or refused. The two have to agree, so the table feeds them in
 * pairs through a helper that turns a parse error into its reason, and one comparison covers
 * success and failure. Smaller tests cover the reason codes and the equality of notices.
 */
#include "core/publish_notice.h"
#include "core/publish_outcome.h"

#include <gtest/gtest.h>

#include <variant>

using namespace tessaline;

namespace {

using Posted = PublishOutcome::Posted;
using Refused = PublishOutcome::Refused;
using ApproveError = PublishOutcome::ApproveError;

// Exit code 0 goes with a posted answer and 1 with a refused one; the signal and the timeout agree
// with neither.
const ProcessEnding ok = ProcessEnding::exited(0);
const ProcessEnding refusedExit = ProcessEnding::exited(1);
const ProcessEnding killed = ProcessEnding::signaled(SIGTERM);
const ProcessEnding timedOut = ProcessEnding::timedOut(120);

// Either an outcome or the reason of the error.
using Result = std::variant<PublishOutcome, std::string>;

// Catching the error here lets a table row expect an outcome or a reason in the same field. On the
// way it checks that the description is the fixed sentence plus the reason and that what() gives
// the same text. Another exception type is not caught and fails the test.
Result read(const std::string& output, const ProcessEnding& ending) {
    try {
        return PublishOutcome::parse(output, ending);
    } catch (const PublishOutcome::ParseError& error) {
        EXPECT_EQ(error.description(), "Odpověď bota o odeslání nejde přečíst: " + error.reason());
        EXPECT_STREQ(error.what(), error.description().c_str());
        return error.reason();
    }
}

} // namespace

TEST(PublishOutcome, AnswerAndEndingTogether) {
    struct Case {
        std::string output;
        ProcessEnding ending;
        Result result;
    };
    const std::string postedOnly = R"({"posted":true})";
    const std::string merged = R"({"posted":false,"reason":"merged","headSha":"   "})";
    const std::string blankReason = R"({"posted":false,"reason":"  "})";
    // Optional fields are read leniently: a noteId of 12.0 becomes 12, while 12.5 or the text "12"
    // leaves it absent without failing the parse. An empty headSha stays an empty text when
    // posted, but a blank one is absent when refused. A contradicting ending takes precedence over
    // a missing reason: the blank reason with exit 0 reports the contradiction, with exit 1 the
    // missing reason.
    const std::vector<Case> cases = {
        {postedOnly, ok, PublishOutcome{Posted{}}},
        {postedOnly, refusedExit, "odpověď říká odesláno, příkaz ale skončil s kódem 1"},
        {postedOnly, killed, "odpověď říká odesláno, příkaz ale " + killed.description()},
        {postedOnly, timedOut, "odpověď říká odesláno, příkaz ale " + timedOut.description()},
        {R"({"posted":true,"noteId":12.0,"approved":true,"headSha":"","approveError":{}})", ok,
         PublishOutcome{Posted{12, true, ApproveError{}, ""}}},
        {R"({"posted":true,"noteId":"12","approved":"yes","approveError":"403"})", ok,
         PublishOutcome{Posted{}}},
        {R"({"posted":true,"noteId":12.5,"approveError":{"status":403,"message":" Forbidden \n"}})", ok,
         PublishOutcome{Posted{std::nullopt, false, ApproveError{403, "Forbidden"}, std::nullopt}}},
        {R"({"posted":true,"approveError":{"status":"403","message":"  "},"headSha":7})", ok,
         PublishOutcome{Posted{std::nullopt, false, ApproveError{}, std::nullopt}}},
        {merged, refusedExit, PublishOutcome{Refused{"merged", std::nullopt, std::nullopt}}},
        {merged, ok, "odpověď říká neodesláno, příkaz ale skončil s kódem 0"},
        {merged, killed, "odpověď říká neodesláno, příkaz ale " + killed.description()},
        {merged, timedOut, "odpověď říká neodesláno, příkaz ale " + timedOut.description()},
        {blankReason, refusedExit, "chybí důvod, proč se neodeslalo"},
        {blankReason, ok, "odpověď říká neodesláno, příkaz ale skončil s kódem 0"},
        {R"({"posted":false})", ProcessEnding::exited(2), "chybí důvod, proč se neodeslalo"},
        {R"({"posted":false,"reason":5})", refusedExit, "chybí důvod, proč se neodeslalo"},
        {R"({"posted":false,"reason":" future-code ","headSha":" abc ","message":" 502 Bad Gateway "})",
         refusedExit, PublishOutcome{Refused{"future-code", "abc", "502 Bad Gateway"}}},
        {R"({"posted":"true"})", ok, "chybí, jestli se odeslalo"},
        {R"({"posted":1})", ok, "chybí, jestli se odeslalo"},
        {R"({"reason":"merged"})", refusedExit, "chybí, jestli se odeslalo"},
        {R"([{"posted":true}])", ok, "chybí, jestli se odeslalo"},
        {"", ok, "není JSON (unexpected end of input at offset 0)"},
        {R"({"posted":true)", ok, "není JSON (expected '}' at offset 14)"},
        {"posting…\n{\"posted\":true}", ok, "není JSON (unexpected character at offset 0)"},
        {"{\"posted\":true}\n", ok, PublishOutcome{Posted{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output + " / " + c.ending.description());
        EXPECT_EQ(read(c.output, c.ending), c.result);
    }
}

// The expected list pins the spelling and the order of allPublishReasons, so adding or moving a
// reason has to change it here too.
TEST(PublishReason, CodesRoundTripInOrder) {
    std::vector<std::string_view> codes;
    for (PublishReason reason : allPublishReasons) {
        codes.push_back(rawValue(reason));
        EXPECT_EQ(fromRaw<PublishReason>(rawValue(reason)), reason);
    }
    EXPECT_EQ(codes, (std::vector<std::string_view>{"in-progress", "closed", "merged", "no-shadow-review",
                                                    "head-moved", "already-posted", "self-approved",
                                                    "superseded-approvals", "superseded-reviews",
                                                    "publish-failed"}));
    // Codes match exactly, capitals included. An unknown code has no enum value, yet the parser
    // still keeps "future-code" as the text of a refusal.
    EXPECT_EQ(fromRaw<PublishReason>("future-code"), std::nullopt);
    EXPECT_EQ(fromRaw<PublishReason>("Merged"), std::nullopt);
}

TEST(PublishNotice, DetailAbsentDiffersFromEmpty) {
    PublishNotice a{"run", PublishNotice::Tone::good, "Odesláno.", std::nullopt, true};
    PublishNotice b = a;
    // Assigning an empty text makes the optional hold a value, which is not equal to one holding
    // nothing.
    b.detail = "";
    EXPECT_NE(a, b);
    b.detail.reset();
    EXPECT_EQ(a, b);
}
