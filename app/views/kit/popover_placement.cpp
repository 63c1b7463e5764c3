/*
 * Places the popover by rectangle arithmetic alone: the anchor's centre picks the side, then the
 * result is clamped into the available area.
 */
#include "views/kit/popover_placement.h"

#include <algorithm>

namespace tessaline {

QRect trayAnchor(const QRect& trayGeometry, const QPoint& cursor) {
    if (trayGeometry.isValid() && !trayGeometry.isEmpty()) return trayGeometry;
    return QRect(cursor, QSize(1, 1));
}

bool opensUpward(const QRect& anchor, const QRect& available) {
    return anchor.center().y() > available.center().y();
}

QRect popoverGeometry(const QRect& anchor, const QSize& size, const QRect& available) {
    // Capping the size first keeps each clamp's upper bound from falling below its lower one,
    // which std::clamp forbids.
    const int width = std::min(size.width(), available.width());
    const int height = std::min(size.height(), available.height());
    int x = anchor.center().x() - width / 2;
    x = std::clamp(x, available.left(), available.left() + available.width() - width);
    // QRect::bottom() is top + height - 1, hence the + 1: top 0, height 24 gives 23 + 1 + 4 = 28.
    int y = opensUpward(anchor, available) ? anchor.top() - popoverGap - height
                                           : anchor.bottom() + 1 + popoverGap;
    y = std::clamp(y, available.top(), available.top() + available.height() - height);
    return QRect(x, y, width, height);
}

} // namespace tessaline
