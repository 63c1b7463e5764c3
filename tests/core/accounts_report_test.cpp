/*
 * Checks how the JSON answers about accounts become typed reports and how those reports are put
 * into words. The first tests parse fixture files and inline JSON, covering refused answers,
 * skipped entries and the rule for a working account. The later ones build accounts and logins
 * directly, without the parser, to check names, identifiers, token sources and expiry notes.
 * Aggregates are filled by position, so the order of the members in the report's structs matters
 * here.
 */
#include "core/accounts_report.h"

#include "core/json_value.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace tessaline;

namespace {

std::string fixture(const std::string& name) { return fixtureText(name); }

// The text must be a valid ISO date, because the parsed optional is dereferenced without a check.
Date at(const char* iso) {
    return *ISODate::parse(std::string_view(iso));
}

// Turns a parse error into "message@offset", so one comparison covers both. Input that parses
// gives "accepted", and an exception of another type passes through and fails the test.
std::string refusal(std::string_view text) {
    try {
        AccountsReport::parse(text);
    } catch (const JSONParseError& error) {
        return error.message() + "@" + std::to_string(error.offset());
    }
    return "accepted";
}

} // namespace

TEST(AccountsReport, ReadsTheAccountsAnswer) {
    AccountsReport report = AccountsReport::parse(fixture("accounts.json"));
    // The size is asserted, not just expected, because the indexing below would read past the end
    // of a shorter list.
    ASSERT_EQ(report.accounts.size(), 3u);
    EXPECT_TRUE(report.discovered.empty());

    const AccountsReport::Account& gitlab = report.accounts[0];
    EXPECT_EQ(gitlab,
              (AccountsReport::Account{"gitlab-work", "gitlab", "gitlab.example.com", "work", "stored", true,
                                       "jnovak", "Jan Novák", std::nullopt, at("2025-03-15T00:00:00.000Z")}));
    EXPECT_EQ(gitlab.displayName(), "jnovak");
    EXPECT_EQ(gitlab.tokenSourceText(), "token uložený pro bota");

    const AccountsReport::Account& github = report.accounts[1];
    EXPECT_FALSE(github.ok);
    EXPECT_EQ(github.problem, "gh auth token failed: not logged in");
    EXPECT_EQ(github.displayName(), "github"); // no user names: the id
    EXPECT_EQ(github.tokenSourceText(), "přihlášení v gh");

    const AccountsReport::Account& bitbucket = report.accounts[2];
    EXPECT_EQ(bitbucket.displayName(), "jan.novak@example.com"); // blank name skipped
    EXPECT_EQ(bitbucket.expiresAt, at("2026-01-01T00:00:00Z"));
}

TEST(AccountsReport, ReadsTheDiscoverAnswer) {
    AccountsReport report = AccountsReport::parse(fixture("accounts-discover.json"));
    ASSERT_EQ(report.accounts.size(), 1u);
    ASSERT_EQ(report.discovered.size(), 2u);
    EXPECT_EQ(report.discovered[0],
              (AccountsReport::Login{"gitlab", "gitlab.example.com", std::nullopt, "glab", "jnovak",
                                     "Jan Novák", true, std::nullopt}));
    EXPECT_EQ(report.discovered[0].id(), "gitlab|gitlab.example.com|jnovak|glab");
    EXPECT_EQ(report.discovered[1].id(), "github|github.example.com|jnovak|gh");
    EXPECT_FALSE(report.discovered[1].ok);
    // The second login has `ok` false, so only the glab one may be added.
    ASSERT_EQ(report.addable().size(), 1u);
    EXPECT_EQ(report.addable()[0].tokenSource, "glab");
}

TEST(AccountsReport, RefusesAnswersWithoutAnAccountsArray) {
    EXPECT_EQ(refusal(R"({"accounts":{}})"), "accounts report without accounts@0");
    EXPECT_EQ(refusal(R"({"discovered":[]})"), "accounts report without accounts@0");
    EXPECT_EQ(refusal(R"([{"accounts":[]}])"), "accounts report without accounts@0");
    // The first 31 characters end with the "@", so the message is checked without fixing the
    // offset.
    EXPECT_EQ(refusal(R"({"accounts":[]} x)").substr(0, 31), "unexpected trailing characters@");
    EXPECT_THROW(AccountsReport::parse(R"({"accounts":[)"), JSONParseError);

    // Only `accounts` is required to be an array; a `discovered` of another kind reads as no
    // logins.
    AccountsReport empty = AccountsReport::parse(R"({"accounts":[],"discovered":"none"})");
    EXPECT_TRUE(empty.accounts.empty());
    EXPECT_TRUE(empty.discovered.empty());
}

TEST(AccountsReport, SkipsUnreadableEntriesAndKeepsOrder) {
    // Entries a, e and f survive. Entry b has a number for its host, "c" is not an object and d
    // has no host; each is dropped alone, without failing the whole answer.
    AccountsReport report = AccountsReport::parse(R"({"accounts":[
        {"id":"a","forge":"gitlab","host":"h"},
        {"id":"b","forge":"gitlab","host":7},
        "c",
        {"id":"d","forge":"github"},
        {"id":"e","forge":"custom","host":"h","user":5,"ok":"yes","expiresAt":"soon"},
        {"id":"f","id":"g","forge":"gitlab","host":"h"}
    ],"discovered":[
        {"forge":"gitlab","host":"h"},
        {"forge":"github","host":"h","tokenSource":"gh","ok":false},
        null
    ]})");
    ASSERT_EQ(report.accounts.size(), 3u);
    EXPECT_EQ(report.accounts[0].id, "a");
    EXPECT_EQ(report.accounts[1].id, "e");
    EXPECT_EQ(report.accounts[1].forge, "custom");
    EXPECT_EQ(report.accounts[1].user, std::nullopt); // wrong kind counts as absent
    // The text "yes" is not a boolean, so it counts as absent too, and with no problem given the
    // account works.
    EXPECT_TRUE(report.accounts[1].ok);
    EXPECT_EQ(report.accounts[1].expiresAt, std::nullopt);
    EXPECT_EQ(report.accounts[2].id, "f"); // the first of two members counts
    // The first login lacks a `tokenSource` and the third entry is null, so just the GitHub one
    // stays.
    ASSERT_EQ(report.discovered.size(), 1u);
    EXPECT_TRUE(report.addable().empty());
}

TEST(AccountsReport, WorkingFollowsOkElseTheProblem) {
    struct Case {
        const char* members;
        bool ok;
        std::optional<std::string> problem;
    };
    // A boolean `ok` decides even against a problem, which is still kept. When `ok` is absent or
    // null, the account works exactly when no problem is given.
    const Case cases[] = {
        {"", true, std::nullopt},
        {R"(,"problem":"401")", false, "401"},
        {R"(,"ok":true,"problem":"401")", true, "401"},
        {R"(,"ok":false)", false, std::nullopt},
        {R"(,"ok":null,"problem":"x")", false, "x"},
    };
    for (const Case& c : cases) {
        // The literal leaves the account object open, so `members` must be empty or begin with a
        // comma; the braces after it close the object and the list.
        std::string text =
            std::string(R"({"accounts":[{"id":"a","forge":"gitlab","host":"h")") + c.members + "}]}";
        const AccountsReport::Account account = AccountsReport::parse(text).accounts.at(0);
        EXPECT_EQ(account.ok, c.ok) << c.members;
        EXPECT_EQ(account.problem, c.problem) << c.members;
    }
}

TEST(AccountsReport, DisplayNames) {
    using Opt = std::optional<std::string>;
    struct Case {
        const char* forge;
        Opt user, username, name;
        const char* account;
        const char* login;
    };
    // For "bitbucket" the user comes first and the name can stand in, both trimmed; all blank
    // gives an empty text, and only absent values lead to the fallback. For the other forges the
    // username wins even when empty, then the user, untrimmed, and the name is not used. The
    // fallback is the id for an account and the host for a login.
    const Case cases[] = {
        {"bitbucket", "  mail@x.cz ", Opt{}, "   ", "mail@x.cz", "mail@x.cz"},
        {"bitbucket", Opt{}, Opt{}, " Jan ", "Jan", "Jan"},
        {"bitbucket", " ", "", " ", "", ""},
        {"bitbucket", Opt{}, Opt{}, Opt{}, "acct", "host.cz"},
        {"github", "login", "", "Jan", "", ""},
        {"github", " login ", Opt{}, "Jan", " login ", " login "},
        {"gitlab", Opt{}, Opt{}, "Jan", "acct", "host.cz"},
        {"Bitbucket", "u", "name", "N", "name", "name"}, // forge compared exactly
    };
    for (const Case& c : cases) {
        AccountsReport::Account account{"acct", c.forge, "host.cz", c.user, {}, true, c.username, c.name};
        AccountsReport::Login login{c.forge, "host.cz", c.user, "gh", c.username, c.name};
        EXPECT_EQ(account.displayName(), c.account) << c.forge;
        EXPECT_EQ(login.displayName(), c.login) << c.forge;
    }
}

TEST(AccountsReport, LoginIdentifier) {
    // An absent user leaves its place empty but keeps both separators. The username fills that
    // place only when there is no user, as the next two checks show.
    EXPECT_EQ((AccountsReport::Login{"gitlab", "h", std::nullopt, "glab"}.id()), "gitlab|h||glab");
    EXPECT_EQ((AccountsReport::Login{"github", "h", "u", "gh", "name"}.id()), "github|h|u|gh");
    EXPECT_EQ((AccountsReport::Login{"github", "h", std::nullopt, "gh", "name"}.id()), "github|h|name|gh");
}

TEST(AccountsReport, TokenSourceTexts) {
    EXPECT_EQ(AccountsReport::tokenSourceText(std::nullopt), "zdroj tokenu neznámý");
    EXPECT_EQ(AccountsReport::tokenSourceText("auto"),
              "token z GITLAB_TOKEN, z vloženého souboru nebo z glab");
    EXPECT_EQ(AccountsReport::tokenSourceText("glab"), "přihlášení v glab");
    EXPECT_EQ(AccountsReport::tokenSourceText("file"), "token ze souboru");
    // Sources are matched exactly, and an unknown one is shown as it came: "GH" is not "gh".
    EXPECT_EQ(AccountsReport::tokenSourceText("GH"), "GH");
}

TEST(AccountsReport, ExpiryNotes) {
    const Date now = at("2025-03-01T12:00:00Z");
    using namespace std::chrono;
    struct Case {
        std::optional<Date> expiresAt;
        std::optional<std::string> note;
    };
    // Time left is rounded up to whole days: one microsecond counts as a day ("zítra"), and 24
    // hours and a second count as 2. The moment of expiry itself is already expired. Exactly 14
    // days is the last value with a note; one second more gives none.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {now, "Token vypršel."},
        {now - seconds(1), "Token vypršel."},
        {now + microseconds(1), "Token vyprší zítra."},
        {now + seconds(1), "Token vyprší zítra."},
        {now + hours(24), "Token vyprší zítra."},
        {now + hours(24) + seconds(1), "Token vyprší za 2 dní."},
        {now + days(14), "Token vyprší za 14 dní."},
        {now + days(14) + seconds(1), std::nullopt},
        {Date::max(), std::nullopt},
    };
    for (const Case& c : cases) {
        AccountsReport::Account account{"a", "gitlab", "h"};
        account.expiresAt = c.expiresAt;
        EXPECT_EQ(account.expiryNote(now), c.note);
    }
}
