/*
 * Edits where a watched project's tickets come from: a source picker, a block of Linear or Jira
 * fields when the source needs one, and a summary line. Typed values go straight into
 * ProjectsDraft; its changed signal, like the model's, leads to TicketsEditor::sync(), which makes
 * a TicketsEditorPlan and brings the widgets in line with it. A field with focus is skipped on
 * that way back. Secrets take another path: an entry object keeps the typed token or key and
 * passes it to the host, and the draft is told just the site or the key file.
 */
#include "views/settings/tickets_editor.h"

#include "model/app_model.h"
#include "model/settings/projects_draft.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/control_size.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"

#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessaline {

namespace {

QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Shows the drafted value unless the user is typing in the field: what is
// typed stays as typed until the field is left.
void showIdle(ThemeTextField* field, const std::string& value) {
    const QString text = qt(value);
    if (field->editor()->hasFocus() || field->text() == text) return;
    field->setText(text);
}

ThemeTextField* plainField(const QString& title, const std::optional<QString>& prompt, int width) {
    auto* field = new ThemeTextField(title, prompt);
    field->setFixedWidth(width);
    return field;
}

QVBoxLayout* stack(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

} // namespace

// ---- The result line ----

SecretMessageLine::SecretMessageLine(QWidget* parent) : QWidget(parent) {
    // Hidden while there is no message, since a layout gives a hidden widget neither room nor
    // spacing.
    stack(this, 0);
    setVisible(false);
}

void SecretMessageLine::setMessage(const std::optional<SecretMessage>& message) {
    // An unchanged message keeps its widget, so repeated changed signals from an entry do not
    // rebuild the line. A different one replaces the hint as a whole, and no message leaves the
    // line hidden.
    if (message == shown_) return;
    shown_ = message;
    if (hint_) {
        hint_->deleteLater();
        hint_ = nullptr;
    }
    if (message) {
        hint_ = new ResultHint(qt(message->text), message->isError, this);
        layout()->addWidget(hint_);
    }
    setVisible(message.has_value());
}

// ---- Jira ----

JiraFields::JiraFields(TicketsHost& host, ProjectsDraft& draft, std::string key, QWidget* parent)
    : QWidget(parent), host_(host), draft_(draft), key_(std::move(key)) {
    QVBoxLayout* layout = stack(this, 8);

    site_ = plainField(QStringLiteral("Web Atlassian"), QStringLiteral("firma.atlassian.net"), 220);
    project_ = plainField(QStringLiteral("Projekt v Jiře"), QStringLiteral("QRT"), 110);
    user_ = plainField(QStringLiteral("E-mail účtu Atlassian"), QStringLiteral("jmeno@firma.cz"), 220);
    layout->addWidget(new LabeledRow(site_->title(), 22, site_));
    layout->addWidget(new LabeledRow(project_->title(), 22, project_));
    layout->addWidget(new LabeledRow(user_->title(), 22, user_));

    fileHint_ = new Hint(QString(), Theme::ink3());
    fileHint_->setVisible(false);
    layout->addWidget(fileHint_);

    auto* block = new QWidget(this);
    QVBoxLayout* blockLayout = stack(block, 3);
    auto* tokenRow = new QHBoxLayout;
    tokenRow->setSpacing(8);
    token_ = new ThemeTextField(QStringLiteral("Atlassian API token"), std::nullopt, true, true);
    store_ = new ThemeButton(QStringLiteral("Uložit token"));
    store_->setAccessibleName(QStringLiteral("Uložit token"));
    tokenRow->addWidget(token_, 1, Qt::AlignVCenter);
    tokenRow->addWidget(store_, 0, Qt::AlignVCenter);
    blockLayout->addLayout(tokenRow);
    auto* pageRow = new QHBoxLayout;
    page_ = new ThemeButton(QStringLiteral("Otevřít stránku tokenu"));
    setAccessibleNameOf(page_, page_->text());
    pageRow->addWidget(page_);
    pageRow->addStretch(1);
    blockLayout->addLayout(pageRow);
    auto* tokenHint = new SelectableText(qt(JiraTickets::tokenHint()));
    tokenHint->setFont(kitFont(11));
    tokenHint->setInk(Theme::ink3());
    setAccessibleNameOf(tokenHint, tokenHint->text());
    blockLayout->addWidget(tokenHint);
    message_ = new SecretMessageLine(block);
    blockLayout->addWidget(message_);
    layout->addWidget(block);

    // textEdited fires for the user's edits and not for a programmatic setText(), so values drawn
    // by apply() are not written back to the draft.
    connect(site_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.setJiraSite(text.toStdString(), key_); });
    connect(project_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.setJiraProject(text.toStdString(), key_); });
    connect(user_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { draft_.setJiraUser(text.toStdString(), key_); });
    // Leaving a field shows the value as the draft normalised it.
    for (ThemeTextField* field : {site_, project_, user_})
        connect(field->editor(), &QLineEdit::editingFinished, this, [this] { apply(plan_); });
    // The token goes into entry_ and not into the draft, unlike the three fields above.
    connect(token_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { entry_.setSecret(text.toStdString()); });
    connect(token_->editor(), &QLineEdit::returnPressed, this, &JiraFields::store);
    connect(store_, &QAbstractButton::clicked, this, &JiraFields::store);
    connect(page_, &QAbstractButton::clicked, this, [this] { host_.openJiraTokenPage(); });
    // The entry reports typing as well as the course of a store through this one signal, so the
    // button and the message line are refreshed together.
    connect(&entry_, &JiraTokenEntry::changed, this, [this] {
        updateButton();
        message_->setMessage(entry_.message());
    });
    // Gives the button its state for an empty token before the first apply() brings a plan.
    updateButton();
}

// Draws a plan and keeps it for later. Leaving a field calls this with plan_ itself, which makes
// the assignment a harmless self-assignment; the field has lost focus by then, so showIdle() may
// replace its text. Return also ends editing, but the focus stays and so does the typed text.
void JiraFields::apply(const JiraFieldsPlan& plan) {
    plan_ = plan;
    showIdle(site_, plan.jira.site);
    showIdle(project_, plan.jira.projectKey);
    showIdle(user_, plan.jira.user);
    if (plan.tokenFileHint) fileHint_->setText(qt(*plan.tokenFileHint));
    fileHint_->setVisible(plan.tokenFileHint.has_value());
    updateButton();
}

// The button depends on both the typed token and the problems of the Jira fields, so this must run
// after a change of either: apply() covers the plan, the entry's changed signal the token.
void JiraFields::updateButton() {
    store_->setText(qt(entry_.buttonTitle()));
    store_->setEnabled(entry_.canStore(plan_.problems));
    setPlainHelp(store_, qt(JiraTokenEntry::buttonTooltip(plan_.problems)));
}

void JiraFields::store() {
    // The fields as the draft holds them now, not as they were last drawn.
    const std::optional<WatchedProject> project = draft_.project(key_);
    // The last drawn plan is the fallback when the draft no longer holds the project or its source
    // is not Jira.
    JiraTickets jira = plan_.jira;
    if (project && project->tickets.asJira()) jira = *project->tickets.asJira();
    // Checked again here because Return in the token field gets here even while the button is
    // disabled.
    if (!entry_.canStore(jira.problems())) return;
    // The callback may run after the draft is gone, so it holds a guarded pointer and its own copy
    // of the key, and does nothing once the draft has been deleted.
    QPointer<ProjectsDraft> draft(&draft_);
    entry_.store(host_, jira, [draft, key = key_](const std::string& site) {
        if (draft) draft->tokenStored(site, key);
    });
    // The field is emptied only if a store is under way after the call; otherwise the typed token
    // stays for another try.
    if (entry_.storing()) token_->forgetText();
}

// ---- Linear ----

LinearKeyPaste::LinearKeyPaste(TicketsHost& host, ProjectsDraft& draft, std::string key, QWidget* parent)
    : QWidget(parent), host_(host), draft_(draft), key_(std::move(key)) {
    QVBoxLayout* layout = stack(this, 3);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    field_ = new ThemeTextField(QStringLiteral("Linear API klíč (") + QLatin1String(keyPrefix) + QStringLiteral("…)"),
                                std::nullopt, true, false);
    save_ = new ThemeButton(QStringLiteral("Uložit klíč"));
    setAccessibleNameOf(save_, save_->text());
    // Disabled until the entry holds a key; the changed handler below switches it on and off from
    // then on.
    save_->setEnabled(false);
    row->addWidget(field_, 1, Qt::AlignVCenter);
    row->addWidget(save_, 0, Qt::AlignVCenter);
    layout->addLayout(row);
    message_ = new SecretMessageLine(this);
    layout->addWidget(message_);

    connect(field_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { entry_.setSecret(text.toStdString()); });
    connect(field_->editor(), &QLineEdit::returnPressed, this, &LinearKeyPaste::save);
    connect(save_, &QAbstractButton::clicked, this, &LinearKeyPaste::save);
    connect(&entry_, &LinearKeyEntry::changed, this, [this] {
        save_->setEnabled(entry_.hasSecret());
        message_->setMessage(entry_.message());
    });
}

void LinearKeyPaste::save() {
    // Return in the field calls this as well, so an empty entry has to be turned away here and not
    // just by the disabled button.
    if (!entry_.hasSecret()) return;
    entry_.save(host_, key_, [this](const std::string& file) { draft_.setApiKeyFile(file, key_); });
    // The typed key leaves the field as soon as it has been handed over, whatever the outcome; the
    // result shows in the message line.
    field_->forgetText();
}

// ---- The editor ----

TicketsEditor::TicketsEditor(AppModel& model, ProjectsDraft& draft, std::string key, QWidget* parent)
    : QWidget(parent), model_(model), draft_(draft), key_(std::move(key)), host_(model) {
    setControlSize(this, ControlSize::small);
    layout_ = stack(this, 8);

    picker_ = new QComboBox;
    picker_->setAccessibleName(QStringLiteral("Tickety"));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout_->addWidget(new LabeledRow(QStringLiteral("Tickety"), 22, picker_));
    // activated fires only when the user picks an item, so the setCurrentIndex() call in sync()
    // does not write to the draft. The item's data is a position in allTicketSources, checked
    // against its size before use.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const int raw = picker_->itemData(index).toInt();
        if (raw >= 0 && raw < int(allTicketSources.size())) draft_.setTicketSource(allTicketSources[raw], key_);
    });

    summary_ = new Hint(QString(), Theme::ink3());
    layout_->addWidget(summary_);

    // Both sources of change lead to the same sync(), which compares plans, so signals that do not
    // concern this project cost no redraw.
    connect(&draft_, &ProjectsDraft::changed, this, &TicketsEditor::sync);
    connect(&model_, &AppModel::changed, this, &TicketsEditor::sync);
    sync();
}

void TicketsEditor::sync() {
    const std::optional<WatchedProject> drafted = draft_.project(key_);
    // shown_ keeps the last known state of the project, so the plan still has something to show
    // after the draft has dropped it; drafted is null in that case.
    if (drafted) shown_ = drafted;
    const std::optional<StatusReport>& report = model_.report();
    // The inputs are borrowed pointers to locals and to data held by the draft and the model, so
    // they must not be kept beyond this call.
    TicketsEditorPlan::Inputs inputs;
    inputs.drafted = drafted ? &*drafted : nullptr;
    inputs.shown = shown_ ? &*shown_ : nullptr;
    inputs.original = &draft_.original();
    inputs.report = report ? &*report : nullptr;
    inputs.storedTokenSites = &draft_.storedTokenSites();
    inputs.lastTickets = &model_.lastTicketByProject();
    inputs.home = QDir::homePath().toStdString();
    TicketsEditorPlan plan = TicketsEditorPlan::make(inputs);
    // first_ forces the first drawing, even if the new plan happens to equal the default one in
    // plan_.
    if (!first_ && plan == plan_) return;
    first_ = false;

    // The picker's choices: titles change with the report's Linear team. The
    // team comes from outside: an item is drawn on one line and read as it
    // is drawn (a picker is read by its current item), plain.
    for (int index = 0; index < int(plan.options.size()); ++index) {
        const QString title = plainForReading(qt(plan.options[index].title));
        // Items are renamed in place, so the selection survives a change of title. With three
        // options the first sync appends items with data 0, 1 and 2, and later ones just correct
        // their texts.
        if (index < picker_->count()) {
            if (picker_->itemText(index) != title) picker_->setItemText(index, title);
        } else {
            picker_->addItem(title, index);
        }
    }
    // The search is for the source's enum number while the items carry their position, so the
    // order of plan.options, of allTicketSources and of the enum must agree. Without a match
    // findData() gives -1, which clears the selection.
    const int selected = picker_->findData(int(plan.source));
    if (picker_->currentIndex() != selected) picker_->setCurrentIndex(selected);

    // The part of the source; a source left and chosen again starts afresh.
    const bool wantsLinear = plan.teamKey.has_value();
    if (!wantsLinear && linear_) {
        // deleteLater(), because sync() can run inside a signal sent by one of these fields. team_
        // and paste_ are children of linear_, so their pointers are cleared with it.
        linear_->deleteLater();
        linear_ = nullptr;
        team_ = nullptr;
        paste_ = nullptr;
    }
    if (wantsLinear && !linear_) {
        linear_ = new QWidget(this);
        QVBoxLayout* linearLayout = stack(linear_, 8);
        team_ = plainField(QStringLiteral("Tým v Linearu"), QStringLiteral("např. KEB"), 110);
        linearLayout->addWidget(new LabeledRow(team_->title(), 22, team_));
        connect(team_->editor(), &QLineEdit::textEdited, this,
                [this](const QString& text) { draft_.setTeamKey(text.toStdString(), key_); });
        connect(team_->editor(), &QLineEdit::editingFinished, this, [this] {
            // The field can still lose focus while it waits for deletion, when team_ is already
            // null, hence the check.
            if (team_ && plan_.teamKey) showIdle(team_, *plan_.teamKey);
        });
        paste_ = new LinearKeyPaste(host_, draft_, key_, linear_);
        linearLayout->addWidget(paste_);
        // Index 0 is the picker's row, so the part goes directly below it and pushes the summary
        // down, even if a part just dropped is still in the layout.
        layout_->insertWidget(1, linear_);
    }
    // team_ exists only while the plan has a team key, as the steps above ensure, so the
    // dereference is valid.
    if (team_) showIdle(team_, *plan.teamKey);

    if (!plan.jira && jira_) {
        jira_->deleteLater();
        jira_ = nullptr;
    }
    if (plan.jira && !jira_) {
        jira_ = new JiraFields(host_, draft_, key_, this);
        layout_->insertWidget(1, jira_);
    }
    // Existing fields get each changed plan too, not just new ones; JiraFields keeps its own copy.
    if (jira_) jira_->apply(*plan.jira);

    summary_->setText(qt(plan.summary));
    // Stored last, since the move leaves plan unusable for the steps above.
    plan_ = std::move(plan);
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_tickets_editor.cpp"
