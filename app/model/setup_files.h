// Reading the small text files of the set-up: briefs, profiles, the example
// configuration and token files, byte for byte, so that a file that is not
// UTF-8 is told apart from one that is.
#pragma once

#include <optional>
#include <string>

namespace tessaline::SetupFiles {

// The whole file; throws std::system_error with the system's reason.
std::string bytes(const std::string& path);

// The whole file when it can be read and is UTF-8; absent otherwise.
std::optional<std::string> utf8Text(const std::string& path);

} // namespace tessaline::SetupFiles
