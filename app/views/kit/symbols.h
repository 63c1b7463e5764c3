// The kit's monochrome symbols: our own SVG drawings in the application's
// resources, named after the glyph they show ("chevron.down", "magnifyingglass",
// "xmark.circle.fill", "ProviderLogo-claude" …). They are tinted at paint time.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QRectF>
#include <QString>

class QPainter;

namespace tessaline {

bool hasSymbol(const QString& name);

// The symbol scaled to fit `rect` (aspect kept, centred) in `color`. Nothing is
// drawn for an unknown name.
void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color);

// The symbol as a tinted pixmap of `size` logical pixels at `devicePixelRatio`.
QPixmap symbolPixmap(const QString& name, QSizeF size, const QColor& color, double devicePixelRatio = 1.0);

} // namespace tessaline
