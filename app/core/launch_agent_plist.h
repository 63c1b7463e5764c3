// The bot's launch agent: filling the property-list template that the bot
// checkout ships, reading an installed property list back, and telling from
// `launchctl list <label>` whether the job runs right now.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tessaline::LaunchAgentPlist {

// What an installed agent runs.
struct Program {
    std::string node;                      // first program argument: the Node executable
    std::string script;                    // second program argument: <checkout>/bin/tessaline
    std::optional<std::string> path;       // the agent's PATH, when set
    std::optional<std::string> stderrPath; // where the agent's standard error goes, when set
    std::optional<std::string> notifyApp;  // the agent's TESSA_NOTIFY_APP, when set

    // The folder two levels above the script: <checkout> for <checkout>/bin/tessaline.
    std::string repoPath() const;
    // True when both paths equal this program's exactly (no normalisation).
    bool runs(std::string_view script, std::string_view node) const;

    bool operator==(const Program&) const = default;
};

class ParseError : public std::runtime_error {
public:
    explicit ParseError(const std::string& description) : std::runtime_error(description) {}
    std::string description() const { return what(); }
};

// The variable through which the bot finds the program it runs as
// `<program> --notify <title> <message>`.
inline constexpr std::string_view notifyAppVariable = "TESSA_NOTIFY_APP";

// The template's placeholders, in the order in which they are replaced.
inline constexpr std::array<std::string_view, 4> placeholders{"__LABEL__", "__HOME__", "__NODE__",
                                                              "__REPO__"};

// Property lists above this size are refused unread. An agent's list is a few
// hundred bytes; the bound also keeps deeply nested input from exhausting the
// stack of the binary reader.
inline constexpr std::size_t maxSize = 64 * 1024;

// Replaces every occurrence of each placeholder, in the order above, by its
// value XML-escaped, so that any path gives a well-formed list whose values
// read back unchanged. A value containing a later placeholder is replaced
// again by the later step.
// A non-empty `notifyApp` is then added, XML-escaped, as notifyAppVariable
// at the head of the template's EnvironmentVariables dictionary (an empty
// "<dict/>" included; a template without one gets one as the first entry of
// its root dictionary). Where the template names the variable itself, the
// program's path replaces that value, so that the key stays single.
std::string render(std::string_view templateText, std::string_view label, std::string_view home,
                   std::string_view node, std::string_view repo, std::string_view notifyApp = {});

// Reads the file and parses it. A file that cannot be read throws
// std::filesystem::filesystem_error (a pipe, a device or a folder included,
// without waiting); a file above maxSize throws ParseError.
Program read(const std::filesystem::path& path);

// An XML or binary property list → Program. Throws ParseError with
// "not a property list dictionary", "ProgramArguments must list node and the
// bot script" or, above maxSize, "property list too large".
Program parse(std::string_view bytes);

// True when a line of the output, trimmed of spaces and tabs, starts with
// `"PID" = ` (launchctl lists a PID only while the job has a process).
bool jobRunning(std::string_view listOutput);

// The exit statuses of the launchctl tool that answer a question other than
// with 0 (loaded, done): the job is not loaded; the tool cannot tell, as its
// state cannot be reached (its folder refused, a lock held by another process
// past the wait, a state it cannot read), which is said on standard error.
inline constexpr int notLoadedStatus = 113;
inline constexpr int cannotTellStatus = 69;

} // namespace tessaline::LaunchAgentPlist
