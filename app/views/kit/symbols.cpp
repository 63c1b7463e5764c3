/*
 * Loads each SVG once, then rasterises and tints it on every request. All entry points share the
 * renderer cache; painting fits the symbol first, then draws a pixmap made at the target device's
 * pixel ratio.
 */
#include "views/kit/symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// Stays outside the namespace, because Q_INIT_RESOURCE declares a function that must be global.
static void initSymbolResources() { Q_INIT_RESOURCE(symbols); }

namespace tessaline {

namespace {

// The cache owns the renderer and drops nothing, so callers may keep the pointer. A missing or
// invalid symbol is stored as null and not looked up again.
QSvgRenderer* renderer(const QString& name) {
    static const bool loaded = (initSymbolResources(), true);
    (void)loaded;
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->get();
    std::shared_ptr<QSvgRenderer> made;
    const QString path = QStringLiteral(":/symbols/%1.svg").arg(name);
    if (!name.contains(u'/') && QFile::exists(path)) {
        made = std::make_shared<QSvgRenderer>(path);
        if (!made->isValid()) made.reset();
    }
    cache.insert(name, made);
    return made.get();
}

// Content of 10 × 20 in an 18 × 18 square becomes 9 × 18, starting at x 4.5.
QRectF fitted(QSizeF content, const QRectF& into) {
    if (content.isEmpty()) return into;
    const QSizeF size = content.scaled(into.size(), Qt::KeepAspectRatio);
    return QRectF(into.center().x() - size.width() / 2, into.center().y() - size.height() / 2, size.width(),
                  size.height());
}

} // namespace

bool hasSymbol(const QString& name) { return renderer(name) != nullptr; }

QPixmap symbolPixmap(const QString& name, QSizeF size, const QColor& color, double devicePixelRatio) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || size.isEmpty()) return {};
    // Rounded up, so 11 at ratio 1.5 takes 17 pixels.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)), int(std::ceil(size.height() * devicePixelRatio)));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        svg->render(&p, fitted(svg->viewBoxF().size(), QRectF(QPointF(0, 0), QSizeF(pixels))));
        // SourceIn keeps the drawing's alpha and replaces its colours.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

void paintSymbol(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    QSvgRenderer* svg = renderer(name);
    if (!svg || rect.isEmpty()) return;
    const QRectF target = fitted(svg->viewBoxF().size(), rect);
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // The source rectangle counts device pixels, rounded as in symbolPixmap; the two must agree.
    painter.drawPixmap(target, symbolPixmap(name, target.size(), color, ratio),
                       QRectF(0, 0, std::ceil(target.width() * ratio), std::ceil(target.height() * ratio)));
}

} // namespace tessaline
