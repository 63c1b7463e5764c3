// Helpers of the view tests: painting a widget in a fixed appearance and
// sampling its pixels.
#pragma once

#include "views/kit/appearance.h"

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <string>

namespace tessaline::testing {

// Lays the widget out at its size hint (or `size`) and renders it over
// `background` in the given appearance.
QImage render(QWidget& widget, Appearance appearance, QSize size = {}, QColor background = Qt::white);

// Colour distance, the largest channel difference.
int distance(QColor a, QColor b);

// `color` laid over `background` (for translucent theme colours).
QColor over(QColor color, QColor background);

// Saves a picture under the build folder's views pictures; returns its path.
QString savePicture(const QImage& image, const QString& name);

// What Ctrl+Z brings back into a line edit, step by step as far as it goes,
// with its echo shown (a password field undoes only into emptiness, but its
// history holds what was typed all the same); "|" between the steps, empty
// when there is nothing to undo. The echo mode stays.
std::string undoneTexts(QLineEdit& editor);

} // namespace tessaline::testing
