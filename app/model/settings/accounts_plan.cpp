/*
 * Turns the draft's state into the texts and flags the tab draws, changing nothing in the draft.
 * make() fills the header, then the account rows or the hint in their place, then the found logins
 * and the confirmation. Row builders ask the draft whether their id is busy, so a plan is a
 * snapshot and must be made again after changed().
 */
#include "model/settings/accounts_plan.h"

#include "core/forge.h"
#include "core/isolated_text.h"
#include "core/labels_accounts.h"

namespace tessaline {

namespace {

AccountRowPlan accountRow(const AccountsReport::Account& account, const AccountsDraft& draft, Date now) {
    AccountRowPlan row;
    row.id = account.id;
    row.title = account.displayName();
    row.forge = forgeLabel(account.forge);
    row.host = account.host;
    row.caption = isolated(account.host) + " · " + isolated(account.id);
    row.tokenSource = AccountsReport::tokenSourceText(account.tokenSource);
    if (account.problem) row.problem = account.problem;
    else row.expiryNote = account.expiryNote(now);
    row.ok = account.ok;
    const bool busy = draft.isBusy(account.id);
    // The flag belongs to the whole draft, not to this account, so the rows offer or lose removal
    // together.
    row.removable = !draft.implicitAccount();
    row.removeTitle = busy ? "Odebírám…" : "Odebrat";
    row.removeEnabled = !busy;
    return row;
}

LoginRowPlan loginRow(const AccountsReport::Login& login, const AccountsDraft& draft) {
    LoginRowPlan row;
    row.id = login.id();
    row.title = login.displayName();
    row.forge = forgeLabel(login.forge);
    row.caption = login.host;
    row.tokenSource = AccountsReport::tokenSourceText(login.tokenSource);
    row.problem = login.problem;
    // The row's id is the same login id that add() puts into the busy set.
    const bool busy = draft.isBusy(row.id);
    row.addTitle = busy ? "Přidávám…" : "Přidat";
    row.addEnabled = !busy;
    // A login that fails its check can still be added; only the help changes. The raw source
    // serves as a command name here: "gh" gives "gh auth login".
    row.addHelp = login.ok ? "Přidá přihlášení jako účet; token bot čte z " + login.tokenSource + " při každém použití."
                           : "Přihlášení teď nefunguje. Účet se přidá, ale bude selhávat, dokud přihlášení neopravíte (" +
                                 login.tokenSource + " auth login).";
    return row;
}

} // namespace

AccountsPlan AccountsPlan::make(const AccountsDraft& draft, Date now) {
    AccountsPlan plan;
    plan.reloadTitle = draft.loading() ? "Načítám…" : "Obnovit";
    plan.reloadEnabled = !draft.loading();
    plan.discoverTitle = draft.discovering() ? "Hledám…" : "Najít přihlášení";
    plan.discoverEnabled = !draft.discovering();
    plan.progress = draft.loading() || draft.discovering();
    plan.error = draft.error();
    plan.discoveryError = draft.discoveryError();
    plan.result = draft.result();

    const auto& report = draft.report();
    // During a refresh the held report keeps its rows, so the loading hint appears only when there
    // is nothing to show. After a failed first load the empty hint stands beside the error.
    if (report && !report->accounts.empty()) {
        plan.accounts.reserve(report->accounts.size());
        for (const auto& account : report->accounts) plan.accounts.push_back(accountRow(account, draft, now));
    } else {
        plan.accountsHint = draft.loading() ? loadingHint : emptyHint;
    }
    // The draft can call the account implicit without holding a report; the hint speaks of "this
    // account" and needs a row to refer to.
    if (draft.implicitAccount() && report && !report->accounts.empty()) plan.implicitHint = implicitAccountHint;

    // Absent logins mean that no discovery has succeeded, and the plan's list stays absent too. An
    // empty list is different: if one login was found and then added, the draft erases it, rows is
    // empty and the hint explains why.
    if (const auto& logins = draft.logins()) {
        std::vector<LoginRowPlan> rows;
        rows.reserve(logins->size());
        for (const auto& login : *logins) rows.push_back(loginRow(login, draft));
        if (rows.empty()) plan.loginsHint = noNewLoginsHint;
        plan.logins = std::move(rows);
    }

    // Confirming or dismissing clears the pending removal, so the next plan carries no
    // confirmation.
    if (const auto& pending = draft.pendingRemoval()) {
        // The account's name and each project key come from outside: each
        // stands apart in the sentence, on one line.
        std::vector<std::string> projects;
        for (const std::string& project : pending->projects)
            projects.push_back(isolatedLine(project));
        plan.confirmation = Confirmation{"Odebrat účet " + isolatedLine(pending->account.displayName()) + "?",
                                         Labels::removalWarning(projects)};
    }
    return plan;
}

} // namespace tessaline
