// The process entry: `--notify <title> <message>` as the first argument posts
// one notification and ends, before any application object exists (no display
// needed); anything else starts the tray application.
#pragma once

namespace tessaline::Entry {

int main(int argc, char** argv);

// The application's name as the desktop shows it: "Tessaline" for the tray
// item's title and the window class, the desktop entry "tessaline". No
// display name is set: on X11 the platform would append it to every window
// title, and each window's title is already the whole text its title bar
// shows.
void nameApplication();

} // namespace tessaline::Entry
