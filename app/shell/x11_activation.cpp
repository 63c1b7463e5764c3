/*
 * Asks the window manager to activate a window by sending a _NET_ACTIVE_WINDOW message to the root
 * window. The root and the atom are looked up first, each by a blocking round trip on Qt's own
 * connection, and a missing one ends the attempt. A true result does not mean that the window
 * manager obeyed.
 */
#include "shell/x11_activation.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <xcb/xcb.h>

namespace tessaline::X11Activation {

namespace {

// The 0 lets the server create an unknown atom, so NONE comes back only when the request itself
// failed. The reply belongs to the caller and is freed here.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return found;
}

// The root window of the window's screen.
xcb_window_t rootOf(xcb_connection_t* connection, xcb_window_t window) {
    xcb_get_geometry_reply_t* reply = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    const xcb_window_t root = reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return root;
}

} // namespace

bool activate(QWidget& window) {
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !window.isVisible()) return false;
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection) return false;
    const auto target = xcb_window_t(window.winId());
    const xcb_window_t root = rootOf(connection, target);
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (root == XCB_WINDOW_NONE || active == XCB_ATOM_NONE) return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = target;
    message.type = active;
    // On the user's behalf (the tray's click), with no time of its own: a
    // window manager takes the request as the user's, now.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    message.data.data32[2] = XCB_WINDOW_NONE;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    // xcb only queues the event; unflushed, it would wait for other traffic on the connection.
    xcb_flush(connection);
    return true;
}

} // namespace tessaline::X11Activation
