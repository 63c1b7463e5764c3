// The bot's `projects --json` report: every project the user's forge accounts
// can see, with the user's recent activity and whether the bot watches it.
#pragma once

#include "core/date.h"
#include "core/project_identity.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct ProjectChoices {
    // One project of the report; its identity is `key`.
    struct Choice {
        std::string key{}; // the path when the report gives none
        std::string path{};
        std::optional<std::string> account{};
        std::vector<std::string> alternatives{}; // ids of accounts that can see the project
        std::optional<std::string> forge{};
        std::optional<std::string> host{};
        std::optional<std::int64_t> gitlabId{};
        std::string name{}; // the path when the report gives none
        std::optional<Date> lastActivityAt{};
        bool member = true; // at least Developer: the bot can clone and approve
        std::int64_t authored = 0;
        std::int64_t reviewed = 0;
        bool watched = false;
        bool active = false;
        bool local = false;

        bool operator==(const Choice&) const = default;
        const std::string& id() const { return key; }
    };

    std::optional<Date> generatedAt{};
    std::optional<std::string> host{};
    std::optional<std::string> user{};
    std::int64_t activityDays = 30;
    std::vector<ProjectAccount> accounts{};
    std::vector<Choice> projects{};

    bool operator==(const ProjectChoices&) const = default;

    // Throws JSONParseError: the codec's own errors, or "projects report without
    // projects" (offset 0) when there is no "projects" array. Elements that cannot
    // be read are dropped; other members fall back to their defaults.
    static ProjectChoices parse(std::string_view text);

    // The watched projects, in report order.
    std::vector<Choice> watched() const;
    // Of those, the ones the bot cannot work in (not a member).
    std::vector<Choice> watchedWithoutAccess() const;
    // Accounts with a problem (an empty one too).
    std::vector<ProjectAccount> accountsWithProblem() const;
};

} // namespace tessaline
