#include "model/setup_files.h"

#include "core/text.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace tessaline::SetupFiles {

std::string bytes(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw std::system_error(errno, std::generic_category());
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            throw std::system_error(error, std::generic_category());
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return text;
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
