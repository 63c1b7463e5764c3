/*
 * Draws a provider's symbol in a centred square, its ink resolved against the current appearance
 * at each paint. Without a bundled symbol the widget is fixed at zero size and paints nothing.
 */
#include "views/kit/provider_logo.h"

#include "views/kit/symbols.h"

#include <QPainter>

#include <array>
#include <cmath>

namespace tessaline {

QString ProviderLogo::resourceName(Provider provider) {
    return QStringLiteral("ProviderLogo-") + QString::fromUtf8(rawValue(provider).data(), qsizetype(rawValue(provider).size()));
}

bool ProviderLogo::hasLogo(Provider provider) {
    // Filled on the first call and kept for the process. The return indexes it by enum value, so
    // allProviders must list the providers in value order, from 0.
    static const std::array<bool, allProviders.size()> bundled = [] {
        std::array<bool, allProviders.size()> found{};
        for (std::size_t i = 0; i < allProviders.size(); ++i) found[i] = hasSymbol(resourceName(allProviders[i]));
        return found;
    }();
    return bundled[std::size_t(provider)];
}

ProviderLogo::ProviderLogo(Provider provider, double size, QWidget* parent)
    : QWidget(parent), provider_(provider), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QString());
    if (isEmpty()) setFixedSize(0, 0);
}

void ProviderLogo::setInk(const Ink& ink) {
    ink_ = ink;
    update();
}

QSize ProviderLogo::sizeHint() const {
    if (isEmpty()) return {0, 0};
    // Rounded up so that a fractional side has room: 16.5 hints 17, and paintEvent still draws
    // 16.5.
    const int side = int(std::ceil(size_));
    return {side, side};
}

void ProviderLogo::paintEvent(QPaintEvent*) {
    if (isEmpty()) return;
    QPainter painter(this);
    const QColor color = resolveInk(ink_, currentAppearance());
    const double side = std::min<double>(size_, std::min(width(), height()));
    // QRectF's centre keeps the half pixel: 17 wide gives 8.5, where QRect's gives 8.
    const QRectF square(QRectF(rect()).center().x() - side / 2, QRectF(rect()).center().y() - side / 2, side, side);
    paintSymbol(painter, square, resourceName(provider_), color);
}

} // namespace tessaline
