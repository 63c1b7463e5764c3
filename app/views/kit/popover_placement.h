// Where the popover window opens: hanging under the tray icon, or standing
// above it when the icon sits in a panel at the bottom of the screen.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tessaline {

// The space between the icon and the window.
inline constexpr int popoverGap = 4;

// The tray icon's geometry when the tray host reports one, else a point at the
// pointer, which has just clicked the icon.
QRect trayAnchor(const QRect& trayGeometry, const QPoint& cursor);

// Whether the anchor lies in the lower half of the available area (or below
// it): the window then opens above the anchor.
bool opensUpward(const QRect& anchor, const QRect& available);

// The window's geometry for `size` at `anchor`: centred on the anchor, under it
// (above it for a bottom panel), no taller than the available area and kept
// inside it.
QRect popoverGeometry(const QRect& anchor, const QSize& size, const QRect& available);

} // namespace tessaline
