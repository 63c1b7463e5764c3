// How to run `codex login` for the bot's own Codex home folder, and what the
// ended login process means.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

struct ProcessEnding;

namespace CodexLogin {

struct Plan {
    std::string executable;
    std::vector<std::string> arguments;             // always {"login"}
    std::map<std::string, std::string> environment; // exactly CODEX_HOME
    std::string home;                               // the bot's Codex home, standardized

    bool operator==(const Plan&) const = default;
};

// Why no plan can be made; description() is the text shown to the user.
class PlanError : public std::runtime_error {
public:
    enum class Kind { notInstalled, unusableHome, usersOwnCodexHome, cannotCreateHome };

    // The configured executable.
    static PlanError notInstalled(std::string executable);
    // The configured home, as written.
    static PlanError unusableHome(std::string home);
    static PlanError usersOwnCodexHome(std::string home);
    // The standardized home and the system's description of the error.
    static PlanError cannotCreateHome(std::string home, std::string error);

    Kind kind() const { return kind_; }
    const std::string& subject() const { return subject_; }
    const std::string& error() const { return error_; }
    std::string description() const { return what(); }

    bool operator==(const PlanError& other) const {
        return kind_ == other.kind_ && subject_ == other.subject_ && error_ == other.error_;
    }

private:
    PlanError(Kind kind, std::string subject, std::string error, const std::string& description);
    Kind kind_;
    std::string subject_;
    std::string error_;
};

// What plan() needs of the file system; tests give their own.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    // A regular file (after links) that the user may execute.
    virtual bool isExecutableFile(const std::string& path) const = 0;
    // Anything at the path (a dangling link counts).
    virtual bool exists(const std::string& path) const = 0;
    // Creates the folder and any missing parents with mode 0700; on failure
    // the system's description of the error.
    virtual std::optional<std::string> createFolder(const std::string& path) const = 0;
    // The path with symbolic links resolved as far as it exists.
    virtual std::string resolvingLinks(const std::string& path) const = 0;
};

// The real file system.
const FileSystem& systemFileSystem();

// The search of the executable search path for a command name.
using Locate = std::function<std::optional<std::string>(const std::string& command)>;

// `bin`: the configured executable (a name or a path); `home`: the configured
// Codex home of the bot; `userHome`: the user's home folder. May create the
// home folder (0700). Throws PlanError; checks run in this order: executable,
// usable home, not the user's own ~/.codex (also through links), creation.
Plan plan(const std::string& bin, const std::string& home, const std::string& userHome, const Locate& locate,
          const FileSystem& fileSystem = systemFileSystem());

// Removes repeated separators and "." components, resolves ".." components
// and drops a trailing separator of an absolute path.
std::string standardizedPath(std::string_view path);

struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
struct Finished {
    bool operator==(const Finished&) const = default;
};
using Outcome = std::variant<Failed, Finished>;

// Exit status 0: finished; any other ending: failed, "codex login " and the
// ending in words.
Outcome outcome(const ProcessEnding& ending);

} // namespace CodexLogin
} // namespace tessaline
