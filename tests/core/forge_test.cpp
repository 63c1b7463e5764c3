/*
 * Pins down the fixed codes, labels and addresses the program uses for code hosting services,
 * assistant providers and review scopes. Enumerators turn into text with rawValue and back with
 * fromRaw, which answers nullopt for a string it does not know. Address builders are compared with
 * complete strings, and they report input that cannot form an address as nullopt. The tests share
 * no state, so their order does not matter.
 */
#include "core/forge.h"

#include <gtest/gtest.h>

using namespace tessaline;

TEST(Forge, RawValuesAreExactLowerCaseCodes) {
    // fromRaw has to undo rawValue for each entry of allForges, so a forge added to the list with
    // only one of the two mappings fails here.
    for (Forge forge : allForges)
        EXPECT_EQ(fromRaw<Forge>(rawValue(forge)), forge);
    // A label is not a code: matching is case-sensitive, and the empty string has no default
    // forge.
    EXPECT_EQ(fromRaw<Forge>("GitHub"), std::nullopt);
    EXPECT_EQ(fromRaw<Forge>(""), std::nullopt);
    EXPECT_EQ(fromRaw<Forge>("gitea"), std::nullopt);
}

TEST(Forge, LabelOfCodeKnowsOnlyTheThreeCodes) {
    struct Case {
        const char* code;
        const char* label;
    } cases[] = {
        {"gitlab", "GitLab"}, {"github", "GitHub"}, {"bitbucket", "Bitbucket"},
        {"GitLab", "GitLab"}, {"gitea", "gitea"},   {"", ""},
    };
    // forgeLabel hands back a string it does not know, so "gitea" stays "gitea" and the empty code
    // gives an empty label.
    for (const Case& c : cases)
        EXPECT_EQ(forgeLabel(c.code), c.label) << c.code;
}

TEST(Forge, SameHostIgnoresCase) {
    EXPECT_TRUE(sameHost("GitLab.Example.COM", "gitlab.example.com"));
    // Č and č differ in their UTF-8 bytes (C4 8C and C4 8D), so folding only ASCII letters would
    // fail this line.
    EXPECT_TRUE(sameHost("GITLAB.ČVUT.CZ", "gitlab.čvut.cz"));
    EXPECT_FALSE(sameHost("gitlab.example.com", "gitlab.example.org"));
}

TEST(Forge, TokenPages) {
    EXPECT_EQ(tokenPage(Forge::gitlab, "git.firma.cz"),
              "https://git.firma.cz/-/user_settings/personal_access_tokens?name=tessaline&scopes=api");
    EXPECT_EQ(tokenPage(Forge::github, "github.com"),
              "https://github.com/settings/tokens/new?scopes=repo&description=tessaline");
    // Bitbucket's page does not depend on the host: even one with spaces, which the other two
    // forges refuse below, gives the same address.
    auto bitbucket = tokenPage(Forge::bitbucket, "anything at all");
    // Stops the test here if there is no page, because the arrow further down dereferences the
    // optional.
    ASSERT_TRUE(bitbucket);
    EXPECT_EQ(bitbucket, tokenPage(Forge::bitbucket, "bitbucket.org"));
    EXPECT_TRUE(bitbucket->starts_with("https://id.atlassian.com/"));
    // Hosts that cannot form an address give no page.
    for (const char* host : {"", "git lab.cz", "gitlab.cz\n", "gít.cz", "a%zz"}) {
        // In turn the hosts are empty, hold a space, a line feed, a letter outside ASCII, and a
        // percent sign without two hex digits after it.
        EXPECT_EQ(tokenPage(Forge::gitlab, host), std::nullopt) << host;
        EXPECT_EQ(tokenPage(Forge::github, host), std::nullopt) << host;
    }
}

TEST(Forge, MergeRequestAddresses) {
    struct Case {
        const char* forge;
        const char* url;
    } cases[] = {
        {"gitlab", "https://gitlab.com/group/app/-/merge_requests/42"},
        {"github", "https://gitlab.com/group/app/pull/42"},
        {"bitbucket", "https://gitlab.com/group/app/pull-requests/42"},
        {"", "https://gitlab.com/group/app/-/merge_requests/42"},
        {"gitea", "https://gitlab.com/group/app/-/merge_requests/42"},
        {"GitHub", "https://gitlab.com/group/app/-/merge_requests/42"},
    };
    // The text overload falls back to GitLab's address form for an unknown code, which includes
    // the empty one and the capitalised "GitHub".
    for (const Case& c : cases)
        EXPECT_EQ(mergeRequestURL(std::string_view(c.forge), "gitlab.com", "group/app", 42), c.url)
            << c.forge;
    EXPECT_EQ(mergeRequestURL(Forge::github, "github.com", "o/r", 7), "https://github.com/o/r/pull/7");
    // Host and path are used as given: nothing is escaped, so a space breaks the address.
    EXPECT_EQ(mergeRequestURL(Forge::gitlab, "gitlab.com", "my group/app", 1), std::nullopt);
    EXPECT_EQ(mergeRequestURL(Forge::gitlab, "", "group/app", 1), std::nullopt);
    // A port is kept, and %2F stays as it is; escaping the path again would make it %252F.
    EXPECT_EQ(mergeRequestURL(Forge::gitlab, "gitlab.com:8443", "g/a%2Fb", 1),
              "https://gitlab.com:8443/g/a%2Fb/-/merge_requests/1");
}

TEST(Forge, SuggestedHostsAndBitbucketScopes) {
    EXPECT_EQ(suggestedHost(Forge::gitlab), "gitlab.com");
    EXPECT_EQ(suggestedHost(Forge::github), "github.com");
    EXPECT_EQ(suggestedHost(Forge::bitbucket), "bitbucket.org");
    // Only the two ends are fixed, so a scope may be added between them but not before the first
    // or after the last.
    EXPECT_EQ(bitbucketScopes.front(), "read:user:bitbucket");
    EXPECT_EQ(bitbucketScopes.back(), "read:pipeline:bitbucket");
}

TEST(Provider, TablesAndRawValues) {
    EXPECT_EQ(fromRaw<Provider>("claude"), Provider::claude);
    EXPECT_EQ(fromRaw<Provider>("codex"), Provider::codex);
    EXPECT_EQ(fromRaw<Provider>("Claude"), std::nullopt);
    EXPECT_EQ(title(Provider::claude), "Claude");
    EXPECT_EQ(cliTitle(Provider::claude), "Claude Code");
    EXPECT_EQ(cliTitle(Provider::codex), "Codex");
    EXPECT_EQ(effortLevels(Provider::claude),
              (std::vector<std::string>{"low", "medium", "high", "xhigh", "max"}));
    EXPECT_EQ(effortLevels(Provider::codex).back(), "ultra");
    EXPECT_FALSE(acceptsOtherEfforts(Provider::claude));
    EXPECT_TRUE(acceptsOtherEfforts(Provider::codex));
    EXPECT_EQ(capabilities(Provider::claude), (ProviderCapabilities{true, true, true, true}));
    // Codex is compared with the default value of ProviderCapabilities, so changing a member's
    // default changes what this line demands.
    EXPECT_EQ(capabilities(Provider::codex), ProviderCapabilities{});
}

TEST(ReviewScope, RawValuesAndTitles) {
    for (ReviewScope scope : allReviewScopes)
        EXPECT_EQ(fromRaw<ReviewScope>(rawValue(scope)), scope);
    EXPECT_EQ(fromRaw<ReviewScope>("All"), std::nullopt);
    EXPECT_EQ(title(ReviewScope::all), "Všechny cizí MR");
    EXPECT_EQ(title(ReviewScope::reviewer), "Jen kde jsem reviewer");
}
