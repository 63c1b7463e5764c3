// Reading the small text files of the set-up: briefs, profiles, the example
// configuration and token files, byte for byte, so that a file that is not
// UTF-8 is told apart from one that is. Read the safe way (core/safe_file.h):
// a pipe, a device or a file over setupFileLimit fails at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaline::SetupFiles {

// Far beyond any brief, profile or token file.
inline constexpr std::uint64_t setupFileLimit = 4 * 1024 * 1024;

// The whole file; throws std::system_error with the reason in its code
// (FileAccessError, what() "<path>: <reason>").
std::string bytes(const std::string& path);

// The whole file when it can be read and is UTF-8; absent otherwise.
std::optional<std::string> utf8Text(const std::string& path);

} // namespace tessaline::SetupFiles
