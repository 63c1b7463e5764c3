// Files readable by their owner only (configuration, tokens, keys): written
// by the one atomic writer (core/safe_file.h), created with mode 0600 from the
// first instant, written whole, synced and only then renamed into place, so
// nobody ever sees a half-written or open file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// Writes the text to the path: creates the missing folders above it (mode
// 0700), writes a new file beside it (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600),
// syncs it, renames it over the path and syncs the folder. Throws
// std::system_error, "<path>: <reason>"; nothing is left behind then but
// folders that were made.
void writePrivately(std::string_view text, const std::string& path);

// Creates the file at exactly this path and writes the text into it: missing
// folders above it are made (mode 0700), the file is opened with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600, written and synced. Fails with
// EEXIST when the path exists. Throws std::system_error, "<path>: <reason>";
// a file it created is removed again then.
void createPrivately(std::string_view text, const std::string& path);

// The largest configuration read whole.
inline constexpr std::uint64_t privateFileLimit = 16 * 1024 * 1024;

// The whole file, or absent when it does not exist. Throws std::system_error,
// whose what() is the reason alone, when the file exists but cannot be read
// (a pipe, a device or a file over privateFileLimit included).
std::optional<std::string> readExistingFile(const std::string& path);

} // namespace tessaline
