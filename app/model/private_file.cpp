/*
 * Fixes owner-only access and the read limit for the files kept private, leaving the file work
 * itself to the core functions.
 */
#include "model/private_file.h"

#include "core/safe_file.h"

#include <system_error>

namespace tessaline {

void writePrivately(std::string_view text, const std::string& path) {
    writeFileAtomically(path, text, FileAccess::ownerOnly);
}

void createPrivately(std::string_view text, const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // Only the part before the last slash is made: "/a/b" gives "/a", while "b" and "/b" need no
    // folder.
    if (slash != std::string::npos && slash > 0) makeFolders(path.substr(0, slash), FileAccess::ownerOnly);
    createFileExclusively(path, text, FileAccess::ownerOnly);
}

std::optional<std::string> readExistingFile(const std::string& path) {
    try {
        return readFileIfExists(path, privateFileLimit);
    } catch (const FileAccessError& error) {
        throw std::system_error(error.code());
    }
}

} // namespace tessaline
