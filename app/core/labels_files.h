// Texts of files that could not be read.
#pragma once

#include <optional>
#include <string>
#include <system_error>

namespace tessaline::Labels {

// Why a file could not be read, as it follows "<file> nejde přečíst: ": our
// own words for the usual reasons (no access, a folder or another special
// file in its place, an I/O error, no descriptors or memory left, a stale
// network handle, a file over the size read whole, a link loop), the
// system's own text for any other.
std::string readFailure(const std::error_code& error);

// What to do about a read that fails in a way that does not heal by itself (a
// folder or something else than a regular file in the file's place, no
// permission to read it); none for failures that may pass.
std::optional<std::string> readRemedy(const std::error_code& error);

} // namespace tessaline::Labels
