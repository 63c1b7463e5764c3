/*
 * Presents the stages of an update in one window that is built on first use and then reused. Each
 * show method of UpdateDialogs turns its arguments into an UpdateDialogPlan, which reaches the
 * view through present(); button presses travel back through buttonClicked to clicked(). Two
 * members carry state between the stages: reply_ holds the unanswered question of a found update
 * and is called at most once, and progressHidden_ remembers that the user put the progress away.
 * The stages after the offer drop reply_ without calling it.
 */
#include "views/updater/update_dialogs.h"

#include "views/kit/fonts.h"
#include "views/kit/reading_order.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"
#include "views/kit/theme_button.h"
#include "views/kit/window_placement.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace tessaline {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

TextBlock* textBlock(double size, const Ink& ink, QWidget* parent, QFont::Weight weight = QFont::Normal) {
    auto* block = new TextBlock({}, parent);
    block->setTextFont(kitFont(size, weight));
    block->setInk(ink);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    block->setSizePolicy(policy);
    return block;
}

// An empty text hides its block, so it takes no room in the layout. Unchanged text is not set
// again, which spares work when progress plans repeat it.
void setShownText(TextBlock* block, const std::string& text) {
    const QString shown = qs(text);
    if (block->text() != shown) {
        block->setText(shown);
        setAccessibleNameOf(block, shown);
    }
    block->setVisible(!text.empty());
}

// The dialog's window: closing it is the user's "not now".
class DialogWindow : public QWidget {
public:
    explicit DialogWindow(std::function<void()> onClose)
        : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), onClose_(std::move(onClose)) {}

protected:
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        // Runs only for a close that was accepted. hide() sends no close event, so hiding the
        // window from the code does not count as the user's "not now".
        if (event->isAccepted() && onClose_) onClose_();
    }

private:
    std::function<void()> onClose_;
};

} // namespace

// The symbol of the dialog's kind, 28 points.
class DialogSymbol : public QWidget {
public:
    explicit DialogSymbol(QWidget* parent) : QWidget(parent) { setFixedSize(30, 30); }
    void setKind(UpdateDialogPlan::Kind kind) {
        kind_ = kind;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The arrow is the default, so found, downloading and installing share it; only the two
        // kinds below replace it.
        QString symbol = QStringLiteral("arrow.down.circle.fill");
        const ThemeColor* ink = &Theme::brand();
        if (kind_ == UpdateDialogPlan::Kind::upToDate) {
            symbol = QStringLiteral("checkmark.circle");
            ink = &Theme::good();
        } else if (kind_ == UpdateDialogPlan::Kind::failed) {
            symbol = QStringLiteral("exclamationmark.triangle");
            ink = &Theme::bad();
        }
        paintSymbol(painter, QRectF(1, 1, 28, 28), symbol, ink->resolve(currentAppearance()));
    }

private:
    UpdateDialogPlan::Kind kind_ = UpdateDialogPlan::Kind::found;
};

// The download's progress: a 6-point capsule track with the brand fill.
class ProgressTrack : public QWidget {
public:
    explicit ProgressTrack(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QStringLiteral("Průběh stahování"));
    }
    void setFraction(double fraction) {
        if (fraction == fraction_) return;
        fraction_ = fraction;
        setAccessibleDescriptionOf(this,
                                   QString::number(int(std::lround(fraction * 100))) + QStringLiteral(" %"));
        update();
    }
    double fraction() const { return fraction_; }
    QSize sizeHint() const override { return {160, 10}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const Appearance appearance = currentAppearance();
        const QRectF track(0, (height() - 6) / 2.0, width(), 6);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::fill().resolve(appearance));
        painter.drawRoundedRect(track, 3, 3);
        // At zero no fill is drawn. Above it the fill is at least 6 wide, the diameter of its
        // rounded ends: on a track of 160, 1 % would be 1.6 and is drawn as 6, while 50 % is 80.
        if (fraction_ > 0) {
            QRectF fill = track;
            fill.setWidth(std::max(6.0, track.width() * fraction_));
            painter.setBrush(Theme::brand().resolve(appearance));
            painter.drawRoundedRect(fill, 3, 3);
        }
    }

private:
    double fraction_ = 0;
};

// ---- UpdateDialogView ----

UpdateDialogView::UpdateDialogView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateDialogView"));
    keepReadingOrder(this);
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    symbol_ = new DialogSymbol(this);
    top->addWidget(symbol_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    title_ = textBlock(14, Theme::ink(), this, QFont::DemiBold);
    text_ = textBlock(13, Theme::ink2(), this);
    link_ = new SelectableText({}, this);
    link_->setFont(kitFont(12, QFont::Normal, FontDesign::monospaced));
    link_->setInk(Theme::ink());
    link_->setAccessibleName(QStringLiteral("Odkaz ke stažení"));
    link_->hide();
    progress_ = new ProgressTrack(this);
    progress_->hide();
    note_ = textBlock(12, Theme::ink3(), this);
    texts->addWidget(title_);
    texts->addWidget(text_);
    texts->addWidget(link_);
    texts->addWidget(progress_);
    texts->addWidget(note_);
    top->addLayout(texts, 1);
    stack->addLayout(top);
    buttons_ = new QWidget(this);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // The stretch stays first in the row and rebuildButtons() appends after it, which pushes the
    // buttons to the far end.
    row->addStretch(1);
    stack->addWidget(buttons_);
    // Return and Enter press the default button, the last one.
    for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] {
            // The button is looked up at the key press, as rebuildButtons() replaces the buttons
            // while these shortcuts live as long as the view.
            if (!shownButtons_.empty() && shownButtons_.back().second->isEnabled())
                shownButtons_.back().second->click();
        });
    }
}

void UpdateDialogView::apply(const UpdateDialogPlan& plan) {
    // Both comparisons need the old plan, so they come before plan_ is overwritten. A plan of the
    // same kind keeps the "copied" title, another kind resets it.
    const bool newButtons = !applied_ || plan.buttons != plan_.buttons;
    if (!applied_ || plan.kind != plan_.kind) linkCopied_ = false;
    plan_ = plan;
    applied_ = true;
    symbol_->setKind(plan.kind);
    setShownText(title_, plan.title);
    setShownText(text_, plan.text);
    if (plan.link) {
        if (link_->text() != qs(*plan.link)) link_->setText(qs(*plan.link));
        link_->show();
    } else {
        link_->hide();
    }
    progress_->setVisible(plan.fraction.has_value());
    if (plan.fraction) progress_->setFraction(*plan.fraction);
    setShownText(note_, plan.note);
    // Buttons are rebuilt only when their list differs, so a stream of progress plans does not
    // move the focus or replace a button in the middle of a press.
    if (newButtons) rebuildButtons();
    // Has to follow the rebuild: a fresh copy button starts with the title for its kind and gets
    // the remembered state here.
    setLinkCopied(linkCopied_);
}

void UpdateDialogView::rebuildButtons() {
    for (auto& [kind, button] : shownButtons_) delete button;
    shownButtons_.clear();
    auto* row = static_cast<QHBoxLayout*>(buttons_->layout());
    for (std::size_t i = 0; i < plan_.buttons.size(); ++i) {
        const auto kind = plan_.buttons[i];
        // The last button in the plan is the default: of three, the one at index 2 becomes
        // primary, takes the focus below and answers Return.
        const bool isDefault = i + 1 == plan_.buttons.size();
        auto* button = new ThemeButton(qs(UpdateDialogPlan::buttonTitle(kind)),
                                       isDefault ? ThemeButton::Kind::primary : ThemeButton::Kind::secondary, false,
                                       false, buttons_);
        setAccessibleNameOf(button, button->text());
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(button, &QAbstractButton::clicked, this, [this, kind] { emit buttonClicked(kind); });
        row->addWidget(button);
        shownButtons_.emplace_back(kind, button);
    }
    if (!shownButtons_.empty()) shownButtons_.back().second->setFocus();
}

QSize UpdateDialogView::sizeHint() const { return {width, layout()->totalHeightForWidth(width)}; }

ThemeButton* UpdateDialogView::button(UpdateDialogPlan::Button button) const {
    for (const auto& [kind, shown] : shownButtons_)
        if (kind == button) return shown;
    return nullptr;
}

void UpdateDialogView::setLinkCopied(bool copied) {
    linkCopied_ = copied;
    if (ThemeButton* copy = button(UpdateDialogPlan::Button::copyLink)) {
        const QString title =
            QString::fromUtf8(copied ? UpdateControls::copiedTitle : UpdateControls::copyTitle);
        if (copy->text() != title) {
            copy->setText(title);
            setAccessibleNameOf(copy, title);
            copy->updateGeometry();
            updateGeometry();
        }
    }
}

// ---- UpdateDialogs ----

UpdateDialogs::UpdateDialogs(std::string currentVersion, QObject* parent)
    : QObject(parent), currentVersion_(std::move(currentVersion)) {}

// The window has no parent, so Qt would not delete it; the view goes with it as its child.
UpdateDialogs::~UpdateDialogs() { delete window_.data(); }

bool UpdateDialogs::isShown() const { return window_ && window_->isVisible(); }

void UpdateDialogs::present(const UpdateDialogPlan& plan, bool activate) {
    if (!window_) {
        auto* window = new DialogWindow([this] { windowClosed(); });
        window->setObjectName(QStringLiteral("updateDialog"));
        setWindowTitleOf(window, QString::fromUtf8(title));
        // Closing only hides the window, so present() can show the same window and view again.
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        // Ties the window to the size hint of its content, so it grows and shrinks with the plan
        // and the user cannot resize it.
        layout->setSizeConstraint(QLayout::SetFixedSize);
        view_ = new UpdateDialogView(window);
        layout->addWidget(view_);
        connect(view_, &UpdateDialogView::buttonClicked, this, &UpdateDialogs::clicked);
        // Centred once its content has its size, and kept whole on the screen.
        new WindowPlacer(window, WindowPlacer::Sizing::content);
        window_ = window;
    }
    // The plan goes in before show(), so the window opens with the new content. The activation
    // attribute is set on each call because the window is shared by stages that take the focus and
    // stages that do not.
    view_->apply(plan);
    window_->setAttribute(Qt::WA_ShowWithoutActivating, !activate);
    window_->show();
    if (activate) {
        window_->raise();
        window_->activateWindow();
    }
}

void UpdateDialogs::showUpdateFound(const UpdateItem& item, bool installable, const QUrl& downloadLink,
                                    std::function<void(UpdateChoice)> reply) {
    progressHidden_ = false;
    // An earlier offer still unanswered is replaced here and its callback is not called.
    reply_ = std::move(reply);
    std::optional<std::string> link;
    if (downloadLink.isValid() && !downloadLink.isEmpty())
        link = downloadLink.toString(QUrl::FullyEncoded).toStdString();
    const QString& version = item.displayVersion.isEmpty() ? item.version : item.displayVersion;
    present(UpdateDialogPlan::found(version.toStdString(), currentVersion_, installable, link), true);
}

void UpdateDialogs::showDownloadProgress(qint64 received, qint64 total) {
    reply_ = nullptr;
    const auto plan = UpdateDialogPlan::downloading(received, total);
    // Once hidden, the download stays hidden: with the window put away at 40 %, the call for 41 %
    // still updates the view but does not show it.
    if (progressHidden_) {
        if (view_) view_->apply(plan);
        return;
    }
    present(plan, false);
}

// Clears the hidden flag, so a window put away during the download comes back for the
// installation, without asking for the focus.
void UpdateDialogs::showInstalling() {
    reply_ = nullptr;
    progressHidden_ = false;
    present(UpdateDialogPlan::installing(), false);
}

void UpdateDialogs::showUpToDate(const QString& currentVersion) {
    reply_ = nullptr;
    progressHidden_ = false;
    present(UpdateDialogPlan::upToDate(currentVersion.isEmpty() ? currentVersion_ : currentVersion.toStdString()),
            true);
}

void UpdateDialogs::showFailure(const QString& message) {
    reply_ = nullptr;
    progressHidden_ = false;
    present(UpdateDialogPlan::failed(message.toStdString()), true);
}

// Ends the dialog without the user: a pending offer is dropped unanswered, as hide() does not lead
// to windowClosed().
void UpdateDialogs::dismiss() {
    reply_ = nullptr;
    progressHidden_ = false;
    if (window_) window_->hide();
}

void UpdateDialogs::clicked(UpdateDialogPlan::Button button) {
    using Button = UpdateDialogPlan::Button;
    switch (button) {
    case Button::install: answer(UpdateChoice::install); break;
    case Button::later: answer(UpdateChoice::later); break;
    case Button::skip: answer(UpdateChoice::skipThisVersion); break;
    case Button::copyLink:
        if (view_->plan().link) {
            QGuiApplication::clipboard()->setText(qs(*view_->plan().link));
            view_->setLinkCopied(true);
        }
        break;
    case Button::hide:
        // The flag lasts until another stage or dismiss() clears it.
        progressHidden_ = true;
        window_->hide();
        break;
    case Button::ok: window_->hide(); break;
    }
}

void UpdateDialogs::answer(UpdateChoice choice) {
    // The callback is taken out and the member cleared before the call, so it runs at most once
    // and may itself start another stage. The window is hidden first for the same reason: hiding
    // it afterwards would put away whatever the callback had just shown.
    auto reply = std::move(reply_);
    reply_ = nullptr;
    if (window_) window_->hide();
    if (reply) reply(choice);
}

// Reached from the window's close event. Without a pending reply, as after a failure or an
// up-to-date result, answer() has nothing to call and only hides the window.
void UpdateDialogs::windowClosed() {
    // Closing an offer is "later"; closing the download only hides it.
    if (view_ && (view_->plan().kind == UpdateDialogPlan::Kind::downloading ||
                  view_->plan().kind == UpdateDialogPlan::Kind::installing))
        progressHidden_ = true;
    answer(UpdateChoice::later);
}

} // namespace tessaline
