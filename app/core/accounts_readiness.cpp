/*
 * Judges whether the bot can work with the accounts it reports: one working account is enough,
 * broken ones beside it lower the result to a warning, and having none that works blocks.
 * evaluate() sorts the accounts into two lists of labels, returns early when the working list has
 * entries, and otherwise gathers the logins and the token offer that could unblock the user.
 */
#include "core/accounts_readiness.h"

#include "core/forge.h"
#include "core/isolated_text.h"
#include "core/text.h"

namespace tessaline {

namespace {

std::string label(const std::string& displayName, const std::string& forge, const std::string& host) {
    return displayName + " (" + forgeLabel(forge) + " · " + host + ")";
}

std::string label(const AccountsReport::Account& account) {
    return label(account.displayName(), account.forge, account.host);
}

std::string label(const AccountsReport::Login& login) {
    return label(login.displayName(), login.forge, login.host);
}

std::string brokenItem(const AccountsReport::Account& account) {
    // A problem that shows nothing is told as none.
    const bool told = account.problem && !showsNothing(*account.problem);
    // told is true only when the problem has a value, so the dereference is reached with one.
    return label(account) + ": " + (told ? *account.problem : std::string("nefunguje"));
}

} // namespace

AccountsReadiness AccountsReadiness::evaluate(const AccountsReport& report,
                                              const std::optional<AccountsReport>& discovered,
                                              std::string_view homeHost) {
    std::vector<std::string> working;
    std::vector<std::string> broken;
    for (const AccountsReport::Account& account : report.accounts) {
        if (account.ok) {
            working.push_back(label(account));
        } else {
            broken.push_back(brokenItem(account));
        }
    }

    AccountsReadiness readiness;
    if (!working.empty()) {
        readiness.detail = joinedTexts(working, ", ");
        if (broken.empty()) {
            readiness.severity = Severity::ok;
        } else {
            readiness.detail += "; nefunguje: " + joinedTexts(broken, ", ");
            readiness.severity = Severity::warning;
            readiness.hint =
                "Účet, který nefunguje, opravte nebo odeberte v Nastavení → Účty; projekty přes něj "
                "se nečtou.";
        }
        // Leaving here keeps logins empty and offersGitlabToken false, since those offers belong
        // to the blocked result.
        return readiness;
    }

    readiness.severity = Severity::blocked;
    // When discovery ran, its answer replaces the report's own logins even if it has none to add;
    // the two are never merged.
    readiness.logins = discovered ? discovered->addable() : report.addable();
    // Each broken account is a part of its own.
    std::vector<std::string> parts =
        report.accounts.empty() ? std::vector<std::string>{"žádný účet"} : broken;
    if (readiness.logins.empty()) {
        readiness.hint =
            "Bot potřebuje aspoň jeden funkční účet. Přihlaste se přes `glab auth login` nebo `gh "
            "auth login` a zkontrolujte znovu; další účty přidáte v Nastavení → Účty.";
    } else {
        std::vector<std::string> found;
        for (const AccountsReport::Login& login : readiness.logins)
            found.push_back(label(login));
        // The logins become one more part, so a report without accounts reads "žádný účet;
        // nalezeno přihlášení: " and then their labels.
        parts.push_back("nalezeno přihlášení: " + joinedTexts(found, ", "));
        readiness.hint =
            "Bot potřebuje aspoň jeden funkční účet. Přidejte nalezené přihlášení tlačítkem Přidat; "
            "další účty přidáte v Nastavení → Účty.";
    }
    readiness.detail = joinedTexts(parts, "; ");
    if (report.accounts.empty()) {
        readiness.offersGitlabToken = true;
    } else {
        for (const AccountsReport::Account& account : report.accounts) {
            // Every account seen here is broken, since a working one would have led to the early
            // return, so a match is a home GitLab account that does not work.
            if (account.forge == "gitlab" && sameHost(account.host, homeHost))
                readiness.offersGitlabToken = true;
        }
    }
    return readiness;
}

} // namespace tessaline
