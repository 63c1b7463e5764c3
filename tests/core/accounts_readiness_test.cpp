/*
 * Checks how one verdict about the bot's accounts is formed from an accounts report, an optional
 * discover report and the home host. Two small builders make accounts and logins, and a table
 * pairs these inputs with the complete expected result. One loop passes each row through
 * `evaluate`, so a new rule needs only a new row.
 */
#include "core/accounts_readiness.h"

#include <gtest/gtest.h>

using namespace tessaline;
using Severity = AccountsReadiness::Severity;

namespace {

AccountsReport::Account account(std::string id, std::string forge, std::string host, bool ok,
                                std::optional<std::string> problem = std::nullopt) {
    AccountsReport::Account a{std::move(id), std::move(forge), std::move(host)};
    a.ok = ok;
    // An absent problem matters: the text then gives "nefunguje" as the reason, as for account b
    // in the second row.
    a.problem = std::move(problem);
    return a;
}

AccountsReport::Login login(std::string forge, std::string host, std::string username, bool ok) {
    return {std::move(forge), std::move(host), std::nullopt, "gh", std::move(username), std::nullopt, ok};
}

// The hints are compared character for character. This one is expected when no account works but a
// working login was found, the next when neither exists, and the last when a working account
// stands beside a broken one.
const std::string addLoginHint =
    "Bot potřebuje aspoň jeden funkční účet. Přidejte nalezené přihlášení tlačítkem "
    "Přidat; další účty přidáte v Nastavení → Účty.";
const std::string loginCommandsHint =
    "Bot potřebuje aspoň jeden funkční účet. Přihlaste se přes `glab auth login` "
    "nebo `gh auth login` a zkontrolujte znovu; další účty přidáte v Nastavení → "
    "Účty.";
const std::string brokenHint =
    "Účet, který nefunguje, opravte nebo odeberte v Nastavení → Účty; projekty přes něj se nečtou.";

} // namespace

TEST(AccountsReadiness, Evaluate) {
    const auto gh = login("github", "github.com", "jan", true);
    // A login that fails must appear neither in the text nor among the offered logins, though the
    // discover report lists it first.
    const auto ghBroken = login("github", "github.com", "eva", false);
    struct Case {
        const char* name;
        AccountsReport report;
        // Absent and empty differ: with no discover report the report's own logins are offered,
        // while an empty one replaces them and leaves nothing to offer.
        std::optional<AccountsReport> discovered;
        AccountsReadiness expected;
    };
    // The closing flag is true without accounts, or when a broken "gitlab" account sits on the
    // home host in whatever letter case. The last row has that host but spells the forge "GitLab",
    // and expects false.
    const Case cases[] = {
        {"working only",
         {{account("w", "gitlab", "gitlab.example.com", true), account("x", "custom", "h", true)}, {gh}},
         std::nullopt,
         {Severity::ok, "w (GitLab · gitlab.example.com), x (custom · h)", "", {}, false}},
        {"working and broken without a problem",
         {{account("w", "gitlab", "g.cz", true), account("b", "github", "github.com", false)}},
         std::nullopt,
         {Severity::warning,
          "w (GitLab · g.cz); nefunguje: b (GitHub · github.com): nefunguje",
          brokenHint,
          {},
          false}},
        {"nothing at all", {}, std::nullopt, {Severity::blocked, "žádný účet", loginCommandsHint, {}, true}},
        {"broken GitHub and a discovered login",
         {{account("b", "github", "github.com", false, "401")}},
         AccountsReport{{}, {ghBroken, gh}},
         {Severity::blocked,
          "b (GitHub · github.com): 401; nalezeno přihlášení: jan (GitHub · github.com)",
          addLoginHint,
          {gh},
          false}},
        {"logins of the report itself without a discover report",
         {{}, {gh}},
         std::nullopt,
         {Severity::blocked,
          "žádný účet; nalezeno přihlášení: jan (GitHub · github.com)",
          addLoginHint,
          {gh},
          true}},
        {"the discover report replaces the report's logins",
         {{}, {gh}},
         AccountsReport{},
         {Severity::blocked, "žádný účet", loginCommandsHint, {}, true}},
        {"broken GitLab on the home host in other letters",
         {{account("b", "gitlab", "GitLab.Example.com", false, "expired"),
           account("c", "gitlab", "other", false)}},
         std::nullopt,
         {Severity::blocked,
          "b (GitLab · GitLab.Example.com): expired; c (GitLab · other): nefunguje",
          loginCommandsHint,
          {},
          true}},
        {"broken GitLab elsewhere",
         {{account("c", "GitLab", "gitlab.example.com", false)}},
         std::nullopt,
         {Severity::blocked, "c (GitLab · gitlab.example.com): nefunguje", loginCommandsHint, {}, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccountsReadiness::evaluate(c.report, c.discovered, "gitlab.example.com"), c.expected)
            << c.name;
    }
}
