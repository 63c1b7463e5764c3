#include "control/terminal_script.h"

#include "core/bot_paths.h"
#include "core/uuid.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace tessaline::TerminalScript {

namespace {

std::string doubleQuoted(std::string_view value) {
    std::string quoted = "\"";
    for (char c : value) {
        if (c == '\\' || c == '"' || c == '$' || c == '`') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

[[noreturn]] void fail(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

std::string text(std::string_view searchPath, std::string_view command) {
    std::string script = "#!/bin/sh\n";
    script += "export PATH=" + doubleQuoted(searchPath) + "\n";
    script += command;
    script += "\n";
    script += "exec \"${SHELL:-/bin/sh}\"\n";
    return script;
}

std::string folder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) return runtime;
    std::error_code error;
    auto temporary = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : temporary.string();
}

std::string write(const std::string& folder, std::string_view text) {
    for (int attempt = 0;; ++attempt) {
        const std::string path =
            joinedPath(folder, "tessaline-" + UUID::random().string().substr(0, 8) + ".command");
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 8) continue;
            fail(path);
        }
        auto failAndRemove = [&] {
            int saved = errno;
            ::close(fd);
            ::unlink(path.c_str());
            errno = saved;
            fail(path);
        };
        if (::fchmod(fd, 0700) != 0) failAndRemove();
        std::string_view left = text;
        while (!left.empty()) {
            ssize_t written = ::write(fd, left.data(), left.size());
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failAndRemove();
            left.remove_prefix(static_cast<std::size_t>(written));
        }
        if (::fsync(fd) != 0) failAndRemove();
        if (::close(fd) != 0) {
            ::unlink(path.c_str());
            fail(path);
        }
        return path;
    }
}

} // namespace tessaline::TerminalScript
