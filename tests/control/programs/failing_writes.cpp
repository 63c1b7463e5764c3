// A library preloaded (LD_PRELOAD) into tessaline-launchctl, and so into the
// supervisors it starts, that makes writes into one folder fail as on a full
// or failing disk: while the file named by TESSA_FAILING_WHILE exists, write,
// pwrite, writev, fsync and fdatasync of a file inside the folder named by
// TESSA_FAILING_FOLDER fail with ENOSPC and EIO in turn. Everything else is
// passed on to the C library.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

bool failing(int fd) {
    const char* folder = std::getenv("TESSA_FAILING_FOLDER");
    const char* control = std::getenv("TESSA_FAILING_WHILE");
    if (folder == nullptr || control == nullptr || folder[0] == '\0') return false;
    const int saved = errno;
    bool inside = false;
    if (::access(control, F_OK) == 0) {
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        char target[4096];
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target);
        const std::string prefix = std::string(folder) + "/";
        inside = length > 0 && std::string_view(target, static_cast<std::size_t>(length)).starts_with(prefix);
    }
    errno = saved;
    return inside;
}

int nextError() {
    static std::atomic<unsigned> failures{0};
    return failures++ % 2 == 0 ? ENOSPC : EIO;
}

template <class Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (failing(fd)) {
        errno = nextError();
        return -1;
    }
    return real(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (failing(fd)) {
        errno = nextError();
        return -1;
    }
    return real(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    if (failing(fd)) {
        errno = nextError();
        return -1;
    }
    return real(fd, data, size, offset);
}

ssize_t writev(int fd, const struct iovec* parts, int count) {
    static const auto real = next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (failing(fd)) {
        errno = nextError();
        return -1;
    }
    return real(fd, parts, count);
}

int fsync(int fd) {
    static const auto real = next<int (*)(int)>("fsync");
    if (failing(fd)) {
        errno = nextError();
        return -1;
    }
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = next<int (*)(int)>("fdatasync");
    if (failing(fd)) {
        errno = nextError();
        return -1;
    }
    return real(fd);
}

} // extern "C"
