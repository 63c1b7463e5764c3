// How Claude Code is logged in (`claude auth status`) and the result of a
// one-shot request that proves a stored token works.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaline {

struct ClaudeLogin {
    // Logged in with a Claude subscription account.
    struct Subscription {
        std::optional<std::string> email;
        std::optional<std::string> plan; // the subscription type as Claude Code names it
        bool operator==(const Subscription&) const = default;
    };
    // Logged in by another method ("?" when Claude Code named none).
    struct Other {
        std::string method;
        bool operator==(const Other&) const = default;
    };
    // Logged in with a long-lived OAuth token.
    struct Token {
        bool operator==(const Token&) const = default;
    };
    struct LoggedOut {
        bool operator==(const LoggedOut&) const = default;
    };

    using Value = std::variant<Subscription, Other, Token, LoggedOut>;
    Value value = LoggedOut{};

    bool operator==(const ClaudeLogin&) const = default;

    // The "authMethod" by which Claude Code marks a login through a Claude
    // subscription account: the domain of Claude's web application.
    static constexpr std::string_view subscriptionAuthMethod = "claude.ai";
    // The "authMethod" of a long-lived OAuth token.
    static constexpr std::string_view tokenAuthMethod = "oauth_token";

    // Reads the standard output of `claude auth status`; throws JSONParseError
    // when it is not JSON.
    static ClaudeLogin parse(std::string_view text);

    // The one-shot request's result.
    struct RequestOutcome {
        // A usage limit is reached (HTTP 429); the request's message.
        struct Limited {
            std::string message;
            bool operator==(const Limited&) const = default;
        };
        struct Failed {
            std::string message;
            bool operator==(const Failed&) const = default;
        };
        struct Succeeded {
            bool operator==(const Succeeded&) const = default;
        };

        using Value = std::variant<Limited, Failed, Succeeded>;
        // A request nobody read failed rather than succeeded.
        Value value = Failed{};

        bool operator==(const RequestOutcome&) const = default;
    };

    // Reads the standard output of the one-shot request (JSON output);
    // throws JSONParseError when it is not JSON.
    static RequestOutcome requestOutcome(std::string_view text);
};

} // namespace tessaline
