/*
 * Turns the status report and the last queue check into display rows, one per reviewed project.
 * For each project rows() builds the texts from the report, looks for a matching check, discards
 * one made for other branches, and takes the count and problems from what is left. health() is not
 * stored but derived from those two fields, so it follows any change to them. The Labels functions
 * word the problems in Czech.
 */
#include "core/project_watch.h"

#include "core/forge.h"
#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/numbers.h"
#include "core/text.h"

namespace tessaline {

ProjectWatch::Health ProjectWatch::health() const {
    // The count matters only without problems: a row with a warning and no count is a warning, not
    // unknown.
    if (problems.empty()) return count ? Health::ok : Health::unknown;
    for (const Problem& problem : problems) {
        if (problem.failed) return Health::failed;
    }
    return Health::warning;
}

std::vector<ProjectWatch> ProjectWatch::rows(const StatusReport& status,
                                             const std::optional<DryRunReport>& queue,
                                             const ProjectScope& scope) {
    return rows(status, queue ? &*queue : nullptr, scope);
}

std::vector<ProjectWatch> ProjectWatch::rows(const StatusReport& status, const DryRunReport* queue,
                                             const ProjectScope& scope) {
    std::vector<ProjectWatch> rows;
    rows.reserve(status.reviewedProjects.size());
    for (const StatusReport::ReviewedProject& project : status.reviewedProjects) {
        ProjectWatch row;
        row.key = project.key;

        auto mode = status.projectPostModes.find(project.key);
        // A project without a post mode of its own shows the report's general mode.
        const std::string& modeText = mode != status.projectPostModes.end() ? mode->second : status.mode();
        const std::string forge = forgeLabel(project.forge);
        std::vector<std::string> details;
        // The loop works on copies, so moving from `text` leaves `forge` intact for the help line
        // below. Skipping empty parts avoids a separator with nothing beside it.
        for (std::string text : {forge, modeText, joinedTexts(project.targetBranches, ", ")}) {
            if (!text.empty()) details.push_back(std::move(text));
        }
        row.detail = joinedTexts(details, " · ");
        row.name = scope.shortName(project.key);
        row.help = project.key + "\n" + forge + " · " + project.host + " · účet " + project.account;

        const DryRunReport::ProjectCheck* check = nullptr;
        if (queue != nullptr) {
            for (const DryRunReport::ProjectCheck& candidate : queue->projects) {
                // The first check for the key is used; later ones with the same key are ignored.
                if (candidate.project == project.key) {
                    check = &candidate;
                    break;
                }
            }
        }
        // A check made with other target branches says nothing about the
        // current configuration.
        if (check != nullptr && check->targetBranches && *check->targetBranches != project.targetBranches) {
            // A check that names no target branches is kept. Without a check the row has neither
            // count nor problems, so its health is unknown.
            check = nullptr;
        }
        if (check != nullptr) {
            if (check->open) row.count = formatInteger(*check->open) + " MR";
            // Only this problem is marked as failed, and it makes the whole row failed. An open
            // count of 3 with one missing branch gives "3 MR" and a warning.
            if (check->error) row.problems.push_back({Labels::projectUnreadable(*check->error), true});
            if (check->missingBranches && !check->missingBranches->empty()) {
                row.problems.push_back(
                    {Labels::missingBranches(*check->missingBranches, check->defaultBranch), false});
            }
            if (check->fetchError)
                row.problems.push_back({Labels::mirrorNotFetched(*check->fetchError), false});
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

namespace Labels {

std::string missingBranches(const std::vector<std::string>& branches,
                            const std::optional<std::string>& defaultBranch) {
    std::string text = "V repozitáři ";
    // Czech needs a different verb and noun for one branch than for several. An empty list would
    // take the plural form with no names, so rows() calls this only for a list with entries.
    text += branches.size() == 1 ? "není větev " + branches.front()
                                 : "nejsou větve " + joinedTexts(branches, ", ");
    // A default branch that shows nothing leaves no empty brackets.
    if (defaultBranch && !showsNothing(*defaultBranch)) text += " (hlavní je " + *defaultBranch + ")";
    text += ". Nastavení → Projekty → Větve.";
    return text;
}

// `error` is passed on as it came; leadIn() joins it to the Czech introduction.
std::string projectUnreadable(std::string_view error) {
    return leadIn("Nejde přečíst", error);
}

std::string mirrorNotFetched(std::string_view error) {
    return leadIn("git fetch selhal, bot jede se starší kopií", error);
}

} // namespace Labels

} // namespace tessaline
