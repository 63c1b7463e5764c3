// The Účty tab's state: the bot's accounts report, the logins found on this
// computer, which accounts and logins are being removed or added, the outcome
// of the last add or removal, and a removal that waits for the user's
// confirmation because watched projects use the account. Everything that needs
// the bot goes through the host and finishes later; a second start of a
// running load, discovery, add or removal is dropped, not queued.
#pragma once

#include "core/accounts_report.h"
#include "model/settings/settings_hosts.h"

#include <QObject>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaline {

class AccountsDraft : public QObject {
    Q_OBJECT

public:
    struct Result {
        std::string text;
        bool isError = false;
        bool operator==(const Result&) const = default;
    };

    // An account whose removal also removes the watched projects that use it.
    struct PendingRemoval {
        AccountsReport::Account account;
        std::vector<std::string> projects;
        const std::string& id() const { return account.id; }
        bool operator==(const PendingRemoval&) const = default;
    };

    explicit AccountsDraft(AccountsHost& host, QObject* parent = nullptr);

    // The last report read; none before the first successful read and while
    // the reload after an add or a removal runs.
    const std::optional<AccountsReport>& report() const { return report_; }
    bool loading() const { return loading_; }
    const std::optional<std::string>& error() const { return error_; }
    // The logins of the last successful discovery; none until one ran.
    const std::optional<std::vector<AccountsReport::Login>>& logins() const { return logins_; }
    bool discovering() const { return discovering_; }
    const std::optional<std::string>& discoveryError() const { return discoveryError_; }
    // Account ids being removed and login ids being added.
    const std::set<std::string>& busy() const { return busy_; }
    bool isBusy(const std::string& id) const { return busy_.contains(id); }
    const std::optional<Result>& result() const { return result_; }
    const std::optional<PendingRemoval>& pendingRemoval() const { return pendingRemoval_; }
    // config.json lists no accounts (or cannot be read): the bot works with
    // one implicit GitLab account from its `gitlab` setting.
    bool implicitAccount() const { return implicitAccount_; }

    // Reads the report unless one is held or being read.
    void loadIfNeeded();
    // Reads the report (`accounts --json`).
    void load();
    // Looks for logins on this computer (`accounts --discover --json`).
    void discover();
    // Adds a found login; the bot reads its token from the login's source.
    void add(const AccountsReport::Login& login);
    // Removes an account at once, refuses the implicit one, or asks first
    // when watched projects use it.
    void remove(const AccountsReport::Account& account);
    // Removes the pending account together with its projects.
    void confirmRemoval();
    // The confirmation went away without confirming.
    void dismissRemoval();

    // What the add-account card reports after its own add.
    void setResult(std::optional<Result> result);
    // Drops the report so that the tab shows the reload, then reloads.
    void reloadAfterChange();

    static constexpr const char* implicitRefusal =
        "Výchozí účet pochází z nastavení `gitlab` v configu; po přidání dalšího účtu půjde odebrat i on.";

signals:
    void changed();

private:
    QCoro::Task<> runLoad();
    QCoro::Task<> runDiscovery();
    QCoro::Task<> runAdd(AccountsReport::Login login);
    QCoro::Task<> runRemoval(AccountsReport::Account account, bool withProjects);
    void perform(const AccountsReport::Account& account, bool withProjects);
    // config.json as the host reads it, {} when it cannot be read.
    JSONValue configOrEmpty() const;

    AccountsHost& host_;
    std::optional<AccountsReport> report_;
    bool loading_ = false;
    std::optional<std::string> error_;
    std::optional<std::vector<AccountsReport::Login>> logins_;
    bool discovering_ = false;
    std::optional<std::string> discoveryError_;
    std::set<std::string> busy_;
    std::optional<Result> result_;
    std::optional<PendingRemoval> pendingRemoval_;
    bool implicitAccount_ = false;
};

} // namespace tessaline
