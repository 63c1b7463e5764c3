/*
 * Keeps the autostart entry on disk as the only state; nothing is cached between calls. Writing
 * goes from execArgument through stringValue into entryText, and enable puts the result in place.
 * programOf runs the same escapes backwards and compares with entryText, so writer and reader have
 * to change together. keepStable builds on both: it finds the running install's layout, reads
 * which program the entry starts, and calls enable only for a versioned path of that install.
 */
#include "model/login_item.h"

#include "control/process_context.h"
#include "control/update_install.h"
#include "core/bot_paths.h"
#include "core/safe_file.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tessaline::LoginItem {

namespace {

// Far beyond any desktop entry.
constexpr std::uint64_t entryLimit = 1024 * 1024;

// One of these in an argument makes execArgument quote all of it; "%" is not among them because it
// is doubled with or without quotes.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

[[noreturn]] void fail(int error, const std::string& path) {
    throw std::system_error(error, std::generic_category(), path);
}

// The carriage return is cut only at the end, so lines with CRLF ends still compare equal:
// "true\r" gives "true".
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

// The path /opt/a$b holds a reserved character and becomes "/opt/a\$b", quotes included; /opt/50%
// holds none and becomes /opt/50%% without quotes.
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

// The string escape runs over the finished argument, so "a\$b" is stored as "a\\$b". programOf
// accepts only this exact text: after a change here, entries written with the former text are no
// longer recognised and keepStable leaves them as they are.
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

// Only keys inside the [Desktop Entry] group count, and the first one that switches the entry off
// decides. A readable file with neither setting counts as enabled.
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
        // A last line without a line feed takes all that is left, which ends the loop.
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

// Decoding is lenient and the final comparison is strict: Exec="/usr/bin/x" decodes to /usr/bin/x,
// but entryText writes that path without quotes, so the result is absent.
std::optional<std::string> programOf(const std::string& path) {
    std::string content;
    try {
        content = readFile(path, entryLimit);
    } catch (const FileAccessError&) {
        return std::nullopt;
    }
    // An entry for an empty program serves as the template: "before" ends just past the five
    // characters of "Exec=", and "after" starts at the line feed that closes that line.
    const std::string head = entryText("");
    const std::string before = head.substr(0, head.find("Exec=") + 5);
    const std::string after = head.substr(head.find('\n', before.size()));
    if (!content.starts_with(before) || !content.ends_with(after) || content.size() < before.size() + after.size())
        return std::nullopt;
    const std::string_view value =
        std::string_view(content).substr(before.size(), content.size() - before.size() - after.size());
    // Undone in the order it was done: the string value's escapes, then the
    // argument's quotes and escapes, then the doubled "%".
    std::string argument;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            argument += value[i];
            continue;
        }
        const char next = value[++i];
        argument += next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    std::string_view inner(argument);
    const bool quoted = inner.size() >= 2 && inner.front() == '"' && inner.back() == '"';
    if (quoted) inner = inner.substr(1, inner.size() - 2);
    std::string program;
    // Skips the first character of a pair and appends the second: \$ gives $ inside quotes, and %%
    // gives %.
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (quoted && inner[i] == '\\' && i + 1 < inner.size()) ++i;
        else if (inner[i] == '%' && i + 1 < inner.size() && inner[i + 1] == '%') ++i;
        program += inner[i];
    }
    // Ours only when it is written back byte for byte.
    if (entryText(program) != content) return std::nullopt;
    return program;
}

bool keepStable(const std::string& path, const std::string& runningExecutable) {
    const auto layout = UpdateInstall::find(QString::fromStdString(runningExecutable));
    if (!layout) return false;
    const auto program = programOf(path);
    if (!program) return false;
    const std::string stable = layout->currentExecutable().toStdString();
    // <root>/versions/<v>/bin/tessaline: another path of this install.
    const std::string versions = layout->versionsFolder().toStdString() + "/";
    constexpr std::string_view inside = "/bin/tessaline";
    if (*program == stable || !program->starts_with(versions) || !program->ends_with(inside)) return false;
    // What lies between the two fixed parts: /r/versions/v1/bin/tessaline leaves v1, which must
    // then pass as a version folder's name before anything is written.
    const std::string version =
        program->substr(versions.size(), program->size() - versions.size() - inside.size());
    if (!UpdateInstall::isVersionFolderName(QString::fromStdString(version))) return false;
    enable(path, stable);
    return true;
}

} // namespace tessaline::LoginItem
