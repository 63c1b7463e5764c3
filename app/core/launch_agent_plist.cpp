/*
 * Writes and reads the property list of the bot's launch agent, and tells from a job listing
 * whether the job runs. render fills a template as plain text, which keeps its layout, and adds
 * the notifier's path last through withNotifyApp. In the other direction read loads a file and
 * hands its bytes to parse, which checks the structure and returns a Program. Content that does
 * not fit is reported as ParseError, while a file that cannot be read gives a filesystem_error.
 */
#include "core/launch_agent_plist.h"

#include "core/property_list.h"
#include "core/safe_file.h"
#include "core/text.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace tessaline::LaunchAgentPlist {

namespace {

constexpr const char* notADictionary = "not a property list dictionary";
constexpr const char* badArguments = "ProgramArguments must list node and the bot script";
constexpr const char* tooLarge = "property list too large";

// Values go into XML text, where a bare ampersand or angle bracket would break the list. Each
// input character is handled once, so the ampersand of an entity just written is not escaped
// again.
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

// The search goes on behind each match in the input, not in the output, so a value that contains
// the placeholder is not expanded again. The placeholder must not be empty: an empty one would
// match without moving on.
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

// Removes the last component of a path, as a file URL would: trailing
// slashes are ignored, the root stays the root.
std::string parentPath(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    path.resize(slash);
    // Doubled slashes leave one at the end after the cut: "/a//b" is cut to "/a/" and ends as
    // "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool isXMLSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where the entries of the dictionary opened right after `at` begin: just
// behind its "<dict>", with the white space that follows it (the
// template's indentation); none when no "<dict>" comes next.
std::optional<std::pair<std::size_t, std::string_view>> dictionaryAfter(std::string_view text,
                                                                        std::size_t at) {
    constexpr std::string_view open = "<dict>";
    while (at < text.size() && isXMLSpace(text[at]))
        ++at;
    // The tag must match exactly. At the end of the text substr gives an empty view, which does
    // not match; a position beyond the end would throw.
    if (text.substr(at, open.size()) != open) return std::nullopt;
    const std::size_t inside = at + open.size();
    std::size_t end = inside;
    while (end < text.size() && isXMLSpace(text[end]))
        ++end;
    // The white space is a view into the caller's text, so it has to be copied before that text is
    // changed.
    return std::pair{inside, text.substr(inside, end - inside)};
}

std::size_t afterSpace(std::string_view text, std::size_t at) {
    while (at < text.size() && isXMLSpace(text[at]))
        ++at;
    return at;
}

// Where the text value that starts at `at` ("<string>…</string>" or
// "<string/>") ends; none when no text value starts there.
std::optional<std::size_t> textValueEnd(std::string_view text, std::size_t at) {
    constexpr std::string_view empty = "<string/>";
    constexpr std::string_view open = "<string>";
    constexpr std::string_view close = "</string>";
    if (text.substr(at, empty.size()) == empty) return at + empty.size();
    if (text.substr(at, open.size()) != open) return std::nullopt;
    const std::size_t end = text.find(close, at + open.size());
    if (end == std::string_view::npos) return std::nullopt;
    return end + close.size();
}

// Puts the variable into the environment dictionary by editing the text: an empty dictionary is
// replaced, a filled one gets the entry or a new value, and without the key a new dictionary goes
// into the root. A template with none of these places comes back unchanged.
std::string withNotifyApp(std::string text, std::string_view notifyApp) {
    constexpr std::string_view environmentKey = "<key>EnvironmentVariables</key>";
    constexpr std::string_view emptyDictionary = "<dict/>";
    const std::string entry = "<key>" + std::string(notifyAppVariable) + "</key>";
    const std::string value = "<string>" + xmlEscaped(notifyApp) + "</string>";
    if (const std::size_t key = text.find(environmentKey); key != std::string::npos) {
        const std::size_t at = afterSpace(text, key + environmentKey.size());
        if (std::string_view(text).substr(at, emptyDictionary.size()) == emptyDictionary) {
            text.replace(at, emptyDictionary.size(), "<dict>" + entry + value + "</dict>");
            return text;
        }
        if (const auto dictionary = dictionaryAfter(text, at)) {
            const auto [inside, indent] = *dictionary;
            // A template that names the variable itself: the program's path
            // takes the place of its value, since a key may appear only once.
            const std::size_t end = text.find("</dict>", inside);
            const std::size_t named = text.find(entry, inside);
            // A match behind the closing tag lies outside this dictionary and does not count.
            if (named != std::string::npos && named < end) {
                const std::size_t start = afterSpace(text, named + entry.size());
                // If no text value follows the key, the template stays as it is; inserting the
                // entry as well would repeat the key.
                if (const auto stop = textValueEnd(text, start)) text.replace(start, *stop - start, value);
                return text;
            }
            // The entry goes in front of the existing ones. Both copies of the indentation are
            // made before insert changes the text they are taken from.
            text.insert(inside, std::string(indent) + entry + std::string(indent) + value);
        }
        return text;
    }
    const std::size_t plist = text.find("<plist");
    // A missing plist tag passes its npos on to close, so the one test below covers both searches.
    const std::size_t close = plist == std::string::npos ? plist : text.find('>', plist);
    if (close == std::string::npos) return text;
    if (const auto root = dictionaryAfter(text, close + 1)) {
        const auto [inside, indent] = *root;
        text.insert(inside,
                    std::string(indent) + std::string(environmentKey) + "<dict>" + entry + value + "</dict>");
    }
    return text;
}

} // namespace

std::string Program::repoPath() const {
    // Goes up two levels, from the script to its directory and on to the parent:
    // "/srv/bot/dist/main.js" gives "/srv/bot".
    return parentPath(parentPath(script));
}

bool Program::runs(std::string_view otherScript, std::string_view otherNode) const {
    // Paths are compared as text, so two spellings of one file, such as "/a/b" and "/a//b", count
    // as different.
    return script == otherScript && node == otherNode;
}

std::string render(std::string_view templateText, std::string_view label, std::string_view home,
                   std::string_view node, std::string_view repo, std::string_view notifyApp) {
    // Paired with placeholders by index: both must keep the same order, and a placeholder added
    // there needs a value here.
    const std::array<std::string_view, 4> values{label, home, node, repo};
    std::string text(templateText);
    for (std::size_t i = 0; i < placeholders.size(); ++i)
        text = replacingAll(text, placeholders[i], xmlEscaped(values[i]));
    // Added after the placeholders, so that the path is taken as it is.
    if (!notifyApp.empty()) text = withNotifyApp(std::move(text), notifyApp);
    return text;
}

Program parse(std::string_view bytes) {
    if (bytes.size() > maxSize) throw ParseError(tooLarge);
    if (bytes.empty()) throw ParseError(notADictionary);

    // Whatever the checks of the reader refuse is no property list here.
    PropertyList::Value root;
    try {
        // The reader's own error type is turned into ParseError, so callers need not know it.
        root = PropertyList::parse(bytes);
    } catch (const PropertyList::Error&) {
        throw ParseError(notADictionary);
    }
    if (root.kind != PropertyList::Value::Kind::dictionary) throw ParseError(notADictionary);

    const PropertyList::Value* arguments = root.member("ProgramArguments");
    // The null test has to come first, as the later ones use the pointer. Two items are the
    // minimum; further arguments are allowed.
    if (arguments == nullptr || arguments->kind != PropertyList::Value::Kind::array ||
        arguments->items.size() < 2)
        throw ParseError(badArguments);
    for (const PropertyList::Value& item : arguments->items) {
        if (!item.isText()) throw ParseError(badArguments);
    }

    Program program;
    // Meaning goes by position: node first, the script second. Later arguments had to be texts
    // too, but are not kept.
    program.node = arguments->items[0].text;
    program.script = arguments->items[1].text;
    // PATH of a dictionary whose values are all texts; absent otherwise.
    const PropertyList::Value* environment = root.member("EnvironmentVariables");
    if (environment != nullptr && environment->kind == PropertyList::Value::Kind::dictionary &&
        std::all_of(environment->members.begin(), environment->members.end(),
                    [](const PropertyList::Member& member) { return member.value.isText(); })) {
        if (const PropertyList::Value* path = environment->member("PATH")) program.path = path->text;
        // Shares the condition on the whole dictionary: a single value that is not text leaves
        // notifyApp unset as well.
        if (const PropertyList::Value* app = environment->member(notifyAppVariable))
            program.notifyApp = app->text;
    }
    const PropertyList::Value* stderrPath = root.member("StandardErrorPath");
    // Unlike wrong ProgramArguments, a missing or mistyped path is no error; the field just stays
    // unset.
    if (stderrPath != nullptr && stderrPath->isText()) program.stderrPath = stderrPath->text;
    return program;
}

Program read(const std::filesystem::path& path) {
    std::string bytes;
    try {
        // Opened without blocking and as a regular file only: a pipe or a
        // device where the list should be fails at once.
        bytes = readFile(path.string(), maxSize);
    } catch (const FileAccessError& error) {
        // An oversized file gives the same ParseError as oversized bytes in parse. Other failures
        // keep their code and the path, so a caller can tell an unreadable file from a bad list.
        if (error.code() == std::errc::file_too_large) throw ParseError(tooLarge);
        throw std::filesystem::filesystem_error("cannot read file", path, error.code());
    }
    return parse(bytes);
}

// Looks for the "PID" line that launchctl prints for a job whose process is running; empty output
// means not running.
bool jobRunning(std::string_view listOutput) {
    constexpr std::string_view pidEntry = "\"PID\" = ";
    while (!listOutput.empty()) {
        const std::size_t end = listOutput.find('\n');
        std::string_view line = listOutput.substr(0, end);
        // A last line without a newline uses up the rest, which ends the loop.
        listOutput.remove_prefix(end == std::string_view::npos ? listOutput.size() : end + 1);
        // The entry must open the line once its indentation is trimmed, so the same text further
        // along, inside another value, does not count.
        if (trimmedSpacesAndTabs(line).starts_with(pidEntry)) return true;
    }
    return false;
}

} // namespace tessaline::LaunchAgentPlist
