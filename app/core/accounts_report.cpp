/*
 * Reads the bot's JSON into accounts and logins and derives the texts shown for them. parse()
 * insists on an "accounts" array but treats "discovered" as optional, and hands each entry to
 * readAccount() or readLogin(), which return nothing when a required member is missing, so one bad
 * entry does not spoil the rest. Both use okMember() for the working flag, and both display names
 * go through shownName() with a different last resort. The text methods only read the stored
 * fields.
 */
#include "core/accounts_report.h"

#include "core/json_members.h"
#include "core/numbers.h"
#include "core/text.h"

#include <cmath>

namespace tessaline {

namespace {

// A JSON boolean "ok"; without one, working exactly when there is no problem.
bool okMember(const JSONValue& object, const std::optional<std::string>& problem) {
    const JSONValue* member = object.find("ok");
    if (member) {
        // An "ok" that yields no boolean falls through to the problem test below.
        if (std::optional<bool> value = member->boolValue()) return *value;
    }
    return !problem.has_value();
}

std::optional<AccountsReport::Account> readAccount(const JSONValue& entry) {
    auto id = stringMember(entry, "id");
    auto forge = stringMember(entry, "forge");
    auto host = stringMember(entry, "host");
    if (!id || !forge || !host) return std::nullopt;
    AccountsReport::Account account;
    account.id = *id;
    account.forge = *forge;
    account.host = *host;
    account.user = stringMember(entry, "user");
    account.tokenSource = stringMember(entry, "tokenSource");
    account.problem = stringMember(entry, "problem");
    // The problem has to be read before this line, because okMember() falls back on it: read
    // later, an entry with a problem but no "ok" would count as working.
    account.ok = okMember(entry, account.problem);
    account.username = stringMember(entry, "username");
    account.name = stringMember(entry, "name");
    if (auto expires = stringMember(entry, "expiresAt"))
        account.expiresAt = ISODate::parse(std::string_view(*expires));
    return account;
}

std::optional<AccountsReport::Login> readLogin(const JSONValue& entry) {
    auto forge = stringMember(entry, "forge");
    auto host = stringMember(entry, "host");
    auto tokenSource = stringMember(entry, "tokenSource");
    // The token source is required here though not for accounts, because adding the login passes
    // it on to the bot.
    if (!forge || !host || !tokenSource) return std::nullopt;
    AccountsReport::Login login;
    login.forge = *forge;
    login.host = *host;
    login.user = stringMember(entry, "user");
    login.tokenSource = *tokenSource;
    login.username = stringMember(entry, "username");
    login.name = stringMember(entry, "name");
    login.problem = stringMember(entry, "problem");
    login.ok = okMember(entry, login.problem);
    return login;
}

// Bitbucket accounts are best known by the Atlassian name or e-mail; the other
// forges by the user name the forge reports.
std::string shownName(const std::string& forge, const std::optional<std::string>& name,
                      const std::optional<std::string>& user, const std::optional<std::string>& username,
                      const std::string& lastResort) {
    if (forge == "bitbucket") {
        if (std::optional<std::string> shown = nonBlank(name)) return *shown;
        if (std::optional<std::string> shown = nonBlank(user)) return *shown;
        // Name and user are skipped when blank, but the username is taken as it is.
        if (username) return *username;
        return lastResort;
    }
    if (username) return *username;
    if (user) return *user;
    return lastResort;
}

} // namespace

AccountsReport AccountsReport::parse(std::string_view text) {
    JSONValue root = JSONValue::parse(text);
    const JSONValue* accounts = root.find("accounts");
    if (!accounts || !accounts->isArray()) throw JSONParseError("accounts report without accounts", 0);
    AccountsReport report;
    for (const JSONValue& entry : *accounts->items()) {
        if (std::optional<Account> account = readAccount(entry))
            report.accounts.push_back(std::move(*account));
    }
    const JSONValue* discovered = root.find("discovered");
    if (discovered && discovered->isArray()) {
        for (const JSONValue& entry : *discovered->items()) {
            if (std::optional<Login> login = readLogin(entry)) report.discovered.push_back(std::move(*login));
        }
    }
    return report;
}

std::vector<AccountsReport::Login> AccountsReport::addable() const {
    std::vector<Login> logins;
    for (const Login& login : discovered) {
        if (login.ok) logins.push_back(login);
    }
    return logins;
}

std::string AccountsReport::tokenSourceText(const std::optional<std::string>& source) {
    if (!source) return "zdroj tokenu neznámý";
    if (*source == "auto") return "token z GITLAB_TOKEN, z vloženého souboru nebo z glab";
    if (*source == "glab") return "přihlášení v glab";
    if (*source == "gh") return "přihlášení v gh";
    if (*source == "stored") return "token uložený pro bota";
    if (*source == "file") return "token ze souboru";
    // A source without a wording of its own is shown as the bot wrote it.
    return *source;
}

std::string AccountsReport::Account::displayName() const {
    return shownName(forge, name, user, username, id);
}

std::string AccountsReport::Account::tokenSourceText() const {
    return AccountsReport::tokenSourceText(tokenSource);
}

std::optional<std::string> AccountsReport::Account::expiryNote(Date now) const {
    if (!expiresAt) return std::nullopt;
    if (*expiresAt <= now) return "Token vypršel.";
    // A started day counts as a whole one: 36 hours are 129600 seconds or 1.5 days, and give 2.
    // Exactly 14 days left still gives 14 and a note; one second more gives 15 and none.
    double days = std::ceil(secondsBetween(now, *expiresAt) / 86400.0);
    if (days > expiryWarningDays) return std::nullopt;
    // Expired tokens have returned already, so this covers the last 24 hours, which round up to 1.
    if (days <= 1) return "Token vyprší zítra.";
    return "Token vyprší za " + formatInteger(static_cast<std::int64_t>(days)) + " dní.";
}

// A login has no stored id to fall back on, so the host is the last resort.
std::string AccountsReport::Login::displayName() const {
    return shownName(forge, name, user, username, host);
}

std::string AccountsReport::Login::id() const {
    // With neither user nor username the third part is empty but its separators stay, as in
    // "github|h||gh", so the parts keep their positions.
    std::string login = user ? *user : (username ? *username : std::string());
    return forge + "|" + host + "|" + login + "|" + tokenSource;
}

} // namespace tessaline
