/*
 * Draws the environment checks as a column of rows and turns clicks into actions. A model change
 * goes through schedule() to refresh(), which computes a plan from the host's facts and the
 * choices made so far, then hands each row its part through apply(). Rows, logins and buttons are
 * matched with the existing widgets, so a redraw mostly changes texts and states in place. In the
 * other direction the rows emit signals: fixes, tokens and logins go to the actions, while a
 * chosen mode or profile is stored in choices_ and drawn at once.
 */
#include "views/onboarding/onboarding_view.h"

#include "model/app_model.h"
#include "views/detail/detail_support.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/marks.h"
#include "views/kit/reading_order.h"
#include "views/kit/outside_text.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/theme_button.h"
#include "views/kit/window_room.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaline {

namespace {

constexpr int contentWidth = 620;
constexpr int padding = 20;
// The least height the window's content takes, however small the screen.
constexpr int minimumRoom = 320;

// The length comes from the view, so the text needs no terminating zero.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), int(text.size())); }

QColor toneColor(PlanTone tone, Appearance appearance) {
    // Neutral has its own ink and is handled before kitTone() is asked.
    if (tone == PlanTone::neutral) return Theme::ink2().resolve(appearance);
    return toneInk(kitTone(tone)).resolve(appearance);
}

// Sets a text only when it differs (a selection inside it survives).
void showText(QWidget* widget, const QString& text) {
    // The cast picks the setter. A widget of neither type is left as it is.
    if (auto* selectable = qobject_cast<SelectableText*>(widget)) selectable->setText(text);
    else if (auto* block = qobject_cast<TextBlock*>(widget)) {
        if (block->text() != text) block->setText(text);
    }
}

void setTitle(ThemeButton* button, const QString& title) {
    // An unchanged title stops here and causes no new layout. Otherwise the text, the accessible
    // name and the size hint have to change together.
    if (button->text() == title) return;
    button->setText(title);
    setAccessibleNameOf(button, title);
    button->updateGeometry();
}

// A selectable caption in an ink.
SelectableText* selectableCaption(const Ink& ink, QWidget* parent) {
    auto* text = new SelectableText(QString(), parent);
    // Selected with the mouse, or with the keyboard once clicked; Tab goes
    // from button to button.
    text->setFocusPolicy(Qt::ClickFocus);
    text->setFont(kitFont(11));
    text->setInk(ink);
    return text;
}

TextBlock* boldText(const QString& text, double size, QWidget* parent) {
    auto* block = new TextBlock(text, parent);
    block->setTextFont(kitFont(size, QFont::Bold));
    block->setInk(Theme::ink());
    return block;
}

// Puts the widgets of a keyed list into the layout in the given order,
// moving only those that stand elsewhere.
void order(QVBoxLayout* layout, const std::vector<QWidget*>& widgets, int first = 0) {
    // Positions before i are settled, and inserting at i leaves them alone. With A, B, C in the
    // layout and C, A, B wanted, C moves to 0, after which A and B already stand at 1 and 2. A
    // widget new to the layout has the index -1 and goes in the same way.
    for (int i = 0; i < int(widgets.size()); ++i) {
        if (layout->indexOf(widgets[i]) == first + i) continue;
        layout->removeWidget(widgets[i]);
        layout->insertWidget(first + i, widgets[i]);
    }
}

// The window's column: as tall as its content at its width; the scroller
// around it decides when it scrolls, so its own minimum asks for nothing.
class Column : public QWidget {
public:
    QSize minimumSizeHint() const override { return {0, 0}; }
};

// The running application's icon, else the brand mark, 56 × 56.
class AppIcon : public QWidget {
public:
    explicit AppIcon(QWidget* parent) : QWidget(parent) { setFixedSize(56, 56); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read at each paint, so an icon set later appears with the next one.
        const QIcon icon = QApplication::windowIcon();
        if (!icon.isNull()) {
            icon.paint(&painter, rect());
            return;
        }
        paintSymbol(painter, QRectF(rect()).adjusted(4, 4, -4, -4), BrandMark::symbolName(),
                    Theme::brand().resolve(currentAppearance()));
    }
};

} // namespace

// ---- StateMark ----

StateMark::StateMark(QWidget* parent) : QWidget(parent) { setFixedSize(16, 16); }

void StateMark::setMark(const QString& symbol, PlanTone tone) {
    // apply() calls this on every refresh; the check saves a repaint when nothing has changed.
    if (symbol_ == symbol && tone_ == tone) return;
    symbol_ = symbol;
    tone_ = tone;
    update();
}

void StateMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, QRectF(rect()).adjusted(1, 1, -1, -1), symbol_, toneColor(tone_, currentAppearance()));
}

// ---- RadioChoiceRow ----

RadioChoiceRow::RadioChoiceRow(const ChoicePlan& plan, QWidget* parent) : QRadioButton(parent), raw_(plan.raw) {
    // With auto-exclusion Qt would uncheck sibling rows by itself and refuse to uncheck the
    // checked one by setChecked(false). The plan decides here, and apply() must be able to set
    // either state.
    setAutoExclusive(false);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(22, 1, 2, 1); // room for the radio mark
    layout->setSpacing(6);
    auto* column = new QVBoxLayout;
    column->setSpacing(1);
    title_ = new TextBlock(QString(), this);
    title_->setTextFont(kitFont(13));
    title_->setInk(Theme::ink());
    // Clicks on the labels fall through to the row itself, whose hitButton() accepts them.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(title_);
    summary_ = new Hint(QString(), Theme::ink3(), this);
    summary_->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(summary_);
    layout->addLayout(column, 1);
    // raw_ is read at the moment of the click, so the signal carries the value from the latest
    // plan. Clicking the option already chosen emits it again.
    connect(this, &QAbstractButton::clicked, this, [this] { emit chosen(raw_); });
    apply(plan);
}

void RadioChoiceRow::apply(const ChoicePlan& plan) {
    raw_ = plan.raw;
    const QString title = qs(plan.title);
    if (title_->text() != title) title_->setText(title);
    const QString summary = qs(plan.summary);
    if (summary_->text() != summary) summary_->setText(summary);
    summary_->setVisible(!plan.summary.empty());
    if (text() != title) setText(title); // the accessible name
    setAccessibleNameOf(this, title);
    setAccessibleDescriptionOf(this, summary);
    // setChecked() does not emit clicked(), so applying a plan cannot come back as a user's
    // choice.
    if (isChecked() != plan.selected) setChecked(plan.selected);
    update();
}

// The size methods ask the layout, because QRadioButton would measure its own text(), which serves
// here as the accessible name and is not drawn.
QSize RadioChoiceRow::sizeHint() const { return layout()->totalSizeHint(); }
QSize RadioChoiceRow::minimumSizeHint() const { return layout()->totalMinimumSize(); }
int RadioChoiceRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

bool RadioChoiceRow::hitButton(const QPoint& position) const { return rect().contains(position); }

void RadioChoiceRow::nextCheckState() {
    // The clicked row is marked at once, before clicked() is emitted. The other rows of the group
    // lose their mark in the apply() that follows the choice.
    if (!isChecked()) setChecked(true);
}

// Paints the mark and the focus ring; the title and summary are child widgets. The base class is
// not called, since it would draw its own indicator and text() as well.
void RadioChoiceRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    const bool on = isChecked();
    paintSymbol(painter, QRectF(2, 2, 15, 15), on ? QStringLiteral("largecircle.fill.circle") : QStringLiteral("circle"),
                (on ? Theme::brand() : Theme::ink2()).resolve(appearance));
    if (hasFocus()) {
        QColor ring = Theme::brand().resolve(appearance);
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset of 0.75 is half the pen's width of 1.5, which keeps the whole stroke inside
        // the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
}

// ---- LoginsFound ----

LoginsFound::LoginsFound(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(boldText(qs(OnboardingTexts::loginsTitle), 11, this));
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    layout->addLayout(rows_);
}

ThemeButton* LoginsFound::addButton(const std::string& id) const {
    // Looked up with find(), so asking for an unknown id adds no empty row to the map.
    const auto found = byId_.find(id);
    return found == byId_.end() ? nullptr : found->second.add;
}

void LoginsFound::apply(const std::vector<FoundLoginPlan>& logins) {
    // Rows by login id: new ones made, gone ones removed, the rest updated.
    for (auto it = byId_.begin(); it != byId_.end();) {
        const bool kept = std::any_of(logins.begin(), logins.end(), [&](const auto& l) { return l.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        rows_->removeWidget(it->second.widget);
        // Deleted once control is back in the event loop, so a button whose signal is still being
        // delivered stays alive until then.
        it->second.widget->deleteLater();
        it = byId_.erase(it);
    }
    std::vector<QWidget*> shown;
    for (const auto& login : logins) {
        // Finds the row or adds an empty one; `made` tells whether its widgets have yet to be
        // built. The data below is set in both cases.
        auto [it, made] = byId_.try_emplace(login.id);
        Row& row = it->second;
        if (made) {
            row.widget = new QWidget(this);
            auto* line = new QHBoxLayout(row.widget);
            line->setContentsMargins(0, 0, 0, 0);
            line->setSpacing(6);
            row.forge = new Chip(QString(), Tone::neutral);
            line->addWidget(row.forge, 0, Qt::AlignVCenter);
            row.text = selectableCaption(Theme::ink(), row.widget);
            line->addWidget(row.text, 1, Qt::AlignVCenter);
            row.add = new ThemeButton(qs(OnboardingTexts::add), ThemeButton::Kind::secondary, true);
            line->addWidget(row.add, 0, Qt::AlignVCenter);
            // The click looks the row up by id instead of keeping the login, since each apply()
            // replaces row.plan and the row may have left the map by then.
            connect(row.add, &QAbstractButton::clicked, this, [this, id = login.id] {
                const auto found = byId_.find(id);
                if (found != byId_.end()) emit addRequested(found->second.plan.login);
            });
        }
        row.plan = login;
        row.forge->setText(qs(login.forge));
        // The name and host come from outside, each isolated by the plan.
        const QString text = qs(login.text);
        showText(row.text, text);
        setAccessibleNameOf(row.text, text);
        // The button's title is the same on every row, so the accessible name adds the login's
        // text to tell the buttons apart.
        setAccessibleNameOf(row.add, qs(OnboardingTexts::add) + QStringLiteral(" ") + text);
        row.add->setEnabled(login.enabled);
        shown.push_back(row.widget);
    }
    // Gone rows have left the layout above, so the positions in `shown` can be compared directly
    // with those in the layout.
    order(rows_, shown);
}

// ---- CheckRowView ----

CheckRowView::CheckRowView(const std::string& id, QWidget* parent) : QWidget(parent), id_(id) {
    setObjectName(QStringLiteral("check-") + qs(id));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    mark_ = new StateMark(this);
    header->addWidget(mark_, 0, Qt::AlignVCenter);
    title_ = boldText(QString(), 13, this);
    title_->setWrapping(false);
    title_->setElideMode(Qt::ElideNone);
    header->addWidget(title_, 0, Qt::AlignVCenter);
    // Takes the spare width, which pushes the fix buttons to the far end of the header.
    header->addStretch(1);
    buttonsLayout_ = new QHBoxLayout;
    buttonsLayout_->setSpacing(6);
    header->addLayout(buttonsLayout_);
    layout->addLayout(header);

    detail_ = selectableCaption(Theme::ink(), this);
    layout->addWidget(detail_);
    hint_ = new Hint(QString(), Theme::ink3(), this);
    layout->addWidget(hint_);
    logins_ = new LoginsFound(this);
    connect(logins_, &LoginsFound::addRequested, this, &CheckRowView::addLoginRequested);
    layout->addWidget(logins_);
    codex_ = new Hint(QString(), Theme::ink3(), this);
    layout->addWidget(codex_);

    // The choices of a new configuration.
    config_ = new QWidget(this);
    auto* config = new QVBoxLayout(config_);
    config->setContentsMargins(0, 4, 0, 0);
    config->setSpacing(4);
    auto* modeLabel = boldText(qs(OnboardingTexts::modeLabel), 12, config_);
    config->addWidget(modeLabel);
    auto* profilesBox = new QWidget(config_);
    auto* profiles = new QVBoxLayout(profilesBox);
    profiles->setContentsMargins(0, 4, 0, 0);
    profiles->setSpacing(6);
    profiles->addWidget(boldText(qs(OnboardingTexts::profileQuestion), 13, profilesBox));
    config->addWidget(profilesBox);
    profilesBox->setObjectName(QStringLiteral("profileChoice"));
    modeLabel->setObjectName(QStringLiteral("modeLabel"));
    // Both layouts are kept because the radio rows come later: applyConfigChoices() adds them when
    // a plan first brings options.
    configLayout_ = config;
    profilesLayout_ = profiles;
    profilesBox_ = profilesBox;
    layout->addWidget(config_);

    profileHint_ = new Hint(QString(), Theme::ink3(), this);
    layout->addWidget(profileHint_);

    // The token field.
    tokenRow_ = new QWidget(this);
    tokenLayout_ = new QHBoxLayout(tokenRow_);
    tokenLayout_->setContentsMargins(0, 4, 0, 0);
    tokenLayout_->setSpacing(6);
    // The save button is made once and stays. The field in front of it comes and goes with the
    // plan, in applyTokenField().
    save_ = new ThemeButton(qs(OnboardingTexts::save), ThemeButton::Kind::secondary, true);
    tokenLayout_->addWidget(save_, 0, Qt::AlignVCenter);
    connect(save_, &QAbstractButton::clicked, this, &CheckRowView::takeToken);
    layout->addWidget(tokenRow_);
}

// The member is declared as a plain QWidget; this cast relies on the constructor having made it
// with selectableCaption().
QString CheckRowView::detailText() const { return static_cast<SelectableText*>(detail_)->text(); }

void CheckRowView::apply(const CheckRowPlan& plan) {
    const bool first = !applied_;
    applied_ = true;
    // The old buttons are needed for the comparison below, while plan_ must be replaced first,
    // because applyButtons() and the other helpers read it.
    const CheckRowPlan before = plan_;
    plan_ = plan;
    mark_->setMark(qs(plan.symbol), plan.tone);
    const QString title = qs(plan.title);
    if (title_->text() != title) title_->setText(title);
    setAccessibleNameOf(this, title);
    setAccessibleNameOf(mark_, title);
    if (first || before.buttons != plan.buttons) applyButtons();
    // Checks report paths, errors and the tools' own words: plain text.
    showText(detail_, qs(plan.detail));
    setAccessibleNameOf(detail_, qs(plan.detail));
    showText(hint_, qs(plan.hint.value_or(std::string())));
    // A hidden widget takes no room in the layout, so a missing hint leaves no gap. The same holds
    // for the other optional parts.
    hint_->setVisible(plan.hint.has_value());
    logins_->apply(plan.logins);
    logins_->setVisible(!plan.logins.empty());
    if (plan.codexLine) {
        showText(codex_, qs(plan.codexLine->text));
        codex_->setInk(plan.codexLine->tone == PlanTone::bad ? Ink(Theme::badInk()) : Ink(Theme::ink3()));
    }
    codex_->setVisible(plan.codexLine.has_value());
    applyConfigChoices();
    showText(profileHint_, qs(plan.profileHint.value_or(std::string())));
    profileHint_->setVisible(plan.profileHint.has_value());
    applyTokenField();
}

void CheckRowView::applyButtons() {
    // The same buttons are kept while the fixes stay the same; only their
    // titles and states change.
    bool sameFixes = buttons_.size() == plan_.buttons.size();
    // Fixes are compared by kind and position, using the number stored in the "fix" property when
    // the button was made. The same kinds in another order rebuild the buttons, while a new title
    // alone keeps them and so the keyboard focus too.
    for (std::size_t i = 0; sameFixes && i < buttons_.size(); ++i)
        sameFixes = buttons_[i]->property("fix").toInt() == int(plan_.buttons[i].action.kind());
    if (!sameFixes) {
        for (ThemeButton* button : buttons_) {
            buttonsLayout_->removeWidget(button);
            button->deleteLater();
        }
        buttons_.clear();
        for (std::size_t i = 0; i < plan_.buttons.size(); ++i) {
            auto* button = new ThemeButton(QString(), ThemeButton::Kind::secondary, true);
            button->setProperty("fix", int(plan_.buttons[i].action.kind()));
            // The position is captured, not the action, so a kept button performs what the latest
            // plan holds at that place. The range check covers a button that outlives its plan
            // until it is deleted.
            connect(button, &QAbstractButton::clicked, this, [this, i] {
                if (i < plan_.buttons.size()) emit performRequested(plan_.buttons[i].action);
            });
            buttonsLayout_->addWidget(button, 0, Qt::AlignVCenter);
            buttons_.push_back(button);
        }
    }
    // Kept or rebuilt, buttons_ is now as long as plan_.buttons, so one index serves both.
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        setTitle(buttons_[i], qs(plan_.buttons[i].title));
        buttons_[i]->setEnabled(plan_.buttons[i].enabled);
    }
}

void CheckRowView::applyConfigChoices() {
    config_->setVisible(plan_.configChoices.has_value());
    if (!plan_.configChoices) return;
    // The rows are built from the first plan that brings modes. Later plans update them by
    // position, and the loops at the end stop at the shorter of the two lists.
    if (modes_.empty()) {
        int at = 1; // after the label
        for (const auto& option : plan_.configChoices->modes) {
            auto* row = new RadioChoiceRow(option, config_);
            connect(row, &RadioChoiceRow::chosen, this, &CheckRowView::modeChosen);
            // The layout starts as the label at 0 and the profiles box at 1. Two modes go in at 1
            // and 2, which moves the box to 3, below them.
            configLayout_->insertWidget(at++, row);
            modes_.push_back(row);
        }
        for (const auto& option : plan_.configChoices->profiles) {
            auto* row = new RadioChoiceRow(option, profilesBox_);
            connect(row, &RadioChoiceRow::chosen, this, &CheckRowView::profileChosen);
            profilesLayout_->addWidget(row);
            profiles_.push_back(row);
        }
        profilesLayout_->addWidget(new Hint(qs(OnboardingTexts::profileLater), Theme::ink3(), profilesBox_));
    }
    for (std::size_t i = 0; i < modes_.size() && i < plan_.configChoices->modes.size(); ++i)
        modes_[i]->apply(plan_.configChoices->modes[i]);
    for (std::size_t i = 0; i < profiles_.size() && i < plan_.configChoices->profiles.size(); ++i)
        profiles_[i]->apply(plan_.configChoices->profiles[i]);
}

void CheckRowView::applyTokenField() {
    const std::optional<CheckResult::Action::Kind> kind =
        plan_.tokenField ? std::optional(plan_.tokenField->kind) : std::nullopt;
    // While the kind stays the same the field is not touched, so a half-typed token outlasts new
    // check passes. The empty state counts as a value too: going from none to a kind makes a
    // field, and going back to none removes it.
    if (kind != tokenKind_) {
        // A token typed for one file never goes to another: a new field.
        if (token_) {
            tokenLayout_->removeWidget(token_);
            token_->deleteLater();
            // Cleared at once although the widget lives a little longer, because the row's
            // visibility and the save button below go by this pointer.
            token_ = nullptr;
        }
        if (plan_.tokenField) {
            const QString label = qs(plan_.tokenField->label);
            token_ = new ThemeTextField(label, std::nullopt, true, true, false, tokenRow_);
            setAccessibleNameOf(token_, label);
            setAccessibleNameOf(token_->editor(), label);
            connect(token_, &ThemeTextField::textChanged, this, &CheckRowView::updateSaveButton);
            // Index 0 puts the field in front of the save button, and the stretch of 1 gives it
            // the spare width.
            tokenLayout_->insertWidget(0, token_, 1);
            setAccessibleNameOf(save_, qs(OnboardingTexts::save) + QStringLiteral(": ") + label);
        }
        tokenKind_ = kind;
    }
    tokenRow_->setVisible(token_ != nullptr);
    updateSaveButton();
}

void CheckRowView::updateSaveButton() {
    // Runs on each edit of the text and at the end of each apply(), since the answer depends on
    // both the token and plan_.busy. Without a field the button is off.
    save_->setEnabled(token_ && canSaveToken(token_->text().toStdString(), plan_.busy));
}

void CheckRowView::takeToken() {
    // Repeats the button's condition and also makes sure of tokenKind_, which is dereferenced
    // below.
    if (!token_ || !tokenKind_ || !canSaveToken(token_->text().toStdString(), plan_.busy)) return;
    // Copied first, because forgetText() empties the field.
    const QString secret = token_->text();
    // Emptied before the save starts, undo history and all.
    token_->forgetText();
    updateSaveButton();
    emit saveRequested(*tokenKind_, secret);
}

// ---- OnboardingView ----

OnboardingView::OnboardingView(AppModel& model, OnboardingChoices choices, QWidget* parent)
    : QWidget(parent), model_(model), host_(model),
      actions_(host_,
               [](const std::string& text) {
                   QClipboard* clipboard = QGuiApplication::clipboard();
                   clipboard->clear();
                   clipboard->setText(QString::fromStdString(text));
               }),
      choices_(std::move(choices)) {
    // The members above are initialised in the order the class declares them, not the order
    // written here. host_ must stay declared before actions_, which is built from it.
    setObjectName(QStringLiteral("onboardingView"));
    setAccessibleName(QStringLiteral("Kontrola prostředí"));
    keepReadingOrder(this);
    // The focus starts on the first thing to do, not on "Hotovo" below it.
    startAtFirstStop(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // With the width fixed, the height is what varies: the wrapped texts set it, and the scroller
    // limits it.
    setFixedWidth(contentWidth);
    // Made without a parent, filled below and then handed to the scroller.
    auto* column = new Column;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new AppIcon(column), 0, Qt::AlignVCenter);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* app = new TextBlock(qs(OnboardingTexts::appName), column);
    app->setTextFont(kitFont(13, QFont::DemiBold));
    app->setInk(Theme::ink());
    names->addWidget(app);
    names->addWidget(boldText(qs(OnboardingTexts::heading), 17, column));
    header->addLayout(names, 1);
    layout->addLayout(header);

    // Intro.
    auto* intro = new Caption(qs(OnboardingTexts::intro), 12, Theme::ink2(), FontDesign::regular, column);
    intro->setObjectName(QStringLiteral("intro"));
    layout->addWidget(intro);

    // Progress of the first pass.
    progress_ = new QWidget(column);
    auto* progress = new QHBoxLayout(progress_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(8);
    progress->addWidget(new Spinner(14, progress_), 0, Qt::AlignVCenter);
    auto* checking = new Caption(qs(OnboardingTexts::checking), 12, Theme::ink2(), FontDesign::regular, progress_);
    checking->setWrapping(false);
    progress->addWidget(checking, 1, Qt::AlignVCenter);
    setAccessibleNameOf(progress_, qs(OnboardingTexts::checking));
    layout->addWidget(progress_);

    // The rows.
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setSpacing(12);
    layout->addLayout(rowsLayout_);

    // The notice.
    notice_ = selectableCaption(Theme::badInk(), column);
    notice_->setObjectName(QStringLiteral("notice"));
    layout->addWidget(notice_);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    recheck_ = new ThemeButton(qs(OnboardingTexts::recheck), ThemeButton::Kind::secondary);
    connect(recheck_, &QAbstractButton::clicked, this, [this] { actions_.recheck(); });
    buttons->addWidget(recheck_);
    buttons->addStretch(1);
    done_ = new ThemeButton(qs(OnboardingTexts::done), ThemeButton::Kind::primary);
    connect(done_, &QAbstractButton::clicked, this, &OnboardingView::finish);
    buttons->addWidget(done_);
    layout->addLayout(buttons);
    // Takes up height the content does not need, so the parts above stay together at the top.
    layout->addStretch(1);
    // "Hotovo" is the window's default button; Return in a token field
    // saves that token instead of closing the window with it unsaved.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Return then works wherever the focus is inside this view, but not in other parts of a
        // window that embeds it.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            for (const auto& [id, row] : rows_) {
                if (row->tokenField() && row->tokenField()->editor()->hasFocus()) {
                    // click() does nothing on a disabled button, and the return below still
                    // follows. Return in a field whose token cannot be saved therefore leaves the
                    // window open.
                    row->saveButton()->click();
                    return;
                }
            }
            if (done_->isEnabled()) done_->click();
        });
    }

    // Taller than the room the screen leaves the window (its panels, the
    // window's frame or decorations taken off): the column scrolls.
    const auto roomFor = [](int room) { return double(std::max(minimumRoom, room)); };
    // roomFor() never goes below minimumRoom: a room of 250 gives 320, while 700 stays 700. The
    // 900 serves until a room is known, and also when there is no screen.
    scroll_ = new ScrollWhenTall(900, column, this);
    // The callback uses scroll_, so the scroller has to exist first. roomFor is captured by value
    // because the callback outlives this constructor.
    auto* room = new WindowRoom(this, [this, roomFor](int height) { scroll_->setMaxHeight(roomFor(height)); });
    // The view is not visible yet, so nothing has been told; the first height is asked for
    // directly.
    scroll_->setMaxHeight(roomFor(room->room().value_or(900)));
    outer->addWidget(scroll_);

    connect(&model_, &AppModel::changed, this, &OnboardingView::schedule);
    // Fills in plan_ and the rows before the view is first shown, so the accessors have something
    // to return.
    refresh();
}

// The widget comes without a parent and with default choices, so its lifetime is the caller's
// matter until it is given one.
QWidget* OnboardingView::create(AppModel& model) { return new OnboardingView(model, OnboardingChoices{}); }

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Only a show made by the program goes on to actions_.appear().
    if (event->spontaneous()) return;
    actions_.appear();
    refresh();
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Theme::background().resolve(currentAppearance()));
}

void OnboardingView::schedule() {
    // With five changes in one turn, the first starts the timer and the other four return here.
    // The timer is bound to this view, so it lapses if the view is destroyed first.
    if (scheduled_) return;
    scheduled_ = true;
    // Every change of one turn of the event loop is drawn once.
    QTimer::singleShot(0, this, [this] {
        // Cleared before drawing, so a change that arrives during refresh() is scheduled anew and
        // not lost.
        scheduled_ = false;
        refresh();
    });
}

void OnboardingView::refresh() {
    // plan_ is replaced as a whole before anything is drawn, because applyRows() and the lines
    // below read it.
    plan_ = planOnboarding(host_.facts(), choices_);
    progress_->setVisible(plan_.spinner);
    applyRows();
    showText(notice_, qs(plan_.notice.value_or(std::string())));
    setAccessibleNameOf(notice_, qs(plan_.notice.value_or(std::string())));
    notice_->setVisible(plan_.notice.has_value());
    setTitle(recheck_, qs(plan_.recheckTitle));
    recheck_->setEnabled(plan_.recheckEnabled);
}

void OnboardingView::applyRows() {
    // Rows whose check has left the plan go first, so that order() later compares positions among
    // the remaining rows.
    for (auto it = rows_.begin(); it != rows_.end();) {
        const bool kept =
            std::any_of(plan_.rows.begin(), plan_.rows.end(), [&](const auto& row) { return row.id == it->first; });
        if (kept) {
            ++it;
            continue;
        }
        rowsLayout_->removeWidget(it->second);
        // Deletion has to wait for the event loop: choosing a mode or profile calls refresh()
        // directly, so a row's own signal may still be running at this point.
        it->second->deleteLater();
        it = rows_.erase(it);
    }
    std::vector<QWidget*> shown;
    for (const auto& plan : plan_.rows) {
        // For a new id the map adds a null pointer, and the reference lets makeRow() fill that
        // entry in place.
        CheckRowView*& row = rows_[plan.id];
        if (!row) row = makeRow(plan.id);
        // Applied before order() puts a new row into the layout, so its contents are set by the
        // time it appears.
        row->apply(plan);
        shown.push_back(row);
    }
    order(rowsLayout_, shown);
}

CheckRowView* OnboardingView::makeRow(const std::string& id) {
    // Made without a parent; the layout gives it one when order() inserts it.
    auto* row = new CheckRowView(id);
    connect(row, &CheckRowView::performRequested, this,
            [this](const CheckResult::Action& action) { actions_.perform(action, choices_); });
    connect(row, &CheckRowView::saveRequested, this, [this](CheckResult::Action::Kind kind, const QString& secret) {
        std::string token = secret.toStdString();
        actions_.save(kind, token);
        std::fill(token.begin(), token.end(), '\0');
    });
    connect(row, &CheckRowView::addLoginRequested, this,
            [this](const AccountsReport::Login& login) { actions_.addLogin(login); });
    connect(row, &CheckRowView::modeChosen, this, [this](const std::string& mode) {
        // Copied before the refresh, because `mode` refers to the clicked row's own raw_, which
        // apply() writes to during it.
        choices_.mode = mode;
        refresh();
    });
    connect(row, &CheckRowView::profileChosen, this, [this](const std::string& raw) {
        // A value that names no profile leaves the choice as it was. The refresh still runs and
        // sets the radio marks back to what the plan selects.
        if (const auto profile = fromRaw<SubscriptionProfile>(raw)) choices_.profile = *profile;
        refresh();
    });
    return row;
}

std::vector<CheckRowView*> OnboardingView::rows() const {
    // Read from the layout, because the map is sorted by id and not by the order shown.
    std::vector<CheckRowView*> shown;
    for (int i = 0; i < rowsLayout_->count(); ++i)
        if (auto* row = qobject_cast<CheckRowView*>(rowsLayout_->itemAt(i)->widget())) shown.push_back(row);
    return shown;
}

CheckRowView* OnboardingView::row(const std::string& id) const {
    // find() is used because operator[] would add a null row, which the next walk over rows_ would
    // dereference.
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

QString OnboardingView::noticeText() const { return static_cast<SelectableText*>(notice_)->text(); }

void OnboardingView::finish() {
    // The actions hear of the end before the window is asked to close.
    actions_.finish();
    // window() returns the view itself when it has no window around it, and then the view closes
    // itself. Otherwise the surrounding window is closed, not just this content.
    if (QWidget* top = window(); top && top != this) top->close();
    else close();
}

} // namespace tessaline
