/*
 * Checks how a projects list is assembled from the report and the watched projects, then split by
 * account. rows() merges both sources, filters them by query and by a switch that shows idle
 * projects, and settles the account of each row. groups() takes such rows and sorts them under the
 * known accounts. The helpers build small reports and reduce rows to their keys, so the tests
 * compare order and content at once.
 */
#include "core/project_listing.h"

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::ProjectListing;

namespace {

// The key doubles as the path, and as the name unless one is given.
ProjectChoices::Choice choice(std::string key, bool active, std::optional<std::string> account = std::nullopt,
                              std::string name = "") {
    ProjectChoices::Choice c;
    c.key = key;
    c.path = key;
    c.name = name.empty() ? key : name;
    c.active = active;
    c.account = std::move(account);
    return c;
}

std::vector<std::string> keys(const std::vector<Row>& rows) {
    std::vector<std::string> result;
    for (const Row& row : rows)
        result.push_back(row.key);
    return result;
}

ProjectChoices report(std::vector<ProjectChoices::Choice> projects) {
    ProjectChoices choices;
    choices.projects = std::move(projects);
    return choices;
}

} // namespace

// B is watched but not in the report, so it leads. A follows because it is watched, and C, idle
// and unwatched, appears only with the switch on, in its report position before A. With no report
// at all the watched projects are listed in their own order.
TEST(ProjectListing, WatchedProjectsMissingFromTheReportComeFirst) {
    std::optional<ProjectChoices> choices = report({choice("C", false), choice("A", false)});
    std::vector<Watched> watched{{"A", "A", std::nullopt}, {"B", "B", std::nullopt}};
    EXPECT_EQ(keys(rows(choices, watched, "", false)), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(keys(rows(choices, watched, "", true)), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(keys(rows(std::nullopt, watched, "", false)), (std::vector<std::string>{"A", "B"}));
    // A row that comes from the watched list alone carries no report entry, so readers of a row
    // must check for it.
    EXPECT_EQ(rows(choices, watched, "", false)[0].choice, std::nullopt);
}

TEST(ProjectListing, ActiveProjectsShowWithoutTheSwitch) {
    std::optional<ProjectChoices> choices = report({choice("idle", false), choice("busy", true)});
    // The empty list is given its type because rows() works out the record type from this
    // argument.
    EXPECT_EQ(keys(rows(choices, std::vector<Watched>{}, "", false)), (std::vector<std::string>{"busy"}));
}

TEST(ProjectListing, QueryMatchesKeyOrNameWhateverTheSwitch) {
    std::optional<ProjectChoices> choices =
        report({choice("g/myapp", false), choice("g/lib", false, std::nullopt, "Žluťoučká Aplikace"),
                choice("g/x", true)});
    // A query looks through idle projects as well, even with the switch off, and hides active ones
    // that do not match. Whitespace around it is removed first, and letter case is ignored for
    // accented letters too.
    struct Case {
        const char* query;
        std::vector<std::string> keys;
    } cases[] = {
        {"APP", {"g/myapp"}},
        {"  \n", {"g/x"}}, // blanks are no query
        {" žluťoučká ", {"g/lib"}},
        {"ŽLUŤ", {"g/lib"}},
        {"zlut", {}}, // only case is ignored, not diacritics
        {"g/", {"g/myapp", "g/lib", "g/x"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keys(rows(choices, std::vector<Watched>{}, c.query, false)), c.keys) << c.query;
}

TEST(ProjectListing, WatchedAccountWinsOverTheReports) {
    std::optional<ProjectChoices> choices =
        report({choice("A", true, "report-acc"), choice("B", true, "report-acc")});
    // A is watched twice: it still gives one row, and the first entry's account counts. B is
    // watched without an account, so the report's account is used.
    std::vector<Watched> watched{{"A", "A", "mine"}, {"B", "B", std::nullopt}, {"A", "A", "second"}};
    auto listed = rows(choices, watched, "", false);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].account, "mine");
    EXPECT_EQ(listed[1].account, "report-acc");
}

// The watched records may be of any type with these three fields; further fields such as "other"
// are ignored. The callers' own project type can thus be passed without conversion.
TEST(ProjectListing, TakesAnyRecordWithKeyPathAndAccount) {
    struct Project {
        std::string key, path;
        std::optional<std::string> account;
        int other = 0;
    };
    std::vector<Project> watched{{"k", "p", "acc", 1}};
    auto listed = rows(std::nullopt, watched, "", false);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0], (Row{"k", "p", "acc", std::nullopt}));
    // With no report entry to supply a name, the path is shown.
    EXPECT_EQ(listed[0].name(), "p");
}

TEST(ProjectListing, GroupsByAccountThenTheRest) {
    // Groups follow the order of the accounts, not of the rows, and rows keep their order inside a
    // group. An account without rows gets no group. Rows with no account, or with one that is not
    // in the list, end up in a last group whose id is empty.
    std::vector<Row> rows{
        {"1", "1", "gh", std::nullopt}, {"2", "2", std::nullopt, std::nullopt},
        {"3", "3", "gl", std::nullopt}, {"4", "4", "unknown", std::nullopt},
        {"5", "5", "gh", std::nullopt},
    };
    std::vector<ProjectAccount> accounts{
        {"gl", "gitlab", "h"}, {"empty", "gitlab", "h"}, {"gh", "github", "github.com"}};
    auto result = groups(rows, accounts);
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].id(), "gl");
    EXPECT_EQ(keys(result[0].rows), (std::vector<std::string>{"3"}));
    EXPECT_EQ(result[1].id(), "gh");
    EXPECT_EQ(keys(result[1].rows), (std::vector<std::string>{"1", "5"}));
    EXPECT_EQ(result[2].id(), "");
    EXPECT_EQ(keys(result[2].rows), (std::vector<std::string>{"2", "4"}));
    // Without rows there is no closing group either, even though accounts exist.
    EXPECT_TRUE(groups({}, accounts).empty());
}
