// The keyboard focus for a window the user asked for through the tray. On
// X11 a window manager with focus-stealing prevention gives the focus only to
// a request it trusts, and a tray click that reached the program over D-Bus
// (a StatusNotifierItem's Activate) carries no time of the user's own: Qt's
// request goes out with the time of the last X event the program saw, which
// may be long past. So the window manager is also asked on the user's behalf
// (the source a pager or taskbar gives) and without a time, which it takes
// as now. Elsewhere (Wayland, offscreen) Qt's own activation is all there is.
#pragma once

class QWidget;

namespace tessaline::X11Activation {

// Asks the window manager to activate `window` (shown and mapped); true when
// the request was sent. Nothing off X11.
bool activate(QWidget& window);

} // namespace tessaline::X11Activation
