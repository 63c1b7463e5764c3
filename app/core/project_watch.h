// The rows of the watched projects in the popover's overview: one per project
// the bot reviews, with its health, a detail line, the open merge requests of
// the last tick and one line per problem the tick found.
#pragma once

#include "core/dry_run_report.h"
#include "core/project_scope.h"
#include "core/status_report.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct ProjectWatch {
    struct Problem {
        std::string text;
        bool failed = false; // the bot could not read the project at all; else a warning

        const std::string& id() const { return text; }
        bool operator==(const Problem&) const = default;
    };

    enum class Health { ok, warning, failed, unknown };

    std::string key{};
    std::string name{};               // the short name among the reviewed projects
    std::string detail{};             // "GitLab · shadow · main, develop"
    std::optional<std::string> count; // "3 MR"; none without a usable check
    std::vector<Problem> problems{};  // error, missing branches, fetch error
    std::string help{};               // the key, then "<forge> · <host> · účet <account>"

    const std::string& id() const { return key; }
    bool operator==(const ProjectWatch&) const = default;

    // No problems: unknown without a count, else ok; any failed problem:
    // failed; otherwise warning.
    Health health() const;

    // One row per reviewed project, in report order. A check of the last tick
    // counts only when it used the project's current target branches.
    static std::vector<ProjectWatch>
    rows(const StatusReport& status, const std::optional<DryRunReport>& queue, const ProjectScope& scope);
    static std::vector<ProjectWatch> rows(const StatusReport& status, const DryRunReport* queue,
                                          const ProjectScope& scope);
};

namespace Labels {

// "V repozitáři není větev release (hlavní je main). Nastavení → Projekty → Větve."
std::string missingBranches(const std::vector<std::string>& branches,
                            const std::optional<std::string>& defaultBranch);
// "Nejde přečíst: <error>"
std::string projectUnreadable(std::string_view error);
// "git fetch selhal, bot jede se starší kopií: <error>"
std::string mirrorNotFetched(std::string_view error);
// Shown instead of the count of a project the bot has not checked yet.
inline constexpr std::string_view projectNotChecked = "čeká na tick";

} // namespace Labels

} // namespace tessaline
