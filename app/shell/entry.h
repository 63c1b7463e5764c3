// The process entry: `--notify <title> <message>` as the first argument posts
// one notification and ends, before any application object exists (no display
// needed); anything else starts the tray application.
#pragma once

namespace tessaline::Entry {

int main(int argc, char** argv);

} // namespace tessaline::Entry
