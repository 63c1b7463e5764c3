#include "model/login_item.h"

#include "control/process_context.h"
#include "core/bot_paths.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace tessaline::LoginItem {

namespace {

constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

[[noreturn]] void fail(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), path);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

std::string entryPath(const std::string& home, const std::map<std::string, std::string>& environment) {
    const auto found = environment.find("XDG_CONFIG_HOME");
    const std::string base =
        found != environment.end() && !found->second.empty() ? found->second : joinedPath(home, ".config");
    return joinedPath(joinedPath(base, "autostart"), entryName);
}

std::string entryPath() { return entryPath(ProcessContext::home(), ProcessContext::environment()); }

std::string execArgument(std::string_view argument) {
    std::string escaped;
    const bool quoted = argument.empty() || argument.find_first_of(reserved) != std::string_view::npos;
    if (quoted) escaped += '"';
    for (const char c : argument) {
        if (c == '%') {
            escaped += "%%";
            continue;
        }
        if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) escaped += '\\';
        escaped += c;
    }
    if (quoted) escaped += '"';
    return escaped;
}

std::string stringValue(std::string_view text) {
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::string entryText(const std::string& executable) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Tessaline\n"
           "Exec=" +
           stringValue(execArgument(executable)) +
           "\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool isEnabled(const std::string& path) {
    std::ifstream in(path);
    if (!in) return false;
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        const std::string text = trimmed(line);
        if (text.starts_with('[')) {
            inEntry = text == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        const auto equals = text.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = trimmed(std::string_view(text).substr(0, equals));
        const std::string value = trimmed(std::string_view(text).substr(equals + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
    }
    return true;
}

void enable(const std::string& path, const std::string& executable) {
    const std::filesystem::path target(path);
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) fail(error.value(), target.parent_path().string());
    const std::string text = entryText(executable);
    const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) fail(errno, temporary);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0) {
            if (errno == EINTR) continue;
            const int saved = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            fail(saved, temporary);
        }
        written += static_cast<std::size_t>(count);
    }
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    if (synced != 0 || closed != 0) {
        const int saved = synced != 0 ? synced : closed;
        ::unlink(temporary.c_str());
        fail(saved, temporary);
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        fail(saved, path);
    }
}

void disable(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno, path);
}

} // namespace tessaline::LoginItem
