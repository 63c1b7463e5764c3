/*
 * Holds the requests for adding and removing accounts to the exact argument vectors they produce,
 * order included. A request is either filled in by hand or derived from a discovered login with
 * adding, and arguments() then turns it into flags. The token's source decides the last part: a
 * pasted one gives a bare flag, a login gives a flag and its name. The final test also covers the
 * Jira request, which has a class of its own.
 */
#include "core/account_request.h"
#include "core/jira_token.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace tessaline;
using Args = std::vector<std::string>;

// User and id are trimmed, and a blank one disappears together with its flag: "  jan novak \n"
// becomes "jan novak", while "   " gives no "--user" at all. Host and login name go through
// untouched, spaces and capitals included.
TEST(AccountRequest, Arguments) {
    using Opt = std::optional<std::string>;
    struct Case {
        // Optional, so that a missing value and a blank one can be told apart and shown to give
        // the same vector.
        Opt user, id;
        AccountRequest::Token token;
        Args expected;
    };
    const Case cases[] = {
        {Opt{},
         Opt{},
         AccountRequest::Token::pasted(),
         {"accounts", "add", "--forge", "gitlab", "--host", " Gitlab.example.com ", "--token-stdin"}},
        {"   ",
         "",
         AccountRequest::Token::pasted(),
         {"accounts", "add", "--forge", "gitlab", "--host", " Gitlab.example.com ", "--token-stdin"}},
        {"  jan novak \n",
         " work ",
         AccountRequest::Token::login(" glab"),
         {"accounts", "add", "--forge", "gitlab", "--host", " Gitlab.example.com ", "--user", "jan novak",
          "--id", "work", "--token-from", " glab"}},
    };
    for (const Case& c : cases) {
        // Forge and host are the same for each row; only the other three values vary.
        AccountRequest request{"gitlab", " Gitlab.example.com ", c.user, c.id, c.token};
        EXPECT_EQ(request.arguments(), c.expected);
    }
}

TEST(AccountRequest, AddingADiscoveredLogin) {
    AccountsReport::Login login{"gitlab", "gitlab.example.com", std::nullopt, "glab", "jnovak", "Jan"};
    AccountRequest request = AccountRequest::adding(login);
    // Comparing whole requests also shows that adding sets no id. With no user set, "jnovak" is
    // taken, and "Jan" does not reach the request.
    EXPECT_EQ(request, (AccountRequest{"gitlab", "gitlab.example.com", "jnovak", std::nullopt,
                                       AccountRequest::Token::login("glab")}));
    EXPECT_THAT(request.arguments(),
                testing::ElementsAre("accounts", "add", "--forge", "gitlab", "--host", "gitlab.example.com",
                                     "--user", "jnovak", "--token-from", "glab"));

    // A user that is set wins over "jnovak".
    login.user = "label";
    EXPECT_EQ(AccountRequest::adding(login).user, "label");

    // Nothing here names a user, so the request has none and "--user" must be absent, not followed
    // by an empty argument.
    AccountsReport::Login anonymous{"github", "github.com", std::nullopt, "gh"};
    AccountRequest bare = AccountRequest::adding(anonymous);
    EXPECT_EQ(bare.user, std::nullopt);
    EXPECT_EQ(bare.arguments(),
              (Args{"accounts", "add", "--forge", "github", "--host", "github.com", "--token-from", "gh"}));
}

// The id is passed on with its spaces, unlike the id of an added account, which is trimmed. The
// flag for projects comes last.
TEST(AccountRequest, RemovalArguments) {
    EXPECT_EQ(AccountRequest::removalArguments(" gh ", false), (Args{"accounts", "remove", " gh "}));
    EXPECT_EQ(AccountRequest::removalArguments("gh", true),
              (Args{"accounts", "remove", "gh", "--with-projects"}));
}

// A pasted token reaches the bot only on standard input: whatever the user typed
// into the other fields, the argument vectors never hold it.
TEST(AccountRequest, NoArgumentVectorHoldsTheToken) {
    const std::string token = "glpat-Zq8secretTOKEN";
    // The first two leave the token's source at its default; the loop asks isPasted() which flag
    // to expect.
    const std::vector<AccountRequest> requests = {
        {"gitlab", "gitlab.example.com"},
        {"github", "github.com", "jan", "work"},
        {"bitbucket", "bitbucket.org", "jan@example.com", std::nullopt, AccountRequest::Token::pasted()},
        AccountRequest::adding({"gitlab", "gitlab.example.com", std::nullopt, "glab", "jan"}),
    };
    for (const AccountRequest& request : requests) {
        Args arguments = request.arguments();
        // A substring search, so a token glued to a flag inside one argument would be found too.
        for (const std::string& argument : arguments)
            EXPECT_EQ(argument.find(token), std::string::npos);
        // The two flags exclude each other: each request must carry the one for its source and not
        // the other.
        if (request.token.isPasted()) {
            EXPECT_EQ(arguments.back(), "--token-stdin");
            EXPECT_THAT(arguments, testing::Not(testing::Contains("--token-from")));
        } else {
            EXPECT_THAT(arguments, testing::Not(testing::Contains("--token-stdin")));
        }
    }

    JiraTickets jira{"firma.atlassian.net", "QRT", "jan@example.com"};
    Args jiraArguments = JiraTokenRequest::of(jira).arguments();
    for (const std::string& argument : jiraArguments)
        EXPECT_EQ(argument.find(token), std::string::npos);
    EXPECT_THAT(jiraArguments, testing::Contains("--token-stdin"));
}
