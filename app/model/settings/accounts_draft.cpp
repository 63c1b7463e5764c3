/*
 * Runs the bot's account operations as coroutines and keeps their outcome as state that changed()
 * announces. A start sets its flag or busy id before it launches the coroutine, which awaits the
 * host, stores the outcome and clears the mark again. Successful adds and removals end in
 * reloadAfterChange(), so the accounts shown come from a new report. A removal that touches
 * projects first rests in pendingRemoval_ until confirmRemoval() or dismissRemoval().
 */
#include "model/settings/accounts_draft.h"

#include "core/labels.h"

#include "core/forge.h"
#include "core/isolated_text.h"
#include "core/projects_config.h"

#include <QPointer>

namespace tessaline {

AccountsDraft::AccountsDraft(AccountsHost& host, QObject* parent) : QObject(parent), host_(host) {}

JSONValue AccountsDraft::configOrEmpty() const {
    try {
        return host_.configDocument();
    } catch (const std::exception&) {
        return JSONValue::object();
    }
}

void AccountsDraft::loadIfNeeded() {
    // A failed first load leaves report_ empty, so the next call tries again.
    if (report_ || loading_) return;
    load();
}

void AccountsDraft::load() {
    if (loading_) return;
    loading_ = true;
    error_.reset();
    emit changed();
    runLoad();
}

QCoro::Task<> AccountsDraft::runLoad() {
    // The draft can be destroyed while the host works. The pointer then reads null after the
    // await, and the coroutine must leave before it touches a member.
    QPointer<AccountsDraft> self(this);
    std::optional<AccountsReport> loaded;
    std::optional<std::string> failure;
    try {
        loaded = co_await host_.accounts();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self) co_return;
    // A failure leaves report_ alone: after a plain refresh the old accounts stay beside the
    // error, after reloadAfterChange() there are none.
    if (loaded) report_ = std::move(*loaded);
    else error_ = std::move(failure);
    // Taken from the configuration, not from the report, so it is renewed even when the load
    // failed.
    implicitAccount_ = !ProjectsConfig::listsAccounts(configOrEmpty());
    loading_ = false;
    emit changed();
}

void AccountsDraft::discover() {
    if (discovering_) return;
    discovering_ = true;
    discoveryError_.reset();
    emit changed();
    runDiscovery();
}

QCoro::Task<> AccountsDraft::runDiscovery() {
    QPointer<AccountsDraft> self(this);
    std::optional<AccountsReport> found;
    std::optional<std::string> failure;
    try {
        found = co_await host_.discoverAccounts();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self) co_return;
    if (found) {
        // Copied before the next line moves the whole report away; a discovery thus renews the
        // accounts as well as the logins.
        logins_ = found->discovered;
        report_ = std::move(*found);
    } else {
        discoveryError_ = std::move(failure);
    }
    discovering_ = false;
    emit changed();
}

void AccountsDraft::add(const AccountsReport::Login& login) {
    const std::string id = login.id();
    if (busy_.contains(id)) return;
    busy_.insert(id);
    result_.reset();
    emit changed();
    runAdd(login);
}

// The login is taken by value: the coroutine keeps its own copy across the await, when the
// caller's object may be gone.
QCoro::Task<> AccountsDraft::runAdd(AccountsReport::Login login) {
    QPointer<AccountsDraft> self(this);
    std::optional<std::string> error;
    try {
        // Failure arrives either as returned text or as an exception; both end in error and are
        // reported alike.
        error = co_await host_.addAccount(AccountRequest::adding(login), std::nullopt);
    } catch (const std::exception& thrown) {
        error = thrown.what();
    }
    if (!self) co_return;
    const std::string id = login.id();
    busy_.erase(id);
    if (error) {
        result_ = Result{Labels::leadIn("Přidání účtu se nepovedlo", *error), true};
        emit changed();
        co_return;
    }
    // The reload renews only the report, so the added login must leave the found list here or it
    // would still be offered.
    if (logins_) std::erase_if(*logins_, [&](const AccountsReport::Login& each) { return each.id() == id; });
    result_ = Result{"Účet " + isolated(login.displayName()) + " (" + forgeLabel(login.forge) + ", " +
                         isolated(login.host) + ") je přidaný.",
                     false};
    reloadAfterChange();
}

void AccountsDraft::remove(const AccountsReport::Account& account) {
    if (busy_.contains(account.id)) return;
    // The plan decides before the bot is asked: a direct removal starts now, the implicit account
    // gets a refusal, and one with projects waits with their keys.
    const AccountRemoval plan = AccountRemoval::plan(account.id, configOrEmpty());
    if (plan.isDirect()) {
        perform(account, false);
    } else if (plan.isImplicit()) {
        result_ = Result{implicitRefusal, true};
        emit changed();
    } else if (const auto* withProjects = plan.asWithProjects()) {
        pendingRemoval_ = PendingRemoval{account, withProjects->keys};
        emit changed();
    }
}

void AccountsDraft::confirmRemoval() {
    if (!pendingRemoval_) return;
    // Moved into a local and cleared first, so the changed() that perform() emits already shows no
    // confirmation.
    const PendingRemoval pending = std::move(*pendingRemoval_);
    pendingRemoval_.reset();
    perform(pending.account, true);
}

void AccountsDraft::dismissRemoval() {
    if (!pendingRemoval_) return;
    pendingRemoval_.reset();
    emit changed();
}

void AccountsDraft::perform(const AccountsReport::Account& account, bool withProjects) {
    busy_.insert(account.id);
    result_.reset();
    emit changed();
    runRemoval(account, withProjects);
}

QCoro::Task<> AccountsDraft::runRemoval(AccountsReport::Account account, bool withProjects) {
    QPointer<AccountsDraft> self(this);
    std::optional<std::string> error;
    try {
        error = co_await host_.removeAccount(account.id, withProjects);
    } catch (const std::exception& thrown) {
        error = thrown.what();
    }
    if (!self) co_return;
    busy_.erase(account.id);
    if (error) {
        result_ = Result{Labels::leadIn("Odebrání účtu se nepovedlo", *error), true};
        emit changed();
        co_return;
    }
    result_ = Result{"Účet " + isolated(account.displayName()) + " je odebraný.", false};
    reloadAfterChange();
}

void AccountsDraft::setResult(std::optional<Result> result) {
    if (result == result_) return;
    result_ = std::move(result);
    emit changed();
}

void AccountsDraft::reloadAfterChange() {
    // load() alone keeps the old report while it reads; without this reset a removed account would
    // stay listed, no longer busy.
    report_.reset();
    emit changed();
    load();
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_accounts_draft.cpp"
