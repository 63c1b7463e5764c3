/*
 * Fixes how two kinds of JSON text become a verdict: ClaudeLogin::parse turns a login status into
 * a subscription, token, other or logged-out value, and ClaudeLogin::requestOutcome turns the
 * reply to one request into succeeded, limited or failed. A missing or wrongly typed loggedIn or
 * is_error falls to the negative side, while text that is not JSON throws JSONParseError from
 * both.
 */
#include "core/claude_login.h"

#include "core/json_value.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using Outcome = ClaudeLogin::RequestOutcome;

TEST(ClaudeLogin, ReadsASubscriptionLogin) {
    EXPECT_EQ(ClaudeLogin::parse(fixtureText("claude-auth-status.json")).value,
              ClaudeLogin::Value(ClaudeLogin::Subscription{"jana.novakova@example.cz", "max"}));
}

TEST(ClaudeLogin, AuthStatus) {
    struct Case {
        std::string text;
        ClaudeLogin::Value expected;
    };
    // loggedIn has to be the JSON value true: the string "true" gives LoggedOut. The method is
    // then matched exactly, so Claude.ai lands in Other with its spelling kept, and a missing or
    // non-string method becomes "?". An unusable email or subscriptionType leaves its field at the
    // default without changing the kind.
    const std::vector<Case> cases = {
        {R"({"loggedIn": true, "authMethod": "claude.ai", "apiProvider": "firstParty",
             "email": "jana@example.cz", "orgId": "1", "subscriptionType": "max"})",
         ClaudeLogin::Subscription{"jana@example.cz", "max"}},
        {R"({"loggedIn": true, "authMethod": "claude.ai"})", ClaudeLogin::Subscription{}},
        {R"({"loggedIn": true, "authMethod": "claude.ai", "email": 1, "subscriptionType": null})",
         ClaudeLogin::Subscription{}},
        {R"({"loggedIn": true, "authMethod": "oauth_token"})", ClaudeLogin::Token{}},
        {R"({"loggedIn": true, "authMethod": "api_key"})", ClaudeLogin::Other{"api_key"}},
        {R"({"loggedIn": true, "authMethod": "Claude.ai"})", ClaudeLogin::Other{"Claude.ai"}},
        {R"({"loggedIn": true})", ClaudeLogin::Other{"?"}},
        {R"({"loggedIn": true, "authMethod": 3})", ClaudeLogin::Other{"?"}},
        {R"({"loggedIn": "true", "authMethod": "claude.ai"})", ClaudeLogin::LoggedOut{}},
        {R"({"loggedIn": false, "authMethod": "none"})", ClaudeLogin::LoggedOut{}},
        {R"({})", ClaudeLogin::LoggedOut{}},
        {R"([true])", ClaudeLogin::LoggedOut{}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClaudeLogin::parse(c.text).value, c.expected) << c.text;
    // Valid JSON that is not an object, such as [true] above, means logged out; text that is no
    // JSON at all holds no answer and throws instead.
    EXPECT_THROW(ClaudeLogin::parse("Not logged in"), JSONParseError);
    EXPECT_THROW(ClaudeLogin::parse(""), JSONParseError);
}

TEST(ClaudeLogin, OneShotRequest) {
    struct Case {
        std::string text;
        Outcome::Value expected;
    };
    // Success needs is_error to be the boolean false. Otherwise a numeric 429 makes the outcome
    // Limited; 429.0 equals it, but 429.5 and the string "429" do not. The text is result if that
    // is a string, else subtype, else the literal is_error: the last row has neither, so it gives
    // Limited with "is_error".
    const std::vector<Case> cases = {
        {R"({"type": "result", "subtype": "success", "is_error": false, "result": "OK"})", Outcome::Succeeded{}},
        {R"({"is_error": false})", Outcome::Succeeded{}},
        {R"({})", Outcome::Failed{"is_error"}},
        {R"({"is_error": true, "result": "Claude AI usage limit reached", "api_error_status": 429})",
         Outcome::Limited{"Claude AI usage limit reached"}},
        {R"({"is_error": true, "result": "limit", "api_error_status": 429.0})", Outcome::Limited{"limit"}},
        {R"({"is_error": true, "result": "Internal error", "api_error_status": 500})",
         Outcome::Failed{"Internal error"}},
        {R"({"is_error": true, "result": "x", "api_error_status": "429"})", Outcome::Failed{"x"}},
        {R"({"is_error": true, "result": "x", "api_error_status": 429.5})", Outcome::Failed{"x"}},
        {R"({"is_error": true, "subtype": "error_during_execution"})", Outcome::Failed{"error_during_execution"}},
        {R"({"is_error": "false", "result": 5, "subtype": "error_max_turns"})", Outcome::Failed{"error_max_turns"}},
        {R"({"api_error_status": 429})", Outcome::Limited{"is_error"}},
    };
    for (const Case& c : cases) EXPECT_EQ(ClaudeLogin::requestOutcome(c.text).value, c.expected) << c.text;
    EXPECT_THROW(ClaudeLogin::requestOutcome("Error: timed out"), JSONParseError);
}

TEST(ClaudeLogin, AnUnreadRequestHasNotSucceeded) {
    // A default-constructed outcome must not hold Succeeded, or a request whose answer was not
    // read would pass for a good one.
    EXPECT_TRUE(std::holds_alternative<Outcome::Failed>(Outcome{}.value));
}

} // namespace
} // namespace tessaline
