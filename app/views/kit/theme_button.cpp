/*
 * Paints a button whose look follows its kind, size, and enabled, pressed and focus state, with
 * colours resolved at each repaint. Size hints, face and label all derive from the same height,
 * inset and font for the current size, so a change to one of these moves measuring and painting
 * together. The size is asked for anew each time instead of being stored, which is why events that
 * may alter it make the layout measure again.
 */
#include "views/kit/theme_button.h"

#include "views/kit/control_size.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace tessaline {

ThemeButton::ThemeButton(const QString& text, Kind kind, bool small, bool fullWidth, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), small_(small), fullWidth_(fullWidth) {
    setText(text);
    setAccessibleNameOf(this, text);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(fullWidth ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Repaints without a new layout, because the kind has no part in the size hints.
void ThemeButton::setKind(Kind kind) {
    if (kind_ == kind) return;
    kind_ = kind;
    update();
}

bool ThemeButton::isSmall() const { return small_ || isSmallControl(this); }

QFont ThemeButton::faceFont(bool small) { return kitFont(small ? 11.5 : 12.5, QFont::DemiBold); }

QRectF ThemeButton::faceRect() const { return QRectF(0, 0, width(), faceHeight(isSmall())); }

QSize ThemeButton::sizeHint() const {
    const bool small = isSmall();
    const double textWidth = QFontMetricsF(faceFont(small)).horizontalAdvance(text());
    // Rounded up so the text is not elided at its own hint: with no leading room, a regular text
    // 60.2 wide needs 84.2 and gets 85. The extra pixel of height is for the lip.
    return {int(std::ceil(textWidth + 2 * horizontalInset(small) + leadingRoom_)), int(faceHeight(small)) + 1};
}

void ThemeButton::setLeadingRoom(double room) {
    if (room == leadingRoom_) return;
    leadingRoom_ = room;
    updateGeometry();
    update();
}

// Matters for full-width buttons: their Expanding policy lets a layout shrink them below the hint,
// down to 48 by 27 when regular, while a Fixed width stays at the hint.
QSize ThemeButton::minimumSizeHint() const {
    const bool small = isSmall();
    return {int(2 * horizontalInset(small) + 24), int(faceHeight(small)) + 1};
}

void ThemeButton::paintLabel(QPainter& painter, const QRectF& label, const QColor& ink) {
    const QFont font = faceFont(isSmall());
    painter.setFont(font);
    painter.setPen(ink);
    // The half pixel of slack keeps a text whole when rounding makes it a fraction too wide, such
    // as 60.3 in a label of 60.
    const QString shown = QFontMetricsF(font).elidedText(text(), Qt::ElideRight, label.width() + 0.5);
    drawTextLine(painter, label, Qt::AlignCenter, shown);
}

bool ThemeButton::event(QEvent* event) {
    // A new parent or style can change what isSmall() answers, and with it both hints.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish) updateGeometry();
    return QAbstractButton::event(event);
}

void ThemeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(dimmedOpacity(isEnabled()));
    const Appearance appearance = currentAppearance();
    const bool small = isSmall();
    const QRectF face = faceRect();
    const bool primary = kind_ == Kind::primary;
    paintSurface(painter, face, (primary ? Theme::button() : Theme::control()).resolve(appearance),
                 primary ? std::nullopt : std::optional<QColor>(Theme::lineStrong().resolve(appearance)), 8, !primary,
                 appearance);
    // The veil goes over the face but under the label, so pressing does not darken the text.
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, int(std::lround(0.12 * 255))));
        painter.drawPath(surfacePath(face, 8));
    }
    const double inset = horizontalInset(small);
    const QRectF label = face.adjusted(inset + leadingRoom_, 0, -inset, 0);
    paintLabel(painter, label, primary ? QColor(Qt::white) : Theme::ink().resolve(appearance));
    if (hasFocus()) {
        // The ring does not take the dimming set for the rest.
        painter.setOpacity(1);
        painter.setBrush(Qt::NoBrush);
        QColor ring = Theme::brand().resolve(appearance);
        ring.setAlphaF(0.6f);
        painter.setPen(QPen(ring, 1.5));
        // A pen is centred on its path, so moving in by half of 1.5 keeps the whole ring inside
        // the face; the radius shrinks alike, from 8 to 7.25.
        painter.drawPath(surfacePath(face.adjusted(0.75, 0.75, -0.75, -0.75), 7.25));
    }
}

} // namespace tessaline
