/*
 * Provides themed text fields: a painted frame that sizes and holds a frameless line editor, and
 * two kinds of field built on it. FieldFrame paints the surface, the editor draws its text over it
 * with a transparent base, and focus given to the frame ends up in the editor. ThemeTextField
 * takes its size from the containers around it and can hide its text or ask for focus when first
 * shown. SearchField adds buttons and a shortcut, and watches the editor through an event filter
 * to report focus and handle Escape.
 */
#include "views/kit/fields.h"

#include "views/kit/accessibility.h"
#include "views/kit/control_size.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace tessaline {

namespace {

// The editor takes its colours from the theme whenever it is painted.
class FieldEditor : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* event) override {
        const Appearance appearance = currentAppearance();
        const QColor ink = Theme::ink().resolve(appearance);
        const QColor prompt = Theme::ink3().resolve(appearance);
        // The palette is replaced just when a colour differs, because setPalette asks for another
        // repaint and doing so on each paint would keep the editor repainting. The Active group is
        // compared, as the Disabled one is dimmed on purpose below.
        if (palette().color(QPalette::Active, QPalette::Text) != ink || palette().color(QPalette::Active, QPalette::PlaceholderText) != prompt ||
            palette().color(QPalette::Active, QPalette::Base) != QColor(Qt::transparent)) {
            QPalette p = palette();
            p.setColor(QPalette::Text, ink);
            p.setColor(QPalette::PlaceholderText, prompt);
            p.setColor(QPalette::Base, Qt::transparent);
            p.setColor(QPalette::Highlight, Theme::brand().opacity(0.35).resolve(appearance));
            p.setColor(QPalette::HighlightedText, ink);
            // setColor without a group writes all groups, so the disabled entries must be
            // overwritten after it.
            for (auto role : {QPalette::Text, QPalette::PlaceholderText}) {
                QColor dimmed = p.color(QPalette::Active, role);
                dimmed.setAlphaF(dimmed.alphaF() * float(disabledOpacity));
                p.setColor(QPalette::Disabled, role, dimmed);
            }
            setPalette(p);
        }
        QLineEdit::paintEvent(event);
    }
};

// A flat symbol button inside a field.
class SymbolButton : public QToolButton {
public:
    SymbolButton(const QString& symbol, QWidget* parent) : QToolButton(parent), symbol_(symbol) {
        setFixedSize(16, 16);
        // Without focus of its own, a click on the button leaves the cursor in the editor.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setOpacity(dimmedOpacity(isEnabled()) * (isDown() ? 0.7 : 1.0));
        // The inset leaves a 13-pixel symbol in the 16-pixel button, which keeps the larger area
        // for clicks.
        paintSymbol(painter, QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), symbol_,
                    Theme::ink3().resolve(currentAppearance()));
    }

private:
    QString symbol_;
};

} // namespace

FieldFrame::FieldFrame(bool small, bool monospaced, QWidget* parent)
    : QWidget(parent), small_(small), monospaced_(monospaced) {
    row_ = new QHBoxLayout(this);
    row_->setSpacing(6);
    editor_ = new FieldEditor(this);
    editor_->setFrame(false);
    editor_->setAttribute(Qt::WA_MacShowFocusRect, false);
    editor_->setAutoFillBackground(false);
    row_->addWidget(editor_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    installKitAccessibility();
    setFocusProxy(editor_);
    // Tab stops at the frame and hands the focus to its editor: the frame
    // is where the chain keeps the pair, in its reading place.
    setFocusPolicy(editor_->focusPolicy());
    // Comes last because it needs both the row and the editor.
    applyLook();
}

void FieldFrame::setSmall(bool small) {
    small_ = small;
    applyLook();
}

// Margins, font and height all follow from small_, so a change of size goes through here as a
// whole and may be repeated.
void FieldFrame::applyLook() {
    const int inset = int(fieldInset(small_));
    row_->setContentsMargins(inset, 0, inset, 0);
    editor_->setFont(kitFont(fontPixels(small_), QFont::Normal, monospaced_ ? FontDesign::monospaced : FontDesign::regular));
    editor_->setTextMargins(0, 0, 0, 0);
    setFixedHeight(int(fieldHeight(small_)));
    updateGeometry();
}

QSize FieldFrame::sizeHint() const { return {200, int(fieldHeight(small_))}; }
// Leaves 40 pixels for the editor between the two insets.
QSize FieldFrame::minimumSizeHint() const { return {int(2 * fieldInset(small_)) + 40, int(fieldHeight(small_))}; }

void FieldFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(dimmedOpacity(isEnabled()));
    const Appearance appearance = currentAppearance();
    paintSurface(painter, QRectF(rect()), Theme::control().resolve(appearance), Theme::lineStrong().resolve(appearance),
                 8, false, appearance);
}

// Clicks on the margins around the editor land on the frame and are passed on as focus.
void FieldFrame::mousePressEvent(QMouseEvent* event) {
    editor_->setFocus(Qt::MouseFocusReason);
    QWidget::mousePressEvent(event);
}

ThemeTextField::ThemeTextField(const QString& title, const std::optional<QString>& prompt, bool secure, bool monospaced,
                               bool autofocus, QWidget* parent)
    : FieldFrame(false, monospaced, parent), title_(title), secure_(secure), autofocus_(autofocus) {
    // An absent prompt falls back to the title; the accessible name is the title in either case.
    editor()->setPlaceholderText(prompt ? *prompt : title);
    setAccessibleNameOf(editor(), title);
    // Besides masking the characters, a secure field asks input methods not to predict or keep the
    // text, and gives up the context menu and dragging the text out.
    if (secure) {
        editor()->setEchoMode(QLineEdit::Password);
        editor()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                      Qt::ImhNoAutoUppercase);
        editor()->setContextMenuPolicy(Qt::NoContextMenu);
        editor()->setDragEnabled(false);
    }
    connect(editor(), &QLineEdit::textChanged, this, &ThemeTextField::textChanged);
}

bool ThemeTextField::event(QEvent* event) {
    // The size depends on the ancestors, so it is looked up when the field is polished, when it
    // moves to another parent and when a container announces a new size.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || isControlSizeChange(event))
        setSmall(isSmallControl(this));
    if (event->type() == QEvent::Show && autofocus_ && !focusedOnce_) {
        focusedOnce_ = true;
        // Focus waits for the next turn of the event loop, after the show has been handled. The
        // editor is the timer's context, so nothing runs if it is gone by then. The flag keeps a
        // field that is hidden and shown again from taking the focus back.
        QTimer::singleShot(0, editor(), [e = editor()] { e->setFocus(Qt::OtherFocusReason); });
    }
    return FieldFrame::event(event);
}

SearchField::SearchField(const QString& prompt, QWidget* parent) : FieldFrame(false, false, parent) {
    search_ = new SymbolButton(QStringLiteral("magnifyingglass"), this);
    setPlainHelp(search_, QStringLiteral("Hledat (Ctrl+F)"));
    search_->setAccessibleName(QStringLiteral("Hledat"));
    rowLayout()->insertWidget(0, search_, 0, Qt::AlignVCenter);
    editor()->setPlaceholderText(prompt);
    setAccessibleNameOf(editor(), prompt);
    clear_ = new SymbolButton(QStringLiteral("xmark.circle.fill"), this);
    setPlainHelp(clear_, QStringLiteral("Vymazat hledání (Esc)"));
    clear_->setAccessibleName(QStringLiteral("Vymazat hledání"));
    rowLayout()->addWidget(clear_, 0, Qt::AlignVCenter);
    reminder_ = new TextBlock(QStringLiteral("Ctrl+F"), this);
    reminder_->setWrapping(false);
    reminder_->setElideMode(Qt::ElideNone);
    reminder_->setTextFont(kitFont(11));
    reminder_->setInk(Theme::ink3());
    reminder_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    reminder_->setAccessibleName(QString());
    rowLayout()->addWidget(reminder_, 0, Qt::AlignVCenter);

    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    // Ctrl+F reaches the field from anywhere in its window, not just while the field has focus.
    shortcut->setContext(Qt::WindowShortcut);
    connect(shortcut, &QShortcut::activated, editor(), [this] { editor()->setFocus(Qt::ShortcutFocusReason); });
    connect(search_, &QToolButton::clicked, editor(), [this] { editor()->setFocus(Qt::OtherFocusReason); });
    connect(clear_, &QToolButton::clicked, editor(), [this] { editor()->clear(); });
    connect(editor(), &QLineEdit::textChanged, this, [this](const QString& text) {
        // The trailing widgets are switched before the signal, so listeners find the field up to
        // date.
        updateTrailing();
        emit textChanged(text);
    });
    editor()->installEventFilter(this);
    // No text change has happened yet, so the first state has to be set by hand.
    updateTrailing();
}

void SearchField::updateTrailing() {
    const bool empty = editor()->text().isEmpty();
    clear_->setVisible(!empty);
    reminder_->setVisible(empty);
}

void SearchField::setFocused(bool focused) {
    if (focused) editor()->setFocus(Qt::OtherFocusReason);
    else editor()->clearFocus();
}

bool SearchField::eventFilter(QObject* watched, QEvent* event) {
    // Focus events are reported and then passed on, as the editor still needs them.
    if (watched == editor() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        emit focusChanged(event->type() == QEvent::FocusIn);
    if (watched == editor() && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
            // Qt sends this event before it tries shortcuts; accepting it makes Escape arrive as a
            // key press below instead of triggering a shortcut elsewhere in the window.
            if (event->type() == QEvent::ShortcutOverride) {
                // Escape belongs to the field while it has focus.
                event->accept();
                return true;
            }
            // The first Escape empties a filled field and a second one gives up the focus. Both
            // are consumed, so an enclosing dialog does not close on them; Escape with a modifier
            // goes on to the editor.
            if (!editor()->text().isEmpty()) editor()->clear();
            else editor()->clearFocus();
            return true;
        }
    }
    return FieldFrame::eventFilter(watched, event);
}

} // namespace tessaline
