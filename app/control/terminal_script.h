// The scripts that the set-up actions run in a terminal window: the search
// path of the bot's environment, then the user's command, then an
// interactive shell so that the window stays open and its output can be
// copied.
#pragma once

#include <string>
#include <string_view>

namespace tessaline::TerminalScript {

// "#!/bin/sh\n", "export PATH=\"<searchPath>\"\n" (with \ " $ ` escaped
// inside the double quotes, so the value is taken literally), the command
// unchanged followed by "\n", and the line that keeps the window open.
std::string text(std::string_view searchPath, std::string_view command);

// Where scripts are written: $XDG_RUNTIME_DIR when set and not empty, else
// the system's temporary folder.
std::string folder();

// Creates "tessaline-<8 characters of a new UUID>.command" in `folder` (never
// over an existing file), owner-only and executable (0700), writes `text` and
// syncs it. Returns the path; throws std::system_error on failure.
std::string write(const std::string& folder, std::string_view text);

} // namespace tessaline::TerminalScript
