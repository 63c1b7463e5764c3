/*
 * Checks how a watched project is built and edited: what make and the two forms of added fill in,
 * when the setters keep, change or replace the tickets, and how typed text is trimmed or split.
 * Most tests build one project and call its setters in sequence, so an expectation often rests on
 * the calls above it and the steps cannot be reordered freely. Expected tickets are built with the
 * Tickets factories and compared as whole values. The tables hold one input and its results per
 * row.
 */
#include "core/bot_paths.h"
#include "core/watched_project.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaline;

namespace {

using Tickets = WatchedProject::Tickets;
using Texts = std::vector<std::string>;

// The path is what follows the first slash of the key, so "github.com/o/r" gives "o/r" and
// "x/platform/api" gives "platform/api". In a key without a slash, npos + 1 wraps to 0 and the
// whole key becomes the path.
ProjectChoices::Choice choice(std::string key, std::optional<std::string> forge,
                              std::optional<std::int64_t> id) {
    ProjectChoices::Choice c;
    c.key = key;
    c.path = key.substr(key.find('/') + 1);
    c.name = c.path;
    c.account = "acc";
    c.forge = std::move(forge);
    c.gitlabId = id;
    return c;
}

// Every field is filled, so a setter that drops or changes one shows up when the tickets are
// compared.
const JiraTickets fullJira{"firma.atlassian.net", "API", "jan@firma.cz", "/t", "cloud-1"};

TEST(WatchedProject, MakeDefaultsTheKeyToThePath) {
    const WatchedProject project = WatchedProject::make("g/p");
    EXPECT_EQ(project.key, "g/p");
    EXPECT_EQ(project.path, "g/p");
    EXPECT_EQ(project.id(), "g/p");
    EXPECT_EQ(project.tickets, Tickets::inherited());
    EXPECT_EQ(WatchedProject::make("o/r", "github.com/o/r").key, "github.com/o/r");
    // The designated initializers name only key and path, so this also holds make to the default
    // value of every other compared field.
    EXPECT_EQ(project, (WatchedProject{.key = "g/p", .path = "g/p"}));
}

TEST(WatchedProject, AddedFromTheReport) {
    // The key equals the second argument, so the tickets stay inherited, as make leaves them.
    // Below, "x/platform/web" differs from it and starts with none.
    const WatchedProject home =
        WatchedProject::added(choice("x/platform/api", "gitlab", 12), "x/platform/api");
    EXPECT_EQ(home, WatchedProject::make("platform/api", "x/platform/api", "acc", 12));

    const WatchedProject other =
        WatchedProject::added(choice("x/platform/web", "gitlab", 13), "x/platform/api");
    EXPECT_EQ(other.tickets, Tickets::none());
    EXPECT_EQ(other.gitlabID, 13);

    // The id 5 is kept only for a forge spelled exactly "gitlab": another forge, no forge and
    // "GitLab" in other letters all lose it.
    EXPECT_EQ(WatchedProject::added(choice("github.com/o/r", "github", 5), "d").gitlabID, std::nullopt);
    EXPECT_EQ(WatchedProject::added(choice("h/o/r", std::nullopt, 5), "d").gitlabID, std::nullopt);
    EXPECT_EQ(WatchedProject::added(choice("h/o/r", "GitLab", 5), "d").gitlabID, std::nullopt);
}

TEST(WatchedProject, AddedFromAPath) {
    EXPECT_EQ(WatchedProject::added("platform/api", "platform/api"), WatchedProject::make("platform/api"));
    // The four empty arguments are the key, account, GitLab id and target branches; the key then
    // falls back to the path.
    EXPECT_EQ(WatchedProject::added("platform/web", "platform/api"),
              WatchedProject::make("platform/web", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                   Tickets::none()));
}

TEST(WatchedProject, TicketGetters) {
    struct Case {
        Tickets tickets;
        TicketSource source;
        std::string teamKey;
        std::optional<std::string> keyFile;
        std::optional<JiraTickets> jira;
    } cases[] = {
        {Tickets::inherited(), TicketSource::inherited, "", std::nullopt, std::nullopt},
        {Tickets::none(), TicketSource::none, "", std::nullopt, std::nullopt},
        {Tickets::team("KEB", "/k"), TicketSource::linear, "KEB", "/k", std::nullopt},
        {Tickets::jira(fullJira), TicketSource::jira, "", std::nullopt, fullJira},
    };
    // The getters differ in how they say "nothing": teamKey gives an empty string for tickets that
    // are not Linear's, while apiKeyFile and jira give nullopt.
    for (const Case& c : cases) {
        WatchedProject project = WatchedProject::make("p");
        project.tickets = c.tickets;
        EXPECT_EQ(project.ticketSource(), c.source);
        EXPECT_EQ(project.teamKey(), c.teamKey);
        EXPECT_EQ(project.apiKeyFile(), c.keyFile);
        EXPECT_EQ(project.jira(), c.jira);
    }
}

// setTicketSource returns the Linear or Jira tickets it replaced, so that a caller can keep them
// and hand them back later. It returns nullopt when the source stays the same or when the replaced
// tickets were inherited or none.
TEST(WatchedProject, SwitchingTheTicketSource) {
    WatchedProject project = WatchedProject::make("p");
    project.tickets = Tickets::jira(fullJira);

    // The same source: nothing happens.
    EXPECT_EQ(project.setTicketSource(TicketSource::jira, Tickets::jira({})), std::nullopt);
    EXPECT_EQ(project.tickets, Tickets::jira(fullJira));

    // Away and back again with the remembered tickets.
    const std::optional<Tickets> remembered = project.setTicketSource(TicketSource::none);
    EXPECT_EQ(remembered, Tickets::jira(fullJira));
    EXPECT_EQ(project.tickets, Tickets::none());
    EXPECT_EQ(project.setTicketSource(TicketSource::jira, remembered), std::nullopt);
    EXPECT_EQ(project.tickets, Tickets::jira(fullJira));

    // Linear without remembered tickets: an empty key and the fallback file.
    EXPECT_EQ(project.setTicketSource(TicketSource::linear, std::nullopt, "/global-key"),
              Tickets::jira(fullJira));
    EXPECT_EQ(project.tickets, Tickets::team("", "/global-key"));
    // Linear tickets with an empty team key still count as tickets to remember, because they carry
    // a key file.
    EXPECT_EQ(project.setTicketSource(TicketSource::inherited), Tickets::team("", "/global-key"));
    EXPECT_EQ(project.setTicketSource(TicketSource::linear), std::nullopt);
    EXPECT_EQ(project.tickets, Tickets::team(""));

    // Jira without remembered tickets: everything empty.
    project.tickets = Tickets::inherited();
    EXPECT_EQ(project.setTicketSource(TicketSource::jira), std::nullopt);
    EXPECT_EQ(project.tickets, Tickets::jira({}));
    // Remembered tickets are taken whole, key file included. Even Jira tickets with nothing filled
    // in are returned.
    EXPECT_EQ(project.setTicketSource(TicketSource::linear, Tickets::team("T", "/k")), Tickets::jira({}));
    EXPECT_EQ(project.tickets, Tickets::team("T", "/k"));
}

TEST(WatchedProject, LinearFields) {
    WatchedProject project = WatchedProject::make("p");
    // Setting a team key turns inherited tickets into Linear ones. The second argument fills the
    // key file only while none is set, which is why "/other" below has no effect.
    project.setTeamKey(" \tKEB \t", "/fallback");
    EXPECT_EQ(project.tickets, Tickets::team("KEB", "/fallback"));
    // Line breaks are not trimmed; the team's own key file stays.
    project.setTeamKey("\nVALO ", "/other");
    EXPECT_EQ(project.tickets, Tickets::team("\nVALO", "/fallback"));
    project.setApiKeyFile("/own");
    EXPECT_EQ(project.tickets, Tickets::team("\nVALO", "/own"));
    // Clears the key file so that the first round of the loop has to take "/f2" from the fallback.
    project.setApiKeyFile(std::nullopt);
    // Every space separator and the tab, as pasted from a page.
    for (const char* key : {"\u00A0KEB\u00A0", "\u3000KEB\t", "\u2009\u202FKEB\u205F", " \t\u00A0KEB"}) {
        project.setTeamKey(key, "/f2");
        EXPECT_EQ(project.tickets, Tickets::team("KEB", "/f2")) << key;
        // Without this, the "/f2" left by one round would satisfy the next one whether or not the
        // fallback was used.
        project.setApiKeyFile(std::nullopt);
    }
    project.setTeamKey("A", "/f2");
    EXPECT_EQ(project.tickets, Tickets::team("A", "/f2"));

    // From Jira too; the key file only changes Linear tickets.
    project.tickets = Tickets::jira(fullJira);
    project.setApiKeyFile("/x");
    EXPECT_EQ(project.tickets, Tickets::jira(fullJira));
    // A team key replaces Jira tickets altogether, unlike setApiKeyFile, which never switches the
    // source. With no fallback given, the key file stays empty.
    project.setTeamKey("B");
    EXPECT_EQ(project.tickets, Tickets::team("B"));

    project.tickets = Tickets::none();
    project.setApiKeyFile("/x");
    EXPECT_EQ(project.tickets, Tickets::none());
}

TEST(WatchedProject, LinearKeyFileUnderTheConfigFolder) {
    // With an empty environment the config folder is derived from the home folder, as
    // ".config/tessaline" below it.
    const BotPaths paths = BotPaths::fromEnvironment("/home/jan", {});
    WatchedProject project = WatchedProject::make("o/r", "github.com/o/r");
    const std::optional<std::string> file = paths.linearKeyFile(project.key);
    ASSERT_TRUE(file);
    project.setTeamKey("KEB", file);
    EXPECT_EQ(project.apiKeyFile(), "/home/jan/.config/tessaline/linear-keys/github.com/o/r");
    // The key becomes part of a file path, so one with a "." or ".." segment, a leading slash, an
    // empty segment or no text at all gets no file.
    for (const char* key : {"../o", "a/./b", "/etc/x", "a//b", ""})
        EXPECT_EQ(paths.linearKeyFile(key), std::nullopt) << key;
}

TEST(WatchedProject, JiraFields) {
    WatchedProject project = WatchedProject::make("p");
    project.tickets = Tickets::jira(fullJira);

    // The same site in other letters keeps the cloud id.
    project.setJiraSite("  FIRMA.Atlassian.NET ");
    // The spaces are trimmed and the letters lowered before the site is compared with the stored
    // one, so this input counts as no change.
    EXPECT_EQ(project.jira()->site, "firma.atlassian.net");
    EXPECT_EQ(project.jira()->cloudId, "cloud-1");
    // Another site drops it; the rest stays.
    project.setJiraSite(" HTTPS://Jina.Atlassian.net/jira/software ");
    // The scheme and everything after the host are cut off, in whatever letters they were typed,
    // before the site is stored.
    EXPECT_EQ(project.tickets,
              Tickets::jira({"jina.atlassian.net", "API", "jan@firma.cz", "/t", std::nullopt}));

    // The project key is trimmed and put in capitals. Here a line break is trimmed too, which
    // setTeamKey does not do.
    project.setJiraProject("  qrt_2 \n");
    EXPECT_EQ(project.jira()->projectKey, "QRT_2");
    project.setJiraUser("\t jana@firma.cz\n");
    EXPECT_EQ(project.jira()->user, "jana@firma.cz");
    project.useStoredJiraToken();
    // Using the stored token removes the "/t" set at the start; the cloud id was already dropped
    // with the site.
    EXPECT_EQ(project.tickets, Tickets::jira({"jina.atlassian.net", "QRT_2", "jana@firma.cz"}));

    // Other tickets are left alone.
    for (Tickets other : {Tickets::inherited(), Tickets::none(), Tickets::team("T", "/k")}) {
        // The Jira setters never switch the source: without Jira tickets they do nothing, whereas
        // setTeamKey would replace what is there.
        project.tickets = other;
        project.setJiraSite("x.atlassian.net");
        project.setJiraProject("X");
        project.setJiraUser("x@y");
        project.useStoredJiraToken();
        EXPECT_EQ(project.tickets, other);
    }
}

TEST(WatchedProject, TargetBranches) {
    // Commas and white space both separate, the no-break space and the em space included. Runs of
    // them make no empty entries, and text with nothing else in it gives nullopt, not an empty
    // list.
    struct Case {
        const char* text;
        std::optional<Texts> branches;
        const char* shown;
    } cases[] = {
        {"main,develop  release", Texts{"main", "develop", "release"}, "main, develop, release"},
        {" main ,\n\tdev\r\nrelease/2.x,,", Texts{"main", "dev", "release/2.x"}, "main, dev, release/2.x"},
        {"hlavní\u00A0vedlejší\u2003třetí", Texts{"hlavní", "vedlejší", "třetí"}, "hlavní, vedlejší, třetí"},
        {"", std::nullopt, ""},
        {" ,\n, \t", std::nullopt, ""},
        {"feature/č-1", Texts{"feature/č-1"}, "feature/č-1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WatchedProject::branches(c.text), c.branches) << c.text;
        // Starts with a branch already set, so the rows that expect nullopt prove that blank text
        // clears the old list.
        WatchedProject project =
            WatchedProject::make("p", std::nullopt, std::nullopt, std::nullopt, Texts{"old"});
        project.setTargetBranches(c.text);
        EXPECT_EQ(project.targetBranches, c.branches) << c.text;
        EXPECT_EQ(project.targetBranchesText(), c.shown) << c.text;
    }
}

TEST(WatchedProject, EffectiveProvider) {
    WatchedProject project = WatchedProject::make("p");
    // A project without a provider of its own takes the one passed in; once set, its own wins.
    EXPECT_EQ(project.effectiveProvider(Provider::codex), Provider::codex);
    project.provider = Provider::claude;
    EXPECT_EQ(project.effectiveProvider(Provider::codex), Provider::claude);
}

} // namespace
