// The set of projects the bot reviews, its default project and where each
// project lives: names merge requests for the user and decides when two records
// name the same merge request.
#pragma once

#include "core/project_identity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// Throughout, an absent project key stands for the default project: the
// project of an optional key p is p when present, else defaultPath.
struct ProjectScope {
    std::vector<std::string> reviewed{};          // keys, in the status report's order
    std::string defaultPath{};                    // also the default project's key
    std::map<std::string, ProjectPlace> places{}; // by project key

    bool operator==(const ProjectScope&) const = default;

    // The project of an optional key.
    std::string path(const std::optional<std::string>& project) const;
    const ProjectPlace* place(const std::optional<std::string>& project) const;

    // Equal iids in the same project (an absent project being the default one).
    bool isSame(std::int64_t iid1, const std::optional<std::string>& project1, std::int64_t iid2,
                const std::optional<std::string>& project2) const;

    // True when one of the jobs (anything with `iid` and an optional `project`,
    // such as BotState::InProgressJob) is that merge request.
    template <class Jobs>
    bool holds(const Jobs& jobs, std::int64_t iid, const std::optional<std::string>& project) const {
        for (const auto& job : jobs) {
            if (isSame(job.iid, job.project, iid, project)) return true;
        }
        return false;
    }

    bool isMultiple() const { return reviewed.size() > 1; }

    // A label is shown unless no project is reviewed or the only reviewed
    // project is this one.
    bool shows(const std::optional<std::string>& project) const;
    // The short project name shown beside a merge-request number.
    std::optional<std::string> label(const std::optional<std::string>& project) const;
    // The label, with " · <forge>" for a project away from home.
    std::optional<std::string> chip(const std::optional<std::string>& project) const;
    // "<label>!<iid>", or "!<iid>" without a label, whatever the forge.
    std::string mr(std::int64_t iid, const std::optional<std::string>& project) const;
    // The same names for a text composed with others: the project's name
    // (outside text) in an isolate of its own, our own parts beside it.
    std::string isolatedMr(std::int64_t iid, const std::optional<std::string>& project) const;
    std::optional<std::string> isolatedChip(const std::optional<std::string>& project) const;
    std::string isolatedListName(const std::string& key) const;
    // "<forge> · <host>" of a project away from home.
    std::optional<std::string> platform(const std::optional<std::string>& project) const;
    // Tooltip: the platform line (when there is one) and the path.
    std::string details(const std::optional<std::string>& project) const;

    // The fewest trailing "/"-components of the key that no other reviewed key
    // ends in; the key itself when every length collides.
    std::string shortName(const std::string& key) const;
    // The short name, with " (<forge>)" for a project away from home.
    std::string listName(const std::string& key) const;

    // The project preselected in a picker: the preferred one when reviewed, else
    // the default project when reviewed, else the first reviewed one.
    std::optional<std::string> initialChoice(const std::optional<std::string>& preferred) const;

    // The place's page, else the GitLab page on the home host.
    std::optional<std::string> mergeRequestURL(const std::optional<std::string>& project, std::int64_t iid,
                                               std::string_view homeHost) const;
};

} // namespace tessaline
