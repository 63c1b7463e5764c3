// Texts of files that could not be read.
#pragma once

#include <string>
#include <system_error>

namespace tessaline::Labels {

// Why a file could not be read, as it follows "<file> nejde přečíst: ": our
// own words for the usual reasons (no access, a folder or another special
// file in its place, an I/O error, no descriptors or memory left, a stale
// network handle, a file over the size read whole, a link loop), the
// system's own text for any other.
std::string readFailure(const std::error_code& error);

} // namespace tessaline::Labels
