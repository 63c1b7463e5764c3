/*
 * Checks the rows that show the state of each watched project. A StatusReport supplies the
 * projects and their settings, a scope built from that same report supplies the short names, and
 * an optional DryRunReport adds what the last tick found, matched to the rows by project key.
 * ProjectWatch::rows joins the three, and health() then sums up the count and the problems of one
 * row. The last test covers the wording of the problems by itself.
 */
#include "core/project_watch.h"
#include "fixture.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

using Health = ProjectWatch::Health;
using Problem = ProjectWatch::Problem;

StatusReport fixtureReport() {
    return StatusReport::parse(fixtureText("status/status.json"));
}

// Takes keys, default path and places from one report, so that the names in the rows agree with
// the projects the rows are made from.
ProjectScope scopeOf(const StatusReport& report) {
    return ProjectScope{report.reviewedProjectKeys(), report.gitlabProjectPath(), report.projectPlaces};
}

// The argument is pasted in as raw JSON, so it has to be the text of a whole array.
DryRunReport queue(std::string_view projects) {
    return DryRunReport::parse(R"({"decisions": [], "projects": )" + std::string(projects) + "}");
}

// Projects are listed even before a tick; only the count and the problems are missing, which makes
// their health unknown instead of ok.
TEST(ProjectWatch, RowsOfTheFixtureWithoutATick) {
    const StatusReport report = fixtureReport();
    const auto rows = ProjectWatch::rows(report, std::nullopt, scopeOf(report));
    ASSERT_EQ(rows.size(), 6u);

    EXPECT_EQ(rows[0], (ProjectWatch{"platform/api",
                                     "api",
                                     "GitLab · live · main, release/2.x",
                                     std::nullopt,
                                     {},
                                     "platform/api\nGitLab · gitlab.example.cz · účet gitlab-work"}));
    EXPECT_EQ(rows[1].name, "tessera");
    EXPECT_EQ(rows[1].detail, "GitHub · shadow · main");
    // The first line of the help is the key, with its host in lower case, while the second shows
    // the host as GitHub.com.
    EXPECT_EQ(rows[1].help, "github.com/loomfield/tessera\nGitHub · GitHub.com · účet github-oss");
    EXPECT_EQ(rows[2].detail, "GitLab · shadow · develop, main");
    // A project without target branches: forge and mode only.
    EXPECT_EQ(rows[4].detail, "Bitbucket · shadow");
    EXPECT_EQ(rows[4].id(), "bitbucket.org/tym/mobil");
    for (const ProjectWatch& row : rows) {
        EXPECT_EQ(row.health(), Health::unknown) << row.key;
        EXPECT_EQ(row.count, std::nullopt);
        EXPECT_TRUE(row.problems.empty());
    }
    EXPECT_EQ(Labels::projectNotChecked, "čeká na tick");
}

TEST(ProjectWatch, ChecksOfTheLastTick) {
    const StatusReport report = fixtureReport();
    // The checks cover a repeated key, combined errors, a check without target branches and one
    // whose branches differ from the report's.
    const DryRunReport tick = queue(R"([
        {"project": "platform/api", "targetBranches": ["main", "release/2.x"], "open": 0},
        {"project": "platform/api", "open": 9},
        {"project": "github.com/loomfield/tessera", "targetBranches": ["main"], "open": 4,
         "error": "403 Forbidden", "missingBranches": ["main"], "defaultBranch": "trunk", "fetchError": "timeout"},
        {"project": "účetnictví/fakturace", "open": 2, "fetchError": "could not resolve host"},
        {"project": "platform/web", "targetBranches": ["main", "develop"], "open": 3, "error": "gone"},
        {"project": "bitbucket.org/tym/mobil", "fetchError": "x", "missingBranches": []},
        {"project": "platform/docs", "missingBranches": ["release", "hotfix"]}
    ])");
    const auto rows = ProjectWatch::rows(report, tick, scopeOf(report));
    ASSERT_EQ(rows.size(), 6u);

    // The first check of a key counts.
    EXPECT_EQ(rows[0].count, "0 MR");
    EXPECT_TRUE(rows[0].problems.empty());
    EXPECT_EQ(rows[0].health(), Health::ok);

    // Error first, then missing branches, then the fetch error.
    EXPECT_EQ(rows[1].count, "4 MR");
    EXPECT_EQ(rows[1].problems,
              (std::vector<Problem>{
                  {"Nejde přečíst: 403 Forbidden", true},
                  {"V repozitáři není větev main (hlavní je trunk). Nastavení → Projekty → Větve.", false},
                  {"git fetch selhal, bot jede se starší kopií: timeout", false},
              }));
    // One problem flagged true is enough for failed, although the other two are only warnings and
    // a count is present.
    EXPECT_EQ(rows[1].health(), Health::failed);

    // This check names no target branches, which does not rule it out: its count is used, unlike
    // that of a check with different ones.
    EXPECT_EQ(rows[2].count, "2 MR");
    EXPECT_EQ(rows[2].health(), Health::warning);

    // Made with other target branches: nothing until the next tick.
    EXPECT_EQ(rows[3].count, std::nullopt);
    // The check's own error "gone" is dropped along with its count of 3, since both belong to
    // settings that no longer apply.
    EXPECT_TRUE(rows[3].problems.empty());
    EXPECT_EQ(rows[3].health(), Health::unknown);

    // No count, a fetch error, and an empty list of missing branches.
    EXPECT_EQ(rows[4].count, std::nullopt);
    EXPECT_EQ(rows[4].problems,
              (std::vector<Problem>{{"git fetch selhal, bot jede se starší kopií: x", false}}));
    EXPECT_EQ(rows[4].health(), Health::warning);

    EXPECT_EQ(rows[5].problems,
              (std::vector<Problem>{
                  {"V repozitáři nejsou větve release, hotfix. Nastavení → Projekty → Větve.", false}}));
    EXPECT_EQ(rows[5].health(), Health::warning);
}

// Both paths end in "web", so the names need the whole path. A forge without a display name is
// printed as it was read, and a project's own post mode overrides the one in the config: "b/web"
// is shadow although the config says live.
TEST(ProjectWatch, ForgesAndNames) {
    const StatusReport report = StatusReport::parse(R"({"config": {"post": {"mode": "live"}}, "projects": [
        {"path": "a/web", "key": "a/web", "forge": "gitea", "host": "git.example.org", "account": ""},
        {"path": "b/web", "key": "b/web", "forge": "gitlab", "host": "h", "account": "x", "postMode": "shadow"}
    ]})");
    const auto rows = ProjectWatch::rows(report, nullptr, scopeOf(report));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "a/web");
    EXPECT_EQ(rows[0].detail, "gitea · live");
    EXPECT_EQ(rows[0].help, "a/web\ngitea · git.example.org · účet ");
    EXPECT_EQ(rows[1].name, "b/web");
    EXPECT_EQ(rows[1].detail, "GitLab · shadow");
}

// The worst finding decides: a problem flagged true gives failed, other problems give warning, a
// bare count gives ok, and nothing at all gives unknown. In the last case the serious problem
// comes second, so looking at the first one alone would not do.
TEST(ProjectWatch, Health) {
    struct Case {
        std::optional<std::string> count;
        std::vector<Problem> problems;
        Health health;
    };
    for (const Case& c : std::vector<Case>{
             {std::nullopt, {}, Health::unknown},
             {"0 MR", {}, Health::ok},
             {std::nullopt, {{"a", false}}, Health::warning},
             {"1 MR", {{"a", false}, {"b", true}}, Health::failed},
         }) {
        ProjectWatch row;
        row.count = c.count;
        row.problems = c.problems;
        EXPECT_EQ(row.health(), c.health);
    }
}

// One missing branch takes the singular sentence and several the plural; the main branch is added
// in parentheses only when it is known.
TEST(ProjectWatch, ProblemTexts) {
    EXPECT_EQ(Labels::missingBranches({"main"}, std::nullopt),
              "V repozitáři není větev main. Nastavení → Projekty → Větve.");
    EXPECT_EQ(Labels::missingBranches({"a", "b", "c"}, "master"),
              "V repozitáři nejsou větve a, b, c (hlavní je master). Nastavení → Projekty → Větve.");
    // A name with nothing visible in it, such as a lone zero-width space, is treated like an
    // absent one, so no empty parentheses appear.
    for (const char* nothing : {"", "\u200B"})
        EXPECT_EQ(Labels::missingBranches({"main"}, std::string(nothing)),
                  "V repozitáři není větev main. Nastavení → Projekty → Větve.");
    EXPECT_EQ(Labels::projectUnreadable("404"), "Nejde přečíst: 404");
    EXPECT_EQ(Labels::mirrorNotFetched("e"), "git fetch selhal, bot jede se starší kopií: e");
}

} // namespace
