/*
 * Checks how the JSON report of projects and accounts is read into ProjectChoices, and what
 * happens to parts that are missing or have the wrong type. A report without a project array is
 * refused with an exception, while a bad element inside it is dropped and a bad optional field
 * falls back to its default. The watched lists are then derived from the parsed projects.
 */
#include "core/json_value.h"
#include "core/project_choices.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace tessaline;

namespace {

std::string fixture(const std::string& name) { return fixtureText(name); }

// Wraps one element in a minimal report. If the element was dropped, the check fails and an empty
// Choice is returned, so front() is never called on an empty vector.
ProjectChoices::Choice onlyChoice(const char* element) {
    ProjectChoices report = ProjectChoices::parse(std::string(R"({"projects":[)") + element + "]}");
    EXPECT_EQ(report.projects.size(), 1u) << element;
    return report.projects.empty() ? ProjectChoices::Choice{} : report.projects.front();
}

} // namespace

TEST(ProjectChoices, ReadsTheBotsReport) {
    ProjectChoices report = ProjectChoices::parse(fixture("projects-report.json"));
    EXPECT_EQ(report.generatedAt, ISODate::parse("2025-03-07T10:15:30.123Z"));
    EXPECT_EQ(report.host, "git.loomfield.cz");
    EXPECT_EQ(report.user, "jnovak");
    EXPECT_EQ(report.activityDays, 45);

    // The size has to be asserted, not just expected, because the next line reads index 2.
    ASSERT_EQ(report.accounts.size(), 3u); // the account with a numeric host is dropped
    EXPECT_EQ(report.accounts[2].name, "Jan Novák");
    std::vector<std::string> problems;
    for (const auto& account : report.accountsWithProblem())
        problems.push_back(account.id);
    EXPECT_EQ(problems, (std::vector<std::string>{"gh-jan", "bb-team"}));

    ASSERT_EQ(report.projects.size(), 4u); // the numeric path is dropped
    const auto& home = report.projects[0];
    EXPECT_EQ(home.key, "loomfield/loomfield");
    EXPECT_EQ(home.gitlabId, 1412);
    EXPECT_EQ(home.lastActivityAt, ISODate::parse("2025-03-06T17:02:11Z"));
    EXPECT_TRUE(home.local);

    const auto& infra = report.projects[1];
    EXPECT_EQ(infra.key, "loomfield/infra");
    EXPECT_FALSE(infra.active);
    EXPECT_FALSE(infra.member);

    const auto& weave = report.projects[2];
    EXPECT_EQ(weave.alternatives, (std::vector<std::string>{"gh-jan", "gh-work", "gh-old"}));
    EXPECT_EQ(weave.lastActivityAt, std::nullopt);
    EXPECT_TRUE(weave.member);
    EXPECT_TRUE(weave.active);
    EXPECT_FALSE(weave.watched);

    EXPECT_TRUE(report.projects[3].member); // "yes" is not a bool
    EXPECT_EQ(report.projects[3].name, "team/warp");

    // Both lists keep report order. The infra project is watched but not a member, which puts it
    // in the second list too.
    std::vector<std::string> watched, blocked;
    for (const auto& choice : report.watched())
        watched.push_back(choice.key);
    for (const auto& choice : report.watchedWithoutAccess())
        blocked.push_back(choice.key);
    EXPECT_EQ(watched, (std::vector<std::string>{"loomfield/loomfield", "loomfield/infra"}));
    EXPECT_EQ(blocked, (std::vector<std::string>{"loomfield/infra"}));
}

// The root must be an object and its "projects" must be an array; everything else here raises the
// same message at offset 0.
TEST(ProjectChoices, RefusesReportsWithoutProjects) {
    for (const char* text : {"{}", R"({"projects":{}})", R"({"projects":null})", "[]", R"("projects")"}) {
        try {
            ProjectChoices::parse(text);
            // Reached only when parse() did not throw, so that a silently accepted report fails
            // the test.
            ADD_FAILURE() << text;
        } catch (const JSONParseError& error) {
            EXPECT_EQ(error.message(), "projects report without projects") << text;
            EXPECT_EQ(error.offset(), 0u);
        }
    }
    // Broken JSON raises the same exception type, so callers can handle both failures in one
    // place.
    EXPECT_THROW(ProjectChoices::parse(R"({"projects":[)"), JSONParseError);
}

TEST(ProjectChoices, DefaultsOfAnEmptyReport) {
    // A number written as a string is not converted, so the activity period stays at its default
    // of 30, and a date that cannot be read becomes a missing one.
    ProjectChoices report =
        ProjectChoices::parse(R"({"projects":[],"activityDays":"7","generatedAt":"yesterday"})");
    EXPECT_EQ(report, (ProjectChoices{std::nullopt, std::nullopt, std::nullopt, 30, {}, {}}));
}

TEST(ProjectChoices, ChoiceDefaults) {
    // Only the path is required: key and name are taken from it, membership is assumed, and
    // activity is not.
    ProjectChoices::Choice bare = onlyChoice(R"({"path":"g/app"})");
    EXPECT_EQ(bare, (ProjectChoices::Choice{.key = "g/app", .path = "g/app", .name = "g/app"}));
    EXPECT_TRUE(bare.member);
    EXPECT_FALSE(bare.active);

    // Without a boolean "active" the flag comes from authored plus reviewed being above zero: 0 +
    // 2 is active, but -1 + 1 is not. An explicit false beats any counts. The string "5" is
    // ignored, while 1.0 counts as the integer 1.
    struct Case {
        const char* element;
        bool active;
    } cases[] = {
        {R"({"path":"p","authored":0,"reviewed":2})", true},
        {R"({"path":"p","authored":5,"active":false})", false},
        {R"({"path":"p","authored":"5","reviewed":1.0})", true},
        {R"({"path":"p","authored":-1,"reviewed":1})", false},
        {R"({"path":"p","authored":1e300})", false}, // not an integer below 2^53
    };
    for (const Case& c : cases)
        EXPECT_EQ(onlyChoice(c.element).active, c.active) << c.element;

    // A key that is present but empty is kept; the path stands in only when the field is absent.
    EXPECT_EQ(onlyChoice(R"({"path":"p","key":"","name":""})").key, "");
    EXPECT_EQ(onlyChoice(R"({"path":"p","alternatives":"gh"})").alternatives, std::vector<std::string>{});
    // Strings are taken as they are. From an object the "account" string is used, or "id" when
    // that is missing or not a string; the number 5 and the empty object yield nothing.
    EXPECT_EQ(
        onlyChoice(
            R"({"path":"p","alternatives":["a",{"account":"b"},{"id":"c"},{"account":1,"id":"d"},5,{}]})")
            .alternatives,
        (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(ProjectChoices, DropsUnreadableElements) {
    // A project needs a string path. In the last element the first "path" is a number and decides,
    // so the later valid one does not rescue it.
    ProjectChoices report = ProjectChoices::parse(
        R"({"projects":[{"name":"x"},{"path":3},"g/app",{"path":"ok"},{"path":1,"path":"late"}]})");
    ASSERT_EQ(report.projects.size(), 1u);
    EXPECT_EQ(report.projects[0].path, "ok");
}
