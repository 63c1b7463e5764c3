/*
 * Collects the data for a new account, checks it and has the accounts host add it, one add at a
 * time. add() validates on the spot, marks the form busy and starts runAdd(), a coroutine that
 * awaits the host, then writes the outcome to the form and, on success, to the accounts draft.
 * Listeners get a bare changed() and read the fields again.
 */
#include "model/settings/add_account_form.h"

#include "core/account_form.h"
#include "core/text.h"

#include <QPointer>

namespace tessaline {

// The suggested GitHub host matches the default of forge_; the two defaults have to agree.
AddAccountForm::AddAccountForm(AccountsHost& host, AccountsDraft& draft, QObject* parent)
    : QObject(parent), accounts_(host), draft_(draft), host_(suggestedHost(Forge::github)) {}

void AddAccountForm::setForge(Forge forge) {
    if (forge == forge_) return;
    forge_ = forge;
    const std::string typed = AccountForm::normalizedHost(host_);
    bool suggested = typed.empty();
    // Compares with the suggestions of all forges, not just the one being left, so a suggested
    // host typed by hand is replaced as well.
    for (Forge each : allForges) suggested = suggested || typed == suggestedHost(each);
    if (suggested) host_ = std::string(suggestedHost(forge));
    problems_.clear();
    failure_.reset();
    emit changed();
}

void AddAccountForm::setHost(std::string host) {
    if (host == host_) return;
    host_ = std::move(host);
    emit changed();
}

void AddAccountForm::setUser(std::string user) {
    if (user == user_) return;
    user_ = std::move(user);
    emit changed();
}

bool AddAccountForm::canOpenTokenPage() const {
    return forge_ == Forge::bitbucket || AccountForm::isHost(AccountForm::normalizedHost(host_));
}

void AddAccountForm::openTokenPage() {
    if (!canOpenTokenPage()) return;
    accounts_.openTokenPage(forge_, AccountForm::normalizedHost(host_));
}

bool AddAccountForm::add(std::string_view token) {
    if (adding_) return false;
    const std::string host = AccountForm::normalizedHost(host_);
    problems_ = AccountForm::problems(host, user_, token);
    failure_.reset();
    if (!problems_.empty()) {
        emit changed();
        return false;
    }
    // Set before the coroutine starts, so a second add() is refused until runAdd() clears it.
    adding_ = true;
    AccountRequest request;
    request.forge = std::string(rawValue(forge_));
    request.host = host;
    request.user = nonBlank(user_);
    // The request only states that a token was pasted; the token itself travels as a separate
    // argument.
    request.token = AccountRequest::Token::pasted();
    emit changed();
    // The token is copied into a string because the coroutine can outlive the caller's view.
    runAdd(std::move(request), std::string(token), host);
    return true;
}

QCoro::Task<> AddAccountForm::runAdd(AccountRequest request, std::string token, std::string host) {
    // The form and the draft may both be destroyed while the host works; the references alone
    // could not show that.
    QPointer<AddAccountForm> self(this);
    QPointer<AccountsDraft> draft(&draft_);
    // Copied out first, since the request is moved away below and the result text still needs the
    // forge.
    const std::string forge = request.forge;
    std::optional<std::string> error;
    try {
        error = co_await accounts_.addAccount(std::move(request), std::move(token));
    } catch (const std::exception& thrown) {
        // A thrown error takes the same path as a returned one, so adding_ is cleared either way.
        error = thrown.what();
    }
    if (!self) co_return;
    adding_ = false;
    if (error) {
        failure_ = AccountForm::addFailure(*error);
        emit changed();
        co_return;
    }
    // Only the user is emptied; forge and host stay for another account.
    user_.clear();
    emit changed();
    if (!draft) co_return;
    draft_.setResult(AccountsDraft::Result{"Účet " + forgeLabel(forge) + " (" + host + ") je přidaný.", false});
    draft_.reloadAfterChange();
}

std::string AddAccountForm::hostTitle(Forge forge) { return "např. " + std::string(suggestedHost(forge)); }

std::optional<std::string> AddAccountForm::hostFooter(Forge forge) {
    if (forge != Forge::bitbucket) return std::nullopt;
    return "Bitbucket Cloud má jediný host, " + std::string(suggestedHost(Forge::bitbucket)) + ".";
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_add_account_form.cpp"
