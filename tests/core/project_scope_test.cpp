/*
 * Pins down how a ProjectScope turns an optional project key into labels, references and links. A
 * scope holds the reviewed keys, a default path that stands in for an absent key, and a map of
 * places by key, which stays empty unless a test fills it. Labels depend on what is reviewed, so
 * the same key can be shown in one scope and hidden in another. The last test hands scopes to
 * Labels::requestReference, which joins their label with a number.
 */
#include "core/labels_request_reference.h"
#include "core/project_scope.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// A typed constant, because the braced list in the first test needs elements of one type, which
// std::nullopt beside an optional string would not give.
const std::optional<std::string> none;

ProjectScope scopeOf(std::vector<std::string> reviewed, std::string defaultPath = "loomfield/loomfield") {
    return ProjectScope{std::move(reviewed), std::move(defaultPath), {}};
}

} // namespace

// With nothing reviewed, even a key other than the default gets no label, while details and links
// still fall back on the default path.
TEST(ProjectScope, EmptyScopeShowsNoLabels) {
    ProjectScope scope = scopeOf({});
    for (const auto& project : {none, std::optional<std::string>("g/app")}) {
        EXPECT_EQ(scope.label(project), std::nullopt);
        EXPECT_EQ(scope.chip(project), std::nullopt);
        EXPECT_EQ(scope.platform(project), std::nullopt);
        EXPECT_EQ(scope.initialChoice(project), std::nullopt);
    }
    EXPECT_EQ(scope.mr(5, none), "!5");
    EXPECT_FALSE(scope.isMultiple());
    EXPECT_EQ(scope.details(none), "loomfield/loomfield");
    EXPECT_EQ(scope.mergeRequestURL(none, 5, "git.loomfield.cz"),
              "https://git.loomfield.cz/loomfield/loomfield/-/merge_requests/5");
    // The space makes this host unusable in a URL, so the result is empty instead of a broken
    // link.
    EXPECT_EQ(scope.mergeRequestURL(none, 5, "bad host"), std::nullopt);
}

// The label is left out only for the default project: a key outside the reviewed list still gets
// one, as "other/tool" becomes "tool!3".
TEST(ProjectScope, SingleDefaultProjectNeedsNoLabel) {
    ProjectScope scope = scopeOf({"loomfield/loomfield"});
    EXPECT_FALSE(scope.shows(none));
    EXPECT_FALSE(scope.shows("loomfield/loomfield"));
    EXPECT_EQ(scope.mr(12, none), "!12");
    EXPECT_EQ(scope.label("other/tool"), "tool");
    EXPECT_EQ(scope.mr(3, "other/tool"), "tool!3");
}

TEST(ProjectScope, ShortNamesUseTheFewestTrailingComponents) {
    struct Case {
        std::vector<std::string> reviewed;
        std::string key;
        std::string shortName;
    } cases[] = {
        {{"g/app", "h/app"}, "g/app", "g/app"},
        {{"g/app", "h/app"}, "h/app", "h/app"},
        {{"g/app", "g/lib"}, "g/app", "app"},
        {{"a/b/c", "x/b/c"}, "a/b/c", "a/b/c"},
        {{"a/b/c"}, "a/b/c", "c"},
        {{"g/app", "app"}, "g/app", "g/app"},      // the shorter key ends in "app" alone
        {{"g/app", "app"}, "app", "app"},          // every length collides: the key itself
        {{"g/app", "h/app"}, "/x//app/", "x/app"}, // empty components add nothing
        {{"g/app"}, "k/app", "k/app"},             // a key not reviewed is compared with all
        {{"g/app", "h/lib"}, "///", ""},
        {{"g/app", ""}, "///", "///"}, // another key without components collides
    };
    // For "a/b/c" beside "x/b/c", "c" collides and so does "b/c", which leaves the whole key. The
    // key itself does not count as a collision.
    for (const Case& c : cases)
        EXPECT_EQ(scopeOf(c.reviewed).shortName(c.key), c.shortName) << c.key;
}

TEST(ProjectScope, PlacesAwayFromHomeNameTheirForge) {
    ProjectScope scope = scopeOf({"loomfield/loomfield", "github.com/o/weave"});
    // Places are stored under the same keys as in the reviewed list; a lookup with no key goes to
    // the default path's entry.
    scope.places["loomfield/loomfield"] = {"loomfield/loomfield", "loomfield/loomfield", std::nullopt,
                                           "gitlab", "git.loomfield.cz"};
    scope.places["github.com/o/weave"] = {"github.com/o/weave", "o/weave", "gh", "github", "github.com"};

    EXPECT_TRUE(scope.isMultiple());
    EXPECT_EQ(scope.chip("github.com/o/weave"), "weave · GitHub");
    EXPECT_EQ(scope.listName("github.com/o/weave"), "weave (GitHub)");
    EXPECT_EQ(scope.details("github.com/o/weave"), "GitHub · github.com\ngithub.com/o/weave");
    EXPECT_EQ(scope.chip(none), "loomfield");
    EXPECT_EQ(scope.listName("loomfield/loomfield"), "loomfield");
    EXPECT_EQ(scope.platform(none), std::nullopt);
    EXPECT_EQ(scope.details(none), "loomfield/loomfield");
    ASSERT_NE(scope.place(none), nullptr);
    EXPECT_EQ(scope.place(none)->host, "git.loomfield.cz");
    EXPECT_EQ(scope.place("nowhere"), nullptr);

    // The place wins over the host passed in, and the link uses its path "o/weave", not the key,
    // which already holds the host.
    EXPECT_EQ(scope.mergeRequestURL("github.com/o/weave", 8, "git.loomfield.cz"),
              "https://github.com/o/weave/pull/8");
    // Without a place the home host's GitLab page is built from the key.
    EXPECT_EQ(scope.mergeRequestURL("g/unknown", 8, "git.loomfield.cz"),
              "https://git.loomfield.cz/g/unknown/-/merge_requests/8");
}

// Both the number and the project must agree, after an absent key is replaced by the default path.
TEST(ProjectScope, SameMergeRequest) {
    ProjectScope scope = scopeOf({"loomfield/loomfield", "g/app"});
    EXPECT_TRUE(scope.isSame(7, none, 7, "loomfield/loomfield"));
    EXPECT_FALSE(scope.isSame(7, none, 8, none));
    EXPECT_FALSE(scope.isSame(7, "g/app", 7, none));
}

// The wanted key is kept if it is reviewed; otherwise the default path is chosen if reviewed, and
// failing that the first reviewed key.
TEST(ProjectScope, InitialChoice) {
    EXPECT_EQ(scopeOf({"a", "loomfield/loomfield"}).initialChoice("a"), "a");
    EXPECT_EQ(scopeOf({"a", "loomfield/loomfield"}).initialChoice("zzz"), "loomfield/loomfield");
    EXPECT_EQ(scopeOf({"a", "b"}).initialChoice("zzz"), "a");
    EXPECT_EQ(scopeOf({"a", "b"}).initialChoice(none), "a");
}

TEST(RequestReferenceLabel, LabelAndForgeNumber) {
    ProjectScope single = scopeOf({"loomfield/loomfield"});
    ProjectScope many = scopeOf({"loomfield/loomfield", "g/app"});
    EXPECT_EQ(Labels::requestReference(12, none, single, std::nullopt), "!12");
    EXPECT_EQ(Labels::requestReference(12, "g/app", many, std::string("github")), "app#12");
    // The forge name is matched exactly: "GitHub" is not "github", so the GitLab sign "!" stays.
    EXPECT_EQ(Labels::requestReference(12, none, many, std::string("GitHub")), "loomfield!12");
}
