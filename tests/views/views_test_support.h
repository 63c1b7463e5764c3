// Helpers of the view tests: painting a widget in a fixed appearance and
// sampling its pixels.
#pragma once

#include "views/kit/appearance.h"

#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <string>
#include <vector>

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

// Which rows of the image hold ink: a pixel further than 20 from the ground
// in some channel (for black on white, anything darker than grey 235).
std::vector<bool> inkRows(const QImage& image, QColor ground = Qt::white);
// The rows as text ("#" ink, "." none), for a failure message.
std::string shown(const std::vector<bool>& rows);

// What Ctrl+Z brings back into a line edit, step by step as far as it goes,
// with its echo shown (a password field undoes only into emptiness, but its
// history holds what was typed all the same); "|" between the steps, empty
// when there is nothing to undo. The echo mode stays.
std::string undoneTexts(QLineEdit& editor);

} // namespace tessaline::testing

#include <string>
#include <vector>

namespace tessaline::testing {

// The visible widgets under `root` that are cut: shorter than their height
// at their width, or reaching past the widget they lie in (the content of a
// scroll area's viewport may run past it). One line each, naming the widget.
std::vector<std::string> clippedWidgets(const QWidget& root);

// A widget for a failure message: its class, accessible name and place.
std::string describe(const QWidget* widget);

// The widgets of `window` that Tab stops at (visible, enabled, taking Tab
// focus, and no focus proxy of their own), in reading order, taken from
// where they are: a widget before what it holds; of two others, the two
// widgets that hold them side by side in one parent decide: the upper one
// first, or the left one when they share a line (each starts above the
// other's middle). A page scrolled in its viewport so stays inside the place
// of its scroll area.
std::vector<QWidget*> readingOrder(QWidget& window);

// The widgets Tab visits, from the first stop of reading order, until it
// comes back (at most `limit` stops). The window is made active first.
std::vector<QWidget*> tabWalk(QWidget& window, std::size_t limit = 400);

// Both lists side by side, for a failure message.
std::string sideBySide(const std::vector<QWidget*>& walked, const std::vector<QWidget*>& expected);
// Whether a text is plain as read: no isolation mark or other direction
// control or mark, no control character, no line or paragraph separator.
bool isPlainText(const QString& text);

// Whether a text read as one line is tidy, as parts joined for reading must
// leave it: no white space at either end, no white space (doubled or not)
// before a full stop, comma, colon or semicolon, and no full stop after a
// comma, colon or semicolon (what a blank or untrimmed part leaves:
// "selhal:  .   Klik").
bool isTidyReading(const QString& text);

// The accessible names and descriptions in the accessibility tree under
// `root`, and of the items of every menu it holds, that are not plain text
// or not tidy, each as "<role> <class> name|description: <text>".
QStringList namesNotPlain(QWidget* root);

// The painted texts under `root` (the kit's widgets that draw a text of
// their own) that show something to read which assistive technologies do
// not hear: neither said by the name they are read by (`nameSaysText`) nor
// held by their description. Hidden ones and decorations aside; one line
// each, naming the widget, its name and description and what it shows.
QStringList paintedTextsNotHeard(QWidget* root);

} // namespace tessaline::testing

namespace tessaline::testing {

// The widgets under `root`, found by type, that could show a text as markup
// or open a link from it: a label that is not plain text, opens external
// links or lets links be followed; a text browser that opens links; an
// editor that takes rich text. One line each.
QStringList markupOrLinkTexts(QWidget* root);

} // namespace tessaline::testing
