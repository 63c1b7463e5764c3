/*
 * Covers how projects, merge requests and accounts are identified, and how they are shown to the
 * user. Keys are written and read as text, places turn into platform names and web addresses, and
 * accounts are read from JSON and given a title. Reading is strict throughout: input that does not
 * fit completely gives no value.
 */
#include "core/json_value.h"
#include "core/project_identity.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace tessaline;

// The short key needs the forge to be exactly "gitlab" and the host to equal the home host in any
// letter case. So "GitLab" with a capital gets the long form even on the home host. In the long
// form the host is lowercased and the path keeps its case.
TEST(ProjectKey, HomeGitLabProjectsAreKeyedByPathOthersByHostAndPath) {
    struct Case {
        const char* forge;
        const char* host;
        const char* path;
        const char* key;
    } cases[] = {
        {"gitlab", "Git.Loomfield.CZ", "g/app", "g/app"},
        {"github", "git.loomfield.cz", "g/app", "git.loomfield.cz/g/app"},
        {"GitLab", "git.loomfield.cz", "g/app", "git.loomfield.cz/g/app"},
        {"gitlab", "GitLab.Other.CZ", "Group/Repo", "gitlab.other.cz/Group/Repo"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectKey::make(c.forge, c.host, c.path, "git.loomfield.cz"), c.key)
            << c.forge << " " << c.host;
}

// An absent project writes the number alone, but an empty one still writes the separator. That
// "!12" is refused by parse(), so an empty project does not survive a round trip.
TEST(MergeRequestKey, Writes) {
    EXPECT_EQ(MergeRequestKey::string("g/r", 12), "g/r!12");
    EXPECT_EQ(MergeRequestKey::string(std::nullopt, 12), "12");
    EXPECT_EQ(MergeRequestKey::string("", 12), "!12");
    EXPECT_EQ(MergeRequestKey::string(std::nullopt, -3), "-3");
}

TEST(MergeRequestKey, ReadsOnlyWholeKeys) {
    using Ref = MergeRequestRef;
    // The split is at the last "!", so "a!b!7" is project "a!b" and number 7. The number may carry
    // one sign and must fill the rest of the text without spaces; values outside the signed 64-bit
    // range give nothing and are not clamped.
    struct Case {
        const char* text;
        std::optional<Ref> ref;
    } cases[] = {
        {"12", Ref{std::nullopt, 12}},
        {"g/r!12", Ref{"g/r", 12}},
        {"a!b!7", Ref{"a!b", 7}},
        {"+12", Ref{std::nullopt, 12}},
        {"-3", Ref{std::nullopt, -3}},
        {"g/r!-9223372036854775808", Ref{"g/r", INT64_MIN}},
        {"9223372036854775807", Ref{std::nullopt, INT64_MAX}},
        {"", std::nullopt},
        {"!12", std::nullopt},
        {"g/r!", std::nullopt},
        {"g/r!x", std::nullopt},
        {"g/r! 12", std::nullopt},
        {"g/r!12 ", std::nullopt},
        {"12a", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"g/r!9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"１２", std::nullopt}, // full-width digits are not ASCII digits
    };
    for (const Case& c : cases)
        EXPECT_EQ(MergeRequestKey::parse(c.text), c.ref) << c.text;
}

// Equality does not fill in a default: a reference without a project differs from one that names
// it. Code that wants them equal has to put the project in before comparing.
TEST(MergeRequestRef, AbsentProjectIsNotTheDefaultProjectsKey) {
    EXPECT_NE((MergeRequestRef{std::nullopt, 5}), (MergeRequestRef{"loomfield/loomfield", 5}));
    EXPECT_EQ((MergeRequestRef{"a", 5}), (MergeRequestRef{"a", 5}));
}

TEST(ProjectPlace, HomePlatformAndAddress) {
    ProjectPlace home{"g/app", "g/app", std::nullopt, "gitlab", "git.loomfield.cz"};
    EXPECT_TRUE(home.isHome());
    EXPECT_EQ(home.platform(), "GitLab · git.loomfield.cz");
    EXPECT_EQ(home.mergeRequestURL(3), "https://git.loomfield.cz/g/app/-/merge_requests/3");

    ProjectPlace away{"github.com/o/r", "o/r", "gh", "github", "github.com"};
    EXPECT_FALSE(away.isHome());
    EXPECT_EQ(away.platform(), "GitHub · github.com");
    EXPECT_EQ(away.mergeRequestURL(9), "https://github.com/o/r/pull/9");

    // A forge that is not recognised keeps its raw name, and its address takes the GitLab form.
    ProjectPlace unknown{"gitea.cz/o/r", "o/r", std::nullopt, "gitea", "gitea.cz"};
    EXPECT_EQ(unknown.platform(), "gitea · gitea.cz");
    EXPECT_EQ(unknown.mergeRequestURL(1), "https://gitea.cz/o/r/-/merge_requests/1");

    // The hash has to agree with equality, so adding the same place twice leaves one entry.
    std::unordered_set<ProjectPlace> set{home, away, home};
    EXPECT_EQ(set.size(), 2u);
}

// The id, forge and host must all be strings or there is no account. The others are optional: a
// numeric user becomes a missing one, whereas an empty problem is kept as an empty string,
// distinct from none.
TEST(ProjectAccount, ReadsFromJSON) {
    auto read = [](const char* text) { return ProjectAccount::from(JSONValue::parse(text)); };
    EXPECT_EQ(read(R"({"id":"a","forge":"gitlab","host":"h","user":"u","name":"N","problem":""})"),
              (ProjectAccount{"a", "gitlab", "h", "u", "N", ""}));
    EXPECT_EQ(read(R"({"id":"a","forge":"github","host":"h","user":7})"),
              (ProjectAccount{"a", "github", "h", std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_EQ(read(R"({"id":"a","forge":"gitlab","host":443})"), std::nullopt);
    EXPECT_EQ(read(R"({"id":"a","host":"h"})"), std::nullopt);
    EXPECT_EQ(read(R"(["a"])"), std::nullopt);
    // The first member of a key counts.
    EXPECT_EQ(read(R"({"id":"a","forge":"gitlab","host":1,"host":"h"})"), std::nullopt);
}

TEST(ProjectAccount, Titles) {
    // The last part of a title is the trimmed name, or the trimmed user when the name is blank or
    // missing. A name without a user is not shown, as the GitHub row has it, and a blank user
    // leaves only platform and host.
    struct Case {
        ProjectAccount account;
        const char* title;
    } cases[] = {
        {{"b", "bitbucket", "bitbucket.org", "  jan  ", " ", std::nullopt},
         "Bitbucket · bitbucket.org · jan"},
        {{"b", "bitbucket", "bitbucket.org", "jan", "Jan Novák", std::nullopt},
         "Bitbucket · bitbucket.org · Jan Novák"},
        {{"g", "github", "github.com", std::nullopt, "Jan", std::nullopt}, "GitHub · github.com"},
        {{"g", "gitlab", "git.cz", "\tjn\n", std::nullopt, std::nullopt}, "GitLab · git.cz · jn"},
        {{"x", "gitea", "gitea.cz", "", std::nullopt, std::nullopt}, "gitea · gitea.cz"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.account.title(), c.title);
}
