// The bot's answer to `accounts --json` and `accounts --discover --json`: the
// forge accounts it knows, the logins of glab and gh it could add, and the
// texts the accounts tab shows for them.
#pragma once

#include "core/date.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct AccountsReport {
    // One account the bot stores.
    struct Account {
        std::string id{};
        std::string forge{}; // "gitlab", "github", "bitbucket" or any other text as the bot wrote it
        std::string host{};
        std::optional<std::string> user{}; // as given when the account was added
        std::optional<std::string> tokenSource{};
        bool ok = true;
        std::optional<std::string> username{}; // as the forge reports it
        std::optional<std::string> name{};
        std::optional<std::string> problem{};
        std::optional<Date> expiresAt{};

        std::string displayName() const;
        std::string tokenSourceText() const;
        // "Token vypršel.", "Token vyprší zítra.", "Token vyprší za <n> dní." from
        // `expiryWarningDays` days before expiry on; absent otherwise.
        std::optional<std::string> expiryNote(Date now) const;

        bool operator==(const Account&) const = default;
    };

    // A login of glab or gh on this computer that is not an account yet.
    struct Login {
        std::string forge{};
        std::string host{};
        std::optional<std::string> user{};
        std::string tokenSource{};
        std::optional<std::string> username{};
        std::optional<std::string> name{};
        bool ok = true;
        std::optional<std::string> problem{};

        std::string displayName() const;
        // "<forge>|<host>|<user, else username, else empty>|<tokenSource>".
        std::string id() const;

        bool operator==(const Login&) const = default;
    };

    static constexpr int expiryWarningDays = 14;

    std::vector<Account> accounts{};
    std::vector<Login> discovered{};

    // Throws JSONParseError: the parser's own, or "accounts report without
    // accounts" when there is no "accounts" array. Unreadable entries are skipped.
    static AccountsReport parse(std::string_view text);

    // The discovered logins that work, in their order.
    std::vector<Login> addable() const;

    // Where a token comes from, in words.
    static std::string tokenSourceText(const std::optional<std::string>& source);

    bool operator==(const AccountsReport&) const = default;
};

} // namespace tessaline
