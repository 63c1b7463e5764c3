// What the Účty tab shows, computed from the accounts draft and the time: the
// header's buttons and lines, one row per account and per found login, the
// hints that stand in for empty lists, and the removal confirmation.
#pragma once

#include "core/date.h"
#include "model/settings/accounts_draft.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaline {

struct AccountRowPlan {
    std::string id;
    std::string title;      // the display name
    std::string forge;      // the forge's label
    std::string host;
    std::string caption;    // "<host> · <id>", each isolated
    std::string tokenSource;
    // A problem wins over the expiry note; at most one is present.
    std::optional<std::string> problem;
    std::optional<std::string> expiryNote;
    bool ok = false;
    // No row of the implicit account offers removal.
    bool removable = false;
    std::string removeTitle; // "Odebrat", "Odebírám…" while removing
    bool removeEnabled = false;
    bool operator==(const AccountRowPlan&) const = default;
};

struct LoginRowPlan {
    std::string id;
    std::string title;
    std::string forge;
    std::string caption; // the host
    std::string tokenSource;
    std::optional<std::string> problem;
    std::string addTitle; // "Přidat", "Přidávám…" while adding
    bool addEnabled = false;
    std::string addHelp;
    bool operator==(const LoginRowPlan&) const = default;
};

struct AccountsPlan {
    struct Confirmation {
        std::string title;
        std::string message;
        bool operator==(const Confirmation&) const = default;
    };

    std::string reloadTitle;
    bool reloadEnabled = true;
    std::string discoverTitle;
    bool discoverEnabled = true;
    bool progress = false;
    std::optional<std::string> error;          // limited to 4 lines
    std::optional<std::string> discoveryError; // limited to 4 lines
    std::optional<AccountsDraft::Result> result;

    std::vector<AccountRowPlan> accounts;
    // Stands in for the rows when there are none: loading or empty.
    std::optional<std::string> accountsHint;
    std::optional<std::string> implicitHint;

    // Present from the first successful discovery on.
    std::optional<std::vector<LoginRowPlan>> logins;
    std::optional<std::string> loginsHint;

    std::optional<Confirmation> confirmation;

    bool operator==(const AccountsPlan&) const = default;

    static AccountsPlan make(const AccountsDraft& draft, Date now);

    static constexpr const char* reloadHelp = "Spustí `accounts --json`: každý účet ověří u jeho platformy.";
    static constexpr const char* discoverHelp =
        "Spustí `accounts --discover --json`: najde přihlášení v glab a gh, která bot ještě nemá, a ověří je. "
        "Tokeny nevypíše.";
    static constexpr const char* loadingHint = "Načítám účty…";
    static constexpr const char* emptyHint = "Žádný účet. Přidejte nalezené přihlášení, nebo vyplňte formulář níže.";
    static constexpr const char* implicitAccountHint =
        "Tento účet pochází z nastavení `gitlab` v configu (token z GITLAB_TOKEN, z vloženého souboru nebo z glab). "
        "Odebrat půjde, až přidáte další účet.";
    static constexpr const char* noNewLoginsHint =
        "Nic nového: každé přihlášení v glab a gh už je účtem. Přihlásit se můžete příkazem `glab auth login` nebo "
        "`gh auth login`.";
    static constexpr const char* pageHint =
        "Bot čte merge requesty, jen když ho účet pustí k projektu, a schvaluje jen pod účtem, který projekt čte. Víc "
        "účtů na jednom hostu (osobní a firemní, nebo samostatný účet bota) je jedna osoba: MR, schválení i dřívější "
        "review kteréhokoli z nich bot bere za vlastní. Token vložený do formuláře se uloží jen pro bota (soubor v "
        "adresáři configu s právy jen pro vás); aplikace si ho nenechává.";
    static constexpr const char* confirmTitle = "Odebrat i s projekty";
    static constexpr const char* cancelTitle = "Zrušit";
};

} // namespace tessaline
