// The Účty tab: the bot's forge accounts with whether each works, where its
// token comes from and when it expires; the logins of glab and gh found on
// this computer; the card that adds an account with a pasted token; and the
// confirmation before an account is removed with the projects that use it.
// Rows are kept by account id and login id and updated in place.
#pragma once

#include "model/settings/accounts_draft.h"
#include "model/settings/accounts_plan.h"
#include "model/settings/add_account_form.h"
#include "views/kit/cards.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QVBoxLayout;

namespace tessaline {

class CardsPage;
class Chip;
class Hints;
class PickerRow;
class SelectableText;
class Spinner;
class ThemeButton;
class ThemeTextField;
class ConfirmationDialog;

// One account: name, forge, host and id, token source, problem or expiry,
// status and the remove button.
class AccountRow : public CardRow {
    Q_OBJECT
public:
    explicit AccountRow(QWidget* parent = nullptr);
    void apply(const AccountRowPlan& plan);
    const AccountRowPlan& plan() const { return plan_; }
    ThemeButton* removeButton() const { return remove_; }
    Chip* statusChip() const { return status_; }
    // The problem or expiry line, empty when neither shows.
    QString noteText() const;

signals:
    void removeClicked();

private:
    AccountRowPlan plan_;
    TextBlock* title_;
    Chip* forge_;
    TextBlock* caption_;
    TextBlock* source_;
    SelectableText* problem_;
    TextBlock* expiry_;
    Chip* status_;
    ThemeButton* remove_;
};

// One login found on this computer, with its add button.
class LoginRow : public CardRow {
    Q_OBJECT
public:
    explicit LoginRow(QWidget* parent = nullptr);
    void apply(const LoginRowPlan& plan);
    const LoginRowPlan& plan() const { return plan_; }
    ThemeButton* addButton() const { return add_; }

signals:
    void addClicked();

private:
    LoginRowPlan plan_;
    TextBlock* title_;
    Chip* forge_;
    TextBlock* caption_;
    TextBlock* source_;
    SelectableText* problem_;
    ThemeButton* add_;
};

// The form that adds an account with a pasted token. The token lives only in
// its masked field and is emptied as soon as the form's checks pass.
class AddAccountCard : public SettingsCard {
    Q_OBJECT
public:
    AddAccountCard(AccountsHost& host, AccountsDraft& draft, QWidget* parent = nullptr);

    AddAccountForm& form() { return form_; }
    PickerRow* forgePicker() const { return forge_; }
    ThemeTextField* hostField() const { return host_; }
    ThemeTextField* userField() const { return user_; }
    ThemeTextField* tokenField() const { return token_; }
    ThemeButton* tokenPageButton() const { return tokenPage_; }
    ThemeButton* addButton() const { return add_; }
    // The objections and the failure, in order, as shown.
    QStringList messages() const;

private:
    void sync();
    void add();

    AddAccountForm form_;
    PickerRow* forge_;
    LabeledCardRow* hostRow_;
    ThemeTextField* host_;
    Hints* hostFooter_;
    LabeledCardRow* userRow_;
    ThemeTextField* user_;
    TextBlock* userHint_;
    LabeledCardRow* tokenRow_;
    ThemeTextField* token_;
    SelectableText* tokenHint_;
    ThemeButton* tokenPage_;
    ThemeButton* add_;
    QWidget* messages_;
    QVBoxLayout* messagesLayout_;
    std::vector<std::string> shownProblems_;
    std::optional<std::string> shownFailure_;
};

class AccountsTab : public QWidget {
    Q_OBJECT
public:
    // `now` tells the time the expiry notes count from (the clock by default).
    explicit AccountsTab(AccountsHost& host, std::function<Date()> now = {}, QWidget* parent = nullptr);

    AccountsDraft& draft() { return draft_; }
    const AccountsPlan& plan() const { return plan_; }
    CardsPage* page() const { return page_; }
    ThemeButton* reloadButton() const { return reload_; }
    ThemeButton* discoverButton() const { return discover_; }
    Spinner* spinner() const { return spinner_; }
    AddAccountCard* addCard() const { return addCard_; }
    SettingsCard* loginsCard() const { return loginsCard_; }
    AccountRow* accountRow(const std::string& id) const;
    LoginRow* loginRow(const std::string& id) const;
    // The rows in their shown order.
    std::vector<AccountRow*> accountRows() const;
    // The removal confirmation while it is shown.
    ConfirmationDialog* confirmation() const { return confirmation_; }
    // The header's lines (errors and the result) as shown.
    QStringList headerLines() const;
    // The hint lines of the accounts card as shown.
    QStringList accountsHints() const;

    // Recomputes the plan and brings the widgets up to it.
    void sync();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void scheduleSync();
    void syncHeader();
    void syncAccounts();
    void syncLogins();
    void syncConfirmation();

    AccountsHost& host_;
    AccountsDraft draft_;
    std::function<Date()> now_;
    AccountsPlan plan_;
    bool syncQueued_ = false;
    CardsPage* page_ = nullptr;
    ThemeButton* reload_ = nullptr;
    ThemeButton* discover_ = nullptr;
    Spinner* spinner_ = nullptr;
    QWidget* headerLines_ = nullptr;
    QVBoxLayout* headerLinesLayout_ = nullptr;
    std::optional<std::string> shownError_;
    std::optional<std::string> shownDiscoveryError_;
    std::optional<AccountsDraft::Result> shownResult_;
    SettingsCard* accountsCard_ = nullptr;
    QVBoxLayout* accountRows_ = nullptr;
    std::map<std::string, AccountRow*> accountsById_;
    Hints* accountsHint_ = nullptr;
    Hints* implicitHint_ = nullptr;
    SettingsCard* loginsCard_ = nullptr;
    QVBoxLayout* loginRows_ = nullptr;
    std::map<std::string, LoginRow*> loginsById_;
    Hints* loginsHint_ = nullptr;
    AddAccountCard* addCard_ = nullptr;
    ConfirmationDialog* confirmation_ = nullptr;
};

} // namespace tessaline
