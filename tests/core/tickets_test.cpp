/*
 * Checks how ticket settings are validated, titled and read back from JSON. The form side returns
 * its problems as a list of Czech sentences, and an empty list means the settings can be used.
 * JiraTickets checks site, project key and e-mail, and WatchedProjectTickets passes those findings
 * on for its Jira variant. ProjectTickets goes the other way: it reads a reported object
 * leniently, so a member of the wrong type does not reject the object.
 */
#include "core/tickets.h"

#include <gtest/gtest.h>

using namespace tessaline;
using Texts = std::vector<std::string>;

TEST(TicketSource, RawValuesAndTitles) {
    // The round trip ties the two conversions together: a source whose raw value does not parse
    // back to itself fails here.
    for (TicketSource source : allTicketSources)
        EXPECT_EQ(fromRaw<TicketSource>(rawValue(source)), source);
    // Raw values are matched by case, so the title "Jira" is not accepted in place of the raw
    // value "jira".
    EXPECT_EQ(fromRaw<TicketSource>("Jira"), std::nullopt);
    // The team key shows up in the inherited title alone; an explicit Linear source ignores it.
    EXPECT_EQ(title(TicketSource::inherited, "KEB"), "podle configu (Linear KEB)");
    EXPECT_EQ(title(TicketSource::inherited, std::nullopt), "podle configu (žádné)");
    EXPECT_EQ(title(TicketSource::linear, "KEB"), "Linear");
    EXPECT_EQ(title(TicketSource::jira, std::nullopt), "Jira");
    EXPECT_EQ(title(TicketSource::none, std::nullopt), "žádné");
}

TEST(JiraTickets, ProjectKeys) {
    // A key has 2 to 32 characters, starts with an ASCII capital and goes on with capitals, digits
    // or underscores. The strings of 32 and 33 letters sit on either side of the upper limit.
    const std::pair<std::string, bool> cases[] = {
        {"QRT", true},  {"Q_", true},   {"A1", true},    {std::string(32, 'A'), true},  {"Q", false},
        {"qrt", false}, {"1QR", false}, {"QR-T", false}, {std::string(33, 'A'), false}, {"QŘT", false},
        {"", false},    {"_Q", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(JiraTickets::isProjectKey(text), expected) << text;
}

TEST(JiraTickets, Emails) {
    // The rule is one "@" with text on both sides and no white space, including the no-break
    // space, the em space and U+FEFF. A domain without a dot passes, and a byte that is not valid
    // UTF-8 does not disqualify the address.
    const std::pair<std::string, bool> cases[] = {
        {"jan@firma", true},
        {"jan@firma.cz", true},
        {"@firma.cz", false},
        {"jan@", false},
        {"jan@@firma.cz", false},
        {"a@b@c", false},
        {"jan @firma.cz", false},
        {"jan@firma\u00a0cz", false},
        {"jan@firma\u2003", false},
        {"\ufeffjan@x", false},
        {"jan", false},
        {"", false},
        {"žán@firma.cz", true},
        {"\xff@firma.cz", true},
        {"jan@firma\xff", true},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(JiraTickets::isEmail(text), expected) << text;
}

TEST(JiraTickets, Problems) {
    struct Case {
        JiraTickets jira;
        Texts problems;
    };
    // Problems come in the order site, key, e-mail. Empty and malformed values get different
    // sentences, and nothing is trimmed first: the e-mail " " is reported for its shape, not as
    // missing.
    const Case cases[] = {
        {{"firma.atlassian.net", "QRT", "jan@firma.cz"}, {}},
        {{"", "qrt", ""},
         {"Jira: zadejte adresu webu Atlassian, například firma.atlassian.net.",
          "Jira: klíč projektu má být jako QRT: písmena, číslice, podtržítko, začíná písmenem.",
          "Jira: zadejte e-mail účtu Atlassian, ke kterému patří token."}},
        {{"https://firma.atlassian.net", "", " "},
         {"Jira: web má být jen adresa, například firma.atlassian.net.",
          "Jira: zadejte klíč projektu, například QRT.",
          "Jira: e-mail účtu Atlassian má tvar jmeno@firma.cz."}},
        {{" firma.atlassian.net", "QRT", "jan@firma.cz"},
         {"Jira: web má být jen adresa, například firma.atlassian.net."}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.jira.problems(), c.problems) << c.jira.site;
}

TEST(JiraTickets, FixedTexts) {
    EXPECT_EQ(JiraTickets::tokenHint(),
              "Na stránce tokenu zvolte „Create API token with scopes“, aplikaci Jira a "
              "rozsah read:jira-work. Token se uloží jen pro bota.");
    EXPECT_EQ(JiraTickets::source, "jira");
    EXPECT_EQ(JiraTickets::storedToken, "stored");
}

TEST(WatchedProjectTickets, Problems) {
    EXPECT_EQ(WatchedProjectTickets::team("").problems(),
              Texts{"Linear: zadejte klíč týmu, například VALO."});
    // Just the empty team key is reported; a single space counts as filled in.
    EXPECT_EQ(WatchedProjectTickets::team(" ", "/k").problems(), Texts{});
    EXPECT_EQ(WatchedProjectTickets::inherited().problems(), Texts{});
    EXPECT_EQ(WatchedProjectTickets::none().problems(), Texts{});
    EXPECT_EQ(WatchedProjectTickets::jira({"", "QRT", "a@b"}).problems(),
              Texts{"Jira: zadejte adresu webu Atlassian, například firma.atlassian.net."});
    EXPECT_EQ(WatchedProjectTickets{}, WatchedProjectTickets::inherited());
    EXPECT_NE(WatchedProjectTickets::none(), WatchedProjectTickets::inherited());
}

TEST(ProjectTickets, ReadsTheReportedObject) {
    auto read = [](std::string_view text) { return ProjectTickets::from(JSONValue::parse(text)); };

    // Members of the wrong type fall back instead of failing the read: "inherited":1 becomes false
    // and "credentialPresent":"yes" becomes nullopt. Text is kept untrimmed, as the site " s "
    // shows.
    ProjectTickets jira =
        *read(R"({"source":"jira","site":" s ","projectKey":"QRT","user":"u@x","credential":"stored",
        "credentialFile":"/f","credentialPresent":"yes","inherited":1})");
    EXPECT_EQ(jira, (ProjectTickets{"jira", false, std::nullopt, "QRT", " s ", "u@x", "stored", "/f",
                                    std::nullopt}));
    EXPECT_TRUE(jira.isJira());

    // A null source reads as "linear".
    ProjectTickets linear =
        *read(R"({"team":"KEB","inherited":true,"credentialPresent":false,"source":null})");
    EXPECT_EQ(linear, (ProjectTickets{"linear", true, "KEB", {}, {}, {}, {}, {}, false}));
    EXPECT_FALSE(linear.isJira());

    // An unknown source is kept as written, so isJira() has to compare the exact lower-case text.
    EXPECT_EQ(read(R"({"source":"Jira"})")->source, "Jira");
    EXPECT_FALSE(read(R"({"source":"Jira"})")->isJira());
    EXPECT_EQ(read(R"("jira")"), std::nullopt);
    EXPECT_EQ(read("null"), std::nullopt);
    // Two overloads take a value that may be absent; the cast on the next line selects the pointer
    // one.
    EXPECT_EQ(ProjectTickets::from(std::optional<JSONValue>{}), std::nullopt);
    EXPECT_EQ(ProjectTickets::from(static_cast<const JSONValue*>(nullptr)), std::nullopt);

    EXPECT_EQ(ProjectTickets::linearTeam("VALO"), (ProjectTickets{"linear", false, "VALO"}));
}
