// Storing a Jira API token through the bot's `tickets token`: the arguments
// (the token itself goes on standard input) and the bot's answer.
#pragma once

#include "core/tickets.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct JiraTokenRequest {
    std::string site{};
    std::string user{};    // the Atlassian account's e-mail
    std::string project{}; // the Jira project key

    static JiraTokenRequest of(const JiraTickets& jira) { return {jira.site, jira.user, jira.projectKey}; }

    // "tickets" "token" "--site" S "--user" U "--project" P "--token-stdin" "--json".
    std::vector<std::string> arguments() const;

    bool operator==(const JiraTokenRequest&) const = default;
};

struct JiraTokenResult {
    bool ok = false;                   // the bot stored the token
    std::optional<std::string> file{}; // where the bot keeps it
    bool verified = false;             // the bot could read the Jira project with it
    std::optional<std::string> via{};
    std::optional<std::string> projectName{};
    std::optional<std::string> problem{}; // trimmed, absent when blank

    // Throws JSONParseError: the parser's own, or "tickets token answer without
    // ok" when the answer is not an object with a boolean "ok".
    static JiraTokenResult parse(std::string_view text);

    // The text shown under the Jira fields.
    std::string message() const;

    // A copy whose texts show "***" in place of the token.
    JiraTokenResult maskingToken(std::string_view token) const;

    bool operator==(const JiraTokenResult&) const = default;
};

} // namespace tessaline
