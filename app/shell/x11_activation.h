// The keyboard focus for a window the user asked for through the tray. On
// X11 a window manager with focus-stealing prevention gives the focus only to
// a request it trusts, and a tray click that reached the program over D-Bus
// (a StatusNotifierItem's Activate) carries no time of the user's own; so the
// request goes to the window manager as one made on the user's behalf, with
// a time fresh from the X server. Elsewhere (Wayland, offscreen) Qt's own
// activation is all there is.
#pragma once

class QWidget;

namespace tessaline::X11Activation {

// Asks the window manager to activate `window` (shown and mapped); true when
// the request was sent. Nothing off X11.
bool activate(QWidget& window);

} // namespace tessaline::X11Activation
