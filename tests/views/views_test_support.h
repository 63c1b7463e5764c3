// Helpers of the view tests: painting a widget in a fixed appearance and
// sampling its pixels.
#pragma once

#include "views/kit/appearance.h"

#include <QColor>
#include <QImage>
#include <QWidget>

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

// The accessible names and descriptions in the accessibility tree under
// `root`, and of the items of every menu it holds, that carry an isolation
// mark (U+2068, U+2069), each as "<role> <class> name|description: <text>".
QStringList namesWithIsolationMarks(QWidget* root);

} // namespace tessaline::testing
