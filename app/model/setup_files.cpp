/*
 * Reads a whole set-up file up to setupFileLimit; utf8Text turns a std::system_error and invalid
 * UTF-8 alike into no value, while other exceptions pass through.
 */
#include "model/setup_files.h"

#include "core/safe_file.h"
#include "core/text.h"

#include <system_error>

namespace tessaline::SetupFiles {

std::string bytes(const std::string& path) {
    return readFile(path, setupFileLimit);
}

std::optional<std::string> utf8Text(const std::string& path) {
    try {
        std::string text = bytes(path);
        if (!isValidUTF8(text)) return std::nullopt;
        return text;
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

} // namespace tessaline::SetupFiles
