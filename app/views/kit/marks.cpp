/*
 * Paints two small widgets of fixed size: a lone symbol, and a symbol on a gradient tile. Each
 * fixes its size in its constructor and asks for the appearance and its colours anew at every
 * paint, so no resolved colour is kept between paints.
 */
#include "views/kit/marks.h"

#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/theme.h"

#include <QPainter>

#include <cmath>

namespace tessaline {

BrandMark::BrandMark(double height, QWidget* parent) : QWidget(parent), height_(height) {
    setFixedSize(sizeHint());
}

QString BrandMark::symbolName() {
    // Chosen at the first call and kept for the life of the process, so the resources must be in
    // place before then.
    static const QString name = hasSymbol(QStringLiteral("TessalineTemplate")) ? QStringLiteral("TessalineTemplate")
                                                                               : QStringLiteral("magnifyingglass.circle");
    return name;
}

QSize BrandMark::sizeHint() const {
    // Rounded up so that a fractional height still fits: 15.5 gives a square of 16.
    const int side = int(std::ceil(height_));
    return {side, side};
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintSymbol(painter, QRectF(rect()), symbolName(), Theme::brand().resolve(currentAppearance()));
}

IconTile::IconTile(const QString& symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setFixedSize(26, 26);
}

void IconTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    const QRectF bounds(rect());
    QLinearGradient gradient(bounds.topLeft(), bounds.bottomRight());
    gradient.setColorAt(0, Theme::brand().opacity(0.2).resolve(appearance));
    gradient.setColorAt(1, Theme::brand().opacity(0.06).resolve(appearance));
    paintSurface(painter, bounds, gradient, Theme::brand().opacity(0.28).resolve(appearance), 8, false, appearance);
    paintSymbol(painter, QRectF(6.5, 6.5, 13, 13), symbol_, Theme::brandInk().resolve(appearance));
}

} // namespace tessaline
