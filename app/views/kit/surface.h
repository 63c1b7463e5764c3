// The painted ground of cards, tiles, tracks, fields and buttons: a rounded
// rectangle with an optional 1-pixel inner border and, when lifted, a 1-pixel
// lip of shadow under its bottom edge. Also the dimming of disabled controls
// and the plain-text helpers every widget of the kit uses.
#pragma once

#include "views/kit/theme.h"

#include <QBrush>
#include <QPainterPath>
#include <QRectF>

#include <optional>

class QPainter;
class QWidget;

namespace tessaline {

// Opacity of a disabled control.
inline constexpr double disabledOpacity = 0.45;
inline constexpr double enabledOpacity = 1.0;
double dimmedOpacity(bool enabled);

// The lip under a surface of `rect` with corner `radius`: the bottom outline of
// the rounded rectangle and the same outline 1 pixel lower, closed into a
// crescent. The radius is clamped to half the smaller side.
QPainterPath shadowLipPath(const QRectF& rect, double radius);

// The rounded rectangle of a surface (the lip not included).
QPainterPath surfacePath(const QRectF& rect, double radius);

// Paints a surface into `rect`: the lip (Theme.shadow at 0.6) below it when
// lifted, the ground, then the border inside its edge when a stroke is given.
// A lifted surface needs 1 pixel of room below `rect`.
void paintSurface(QPainter& painter, const QRectF& rect, const QBrush& fill, const std::optional<QColor>& stroke,
                  double radius, bool lifted, Appearance appearance);

// Shows `widget` (any child: a title, a button face) at disabledOpacity while it
// is disabled and fully again when it is enabled.
void dimWhenDisabled(QWidget* widget);

// A tooltip that shows `text` as written, never as markup, its lines as lines
// and no other control character; none for a text that has nothing to read.
QString plainToolTip(const QString& text);

// The widget's help: its tooltip, showing `text` exactly as written, and
// the same plain text as its accessible description (which would otherwise
// be read from the tooltip, markup and all), without direction controls. An
// empty text, or one with nothing to read, clears both.
void setPlainHelp(QWidget* widget, const QString& text);

} // namespace tessaline
