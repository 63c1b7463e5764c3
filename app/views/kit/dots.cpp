/*
 * Paints round status marks at fixed sizes, resolving their ink against the current appearance at
 * each paint so that no resolved colour is stored.
 */
#include "views/kit/dots.h"

#include <QPainter>

namespace tessaline {

StatusDot::StatusDot(const Ink& color, QWidget* parent) : QWidget(parent), color_(color) {
    setFixedSize(14, 14);
}

void StatusDot::setColor(const Ink& color) {
    color_ = color;
    update();
}

void StatusDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor color = resolveInk(color_, currentAppearance());
    QColor halo = color;
    // The halo scales the colour's own alpha: an ink at 0.5 gets a halo at 0.1.
    halo.setAlphaF(color.alphaF() * 0.2f);
    const QPointF centre = QRectF(rect()).center();
    painter.setBrush(halo);
    painter.drawEllipse(centre, 7, 7);
    painter.setBrush(color);
    painter.drawEllipse(centre, 4, 4);
}

QueueDot::QueueDot(bool filled, const Ink& color, QWidget* parent) : QWidget(parent), filled_(filled), color_(color) {
    setFixedSize(8, 8);
}

void QueueDot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = resolveInk(color_, currentAppearance());
    if (filled_) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(0, 0, 8, 8));
    } else {
        painter.setPen(QPen(color, 1.5));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so an inset of half its width keeps the ring inside the
        // widget: 0.75 + 6.5 + 0.75 = 8.
        painter.drawEllipse(QRectF(0.75, 0.75, 6.5, 6.5));
    }
}

} // namespace tessaline
