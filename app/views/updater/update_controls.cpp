/*
 * Shows the updater's state in buttons, a menu action and notes. Texts and enabled states come
 * from UpdateControls, worked out from the current values of the updater and the model. The
 * controls keep references to the updater and the model, so both have to outlive them. Those that
 * follow the updater fill themselves once in their constructor and again on Updater::changed,
 * while the texts about merge requests also follow AppModel::changed. The copy button stands
 * apart: its link is fixed at construction and it syncs again only after its own click.
 */
#include "views/updater/update_controls.h"

#include "model/app_model.h"
#include "model/updater.h"
#include "model/updater/update_plans.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/reading_order.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/theme.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace tessaline {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Puts one plan on a button. An empty help passes a null QString, and the description is set even
// then, so text from an earlier plan does not stay on the button.
void showButtonPlan(QAbstractButton* button, const UpdateButtonPlan& plan) {
    button->setEnabled(plan.enabled);
    setPlainHelp(button, plan.help.empty() ? QString() : qs(plan.help));
    setAccessibleDescriptionOf(button, qs(plan.help));
}

// The note's symbol, as tall as a line of the note's font.
class NoteSymbol : public QWidget {
public:
    explicit NoteSymbol(QWidget* parent) : QWidget(parent) { setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed); }
    // A square with the side of one line in this widget's own font: a line height of 17 gives 17
    // by 17. The owner therefore has to pass its font on, as followFont() does.
    QSize sizeHint() const override {
        const int side = int(std::ceil(fontMetrics().height()));
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The symbol gets nine tenths of the shorter side, centred: a 20 by 20 widget draws into
        // an 18 by 18 box with 1 left on each side.
        const double side = std::min(width(), height()) * 0.9;
        const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
        paintSymbol(painter, box, QString::fromUtf8(UpdateControls::noteSymbol),
                    Theme::brandInk().resolve(currentAppearance()));
    }
    void changeEvent(QEvent* event) override {
        // The size hint depends on the font and the size policy is Fixed, so the layout has to be
        // told to ask again.
        if (event->type() == QEvent::FontChange) updateGeometry();
        QWidget::changeEvent(event);
    }
};

} // namespace

// ---- CheckForUpdatesButton ----

CheckForUpdatesButton::CheckForUpdatesButton(Updater& updater, Kind kind, bool small, QWidget* parent)
    : ThemeButton(QString::fromUtf8(UpdateControls::checkTitle), kind, small, false, parent), updater_(updater) {
    setObjectName(QStringLiteral("checkForUpdatesButton"));
    setAccessibleNameOf(this, text());
    // The updater is the context object, so the connection ends with it as well as with the
    // button, and the lambda does not run once either is gone.
    connect(this, &QAbstractButton::clicked, &updater_, [this] {
        if (QWidget* top = window()) top->activateWindow();
        updater_.checkForUpdates();
    });
    connect(&updater_, &Updater::changed, this, &CheckForUpdatesButton::sync);
    sync();
}

void CheckForUpdatesButton::sync() {
    showButtonPlan(this, UpdateControls::checkButton(updater_.canCheck(), Updater::controlHelp()));
}

// ---- CheckForUpdatesAction ----

CheckForUpdatesAction::CheckForUpdatesAction(Updater& updater, QObject* parent)
    : QAction(QString::fromUtf8(UpdateControls::checkTitle), parent), updater_(updater) {
    setObjectName(QStringLiteral("checkForUpdatesAction"));
    connect(this, &QAction::triggered, &updater_, [this] { updater_.checkForUpdates(); });
    connect(&updater_, &Updater::changed, this, &CheckForUpdatesAction::sync);
    sync();
}

void CheckForUpdatesAction::sync() {
    const auto plan = UpdateControls::checkButton(updater_.canCheck(), Updater::controlHelp());
    setEnabled(plan.enabled);
    setToolTip(qs(plan.help));
}

// ---- UpdateNowButton ----

UpdateNowButton::UpdateNowButton(Updater& updater, QWidget* parent)
    : ThemeButton(QString::fromUtf8(UpdateControls::updateNowTitle), Kind::primary, false, false, parent),
      updater_(updater) {
    setObjectName(QStringLiteral("updateNowButton"));
    setAccessibleNameOf(this, text());
    connect(this, &QAbstractButton::clicked, &updater_, [this] {
        if (QWidget* top = window()) top->activateWindow();
        updater_.checkForUpdates();
    });
    connect(&updater_, &Updater::changed, this, &UpdateNowButton::sync);
    // The default action of the update screen: Return and Enter, while shown.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        // Window context makes the key work wherever the focus is in the window, and click() sends
        // it down the same path as a mouse press.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isVisible() && isEnabled()) click();
        });
    }
    sync();
}

void UpdateNowButton::sync() {
    showButtonPlan(this, UpdateControls::checkButton(updater_.canCheck(), Updater::controlHelp()));
}

// ---- PostponedUpdateNote ----

PostponedUpdateNote::PostponedUpdateNote(AppModel& model, Updater& updater, QWidget* parent)
    : QWidget(parent), model_(model), updater_(updater) {
    setObjectName(QStringLiteral("postponedUpdateNote"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    symbol_ = new NoteSymbol(this);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    text_ = new TextBlock({}, this);
    text_->setInk(Theme::brandInk());
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The text wraps, so its height depends on the width the row gives it. Without this flag the
    // layout would go by the preferred height alone and could cut lines off.
    policy.setHeightForWidth(true);
    text_->setSizePolicy(policy);
    row->addWidget(text_, 1);
    followFont();
    connect(&updater_, &Updater::changed, this, &PostponedUpdateNote::sync);
    // The merge requests it names follow the model.
    connect(&model_, &AppModel::changed, this, [this] {
        // With no postponed version there is no note to reword, so model changes are passed over.
        if (updater_.postponedVersion()) sync();
    });
    sync();
}

QString PostponedUpdateNote::text() const { return text_->text(); }

// Rebuilds the note from the postponed version, the busy merge requests and whether reading the
// state failed. The visibility is set only once there is a parent, because showing a parentless
// widget would open it as a window of its own.
void PostponedUpdateNote::sync() {
    const auto note = UpdateControls::postponedNote(updater_.postponedVersion(), model_.busyMergeRequests(),
                                                    model_.stateReadFailed());
    const QString text = note ? qs(*note) : QString();
    // Equal text is left alone, so a change elsewhere in the model costs no new layout or
    // accessibility update.
    if (text_->text() != text) {
        text_->setText(text);
        setAccessibleNameOf(this, text);
        setAccessibleNameOf(text_, text);
    }
    // A note not yet placed shows with the view it is placed in.
    if (parentWidget()) setVisible(note.has_value());
}

void PostponedUpdateNote::followFont() {
    text_->setTextFont(font());
    symbol_->setFont(font());
}

void PostponedUpdateNote::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) followFont();
    // A note created without a parent skipped its visibility in sync(), and Qt hides a widget when
    // it is reparented, so the visibility is worked out again here.
    if (event->type() == QEvent::ParentChange) sync();
    QWidget::changeEvent(event);
}

// ---- UpdatePendingView ----

UpdatePendingView::UpdatePendingView(AppModel& model, Updater& updater, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updatePendingView"));
    keepReadingOrder(this);
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(12);
    note_ = new PostponedUpdateNote(model, updater, this);
    note_->setFont(kitFont(13, QFont::DemiBold)); // the headline
    stack->addWidget(note_);
    auto* text = new TextBlock({}, this);
    text->setTextFont(kitFont(13));
    text->setInk(Theme::ink());
    // What the installation waits for follows the model.
    const auto syncText = [text, &model] {
        const QString shown = QString::fromStdString(UpdateControls::pendingTextFor(
            model.busyMergeRequests(), model.stateReadFailed(), model.stateReadProblem(), model.stateRemedy()));
        if (text->text() == shown) return;
        text->setText(shown);
        setAccessibleNameOf(text, shown);
    };
    syncText();
    // The text block is the context, so the connection ends when it is deleted and the captured
    // pointer is not used afterwards.
    connect(&model, &AppModel::changed, text, syncText);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    text->setSizePolicy(policy);
    stack->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok_ = new ThemeButton(QString::fromUtf8(UpdateControls::okTitle), ThemeButton::Kind::primary, false, false, this);
    ok_->setObjectName(QStringLiteral("okButton"));
    setAccessibleNameOf(ok_, ok_->text());
    row->addWidget(ok_);
    stack->addLayout(row);
    // Only the window goes; the installation keeps waiting.
    connect(ok_, &QAbstractButton::clicked, this, [this] {
        // A view shown as a window of its own is left open; only an enclosing window is closed.
        if (QWidget* top = window(); top && top != this) top->close();
    });
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, ok_, &QAbstractButton::click);
    }
    ok_->setFocus();
}

// Both texts wrap, so the height is worked out for the fixed width; the layout's plain size hint
// could assume another width.
QSize UpdatePendingView::sizeHint() const { return {width, layout()->totalHeightForWidth(width)}; }

// ---- CopyDownloadLinkButton ----

CopyDownloadLinkButton::CopyDownloadLinkButton(const std::optional<std::string>& downloadLink,
                                               const std::string& controlHelp, QWidget* parent)
    : ThemeButton(QString::fromUtf8(UpdateControls::copyTitle), Kind::secondary, true, false, parent),
      link_(downloadLink), help_(controlHelp) {
    setObjectName(QStringLiteral("copyDownloadLinkButton"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (!link_) return;
        QGuiApplication::clipboard()->setText(qs(*link_));
        // Nothing in this class sets this back, so the confirming title stays for the life of the
        // button.
        copied_ = true;
        sync();
    });
    sync();
}

void CopyDownloadLinkButton::sync() {
    const auto plan = UpdateControls::copyLink(link_, copied_, help_);
    setText(qs(plan.title));
    setAccessibleNameOf(this, text());
    setEnabled(plan.enabled);
    setPlainHelp(this, qs(plan.help));
    setAccessibleDescriptionOf(this, qs(plan.help));
    updateGeometry();
}

} // namespace tessaline
