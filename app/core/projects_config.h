// The accounts and watched projects of config.json: reading both shapes of
// the file, and writing an edited list of projects back into it.
//
// The new shape lists "accounts" and "projects" at the top level; the old one
// describes a single GitLab and its projects inside "gitlab". Writing always
// produces the top-level "projects" array, touching nothing else.
#pragma once

#include "core/config_document.h"
#include "core/json_value.h"
#include "core/project_identity.h"
#include "core/watched_project.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

// Why the projects cannot be written; description() is the text shown to the
// user as it stands (lower-case first letter included).
class ProjectsConfigError : public std::runtime_error {
public:
    enum class Kind { needsMigration, accountNeeded };

    // The old-shape keys still present in the file.
    static ProjectsConfigError needsMigration(std::vector<std::string> keys);
    // The new projects for which no listed account fits.
    static ProjectsConfigError accountNeeded(std::vector<std::string> keys);

    Kind kind() const { return kind_; }
    const std::vector<std::string>& keys() const { return keys_; }
    std::string description() const { return what(); }

    bool operator==(const ProjectsConfigError& other) const {
        return kind_ == other.kind_ && keys_ == other.keys_;
    }

private:
    ProjectsConfigError(Kind kind, std::vector<std::string> keys);
    Kind kind_;
    std::vector<std::string> keys_;
};

namespace ProjectsConfig {

enum class Shape { old, new_ };

// The id of the one account of a file that lists none.
inline constexpr std::string_view implicitAccountID = "default";

// New when the top-level "accounts" or "projects" is an array (of any length).
Shape shape(const JSONValue& config);

// "gitlab" / "host" when a string, else the built-in home host.
std::string homeHost(const JSONValue& config);

// The valid entries of "accounts" in order, else the implicit account.
std::vector<ProjectAccount> accounts(const JSONValue& config);

// "accounts" is an array with at least one element of any kind.
bool listsAccounts(const JSONValue& config);

// The watched projects in file order (entries sharing a key included). An
// old-shape file without a "gitlab" / "projects" array watches the default
// project alone.
std::vector<WatchedProject> watched(const JSONValue& config, std::string_view defaultPath);

// The entries of the top-level "projects" that resolve to the account.
std::vector<WatchedProject> projects(std::string_view accountID, const JSONValue& config);

// The old-shape keys present with a value other than null, in the order
// "gitlab.projects", "gitlab.projectId", "gitlab.cloneUrl", "gitlab.passTokenFile".
std::vector<std::string> oldShapeKeys(const JSONValue& config);

// The edit that writes the projects into the document: none when an old-shape
// file keeps its set of projects or a new-shape file with a "projects" array
// its very list, else the whole top-level "projects" array.
// Kept entries stay as they are, changed ones get only their changed fields,
// new ones are appended. Throws ProjectsConfigError.
ConfigChangeSet changes(const std::vector<WatchedProject>& projects, std::string_view defaultPath,
                        const JSONValue& config);

// The document with changes() applied. Throws ProjectsConfigError, and then
// nothing is to be written.
JSONValue apply(const std::vector<WatchedProject>& projects, std::string_view defaultPath,
                const JSONValue& config);

// An old-shape file whose set of projects would change: the bot has to turn
// it into the new shape first.
bool needsMigration(const std::vector<WatchedProject>& projects, std::string_view defaultPath,
                    const JSONValue& config);

} // namespace ProjectsConfig

// How an account can be removed.
struct AccountRemoval {
    // Watched projects use the account: the bot removes it with
    // "--with-projects" once the user confirms these keys.
    struct WithProjects {
        std::vector<std::string> keys{};
        bool operator==(const WithProjects&) const = default;
    };
    struct Direct {
        bool operator==(const Direct&) const = default;
    };
    // The implicit account of a file that lists none cannot be removed.
    struct Implicit {
        bool operator==(const Implicit&) const = default;
    };

    std::variant<WithProjects, Direct, Implicit> value = Direct{};

    bool operator==(const AccountRemoval&) const = default;

    static AccountRemoval withProjects(std::vector<std::string> keys) {
        return {WithProjects{std::move(keys)}};
    }
    static AccountRemoval direct() { return {Direct{}}; }
    static AccountRemoval implicit() { return {Implicit{}}; }

    const WithProjects* asWithProjects() const { return std::get_if<WithProjects>(&value); }
    bool isDirect() const { return std::holds_alternative<Direct>(value); }
    bool isImplicit() const { return std::holds_alternative<Implicit>(value); }

    // The caller passes an empty object when config.json cannot be read.
    static AccountRemoval plan(std::string_view accountID, const JSONValue& config);
};

} // namespace tessaline
