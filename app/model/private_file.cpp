#include "model/private_file.h"

#include "model/file_tail.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

namespace {

constexpr mode_t ownerOnly = 0600;
constexpr mode_t ownerOnlyFolder = 0700;

[[noreturn]] void fail(int error, const std::string& path) {
    throw std::system_error(error != 0 ? error : EIO, std::generic_category(), path);
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Creates the folder and every missing one above it, new ones owner-only.
void makeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) fail(ENOTDIR, folder);
        return;
    }
    if (errno != ENOENT) fail(errno, folder);
    const std::string parent = parentOf(folder);
    if (parent != folder) makeFolders(parent);
    if (::mkdir(folder.c_str(), ownerOnlyFolder) == 0) {
        // The umask may have taken the owner's own bits, and then nothing
        // could be made inside: a folder made here is exactly 0700.
        if (::chmod(folder.c_str(), ownerOnlyFolder) != 0) fail(errno, folder);
    } else if (errno != EEXIST) {
        fail(errno, folder);
    }
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Makes the new file exactly 0600 whatever the umask took away, fills it
// and syncs it; removes it and throws when any of that fails.
void fill(int fd, std::string_view text, const std::string& file, const std::string& shownPath) {
    int error = 0;
    if (::fchmod(fd, ownerOnly) != 0) error = errno;
    if (error == 0) {
        try {
            writeAll(fd, text, shownPath);
        } catch (const std::system_error& failure) {
            error = failure.code().value();
        }
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        ::unlink(file.c_str());
        fail(error, shownPath);
    }
}

} // namespace

void writePrivately(std::string_view text, const std::string& path) {
    makeFolders(parentOf(path));

    // mkostemp opens with O_CREAT|O_EXCL and mode 0600: the file is never
    // readable by others, not even for an instant.
    std::string temporary = path + ".XXXXXX";
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail(errno, path);
    temporary.assign(name.data());

    fill(fd, text, temporary, path);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, path);
    }
}

void createPrivately(std::string_view text, const std::string& path) {
    makeFolders(parentOf(path));
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, ownerOnly);
    if (fd < 0) fail(errno, path);
    fill(fd, text, path, path);
}

std::optional<std::string> readExistingFile(const std::string& path) {
    // Non-blocking, so that a pipe in its place cannot hold the main thread.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw std::system_error(errno, std::generic_category());
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw std::system_error(errno, std::generic_category());
    if (S_ISDIR(info.st_mode)) throw std::system_error(EISDIR, std::generic_category());
    if (!S_ISREG(info.st_mode)) throw std::runtime_error("not a regular file");
    if (static_cast<std::uint64_t>(info.st_size) > wholeFileLimit) throw std::system_error(EFBIG, std::generic_category());

    std::string bytes;
    char buffer[16384];
    for (;;) {
        if (bytes.size() > wholeFileLimit) throw std::system_error(EFBIG, std::generic_category());
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category());
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

} // namespace tessaline
