/*
 * Checks AccountForm's rules for typed text and the Czech wording it shows. Two tests take the
 * host apart, first its clean-up and then the judgement of a cleaned name; problems gets the raw
 * text, and a full URL with a path passes there. The remaining tests hold titles, hints and error
 * advice to the letter, so a change of wording has to be made here too. No test depends on
 * another.
 */
#include "core/account_form.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tessaline;
using Texts = std::vector<std::string>;

TEST(AccountForm, NormalizedHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"  HTTPS://GitLab.Example.COM/group/project \n", "gitlab.example.com"},
        {"git.example.com:8443/", "git.example.com:8443"},
        {"https://", ""},
        {"http://Host", "host"},
        {"https://http://host", "host"}, // both prefixes are dropped, in this order
        {"http://https://host", "https:"},
        {"ŽLUŤOUČKÝ.cz", "žluťoučký.cz"},
        {"", ""},
    };
    for (const auto& [typed, normalized] : cases)
        EXPECT_EQ(AccountForm::normalizedHost(typed), normalized) << typed;
}

// A name starts with an ASCII letter or digit and may end in a hyphen or a dot. A colon is allowed
// once and needs digits alone after it, so "host:" and "host:80a" both fail.
TEST(AccountForm, IsHost) {
    const std::pair<const char*, bool> cases[] = {
        {"gitlab.example.com", true},
        {"git.example.com:8443", true},
        {"1host-", true},
        {"a.", true},
        {"host:", false},
        {"host:80a", false},
        {"host:80:81", false},
        {"host::", false},
        {":80", false},
        {"-host", false},
        {".host", false},
        {"my_host", false},
        {"hóst", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(AccountForm::isHost(text), expected) << text;
}

TEST(AccountForm, Problems) {
    struct Case {
        const char* host;
        const char* user;
        const char* token;
        // Compared as a whole, so the order counts: host, then user, then token.
        Texts problems;
    };
    const Case cases[] = {
        {"",
         "jan novak",
         " \n",
         {"Zadejte host, například github.com.", "Uživatel nesmí obsahovat mezery.", "Vložte token."}},
        {"https://GitLab.example.com/group", "", "glpat-x", {}},
        {"git lab",
         " jan",
         "t",
         {"Host má mít jen název (případně s portem), bez https:// a bez cesty.",
          "Uživatel nesmí obsahovat mezery."}},
        {"host", "jan\u00a0novak", "t", {"Uživatel nesmí obsahovat mezery."}},
        {"host", "jan\t", "t", {"Uživatel nesmí obsahovat mezery."}},
        {"https://", "jan", "t", {"Zadejte host, například github.com."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountForm::problems(c.host, c.user, c.token), c.problems) << c.host;
}

TEST(AccountForm, TextsPerForge) {
    EXPECT_EQ(AccountForm::userTitle(Forge::gitlab), "Popisek (nepovinný)");
    EXPECT_EQ(AccountForm::userTitle(Forge::github), "Uživatelské jméno (login)");
    EXPECT_EQ(AccountForm::userTitle(Forge::bitbucket), "E-mail účtu Atlassian");
    EXPECT_EQ(AccountForm::tokenTitle(Forge::gitlab), "Token se scope api");
    EXPECT_EQ(AccountForm::tokenTitle(Forge::bitbucket), "API token Bitbucketu");
    EXPECT_EQ(AccountForm::userHint(Forge::github),
              "Nepovinné. Vyplňte, když má host víc účtů a bot má použít ten váš.");
    EXPECT_EQ(AccountForm::tokenHint(Forge::github),
              "Stránka tokenu se otevře s vyplněným názvem a oprávněním. Token se uloží jen pro bota.");
    // The same scopes are listed again in the AddFailure test; a change to them touches both
    // texts.
    EXPECT_EQ(AccountForm::tokenHint(Forge::bitbucket),
              "Na stránce tokenu zvolte „Create API token with scopes“, aplikaci Bitbucket a rozsahy "
              "read:user:bitbucket, read:workspace:bitbucket, read:repository:bitbucket, "
              "read:pullrequest:bitbucket, write:pullrequest:bitbucket, read:pipeline:bitbucket. "
              "Token bez rozsahů Bitbucket odmítne. Token se uloží jen pro bota.");
}

TEST(AccountForm, AddFailure) {
    const std::string bitbucket =
        "Bitbucket token odmítl: je to API token Atlassianu bez rozsahů pro Bitbucket. Na stránce tokenu "
        "zvolte "
        "„Create API token with scopes“, aplikaci Bitbucket a rozsahy read:user:bitbucket, "
        "read:workspace:bitbucket, read:repository:bitbucket, read:pullrequest:bitbucket, "
        "write:pullrequest:bitbucket, read:pipeline:bitbucket a nový token vložte sem.";
    // The phrase is found in any case and with other text around it, and the advice then replaces
    // the whole message.
    EXPECT_EQ(AccountForm::addFailure("error: token HAS NO BITBUCKET SCOPES"), bitbucket);
    EXPECT_EQ(AccountForm::addFailure("token has no Bitbucket scopes."), bitbucket);
    // Any other message here is kept, with its own full stop, and the advice follows after a
    // space.
    EXPECT_EQ(AccountForm::addFailure("HTTP 401."), "HTTP 401. Vložte token znovu.");
}
