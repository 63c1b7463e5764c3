#include "model/login_item.h"

#include "control/process_context.h"
#include "core/bot_paths.h"
#include "core/safe_file.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tessaline::LoginItem {

namespace {

// Far beyond any desktop entry.
constexpr std::uint64_t entryLimit = 1024 * 1024;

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
    std::string content;
    try {
        content = readFile(path, entryLimit);
    } catch (const FileAccessError&) {
        return false; // missing, or not a file an autostart entry can be
    }
    std::string_view rest(content);
    bool inEntry = false;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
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
    try {
        writeFileAtomically(path, entryText(executable), FileAccess::shared);
    } catch (const FileAccessError& error) {
        fail(error.code().value(), error.path());
    }
}

void disable(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) fail(errno, path);
}

} // namespace tessaline::LoginItem
