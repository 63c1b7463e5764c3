// The keyboard's way through a window follows how the window is read: top to
// bottom, and left to right along a line. Qt's Tab order is the order in
// which widgets were made, which a window that makes and moves rows on every
// reload (lists reconciled by key, sections shown and hidden, rows made as
// they come into sight) soon leaves behind. The order is taken from the
// layouts instead: a widget comes before what it holds, and what a layout
// holds comes in the layout's order (a box from its start, a grid and a form
// row by row); children no layout places come after, by their place (the
// rows of a lazy column in row order).
//
//     orderTabStops(window);           // after every redraw
//
//     bool focusNextPrevChild(bool next) override {   // and before every Tab
//         orderTabStops(this);
//         return QWidget::focusNextPrevChild(next);
//     }
#pragma once

#include <vector>

class QWidget;

namespace tessaline {

// The widgets under `root` (itself included) that take focus by Tab, in
// reading order; hidden and disabled ones too, so that they are in place
// when they come back.
std::vector<QWidget*> tabStopsInReadingOrder(QWidget* root);

// Chains the Tab stops under `root` in reading order. Cheap when the chain
// is in order already.
void orderTabStops(QWidget* root);

} // namespace tessaline
