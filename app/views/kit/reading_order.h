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
// A window asks for that once, when it is made, and keeps it for its life:
//
//     keepReadingOrder(this);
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

// Keeps the keyboard's way through `root` for the root's life: its Tab stops
// are chained in reading order once per turn of the event loop after
// widgets come, go or move below it (a redraw), and at once before a Tab or
// Shift+Tab typed in it, before the focus leaves a widget that hides and
// when the root shows. A widget the keyboard takes the focus to (Tab,
// Shift+Tab, a shortcut) is scrolled into sight in every scrolling area
// around it, also when the focus comes from outside the area (Tab wrapping
// from a footer to the top of a scrolled page); so is the first widget that
// gets the focus after the root shows (the one the window gives it when it
// is activated). Such a widget is scrolled into sight again whenever it or
// what holds it moves or changes its size (it grows once it has the focus,
// the content around it comes in) until the focus leaves it or the user
// clicks, scrolls or types. Once per window, on its root view; a second
// call does nothing.
void keepReadingOrder(QWidget* root);
// Whether keepReadingOrder was called on `root`.
bool keepsReadingOrder(const QWidget* root);

// The focus of the window `root` is kept in starts on its first Tab stop in
// reading order that can take it (shown and enabled), each time the root
// shows; while the user has not clicked, scrolled or typed in the window, it
// moves on to the first stop when the content before it comes in (a redraw)
// or stops are disabled or enabled, and is brought into sight there, the
// page kept at its top where the stop can be seen there. For a root that
// keepReadingOrder keeps.
void startAtFirstStop(QWidget* root);

} // namespace tessaline
