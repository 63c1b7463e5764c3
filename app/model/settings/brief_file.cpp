/*
 * Reads a text file while refusing anything the editor could not show. The path is opened once and
 * the checks use the open descriptor, so the file that was checked is the one that is read. Type
 * and size are settled before reading, the encoding after it.
 */
#include "model/settings/brief_file.h"

#include "core/text.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::BriefFile {

namespace {

std::string reason(int error) { return std::error_code(error, std::generic_category()).message(); }

BriefRead problem(std::string text) { return BriefRead{std::nullopt, std::move(text)}; }

} // namespace

BriefRead read(const std::string& path) {
    int fd;
    do {
        // Without O_NONBLOCK, opening a FIFO that has no writer would wait here, before the type
        // check could reject it.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) return {};
        return problem(reason(errno) + ".");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // Saved first, since close() may overwrite errno.
        const int error = errno;
        ::close(fd);
        return problem(reason(error) + ".");
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        return problem("na místě souboru je složka.");
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        return problem("není to obyčejný soubor.");
    }
    const std::string tooLarge = "soubor je větší než 1 MiB.";
    // Exactly 1,048,576 bytes still pass; one more is refused.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes) {
        ::close(fd);
        return problem(tooLarge);
    }
    std::string text;
    char buffer[65536];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came, so it is simply repeated.
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            const int error = errno;
            ::close(fd);
            return problem(reason(error) + ".");
        }
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > maxBytes) { // grew while being read
            ::close(fd);
            return problem(tooLarge);
        }
    }
    ::close(fd);
    // Checked on the whole text, because a character of several bytes may be split between two
    // reads.
    if (!isValidUTF8(text)) return problem("soubor není v kódování UTF-8.");
    return BriefRead{std::move(text), std::nullopt};
}

} // namespace tessaline::BriefFile
