/*
 * Both functions read JSON that Claude Code printed and reduce it to one variant case: what kind
 * of login is active, or how a one-shot request ended. They share no state, and text that is not
 * JSON throws.
 */
#include "core/claude_login.h"

#include "core/json_members.h"

namespace tessaline {

ClaudeLogin ClaudeLogin::parse(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    // A missing loggedIn counts as logged out; only an explicit true goes on.
    if (boolMember(root, "loggedIn") != true) return ClaudeLogin{LoggedOut{}};
    const std::string method = stringMember(root, "authMethod").value_or("?");
    if (method == subscriptionAuthMethod) {
        return ClaudeLogin{Subscription{stringMember(root, "email"), stringMember(root, "subscriptionType")}};
    }
    if (method == tokenAuthMethod) return ClaudeLogin{Token{}};
    return ClaudeLogin{Other{method}};
}

ClaudeLogin::RequestOutcome ClaudeLogin::requestOutcome(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    if (boolMember(root, "is_error") == false) return RequestOutcome{RequestOutcome::Succeeded{}};
    // The message falls back from result to subtype to "is_error".
    std::string message =
        stringMember(root, "result").value_or(stringMember(root, "subtype").value_or("is_error"));
    const JSONValue* status = root.find("api_error_status");
    if (status && status->intValue() == 429)
        return RequestOutcome{RequestOutcome::Limited{std::move(message)}};
    return RequestOutcome{RequestOutcome::Failed{std::move(message)}};
}

} // namespace tessaline
