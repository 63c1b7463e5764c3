// A forge account to add through the bot's `accounts add`, and the arguments of
// `accounts remove`. A pasted token is never part of the arguments: it travels
// on the bot's standard input.
#pragma once

#include "core/accounts_report.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tessaline {

struct AccountRequest {
    // Where the bot takes the token from.
    struct Token {
        // A token source the bot already has (a login's `tokenSource`).
        struct Login {
            std::string source{};
            bool operator==(const Login&) const = default;
        };
        // The user pasted the token; it goes on standard input, never here.
        struct Pasted {
            bool operator==(const Pasted&) const = default;
        };

        std::variant<Login, Pasted> kind;

        static Token login(std::string source) { return Token{Login{std::move(source)}}; }
        static Token pasted() { return Token{Pasted{}}; }
        bool isPasted() const { return std::holds_alternative<Pasted>(kind); }
        // The login source, absent for a pasted token.
        const std::string* loginSource() const;

        bool operator==(const Token&) const = default;
    };

    std::string forge{};
    std::string host{};
    std::optional<std::string> user{};
    std::optional<std::string> id{};
    Token token = Token::pasted();

    // A discovered login, added with the token source it already has.
    static AccountRequest adding(const AccountsReport::Login& login);

    // "accounts" "add" "--forge" F "--host" H ["--user" U] ["--id" I], then
    // "--token-from" S or "--token-stdin".
    std::vector<std::string> arguments() const;

    // "accounts" "remove" <id> ["--with-projects"].
    static std::vector<std::string> removalArguments(const std::string& id, bool withProjects);

    bool operator==(const AccountRequest&) const = default;
};

} // namespace tessaline
