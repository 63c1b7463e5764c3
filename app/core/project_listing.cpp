/*
 * Merges a report's projects with the watched ones into one list of rows, and splits such a list
 * by account. rows() indexes the watched projects by key, builds the report's rows with the help
 * of that index, puts the unreported watched projects in front and filters last. groups() works on
 * finished rows alone, so it can take a filtered list without the report.
 */
#include "core/project_listing.h"

#include "core/text.h"

#include <algorithm>
#include <map>
#include <set>

namespace tessaline::ProjectListing {

std::vector<Row> rows(const std::optional<ProjectChoices>& choices, const std::vector<Watched>& watched,
                      std::string_view query, bool showAll) {
    // A key listed twice counts with its first project.
    std::map<std::string, const Watched*> byKey;
    for (const Watched& project : watched)
        byKey.emplace(project.key, &project);

    std::vector<Row> reportRows;
    std::set<std::string> reportKeys;
    if (choices) {
        for (const ProjectChoices::Choice& choice : choices->projects) {
            auto own = byKey.find(choice.key);
            // An account set on the watched project wins over the report's; without one the
            // report's account stays.
            std::optional<std::string> account =
                own != byKey.end() && own->second->account ? own->second->account : choice.account;
            reportRows.push_back(Row{choice.key, choice.path, std::move(account), choice});
            reportKeys.insert(choice.key);
        }
    }

    std::vector<Row> all;
    for (const Watched& project : watched)
        if (!reportKeys.contains(project.key))
            all.push_back(Row{project.key, project.path, project.account, std::nullopt});
    all.insert(all.end(), std::make_move_iterator(reportRows.begin()),
               std::make_move_iterator(reportRows.end()));

    std::string needle = lowercased(trimmed(query));
    std::vector<Row> result;
    for (Row& row : all) {
        bool keep;
        // A query replaces the other test, so it also finds inactive, unwatched projects while
        // showAll is false.
        if (!needle.empty())
            keep = lowercased(row.key).find(needle) != std::string::npos ||
                   lowercased(row.name()).find(needle) != std::string::npos;
        else
            keep = showAll || byKey.contains(row.key) || (row.choice && row.choice->active);
        if (keep) result.push_back(std::move(row));
    }
    return result;
}

std::vector<Group> groups(const std::vector<Row>& rows, const std::vector<ProjectAccount>& accounts) {
    std::vector<Group> result;
    for (const ProjectAccount& account : accounts) {
        Group group{account, {}};
        for (const Row& row : rows)
            if (row.account == account.id) group.rows.push_back(row);
        if (!group.rows.empty()) result.push_back(std::move(group));
    }
    Group others{std::nullopt, {}};
    for (const Row& row : rows) {
        // An account id missing from `accounts` counts as unknown, like an absent one, so such a
        // row still reaches the last group.
        bool known =
            row.account && std::any_of(accounts.begin(), accounts.end(),
                                       [&](const ProjectAccount& a) { return a.id == *row.account; });
        if (!known) others.rows.push_back(row);
    }
    if (!others.rows.empty()) result.push_back(std::move(others));
    return result;
}

} // namespace tessaline::ProjectListing
