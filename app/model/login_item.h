// Starting the application when the user logs in: an entry in the desktop's
// autostart folder (<XDG_CONFIG_HOME, else ~/.config>/autostart/), which the
// session reads at login and runs its Exec line.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline::LoginItem {

// The entry's file name in the autostart folder.
inline constexpr const char* entryName = "tessaline.desktop";

// <XDG_CONFIG_HOME, else home/.config>/autostart/tessaline.desktop; an empty
// XDG_CONFIG_HOME counts as unset.
std::string entryPath(const std::string& home, const std::map<std::string, std::string>& environment);
// The same for this process's home and environment.
std::string entryPath();

// One argument of the Exec line: quoted when it holds a reserved character
// (or is empty), with ", `, $ and \ escaped inside the quotes, and every "%"
// doubled. The result is still to be escaped as a string value.
std::string execArgument(std::string_view argument);

// A value written to a desktop entry: \, line feed, tab and carriage return
// escaped.
std::string stringValue(std::string_view text);

// The whole entry that starts `executable` without arguments.
std::string entryText(const std::string& executable);

// An entry exists at the path and is neither hidden nor switched off.
bool isEnabled(const std::string& path);

// Writes the entry (beside it first, then renamed into place), creating the
// folder. Throws std::system_error naming the path on failure.
void enable(const std::string& path, const std::string& executable);

// Removes the entry; a missing one is fine. Throws std::system_error otherwise.
void disable(const std::string& path);

// The program that an entry written by enable() starts: the file at `path`
// is exactly entryText() of it. Absent for any other file (one the user or
// the desktop changed, or someone else's).
std::optional<std::string> programOf(const std::string& path);

// At start: an entry of ours that starts the running program's
// self-contained install by another of its paths than the stable one (the
// version folder's own <root>/versions/<v>/bin/tessaline, as it was written
// before an update) is written again for <root>/current/bin/tessaline, so
// that login starts the version `current` points to. Any other entry, and
// any other install, is left alone. Whether it was rewritten; throws as
// enable().
bool keepStable(const std::string& path, const std::string& runningExecutable);

} // namespace tessaline::LoginItem
