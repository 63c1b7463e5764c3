/*
 * Turns the state of an accounts draft into widgets and sends clicks and typed text back to the
 * draft or to the add form. A change of the draft queues a sync, which computes a new plan and
 * then brings the header, the account rows, the login rows and the removal confirmation up to it.
 * The add card works beside this on the same draft: it has its own form and its own sync, run by
 * the form's change signal. Copies of the messages last shown let a sync leave their widgets alone
 * when nothing changed.
 */
#include "views/settings/accounts_tab.h"

#include "core/account_form.h"
#include "views/detail/detail_support.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/confirmation_dialog.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/surface.h"
#include "views/kit/outside_text.h"
#include "views/kit/theme_button.h"
#include "views/settings/page_controls.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessaline {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Selectable text limited to a number of lines: what is beyond scrolls, so all
// of it can still be selected and copied.
class LimitedText : public SelectableText {
public:
    // A `lines` of zero or less means no limit; see heightForWidth().
    LimitedText(int lines, QWidget* parent) : SelectableText({}, parent), lines_(lines) {}
    // Gives the text's own height up to the cap. With a line spacing of 14.3, 4 lines and a frame
    // of 1, the cap is ceil(57.2) + 2 = 60 px: a text 30 px high stays at 30, one of 200 px gets
    // 60.
    int heightForWidth(int width) const override {
        const int full = SelectableText::heightForWidth(width);
        if (lines_ <= 0) return full;
        // Rounded up so that the last permitted line is not cut by a fraction of a pixel; the
        // frame counts at the top and the bottom.
        const int limit = int(std::ceil(QFontMetricsF(font()).lineSpacing() * lines_)) + 2 * frameWidth();
        return std::min(full, limit);
    }
    // Applies the same cap to the preferred size, so a layout that goes by the size hint does not
    // reserve the height of the whole text.
    QSize sizeHint() const override {
        const QSize hint = SelectableText::sizeHint();
        return {hint.width(), heightForWidth(hint.width())};
    }

private:
    int lines_;
};

// An 11-pixel selectable line in an ink, limited to `lines` (0: all).
SelectableText* selectableLine(const Ink& ink, int lines = 0, QWidget* parent = nullptr) {
    auto* line = new LimitedText(lines, parent);
    line->setFont(kitFont(11));
    line->setInk(ink);
    return line;
}

void showSelectable(SelectableText* line, const std::optional<std::string>& text) {
    // Without a text the line is only hidden and keeps its old content, so what is shown has to be
    // read from the plan, not from this widget.
    line->setVisible(text.has_value());
    if (!text) return;
    line->setText(qs(*text));
    setAccessibleNameOf(line, qs(*text));
}

void setTextIfChanged(TextBlock* block, const QString& text) {
    if (block->text() != text) block->setText(text);
}

// The accessible name changes together with the title. An unchanged title returns early without
// touching the name, which is why the code that creates a button sets its first name itself.
void setTitle(ThemeButton* button, const QString& title) {
    if (button->text() == title) return;
    button->setText(title);
    setAccessibleNameOf(button, title);
}

// The stack of the row's details: title line, caption, token source and notes.
QVBoxLayout* detailsColumn(QWidget* row, QHBoxLayout* rowLayout, TextBlock*& title, Chip*& forge) {
    // `title` and `forge` are filled in for the caller. The returned column already holds the
    // title line, so each row type appends its own lines below it.
    auto* details = new QWidget(row);
    auto* column = new QVBoxLayout(details);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    title = new TextBlock({}, details);
    title->setTextFont(kitFont(13, QFont::DemiBold));
    title->setInk(Theme::ink());
    title->setWrapping(false);
    forge = new Chip({}, Tone::neutral, false, false, ChipSize::regular, details);
    titleLine->addWidget(title, 0, Qt::AlignVCenter);
    titleLine->addWidget(forge, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    details->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretch of 1 gives the details the spare width, which keeps the chip and buttons added
    // after them at the end of the row.
    rowLayout->addWidget(details, 1);
    return column;
}

// Brings a column of rows up to the planned ones by id: rows that stay are
// updated in place and moved, new ids get new rows, gone ids lose theirs. A
// repeated id shows once.
template <class Row, class Plan>
void reconcile(QVBoxLayout* layout, std::map<std::string, Row*>& byId, const std::vector<Plan>& plans,
               const std::function<Row*(const std::string&)>& make) {
    // Traced with rows a and b and plans b, c, b: b moves from `byId` to `kept`, c is made, the
    // second b is skipped, and a, the only one left in `byId`, is deleted. `order` ends as b, c.
    std::map<std::string, Row*> kept;
    std::vector<Row*> order;
    for (const Plan& plan : plans) {
        // A new map entry starts as a null pointer, so a non-null one means this id came earlier
        // in the same plans. The first plan of a repeated id wins.
        Row*& row = kept[plan.id];
        if (row) continue;
        if (auto found = byId.find(plan.id); found != byId.end()) {
            row = found->second;
            // Taking the row out of the old map protects it from the loop below, which deletes
            // whatever is still in there.
            byId.erase(found);
        } else {
            row = make(plan.id);
        }
        row->apply(plan);
        order.push_back(row);
    }
    for (auto& [id, row] : byId) delete row;
    byId = std::move(kept);
    // Positions before `index` are already final. With a, b, c in the layout and c, a, b wanted, c
    // is taken from 2 and inserted at 0, after which a and b are in place and are not touched. A
    // new row is not in the layout yet (`at` is -1) and is only inserted.
    for (int index = 0; index < int(order.size()); ++index) {
        const int at = layout->indexOf(order[index]);
        if (at == index) continue;
        if (at >= 0) layout->removeWidget(order[index]);
        layout->insertWidget(index, order[index]);
    }
}

} // namespace

// ---- AccountRow ----

AccountRow::AccountRow(QWidget* parent) : CardRow(parent) {
    QVBoxLayout* column = detailsColumn(this, contentLayout(), title_, forge_);
    caption_ = new Caption({}, 11, Theme::ink3(), FontDesign::regular);
    source_ = new Hint({}, Theme::ink3());
    problem_ = selectableLine(Theme::badInk());
    expiry_ = new Hint({}, Theme::holdInk());
    // The order of this list is the order on screen. The lines are created without a parent;
    // adding them to the column hands them to the details widget.
    for (QWidget* line : std::initializer_list<QWidget*>{caption_, source_, problem_, expiry_}) column->addWidget(line);
    status_ = new Chip({}, Tone::good, true, false, ChipSize::regular, this);
    remove_ = new ThemeButton(QStringLiteral("Odebrat"), ThemeButton::Kind::secondary, true, false, this);
    setAccessibleNameOf(remove_, remove_->text());
    contentLayout()->addWidget(status_, 0, Qt::AlignVCenter);
    contentLayout()->addWidget(remove_, 0, Qt::AlignVCenter);
    connect(remove_, &QAbstractButton::clicked, this, &AccountRow::removeClicked);
}

void AccountRow::apply(const AccountRowPlan& plan) {
    // A new row holds a default plan, and a first plan equal to it would be skipped with nothing
    // filled in. The empty title marks a row not filled yet, so the plan is applied then.
    if (plan == plan_ && !title_->text().isEmpty()) return;
    plan_ = plan;
    setTextIfChanged(title_, qs(plan.title));
    setAccessibleNameOf(title_, qs(plan.title));
    forge_->setText(qs(plan.forge));
    setTextIfChanged(caption_, qs(plan.caption));
    setTextIfChanged(source_, qs(plan.tokenSource));
    showSelectable(problem_, plan.problem);
    expiry_->setVisible(plan.expiryNote.has_value());
    if (plan.expiryNote) setTextIfChanged(expiry_, qs(*plan.expiryNote));
    status_->setText(plan.ok ? QStringLiteral("funguje") : QStringLiteral("nefunguje"));
    status_->setTone(plan.ok ? Tone::good : Tone::bad);
    remove_->setVisible(plan.removable);
    setTitle(remove_, qs(plan.removeTitle));
    remove_->setEnabled(plan.removeEnabled);
}

// The problem comes first when the plan has both, although apply() can show both lines at once.
QString AccountRow::noteText() const {
    if (plan_.problem) return qs(*plan_.problem);
    if (plan_.expiryNote) return qs(*plan_.expiryNote);
    return {};
}

// ---- LoginRow ----

LoginRow::LoginRow(QWidget* parent) : CardRow(parent) {
    QVBoxLayout* column = detailsColumn(this, contentLayout(), title_, forge_);
    caption_ = new Caption({}, 11, Theme::ink3(), FontDesign::regular);
    source_ = new Hint({}, Theme::ink3());
    problem_ = selectableLine(Theme::badInk());
    for (QWidget* line : std::initializer_list<QWidget*>{caption_, source_, problem_}) column->addWidget(line);
    add_ = new ThemeButton(QStringLiteral("Přidat"), ThemeButton::Kind::primary, true, false, this);
    setAccessibleNameOf(add_, add_->text());
    contentLayout()->addWidget(add_, 0, Qt::AlignVCenter);
    connect(add_, &QAbstractButton::clicked, this, &LoginRow::addClicked);
}

void LoginRow::apply(const LoginRowPlan& plan) {
    // The same guard as in AccountRow::apply(): an equal plan is skipped only once the row has a
    // title.
    if (plan == plan_ && !title_->text().isEmpty()) return;
    plan_ = plan;
    setTextIfChanged(title_, qs(plan.title));
    forge_->setText(qs(plan.forge));
    setTextIfChanged(caption_, qs(plan.caption));
    setTextIfChanged(source_, qs(plan.tokenSource));
    showSelectable(problem_, plan.problem);
    setTitle(add_, qs(plan.addTitle));
    add_->setEnabled(plan.addEnabled);
    setPlainHelp(add_, qs(plan.addHelp));
    // The help is also set as the accessible description, so it reaches users of a screen reader.
    setAccessibleDescriptionOf(add_, qs(plan.addHelp));
}

// ---- AddAccountCard ----

AddAccountCard::AddAccountCard(AccountsHost& host, AccountsDraft& draft, QWidget* parent)
    : SettingsCard(QStringLiteral("Přidat účet"), QStringLiteral("plus.circle"), parent), form_(host, draft) {
    QVector<PickerRow::Option> options;
    for (Forge forge : allForges) {
        // The qualified name is needed: a plain `label` here would mean the variable being
        // declared.
        const auto label = tessaline::label(forge);
        // The length is passed explicitly, so the label needs no terminating zero. The forge
        // travels through the picker as an int and is cast back when the selection changes.
        options.append({QString::fromUtf8(label.data(), qsizetype(label.size())), QVariant(int(forge))});
    }
    forge_ = new PickerRow(QStringLiteral("Platforma"), options, QVariant(int(form_.forge())), true);
    connect(forge_, &PickerRow::selectionChanged, this,
            [this](const QVariant& value) { form_.setForge(Forge(value.toInt())); });
    contentLayout()->addWidget(forge_);

    auto field = [](const QString& title, bool secure) {
        auto* made = new ThemeTextField(title, std::nullopt, secure, secure);
        made->setFixedWidth(240);
        setAccessibleNameOf(made->editor(), title);
        return made;
    };
    host_ = field(qs(AddAccountForm::hostTitle(form_.forge())), false);
    hostFooter_ = new Hints(Hints::Placement::footer);
    // sync() reaches this hint as the first item of the footer's lines and casts it to a
    // TextBlock, so it has to stay first.
    hostFooter_->addHint(new Hint({}, Theme::ink3()));
    hostRow_ = new LabeledCardRow(QStringLiteral("Host"), false, host_, nullptr, hostFooter_);
    // textEdited comes only from the user's editing, not from setText(), so the values sync()
    // writes into the field do not return to the form as input.
    connect(host_->editor(), &QLineEdit::textEdited, this, [this](const QString& text) { form_.setHost(text.toStdString()); });
    contentLayout()->addWidget(hostRow_);

    user_ = field(qs(AccountForm::userTitle(form_.forge())), false);
    auto* userFooter = new Hints(Hints::Placement::footer);
    userHint_ = new Hint({}, Theme::ink3());
    userFooter->addHint(userHint_);
    userRow_ = new LabeledCardRow(qs(AccountForm::userTitle(form_.forge())), false, user_, nullptr, userFooter);
    connect(user_->editor(), &QLineEdit::textEdited, this, [this](const QString& text) { form_.setUser(text.toStdString()); });
    contentLayout()->addWidget(userRow_);

    token_ = field(QStringLiteral("token"), true);
    auto* tokenFooter = new Hints(Hints::Placement::footer);
    tokenHint_ = selectableLine(Theme::ink3());
    tokenFooter->addHint(tokenHint_);
    tokenRow_ = new LabeledCardRow(qs(AccountForm::tokenTitle(form_.forge())), false, token_, nullptr, tokenFooter);
    // Return in the token field does the same as the add button. Unlike host and user, the token
    // is not passed on while it is typed; add() reads it from the field.
    connect(token_->editor(), &QLineEdit::returnPressed, this, &AddAccountCard::add);
    contentLayout()->addWidget(tokenRow_);

    auto* buttons = new CardRow(this);
    tokenPage_ = new ThemeButton(QStringLiteral("Otevřít stránku tokenu"), ThemeButton::Kind::secondary);
    setAccessibleNameOf(tokenPage_, tokenPage_->text());
    add_ = new ThemeButton(QStringLiteral("Přidat účet"), ThemeButton::Kind::primary);
    setAccessibleNameOf(add_, add_->text());
    buttons->contentLayout()->addWidget(tokenPage_);
    buttons->contentLayout()->addSpacing(8);
    buttons->contentLayout()->addStretch(1);
    buttons->contentLayout()->addWidget(add_);
    connect(tokenPage_, &QAbstractButton::clicked, this, [this] { form_.openTokenPage(); });
    connect(add_, &QAbstractButton::clicked, this, &AddAccountCard::add);
    contentLayout()->addWidget(buttons);

    messages_ = new QWidget(this);
    messagesLayout_ = new QVBoxLayout(messages_);
    messagesLayout_->setContentsMargins(0, 0, 0, 8);
    messagesLayout_->setSpacing(2);
    messages_->hide();
    contentLayout()->addWidget(messages_);

    connect(&form_, &AddAccountForm::changed, this, &AddAccountCard::sync);
    // The form has not signalled any change yet, so the first fill is done by hand.
    sync();
}

void AddAccountCard::add() {
    // The disabled button does not stop the Return key in the token field, so a second add during
    // a running one is refused here.
    if (form_.adding()) return;
    // The form never keeps the token: once its checks pass the field is
    // emptied at once, whatever the bot answers later.
    if (form_.add(token_->text().trimmed().toStdString())) token_->forgetText();
}

void AddAccountCard::sync() {
    const Forge forge = form_.forge();
    {
        // Keeps the picker from reporting this selection as the user's choice, which would call
        // setForge() in the middle of a sync.
        const QSignalBlocker quiet(forge_);
        forge_->setSelection(QVariant(int(forge)));
    }
    const QString hostTitle = qs(AddAccountForm::hostTitle(forge));
    if (host_->editor()->placeholderText() != hostTitle) {
        host_->editor()->setPlaceholderText(hostTitle);
        setAccessibleNameOf(host_->editor(), hostTitle);
    }
    // Typing changes the form, which can lead back here. Writing only a differing text leaves the
    // field alone while the user types; setting it again would move the cursor to the end.
    if (host_->text() != qs(form_.host())) host_->setText(qs(form_.host()));
    const auto footer = AddAccountForm::hostFooter(forge);
    hostFooter_->setVisible(footer.has_value());
    if (footer) static_cast<TextBlock*>(hostFooter_->linesLayout()->itemAt(0)->widget())->setText(qs(*footer));

    const QString userTitle = qs(AccountForm::userTitle(forge));
    setTextIfChanged(userRow_->labeledRow()->titleBlock(), userTitle);
    if (user_->editor()->placeholderText() != userTitle) {
        user_->editor()->setPlaceholderText(userTitle);
        setAccessibleNameOf(user_->editor(), userTitle);
    }
    if (user_->text() != qs(form_.user())) user_->setText(qs(form_.user()));
    setTextIfChanged(userHint_, qs(AccountForm::userHint(forge)));
    setTextIfChanged(tokenRow_->labeledRow()->titleBlock(), qs(AccountForm::tokenTitle(forge)));
    tokenHint_->setText(qs(AccountForm::tokenHint(forge)));

    tokenPage_->setEnabled(form_.canOpenTokenPage());
    setTitle(add_, form_.adding() ? QStringLiteral("Přidávám…") : QStringLiteral("Přidat účet"));
    add_->setEnabled(!form_.adding());

    // Rebuilding only on a change keeps the failure line, and any text selected in it, through
    // syncs that have other causes.
    if (form_.problems() != shownProblems_ || form_.failure() != shownFailure_) {
        shownProblems_ = form_.problems();
        shownFailure_ = form_.failure();
        // takeAt() only detaches the layout item, so both the widget and the item have to be
        // deleted.
        while (auto* item = messagesLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const auto& problem : shownProblems_) messagesLayout_->addWidget(new ResultHint(qs(problem), true));
        if (shownFailure_) {
            auto* failure = selectableLine(Theme::badInk(), 5, messages_);
            showSelectable(failure, shownFailure_);
            messagesLayout_->addWidget(failure);
        }
        // Hidden when empty, as the box would otherwise still take up its bottom margin of 8 px.
        messages_->setVisible(!shownProblems_.empty() || shownFailure_);
    }
}

QStringList AddAccountCard::messages() const {
    QStringList lines;
    for (const auto& problem : shownProblems_) lines << qs(problem);
    if (shownFailure_) lines << qs(*shownFailure_);
    return lines;
}

// ---- AccountsTab ----

AccountsTab::AccountsTab(AccountsHost& host, std::function<Date()> now, QWidget* parent)
    : QWidget(parent), host_(host), draft_(host), now_(now ? std::move(now) : std::function<Date()>([] { return tessaline::now(); })) {
    build();
    connect(&draft_, &AccountsDraft::changed, this, &AccountsTab::scheduleSync);
    sync();
}

void AccountsTab::build() {
    auto* header = new QWidget;
    auto* headerStack = new QVBoxLayout(header);
    headerStack->setContentsMargins(0, 0, 0, 0);
    headerStack->setSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    reload_ = new ThemeButton(QStringLiteral("Obnovit"), ThemeButton::Kind::secondary);
    setAccessibleNameOf(reload_, reload_->text());
    setPlainHelp(reload_, QString::fromUtf8(AccountsPlan::reloadHelp));
    discover_ = new ThemeButton(QStringLiteral("Najít přihlášení"), ThemeButton::Kind::secondary);
    setAccessibleNameOf(discover_, discover_->text());
    setPlainHelp(discover_, QString::fromUtf8(AccountsPlan::discoverHelp));
    spinner_ = new Spinner(14);
    spinner_->setAccessibleName(QStringLiteral("Probíhá"));
    spinner_->hide();
    buttons->addWidget(reload_);
    buttons->addWidget(discover_);
    buttons->addWidget(spinner_, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    headerStack->addLayout(buttons);
    headerLines_ = new QWidget(header);
    headerLinesLayout_ = new QVBoxLayout(headerLines_);
    headerLinesLayout_->setContentsMargins(0, 0, 0, 0);
    headerLinesLayout_->setSpacing(4);
    headerLines_->hide();
    headerStack->addWidget(headerLines_);
    connect(reload_, &QAbstractButton::clicked, this, [this] { draft_.load(); });
    connect(discover_, &QAbstractButton::clicked, this, [this] { draft_.discover(); });

    page_ = new CardsPage(true, header, nullptr, this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);
    QVBoxLayout* cards = page_->cardsLayout();

    accountsCard_ = new SettingsCard(QStringLiteral("Účty"), QStringLiteral("person.2"));
    // The rows get a container of their own because reconcile() uses layout positions from 0 as
    // row positions; hints in the same layout would shift them.
    auto* accountRows = new QWidget(accountsCard_);
    accountRows_ = new QVBoxLayout(accountRows);
    accountRows_->setContentsMargins(0, 0, 0, 0);
    accountRows_->setSpacing(0);
    accountsCard_->contentLayout()->addWidget(accountRows);
    accountsHint_ = new Hints(QString::fromUtf8(AccountsPlan::loadingHint), Theme::ink3(), Hints::Placement::row);
    implicitHint_ =
        new Hints(QString::fromUtf8(AccountsPlan::implicitAccountHint), Theme::ink3(), Hints::Placement::row);
    accountsCard_->contentLayout()->addWidget(accountsHint_);
    accountsCard_->contentLayout()->addWidget(implicitHint_);
    implicitHint_->hide();
    cards->addWidget(accountsCard_);

    loginsCard_ = new SettingsCard(QStringLiteral("Nalezená přihlášení"), QStringLiteral("magnifyingglass"));
    loginsHint_ = new Hints(QString::fromUtf8(AccountsPlan::noNewLoginsHint), Theme::ink3(), Hints::Placement::row);
    loginsCard_->contentLayout()->addWidget(loginsHint_);
    auto* loginRows = new QWidget(loginsCard_);
    loginRows_ = new QVBoxLayout(loginRows);
    loginRows_->setContentsMargins(0, 0, 0, 0);
    loginRows_->setSpacing(0);
    loginsCard_->contentLayout()->addWidget(loginRows);
    // Stays hidden until a plan carries a list of logins, even an empty one.
    loginsCard_->hide();
    cards->addWidget(loginsCard_);

    addCard_ = new AddAccountCard(host_, draft_);
    cards->addWidget(addCard_);
    cards->addWidget(pageHints(QString::fromUtf8(AccountsPlan::pageHint)));
}

void AccountsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window came on screen with this tab, or the user chose it.
    draft_.loadIfNeeded();
}

// Merges changes: three signals during one handler give one sync on a later turn of the event
// loop. The delay also means that a change raised by a row's click does not delete that row while
// its handler is still running.
void AccountsTab::scheduleSync() {
    if (syncQueued_) return;
    syncQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct sync() may have run in the meantime and cleared the flag; the widgets are then
        // up to date and nothing is left to do.
        if (syncQueued_) sync();
    });
}

void AccountsTab::sync() {
    // Cleared first, so a change signalled during this sync queues another one. The plan must be
    // made before the four steps, which all read it.
    syncQueued_ = false;
    plan_ = AccountsPlan::make(draft_, now_());
    syncHeader();
    syncAccounts();
    syncLogins();
    syncConfirmation();
}

void AccountsTab::syncHeader() {
    setTitle(reload_, qs(plan_.reloadTitle));
    reload_->setEnabled(plan_.reloadEnabled);
    setTitle(discover_, qs(plan_.discoverTitle));
    discover_->setEnabled(plan_.discoverEnabled);
    spinner_->setVisible(plan_.progress);
    // The buttons and the spinner are updated each time; the lines below are rebuilt only when an
    // error or the result differs from what is shown.
    if (plan_.error == shownError_ && plan_.discoveryError == shownDiscoveryError_ && plan_.result == shownResult_) return;
    shownError_ = plan_.error;
    shownDiscoveryError_ = plan_.discoveryError;
    shownResult_ = plan_.result;
    while (auto* item = headerLinesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto* error : {&shownError_, &shownDiscoveryError_}) {
        if (!*error) continue;
        auto* line = selectableLine(Theme::badInk(), 4, headerLines_);
        showSelectable(line, *error);
        headerLinesLayout_->addWidget(line);
    }
    if (shownResult_) headerLinesLayout_->addWidget(new ResultHint(qs(shownResult_->text), shownResult_->isError));
    headerLines_->setVisible(headerLinesLayout_->count() > 0);
}

void AccountsTab::syncAccounts() {
    reconcile<AccountRow>(accountRows_, accountsById_, plan_.accounts, [this](const std::string& id) {
        auto* row = new AccountRow;
        // The handler keeps the id, not the account, because the row can outlive the report it was
        // made from. The account is looked up in the current report at the click; with no report
        // or no such id the click does nothing.
        connect(row, &AccountRow::removeClicked, this, [this, id] {
            if (!draft_.report()) return;
            for (const auto& account : draft_.report()->accounts)
                if (account.id == id) return draft_.remove(account);
        });
        return row;
    });
    accountsHint_->setVisible(plan_.accountsHint.has_value());
    if (plan_.accountsHint)
        if (auto* hint = accountsHint_->findChild<Hint*>()) setTextIfChanged(hint, qs(*plan_.accountsHint));
    implicitHint_->setVisible(plan_.implicitHint.has_value());
}

void AccountsTab::syncLogins() {
    loginsCard_->setVisible(plan_.logins.has_value());
    loginsHint_->setVisible(plan_.loginsHint.has_value());
    // A plan without logins counts as an empty list, so rows left from an earlier one are deleted
    // while the card is hidden.
    reconcile<LoginRow>(loginRows_, loginsById_, plan_.logins.value_or(std::vector<LoginRowPlan>{}),
                        [this](const std::string& id) {
                            auto* row = new LoginRow;
                            connect(row, &LoginRow::addClicked, this, [this, id] {
                                if (!draft_.logins()) return;
                                for (const auto& login : *draft_.logins())
                                    if (login.id() == id) return draft_.add(login);
                            });
                            return row;
                        });
}

void AccountsTab::syncConfirmation() {
    if (!plan_.confirmation) {
        if (confirmation_) {
            ConfirmationDialog* box = confirmation_;
            // Cleared before close(), so if closing runs the finished handler, that handler no
            // longer finds this box as the current one.
            confirmation_ = nullptr;
            box->close();
            box->deleteLater();
        }
        return;
    }
    // An open box stays as it is: later syncs neither open a second one nor change its texts.
    if (confirmation_) return;
    // Names and project keys come from outside: the kit's plain text.
    auto* box = new ConfirmationDialog(this);
    box->setIcon(ConfirmationDialog::Icon::warning);
    box->setTexts(qs(plan_.confirmation->title), qs(plan_.confirmation->message));
    auto* confirm = box->addButton(QString::fromUtf8(AccountsPlan::confirmTitle), QDialogButtonBox::DestructiveRole);
    auto* cancel = box->addButton(QString::fromUtf8(AccountsPlan::cancelTitle), QDialogButtonBox::RejectRole);
    // Cancel answers both Enter and Escape, so removing the account takes a deliberate choice of
    // the other button.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    confirmation_ = box;
    connect(box, &ConfirmationDialog::finished, this, [this, box, confirm] {
        // Only the confirm button counts as a yes; closing the box in any other way dismisses the
        // removal.
        const bool confirmed = box->clickedButton() == confirm;
        // Done before the draft is told the answer, so a sync caused by that answer no longer sees
        // a box. The comparison spares a newer box.
        if (confirmation_ == box) confirmation_ = nullptr;
        box->deleteLater();
        // However the dialog went, nothing stays pending.
        if (confirmed) draft_.confirmRemoval();
        else draft_.dismissRemoval();
    });
    box->open();
}

AccountRow* AccountsTab::accountRow(const std::string& id) const {
    const auto found = accountsById_.find(id);
    return found == accountsById_.end() ? nullptr : found->second;
}

LoginRow* AccountsTab::loginRow(const std::string& id) const {
    const auto found = loginsById_.find(id);
    return found == loginsById_.end() ? nullptr : found->second;
}

// Read from the layout, because the map is sorted by id and does not know the order on screen.
std::vector<AccountRow*> AccountsTab::accountRows() const {
    std::vector<AccountRow*> rows;
    for (int i = 0; i < accountRows_->count(); ++i)
        if (auto* row = qobject_cast<AccountRow*>(accountRows_->itemAt(i)->widget())) rows.push_back(row);
    return rows;
}

// Uses the stored copies in the order in which syncHeader() adds the lines: the errors first, then
// the result.
QStringList AccountsTab::headerLines() const {
    QStringList lines;
    for (const auto* error : {&shownError_, &shownDiscoveryError_})
        if (*error) lines << qs(**error);
    if (shownResult_) lines << qs(shownResult_->text);
    return lines;
}

QStringList AccountsTab::accountsHints() const {
    QStringList lines;
    if (plan_.accountsHint) lines << qs(*plan_.accountsHint);
    if (plan_.implicitHint) lines << qs(*plan_.implicitHint);
    return lines;
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_accounts_tab.cpp"
