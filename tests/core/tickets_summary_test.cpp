/*
 * Pins the Czech one-line summaries of a project's ticket source, together with the helpers that
 * word credentials, shorten paths, collect sites and pick the last ticket. Most tests are tables
 * of rows, each fed to one call and compared with an exact string, so separators and spaces count
 * too. The summary has two inputs: what the bot reports, used when draft and saved settings agree,
 * and the draft itself when they differ. Presence of a credential has three states throughout,
 * true, false and unsaid, and the tables fix how each one reads.
 */
#include "core/status_report.h"
#include "core/tickets_summary.h"
#include "fixture.h"

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::TicketsSummary;

namespace {

// Passed as the home directory to the wording functions, so expected lines show paths below it
// with "~". Rows with a path elsewhere, such as /srv/k, keep it whole.
const std::string home = "/home/jan";

// Builds a draft's Jira settings with a fixed, complete e-mail, so rows vary just the site, key
// and token file. The incomplete-settings row needs another e-mail and therefore builds
// JiraTickets directly.
JiraTickets jira(std::string site, std::string projectKey,
                 std::optional<std::string> tokenFile = std::nullopt) {
    return JiraTickets{
        std::move(site), std::move(projectKey), "jan.novak@firma.cz", std::move(tokenFile), {}};
}

// Leaves the credential and its presence at their defaults. A test must set them itself, otherwise
// the summary has no token part.
ProjectTickets reportedJira(std::string site, std::string projectKey) {
    ProjectTickets tickets;
    tickets.source = "jira";
    tickets.site = std::move(site);
    tickets.projectKey = std::move(projectKey);
    return tickets;
}

// Draft and saved are the same value here, so no line ends with "projeví se po uložení" and the
// text follows the report. The draft is a Jira one in every row, yet the Linear rows read as
// Linear and a row without a report reads as having no tickets.
TEST(TicketsSummary, LinesFromWhatTheBotReports) {
    ProjectTickets stored = reportedJira("firma.atlassian.net", "API");
    stored.credential = "stored";
    stored.credentialPresent = true;
    const auto draft = WatchedProjectTickets::jira(jira("firma.atlassian.net", "API"));

    struct Case {
        std::optional<ProjectTickets> reported;
        std::optional<std::string> lastTicket;
        std::string line;
    };
    ProjectTickets storedMissing = stored;
    storedMissing.credentialPresent = false;
    // Unsaid presence reads like true: the line still says "token uložený". An explicit false is
    // what turns it into "token chybí".
    ProjectTickets storedUnsaid = stored;
    storedUnsaid.credentialPresent = std::nullopt;
    ProjectTickets file = stored;
    file.credential = "file";
    file.credentialFile = "/home/jan/.config/tessaline/jira";
    // Copied from a file credential that is present. With false the path stays in the line but the
    // wording changes from "ze souboru" to "v … chybí", while unsaid keeps the wording of a
    // present file.
    ProjectTickets fileGone = file;
    fileGone.credentialPresent = false;
    ProjectTickets fileUnknown = file;
    fileUnknown.credentialPresent = std::nullopt;
    // Neither a stored token nor a file with a path, but reported absent, so the line falls back
    // to the plain "token chybí".
    ProjectTickets credentialWithoutFile = stored;
    credentialWithoutFile.credential = "keychain";
    credentialWithoutFile.credentialPresent = false;
    // Without a site the separator still appears and the line ends in "Jira API · ". Nothing is
    // said about the token, because neither credential nor presence was reported.
    ProjectTickets noCredential = reportedJira("", "API");
    noCredential.site = std::nullopt;
    ProjectTickets missing = reportedJira("firma.atlassian.net", "API");
    missing.credentialPresent = false;
    // No source is set, so the team alone makes this a Linear project. The padded " VALO " is
    // shown trimmed, and the inherited flag adds "(podle configu)".
    ProjectTickets linear;
    linear.team = " VALO ";
    linear.inherited = true;
    linear.credential = "file";
    linear.credentialFile = "/home/jan/linear.key";
    linear.credentialPresent = true;
    ProjectTickets linearMissing;
    linearMissing.team = "TES";
    linearMissing.credentialPresent = false;
    // A team made of blanks counts as no team at all. The line then says there are no tickets, and
    // the last ticket X-1 is left out with it.
    ProjectTickets blankTeam;
    blankTeam.team = "  ";

    // The last ticket is shown when its prefix is the project's key or team. " API-12\n" is
    // trimmed and "api-7" matches key API with its own case kept, whereas WEB-12 has another
    // prefix, API12 lacks the hyphen and a blank text is dropped.
    for (const Case& c : std::vector<Case>{
             {stored, " API-12\n",
              "Jira API · firma.atlassian.net · token uložený · poslední review: API-12"},
             {stored, "api-7", "Jira API · firma.atlassian.net · token uložený · poslední review: api-7"},
             {stored, "WEB-12", "Jira API · firma.atlassian.net · token uložený"},
             {stored, "API12", "Jira API · firma.atlassian.net · token uložený"},
             {stored, "  ", "Jira API · firma.atlassian.net · token uložený"},
             {storedMissing, std::nullopt, "Jira API · firma.atlassian.net · token chybí"},
             {storedUnsaid, std::nullopt, "Jira API · firma.atlassian.net · token uložený"},
             {file, std::nullopt,
              "Jira API · firma.atlassian.net · token ze souboru ~/.config/tessaline/jira"},
             {fileGone, std::nullopt,
              "Jira API · firma.atlassian.net · token v ~/.config/tessaline/jira chybí"},
             {fileUnknown, std::nullopt,
              "Jira API · firma.atlassian.net · token ze souboru ~/.config/tessaline/jira"},
             {credentialWithoutFile, std::nullopt, "Jira API · firma.atlassian.net · token chybí"},
             {noCredential, std::nullopt, "Jira API · "},
             {missing, std::nullopt, "Jira API · firma.atlassian.net · token chybí"},
             {linear, "VALO-3",
              "Linear (podle configu) · tým VALO · klíč z ~/linear.key · poslední review: VALO-3"},
             {linearMissing, std::nullopt,
              "Linear · tým TES · bez API klíče: text ticketu se nenačte, review vychází z popisu MR"},
             {blankTeam, "X-1", "Žádné tickety · review vychází z popisu MR"},
             {std::nullopt, std::nullopt, "Žádné tickety · review vychází z popisu MR"},
         }) {
        EXPECT_EQ(sentence(draft, draft, true, c.reported, {}, {}, c.lastTicket, home), c.line);
    }
}

TEST(TicketsSummary, LinesFromTheDraft) {
    // Supplies team and key file to inherited drafts. A draft with its own team does not borrow
    // this key: team TES without a file reads "bez API klíče" although a key is configured here.
    const LinearSection global{"VALO", "/home/jan/.config/tessaline/linear-key"};
    // Held in lower case. A draft for Firma.Atlassian.net still finds its token here and keeps its
    // own spelling in the line, while jinde.atlassian.net does not. A draft naming a token file is
    // worded by that file even though its site is in this set.
    const std::set<std::string> storedSites{"firma.atlassian.net"};
    // Says that the key file is missing. This affects a draft just when the project is listed and
    // the draft names the same file, so ~/keys/tes reads "chybí" and /elsewhere does not.
    ProjectTickets reportedKey;
    reportedKey.team = "TES";
    reportedKey.credential = "file";
    reportedKey.credentialFile = "/home/jan/keys/tes";
    reportedKey.credentialPresent = false;
    const auto team = WatchedProjectTickets::team("TES", "~/keys/tes");
    // Differs from each draft in the table, which is what brings the "projeví se po uložení"
    // ending. A project with nothing saved gets the same ending.
    const auto savedTeam = WatchedProjectTickets::team("OLD");

    struct Case {
        WatchedProjectTickets draft;
        std::optional<WatchedProjectTickets> saved;
        bool listed;
        std::optional<ProjectTickets> reported;
        LinearSection linear;
        std::string line;
    };
    // Incomplete drafts, an empty team or Jira settings with the e-mail "jan@", give a short
    // notice without the ending about saving. A draft team of one space is not empty and is shown
    // as typed, hence the three spaces after "tým". An inherited team is treated differently: "
    // VALO\t" is trimmed and " " means no tickets.
    for (const Case& c : std::vector<Case>{
             // An edited team whose key file the bot reports missing ("~" expanded to match).
             {team, savedTeam, true, reportedKey, global,
              "Linear · tým TES · klíč v ~/keys/tes chybí · projeví se po uložení"},
             // Not listed: the report is not consulted.
             {team, savedTeam, false, reportedKey, global,
              "Linear · tým TES · klíč z ~/keys/tes · projeví se po uložení"},
             // A project not saved yet.
             {team, std::nullopt, true, reportedKey, global,
              "Linear · tým TES · klíč v ~/keys/tes chybí · projeví se po uložení"},
             {WatchedProjectTickets::team("TES", "/elsewhere"), savedTeam, true, reportedKey, global,
              "Linear · tým TES · klíč z /elsewhere · projeví se po uložení"},
             {WatchedProjectTickets::team("TES"), savedTeam, true, reportedKey, global,
              "Linear · tým TES · bez API klíče: text ticketu se nenačte, review vychází z popisu MR · "
              "projeví se po "
              "uložení"},
             {WatchedProjectTickets::team(""), savedTeam, true, std::nullopt, global,
              "Linear · tým zatím není zadaný"},
             {WatchedProjectTickets::team(" "), savedTeam, true, std::nullopt, global,
              "Linear · tým   · bez API klíče: text ticketu se nenačte, review vychází z popisu MR · projeví "
              "se po "
              "uložení"},
             {WatchedProjectTickets::inherited(), savedTeam, true, std::nullopt, global,
              "Linear (podle configu) · tým VALO · klíč z ~/.config/tessaline/linear-key · projeví se po "
              "uložení"},
             {WatchedProjectTickets::inherited(), savedTeam, true, std::nullopt,
              LinearSection{" VALO\t", std::nullopt},
              "Linear (podle configu) · tým VALO · bez API klíče: text ticketu se nenačte, review vychází z "
              "popisu MR · "
              "projeví se po uložení"},
             {WatchedProjectTickets::inherited(), savedTeam, true, std::nullopt, LinearSection{" ", "/k"},
              "Žádné tickety · review vychází z popisu MR · projeví se po uložení"},
             {WatchedProjectTickets::none(), savedTeam, true, std::nullopt, global,
              "Žádné tickety · review vychází z popisu MR · projeví se po uložení"},
             {WatchedProjectTickets::jira(jira("Firma.Atlassian.net", "API")), std::nullopt, false,
              std::nullopt, global, "Jira API · Firma.Atlassian.net · token uložený · projeví se po uložení"},
             {WatchedProjectTickets::jira(jira("jinde.atlassian.net", "API")), std::nullopt, false,
              std::nullopt, global, "Jira API · jinde.atlassian.net · token chybí · projeví se po uložení"},
             {WatchedProjectTickets::jira(jira("firma.atlassian.net", "API", "~/jira")), std::nullopt, false,
              std::nullopt, global,
              "Jira API · firma.atlassian.net · token ze souboru ~/jira · projeví se po uložení"},
             {WatchedProjectTickets::jira(JiraTickets{"firma.atlassian.net", "API", "jan@", {}, {}}),
              std::nullopt, true, std::nullopt, global, "Jira · údaje zatím nejsou úplné"},
         }) {
        EXPECT_EQ(sentence(c.draft, c.saved, c.listed, c.reported, c.linear, storedSites, std::nullopt, home),
                  c.line);
    }
    // The last review's ticket belongs to the edited project too.
    EXPECT_EQ(sentence(team, savedTeam, false, std::nullopt, global, {}, "tes-4", home),
              "Linear · tým TES · klíč z ~/keys/tes · poslední review: tes-4 · projeví se po uložení");
}

// Runs a whole parsed status report through the summary, taking the Linear section and stored
// sites from that same report. Every draft is inherited and equal to its saved value, so Jira and
// own-team lines can come from nowhere but the report.
TEST(TicketsSummary, LinesOfTheFixtureProjects) {
    const StatusReport report = StatusReport::parse(fixtureText("status/status.json"));
    std::vector<std::string> lines;
    for (const auto& project : report.reviewedProjects) {
        const auto draft = WatchedProjectTickets::inherited();
        lines.push_back(sentence(draft, draft, true, project.reportedTickets(), report.linearSection(),
                                 report.storedTokenSites, std::nullopt, home));
    }
    // Compared as a whole, so the order and number of projects in the fixture matter. The FAK line
    // has no key part, as happens when nothing is known about the credential.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Jira API · Firma.atlassian.net · token uložený",
                         "Linear · tým TES · klíč v ~/.config/tessaline/linear-keys/tessera chybí",
                         "Linear · tým FAK",
                         "Linear (podle configu) · tým VALO · klíč z ~/.config/tessaline/linear-key",
                         "Jira MOB · mobil.atlassian.net · token ze souboru ~/.config/tessaline/jira-mobil",
                         "Žádné tickety · review vychází z popisu MR",
                     }));
}

// The two functions agree on files and stored credentials apart from the noun. They differ for a
// missing key: Linear explains the consequence for the review, Jira just says "token chybí". An
// unknown key gives no text at all, which lets the summary leave that part out.
TEST(TicketsSummary, CredentialTexts) {
    struct Case {
        Key key;
        std::optional<std::string> linear;
        std::optional<std::string> jira;
    };
    for (const Case& c : std::vector<Case>{
             {Key::file("/home/jan/k", true), "klíč z ~/k", "token ze souboru ~/k"},
             {Key::file("/home/jan/k", std::nullopt), "klíč z ~/k", "token ze souboru ~/k"},
             {Key::file("/srv/k", false), "klíč v /srv/k chybí", "token v /srv/k chybí"},
             {Key::stored(true), "klíč uložený", "token uložený"},
             {Key::stored(false), "klíč chybí", "token chybí"},
             {Key::missing(), "bez API klíče: text ticketu se nenačte, review vychází z popisu MR",
              "token chybí"},
             {Key::unknown(), std::nullopt, std::nullopt},
         }) {
        EXPECT_EQ(linearKey(c.key, home), c.linear);
        EXPECT_EQ(jiraToken(c.key, home), c.jira);
    }
}

// The home directory must match up to a path separator, so /Users/ab is not shortened for home
// /Users/a. A home of "/" or an empty one changes nothing, otherwise /x would turn into a
// misleading "~" path.
TEST(TicketsSummary, Tilde) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    for (const Case& c : std::vector<Case>{
             {"/Users/a", "/Users/a", "~"},
             {"/Users/a/x", "/Users/a", "~/x"},
             {"/Users/a/", "/Users/a", "~/"},
             {"/Users/ab", "/Users/a", "/Users/ab"},
             {"/etc/x", "/Users/a", "/etc/x"},
             {"/x", "/", "/x"},
             {"/", "/", "/"},
             {"/x", "", "/x"},
             {"", "", ""},
         }) {
        EXPECT_EQ(tilde(c.path, c.home), c.shown) << c.path << " " << c.home;
    }
}

// The first project alone qualifies, and its site comes back in lower case, the form the draft
// summary looks sites up in. Each other project breaks one condition: presence confirmed, a site,
// a Jira source, a stored credential. Unsaid presence is not enough here, unlike in the wording of
// a reported line.
TEST(TicketsSummary, SitesWithStoredToken) {
    ProjectTickets stored = reportedJira("Firma.Atlassian.NET", "API");
    stored.credential = "stored";
    stored.credentialPresent = true;
    ProjectTickets absent = stored;
    absent.site = "jinde.atlassian.net";
    absent.credentialPresent = std::nullopt;
    ProjectTickets noSite = stored;
    noSite.site = std::nullopt;
    ProjectTickets linear = stored;
    linear.source = "linear";
    linear.site = "linear.atlassian.net";
    ProjectTickets file = stored;
    file.site = "file.atlassian.net";
    file.credential = "file";
    EXPECT_EQ(sitesWithStoredToken({stored, absent, noSite, linear, file}),
              (std::set<std::string>{"firma.atlassian.net"}));
}

TEST(TicketsSummary, LastTickets) {
    // Times are optional so that a row can leave a run undated or give it just a start time. A
    // null project stays null in the record, to be filled in by the function under test.
    auto run = [](std::optional<std::string> project, std::optional<std::string> ticket,
                  std::optional<const char*> finished, std::optional<const char*> started = std::nullopt) {
        RunRecord record;
        record.project = std::move(project);
        record.ticket = std::move(ticket);
        if (finished) record.finishedAt = ISODate::parse(std::string_view(*finished));
        if (started) record.startedAt = ISODate::parse(std::string_view(*started));
        return record;
    };
    // Runs without a project count for the name passed in, here platform/api. API-1 and API-2 tie
    // on time and the later entry wins; the newer run of 12 December has no ticket and is skipped.
    // In docs, DOC-2 has just a start time, yet it beats the undated DOC-1 and also DOC-3, which
    // comes after it.
    const std::vector<RunRecord> runs{
        run(std::nullopt, "API-1", "2026-12-10T10:00:00Z"),
        run("platform/api", "API-2", "2026-12-10T10:00:00Z"), // same project, same time, later in the list
        run(std::nullopt, std::nullopt, "2026-12-12T10:00:00Z"),
        run("web", "WEB-2", "2026-12-11T10:00:00Z"),
        run("web", "WEB-1", "2026-12-10T10:00:00Z"),
        run("web", "WEB-0", std::nullopt),
        run("docs", "DOC-1", std::nullopt),
        run("docs", "DOC-2", std::nullopt, "2026-12-01T10:00:00Z"),
        run("docs", "DOC-3", std::nullopt),
    };
    EXPECT_EQ(
        lastTickets(runs, "platform/api"),
        (std::map<std::string, std::string>{{"platform/api", "API-2"}, {"web", "WEB-2"}, {"docs", "DOC-2"}}));
    // The fallback project name alone creates no entry; a map key needs a run with a ticket.
    EXPECT_TRUE(lastTickets({}, "x").empty());
}

} // namespace
