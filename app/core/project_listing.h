// The rows and account groups of the settings list of projects: the projects
// report merged with the user's edited list of watched projects.
#pragma once

#include "core/project_choices.h"
#include "core/project_identity.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::ProjectListing {

// What the listing needs of a watched project of the configuration.
struct Watched {
    std::string key{};
    std::string path{};
    std::optional<std::string> account{};
    bool operator==(const Watched&) const = default;
};

struct Row {
    std::string key{};
    std::string path{};
    std::optional<std::string> account{};
    std::optional<ProjectChoices::Choice> choice{}; // absent: watched, but not in the report

    bool operator==(const Row&) const = default;
    const std::string& id() const { return key; }
    // The choice's name, else the path.
    const std::string& name() const { return choice ? choice->name : path; }
};

struct Group {
    std::optional<ProjectAccount> account{}; // absent: the group of other projects
    std::vector<Row> rows{};

    bool operator==(const Group&) const = default;
    std::string id() const { return account ? account->id : std::string(); }
};

// Watched projects missing from the report first (in watched order), then the
// report's projects. A non-blank query keeps the rows whose key or name
// contains it (case-insensitively); otherwise `showAll` keeps every row, and
// without it only watched and active projects remain.
std::vector<Row> rows(const std::optional<ProjectChoices>& choices, const std::vector<Watched>& watched,
                      std::string_view query, bool showAll);

// Any list of records with `key`, `path` and `account` (the watched projects
// of the configuration).
template <class Project>
requires requires(const Project& p) {
    Watched{p.key, p.path, p.account};
}
std::vector<Row> rows(const std::optional<ProjectChoices>& choices, const std::vector<Project>& watched,
                      std::string_view query, bool showAll) {
    std::vector<Watched> light;
    light.reserve(watched.size());
    for (const Project& project : watched)
        light.push_back(Watched{project.key, project.path, project.account});
    return rows(choices, light, query, showAll);
}

// One group per account that has rows (in account order), then one group
// without an account for the rest.
std::vector<Group> groups(const std::vector<Row>& rows, const std::vector<ProjectAccount>& accounts);

} // namespace tessaline::ProjectListing
