#include "core/launch_agent_plist.h"

#include "core/safe_file.h"
#include "core/text.h"

#include <plist/plist.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tessaline::LaunchAgentPlist {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

constexpr const char* notADictionary = "not a property list dictionary";
constexpr const char* badArguments = "ProgramArguments must list node and the bot script";
constexpr const char* tooLarge = "property list too large";

std::string xmlEscaped(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string replacingAll(std::string_view text, std::string_view placeholder, std::string_view value) {
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    while (true) {
        const std::size_t at = text.find(placeholder, from);
        if (at == std::string_view::npos) break;
        out.append(text.substr(from, at - from));
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

std::optional<std::string> stringOf(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (text == nullptr) return std::string();
    return std::string(text, static_cast<std::size_t>(length));
}

// The PATH of a dictionary whose values are all texts; absent otherwise.
std::optional<std::string> environmentPath(plist_t environment) {
    if (environment == nullptr || plist_get_node_type(environment) != PLIST_DICT) return std::nullopt;
    plist_dict_iter iter = nullptr;
    plist_dict_new_iter(environment, &iter);
    bool allTexts = true;
    while (iter != nullptr) {
        plist_t value = nullptr;
        plist_dict_next_item(environment, iter, nullptr, &value);
        if (value == nullptr) break;
        if (plist_get_node_type(value) != PLIST_STRING) {
            allTexts = false;
            break;
        }
    }
    std::free(iter);
    if (!allTexts) return std::nullopt;
    return stringOf(plist_dict_get_item(environment, "PATH"));
}

// Removes the last component of a path, as a file URL would: trailing
// slashes are ignored, the root stays the root.
std::string parentPath(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    path.resize(slash);
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string Program::repoPath() const {
    return parentPath(parentPath(script));
}

bool Program::runs(std::string_view otherScript, std::string_view otherNode) const {
    return script == otherScript && node == otherNode;
}

std::string render(std::string_view templateText, std::string_view label, std::string_view home,
                   std::string_view node, std::string_view repo) {
    const std::array<std::string_view, 4> values{label, home, node, repo};
    std::string text(templateText);
    for (std::size_t i = 0; i < placeholders.size(); ++i)
        text = replacingAll(text, placeholders[i], xmlEscaped(values[i]));
    return text;
}

Program parse(std::string_view bytes) {
    if (bytes.size() > maxSize) throw ParseError(tooLarge);
    if (bytes.empty()) throw ParseError(notADictionary);

    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (raw == nullptr || plist_get_node_type(raw) != PLIST_DICT) throw ParseError(notADictionary);

    plist_t arguments = plist_dict_get_item(raw, "ProgramArguments");
    if (arguments == nullptr || plist_get_node_type(arguments) != PLIST_ARRAY) throw ParseError(badArguments);
    const std::uint32_t count = plist_array_get_size(arguments);
    if (count < 2) throw ParseError(badArguments);
    std::vector<std::string> texts;
    for (std::uint32_t i = 0; i < count; ++i) {
        auto text = stringOf(plist_array_get_item(arguments, i));
        if (!text) throw ParseError(badArguments);
        if (texts.size() < 2) texts.push_back(std::move(*text));
    }

    Program program;
    program.node = std::move(texts[0]);
    program.script = std::move(texts[1]);
    program.path = environmentPath(plist_dict_get_item(raw, "EnvironmentVariables"));
    program.stderrPath = stringOf(plist_dict_get_item(raw, "StandardErrorPath"));
    return program;
}

Program read(const std::filesystem::path& path) {
    std::string bytes;
    try {
        // Opened without blocking and as a regular file only: a pipe or a
        // device where the list should be fails at once.
        bytes = readFile(path.string(), maxSize);
    } catch (const FileAccessError& error) {
        if (error.code() == std::errc::file_too_large) throw ParseError(tooLarge);
        throw std::filesystem::filesystem_error("cannot read file", path, error.code());
    }
    return parse(bytes);
}

bool jobRunning(std::string_view listOutput) {
    constexpr std::string_view pidEntry = "\"PID\" = ";
    while (!listOutput.empty()) {
        const std::size_t end = listOutput.find('\n');
        std::string_view line = listOutput.substr(0, end);
        listOutput.remove_prefix(end == std::string_view::npos ? listOutput.size() : end + 1);
        if (trimmedSpacesAndTabs(line).starts_with(pidEntry)) return true;
    }
    return false;
}

} // namespace tessaline::LaunchAgentPlist
