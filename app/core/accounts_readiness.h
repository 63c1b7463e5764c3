// Whether the bot has a working forge account, as the onboarding check of
// accounts judges it from the accounts report.
#pragma once

#include "core/accounts_report.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct AccountsReadiness {
    enum class Severity { ok, warning, blocked };

    Severity severity = Severity::ok;
    // What was found: the accounts, the broken ones, the logins found.
    std::string detail{};
    // What the user should do; empty when nothing is to be done.
    std::string hint{};
    // Discovered logins offered for adding (only when blocked).
    std::vector<AccountsReport::Login> logins{};
    // Whether to offer entering a token for the home GitLab.
    bool offersGitlabToken = false;

    // `discovered` is the answer of `accounts --discover --json` when it was run.
    static AccountsReadiness evaluate(const AccountsReport& report,
                                      const std::optional<AccountsReport>& discovered,
                                      std::string_view homeHost);

    bool operator==(const AccountsReadiness&) const = default;
};

} // namespace tessaline
