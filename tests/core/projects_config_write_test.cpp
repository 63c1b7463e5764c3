/*
 * Checks how an edited list of watched projects is written back into a JSON configuration. Most
 * tests parse a config, get projects from ProjectsConfig::watched or WatchedProject::make, edit
 * them and hand them to ProjectsConfig::apply together with the same config. Apply needs that
 * original, because members a project does not model, and entries nobody edited, have to come out
 * of it unchanged. Results are compared as serialised text, as rendered bytes or by reading them
 * again. The last test covers AccountRemoval::plan, which works out from the config what removing
 * an account involves.
 */
#include "core/config_document.h"
#include "core/json_members.h"
#include "core/projects_config.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tessaline;

namespace {

using Tickets = WatchedProject::Tickets;
using Texts = std::vector<std::string>;
using Edit = std::function<void(WatchedProject&)>;

// Goes through ConfigDocument, the same class whose render the round-trip tests compare byte for
// byte with the fixture text.
JSONValue json(std::string_view text) {
    return ConfigDocument::parse(text);
}

// The serialised elements of the top-level "projects" array.
Texts entries(const JSONValue& config) {
    // Elements are kept as text so that a failed comparison prints the JSON, and so that strays
    // which are not objects can be listed too.
    Texts result;
    for (const JSONValue& item : arrayMember(config, "projects"))
        result.push_back(item.serialized());
    return result;
}

// Expected texts pass through the same serialized() call as the results, so line breaks and
// indentation inside the literals do not matter.
std::string pretty(std::string_view text) {
    return JSONValue::parse(text).serialized();
}

// Two accounts on one host let a case move an entry from "a" to "b". Entries that name no account
// still come back without one, although either would fit: an account is filled in for new entries,
// not for kept ones.
constexpr std::string_view homeAccounts = R"([
    {"id": "a", "forge": "gitlab", "host": "gitlab.example.cz"},
    {"id": "b", "forge": "gitlab", "host": "gitlab.example.cz"}])";

// A file with two accounts on the home GitLab and one entry; the entry after
// its project went through `edit` and was written back.
std::string rewritten(std::string_view entry, const Edit& edit) {
    // The same config serves the read and the write. Apply matches the edited project with the
    // entry it was read from, which is how unknown members such as "x" survive.
    const JSONValue config =
        json(R"({"gitlab": {"host": "gitlab.example.cz"}, "accounts": )" + std::string(homeAccounts) +
             R"(, "projects": [)" + std::string(entry) + "]}");
    std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    // Throws instead of using ASSERT, because the fatal gtest macros need a function returning
    // void. The check has to come before front(), which is undefined on an empty vector.
    if (projects.size() != 1) throw std::runtime_error("expected one project");
    edit(projects.front());
    const Texts written = entries(ProjectsConfig::apply(projects, "platform/api", config));
    // One project in must give one entry out; a lost or doubled entry stops the test here instead
    // of being compared.
    if (written.size() != 1) throw std::runtime_error("expected one entry");
    return written.front();
}

// Each case reads `before`, runs `edit` and expects `after`. Members already present keep their
// position, new ones go to the end, and a cleared field usually takes its member along. The cases
// differ mainly in where that pattern has exceptions.
TEST(ProjectsConfigWrite, ChangedFieldsOfAKeptEntry) {
    struct Case {
        const char* what;
        const char* before;
        // Receives the project as read, so an optional is filled exactly when the entry held a
        // readable member for it.
        Edit edit;
        const char* after;
    } cases[] = {
        // account
        {"account changed in place", R"({"path": "p", "account": "a", "x": 1})",
         [](WatchedProject& p) { p.account = "b"; }, R"({"path": "p", "account": "b", "x": 1})"},
        {"a cleared account is kept", R"({"account": "a", "path": "p", "targetBranches": ["m"]})",
         [](WatchedProject& p) {
             // Both fields are cleared, with different results: "targetBranches" leaves the entry,
             // while "account" stays "a". A missing account in the project does not delete the one
             // in the file.
             p.account.reset();
             p.targetBranches.reset();
         },
         R"({"account": "a", "path": "p"})"},
        // target branches
        {"branches added at the end", R"({"path": "p", "id": 12.0})",
         [](WatchedProject& p) {
             // The entry had no branches, so the member is appended after "id", and the id is
             // expected with its 12.0 as the file spelled it.
             p.targetBranches = Texts{"main", "develop"};
         },
         R"({"path": "p", "id": 12.0, "targetBranches": ["main", "develop"]})"},
        {"branches changed in place", R"({"targetBranches": ["main"], "path": "p"})",
         [](WatchedProject& p) { p.targetBranches = Texts{"dev"}; },
         R"({"targetBranches": ["dev"], "path": "p"})"},
        {"branches cleared", R"({"path": "p", "targetBranches": ["main"], "x": 1e2})",
         [](WatchedProject& p) { p.setTargetBranches("  "); }, R"({"path": "p", "x": 1e2})"},
        {"unreadable branches stay when none are set", R"({"path": "p", "targetBranches": [3]})",
         [](WatchedProject& p) { p.provider = Provider::codex; },
         R"({"path": "p", "targetBranches": [3], "provider": "codex"})"},
        // tickets
        {"inherited to none", R"({"path": "p"})", [](WatchedProject& p) { p.tickets = Tickets::none(); },
         R"({"path": "p", "tickets": null})"},
        {"none to inherited", R"({"tickets": null, "path": "p"})",
         [](WatchedProject& p) { p.tickets = Tickets::inherited(); }, R"({"path": "p"})"},
        {"only the Jira user changes",
         R"({"path": "p", "tickets": {"source": "jira", "site": "s.atlassian.net", "projectKey": "K", "user": "u@f.cz",
             "token": "stored", "cloudId": "c-1", "x": [1.50]}})",
         [](WatchedProject& p) { p.setJiraUser(" jan@f.cz\n"); },
         R"({"path": "p", "tickets": {"source": "jira", "site": "s.atlassian.net", "projectKey": "K", "user": "jan@f.cz",
             "token": "stored", "cloudId": "c-1", "x": [1.50]}})"},
        {"another Jira site drops the cloud id",
         R"({"path": "p", "tickets": {"source": "jira", "site": "s.atlassian.net", "projectKey": "K", "user": "u",
             "token": {"file": "/t"}, "cloudId": "c-1"}})",
         [](WatchedProject& p) { p.setJiraSite("https://Jiny.atlassian.net/jira"); },
         R"({"path": "p", "tickets": {"source": "jira", "site": "jiny.atlassian.net", "projectKey": "K", "user": "u",
             "token": {"file": "/t"}}})"},
        {"stored Jira token",
         R"({"path": "p", "tickets": {"source": "jira", "token": {"file": "/t", "x": 1}}})",
         [](WatchedProject& p) { p.useStoredJiraToken(); },
         R"({"path": "p", "tickets": {"source": "jira", "token": "stored", "site": "", "projectKey": "", "user": ""}})"},
        {"Jira token file", R"({"path": "p", "tickets": {"source": "jira", "token": "stored"}})",
         [](WatchedProject& p) {
             // A token path becomes {"file": "/t"}; without one the token is "stored". "source"
             // and "token" exist already and are changed in place, so the missing "site",
             // "projectKey" and "user" follow them in that order.
             p.tickets = Tickets::jira({"s", "K", "u", "/t"});
         },
         R"({"path": "p", "tickets": {"source": "jira", "token": {"file": "/t"}, "site": "s", "projectKey": "K",
             "user": "u"}})"},
        {"Linear to Jira starts the object over",
         R"({"path": "p", "tickets": {"teamKey": "T", "apiKeyFile": "/k", "x": 1}})",
         [](WatchedProject& p) {
             // Changing the source discards the whole old object, unknown "x" included, whereas
             // edits within one source keep such members. It comes first because the Jira setter
             // below fills in the new object.
             p.setTicketSource(TicketSource::jira);
             // The key is stored in upper case: "api" is written as "API". Site and user were
             // never set and are written as empty strings, and the token as "stored".
             p.setJiraProject("api");
         },
         R"({"path": "p", "tickets": {"source": "jira", "site": "", "projectKey": "API", "user": "",
             "token": "stored"}})"},
        {"Jira to Linear starts the object over",
         R"({"path": "p", "tickets": {"source": "jira", "site": "s", "cloudId": "c"}})",
         [](WatchedProject& p) {
             // The site and cloud id go with the Jira object. Linear is written without a "source"
             // member, so "teamKey" is all that remains.
             p.setTicketSource(TicketSource::linear);
             // No key file was set and the new object has none, so none is written. Null appears
             // when an existing "apiKeyFile" is cleared, as in a case below.
             p.setTeamKey("T");
         },
         R"({"path": "p", "tickets": {"teamKey": "T"}})"},
        {"a Linear source word goes",
         R"({"path": "p", "tickets": {"source": "linear", "teamKey": "A", "x": 1}})",
         [](WatchedProject& p) { p.setTeamKey("B"); },
         R"({"path": "p", "tickets": {"teamKey": "B", "x": 1}})"},
        {"a cleared key file becomes null",
         R"({"path": "p", "tickets": {"apiKeyFile": "/k", "teamKey": "T"}})",
         [](WatchedProject& p) { p.setApiKeyFile(std::nullopt); },
         R"({"path": "p", "tickets": {"apiKeyFile": null, "teamKey": "T"}})"},
        {"an absent key file stays absent", R"({"path": "p", "tickets": {"teamKey": "T"}})",
         [](WatchedProject& p) { p.setTeamKey("U"); }, R"({"path": "p", "tickets": {"teamKey": "U"}})"},
        {"a key file is set", R"({"path": "p", "tickets": {"teamKey": "T", "apiKeyFile": null}})",
         [](WatchedProject& p) { p.setApiKeyFile("/k"); },
         R"({"path": "p", "tickets": {"teamKey": "T", "apiKeyFile": "/k"}})"},
        {"none to Linear", R"({"path": "p", "tickets": null})",
         [](WatchedProject& p) { p.setTeamKey("T", "/f"); },
         R"({"path": "p", "tickets": {"teamKey": "T", "apiKeyFile": "/f"}})"},
        // provider
        {"provider set", R"({"path": "p"})", [](WatchedProject& p) { p.provider = Provider::claude; },
         R"({"path": "p", "provider": "claude"})"},
        {"provider changed in place", R"({"provider": "claude", "path": "p"})",
         [](WatchedProject& p) { p.provider = Provider::codex; }, R"({"provider": "codex", "path": "p"})"},
        {"provider cleared", R"({"path": "p", "provider": "codex"})",
         [](WatchedProject& p) { p.provider.reset(); }, R"({"path": "p"})"},
        // post mode
        {"post mode set", R"({"path": "p"})", [](WatchedProject& p) { p.postMode = PostMode::live; },
         R"({"path": "p", "post": {"mode": "live"}})"},
        {"post mode changed, other members stay",
         R"({"path": "p", "post": {"approve": false, "mode": "shadow"}})",
         [](WatchedProject& p) { p.postMode = PostMode::live; },
         R"({"path": "p", "post": {"approve": false, "mode": "live"}})"},
        {"an unknown mode is replaced", R"({"path": "p", "post": {"mode": "Live"}})",
         [](WatchedProject& p) { p.postMode = PostMode::live; },
         R"({"path": "p", "post": {"mode": "live"}})"},
        {"a cleared post mode removes all of post",
         R"({"path": "p", "post": {"mode": "live", "approve": true}})",
         [](WatchedProject& p) { p.postMode.reset(); }, R"({"path": "p"})"},
        // models
        {"own Claude models", R"({"path": "p"})",
         [](WatchedProject& p) {
             // An entry without "claude" is read with empty `models`, so a value has to be
             // assigned before `->` may be used. The later cases skip this because their entries
             // hold a "claude" or "codex" object; even an empty "codex" object counts as an
             // override.
             p.models = ModelOverride{};
             // One field set gives one nested member: "pass1" with "model". Unset fields and the
             // other pass are not written.
             p.models->pass1Model = "opus";
         },
         R"({"path": "p", "claude": {"pass1": {"model": "opus"}}})"},
        {"Claude models changed",
         R"({"path": "p", "claude": {"pass1": {"model": "sonnet", "budgetUsd": 6.0}}})",
         [](WatchedProject& p) { p.models->pass1Model = "opus"; },
         R"({"path": "p", "claude": {"pass1": {"model": "opus", "budgetUsd": 6.0}}})"},
        {"Claude models cleared", R"({"path": "p", "claude": {"pass1": {"model": "sonnet"}}, "x": 1})",
         [](WatchedProject& p) { p.models.reset(); }, R"({"path": "p", "x": 1})"},
        {"own Codex models", R"({"path": "p", "codex": {"pass2": {"model": "sol"}}})",
         [](WatchedProject& p) { p.codexModels->pass2Effort = "high"; },
         R"({"path": "p", "codex": {"pass2": {"model": "sol", "effort": "high"}}})"},
        {"Codex models cleared", R"({"path": "p", "codex": {}})",
         [](WatchedProject& p) { p.codexModels.reset(); }, R"({"path": "p"})"},
        // never rewritten
        {"path and id stay", R"({"path": "p", "id": 12.0, "name": "Účty – \"nové\""})",
         [](WatchedProject& p) {
             // The 99 must not reach the file: path and id of a kept entry are taken from the
             // entry itself.
             p.gitlabID = 99;
             // A second edit that does get written, so that the case looks at a rewritten entry
             // and not at an untouched list.
             p.postMode = PostMode::shadow;
         },
         R"({"path": "p", "id": 12.0, "name": "Účty – \"nové\"", "post": {"mode": "shadow"}})"},
    };
    // A mismatch does not stop the loop, and `what` names the failing case. An exception from
    // `rewritten` does end the test, without the cases after it.
    for (const Case& c : cases)
        EXPECT_EQ(rewritten(c.before, c.edit), pretty(c.after)) << c.what;
}

// The fields are assigned in the reverse of the order they are written in, so the result cannot
// owe its order to the edits. "tickets" already exists and stays before "x"; the others are
// appended after "x" in a fixed order. Note that "account" is appended here too, while in a new
// entry it comes first.
TEST(ProjectsConfigWrite, FieldsAreWrittenInTheirOrder) {
    const char* before = R"({"path": "p", "tickets": {"teamKey": "T"}, "x": 1})";
    const std::string after = rewritten(before, [](WatchedProject& p) {
        p.codexModels = CodexOverride{};
        p.codexModels->pass1Model = "sol";
        p.postMode = PostMode::live;
        p.provider = Provider::codex;
        p.models = ModelOverride{};
        p.models->pass2Effort = "high";
        p.tickets = Tickets::none();
        p.targetBranches = Texts{"main"};
        p.account = "a";
    });
    EXPECT_EQ(after,
              pretty(R"({"path": "p", "tickets": null, "x": 1, "account": "a", "targetBranches": ["main"],
        "claude": {"pass2": {"effort": "high"}}, "provider": "codex", "post": {"mode": "live"},
        "codex": {"pass1": {"model": "sol"}}})"));
}

TEST(ProjectsConfigWrite, NewEntries) {
    // With a single account listed there is nothing to choose between, so a new project without an
    // account is written without one.
    const JSONValue one =
        json(R"({"accounts": [{"id": "a", "forge": "gitlab", "host": "h"}], "projects": []})");
    struct Case {
        const char* what;
        WatchedProject project;
        const char* entry;
    } cases[] = {
        {"bare", WatchedProject::make("g/p"), R"({"path": "g/p"})"},
        {"every field",
         [] {
             // The lambda is called on the spot because `make` takes no models, provider or post
             // mode. After the path, `make` takes the key, account, GitLab id, branches and
             // tickets, and std::nullopt skips one of them.
             WatchedProject p =
                 WatchedProject::make("g/p", std::nullopt, "a", 1204, Texts{"main"}, Tickets::none());
             p.models = ModelOverride{};
             p.models->pass1Effort = "high";
             p.provider = Provider::claude;
             p.codexModels = CodexOverride{};
             // A fractional timeout checks that the number is not cut to a whole one on the way
             // out.
             p.codexModels->pass2SoftTimeoutMin = 12.5;
             p.postMode = PostMode::shadow;
             return p;
         }(),
         R"({"account": "a", "path": "g/p", "id": 1204, "targetBranches": ["main"], "tickets": null,
             "claude": {"pass1": {"effort": "high"}}, "provider": "claude", "post": {"mode": "shadow"},
             "codex": {"pass2": {"softTimeoutMin": 12.5}}})"},
        {"Jira",
         WatchedProject::make("g/p", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              Tickets::jira({"s", "K", "u", std::nullopt, "c"})),
         R"({"path": "g/p", "tickets": {"source": "jira", "site": "s", "projectKey": "K", "user": "u",
             "token": "stored", "cloudId": "c"}})"},
        {"Linear without a key file",
         WatchedProject::make("g/p", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                              Tickets::team("T")),
         R"({"path": "g/p", "tickets": {"teamKey": "T"}})"},
    };
    // The file's own list is empty, so no entry can be matched and the whole text comes from the
    // project.
    for (const Case& c : cases)
        EXPECT_EQ(entries(ProjectsConfig::apply({c.project}, "x", one)), Texts{pretty(c.entry)}) << c.what;
}

TEST(ProjectsConfigWrite, AccountOfANewProject) {
    // The hosts differ in letter case on purpose, since matching ignores it: "GitLab.example.cz"
    // has to find the account on "gitlab.EXAMPLE.cz". Two accounts fit the home host, and the
    // first in the list, "doma", is taken.
    const JSONValue config = json(R"({"gitlab": {"host": "GitLab.example.cz"}, "accounts": [
        {"id": "gh", "forge": "github", "host": "GitHub.com"},
        {"id": "jinde", "forge": "gitlab", "host": "git.jinde.cz"},
        {"id": "doma", "forge": "gitlab", "host": "gitlab.EXAMPLE.cz"},
        {"id": "doma2", "forge": "gitlab", "host": "gitlab.example.cz"}], "projects": []})");
    struct Case {
        // A project made without a key counts as being on the home GitLab, the "host" under
        // "gitlab". Otherwise the host is what stands before the path in the key: "github.com/o/r"
        // with path "o/r" gives github.com and so account "gh".
        WatchedProject project;
        std::optional<std::string> account;
    } cases[] = {
        {WatchedProject::make("g/p"), "doma"},
        {WatchedProject::make("o/r", "github.com/o/r"), "gh"},
        {WatchedProject::make("o/r", "GIT.jinde.cz/o/r"), "jinde"},
        {WatchedProject::make("g/p", std::nullopt, "gh"), "gh"}, // an account of its own is kept
    };
    for (const Case& c : cases) {
        // The result is read back, which shows the account the next reader will see. The text and
        // position of the member are compared after the loop.
        const std::vector<WatchedProject> written =
            ProjectsConfig::watched(ProjectsConfig::apply({c.project}, "x", config), "x");
        // Fatal, because the next line indexes the first element.
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].account, c.account) << c.project.key;
    }
    // The account comes first in the entry.
    EXPECT_EQ(entries(ProjectsConfig::apply({WatchedProject::make("g/p")}, "x", config)),
              Texts{pretty(R"({"account": "doma", "path": "g/p"})")});
}

TEST(ProjectsConfigWrite, NoAccountFitsANewProject) {
    // Two accounts are listed, so an account must be named, yet neither is a GitLab one. The
    // existing "o/r" entry already names "gh", so its project, whose key is "github.com/o/r",
    // counts as kept and needs no new choice.
    const JSONValue config = json(R"({"gitlab": {"host": "gitlab.example.cz"}, "accounts": [
        {"id": "gh", "forge": "github", "host": "github.com"},
        {"id": "bb", "forge": "bitbucket", "host": "bitbucket.org"}],
        "projects": [{"path": "o/r", "account": "gh"}]})");
    // The list mixes failing projects with ones that are fine, to show that the error collects
    // every project without an account instead of stopping at the first.
    const std::vector<WatchedProject> projects{
        WatchedProject::make("g/p"),                   // no GitLab account on the home host
        WatchedProject::make("o/r", "github.com/o/r"), // kept
        WatchedProject::make("x/y", "gitlab.jinde.cz/x/y"),
        WatchedProject::make("x/y", "nesedí/z"),       // the key does not end with the path
        WatchedProject::make("o/s", "github.com/o/s"), // fits
    };
    // A plain try is used because EXPECT_THROW would not let the test look into the error. If
    // apply returns normally, FAIL() records it and leaves the test.
    try {
        ProjectsConfig::apply(projects, "x", config);
        FAIL() << "expected accountNeeded";
    } catch (const ProjectsConfigError& error) {
        EXPECT_EQ(error.kind(), ProjectsConfigError::Kind::accountNeeded);
        // Keys come in list order. A project on the home GitLab shows as its bare path, one
        // elsewhere with its host. The two GitHub projects are missing because the first is kept
        // and the second fits "gh".
        EXPECT_EQ(error.keys(), (Texts{"g/p", "gitlab.jinde.cz/x/y", "nesedí/z"}));
        EXPECT_EQ(
            error.description(),
            "projekt g/p, gitlab.jinde.cz/x/y, nesedí/z nemá účet a žádný z účtů v konfiguraci nepatří na "
            "jeho server; vyberte ho v seznamu projektů, kde se účet doplní");
    }
    // The same sentence serves one key and several; the keys are simply joined with a comma.
    EXPECT_EQ(
        ProjectsConfigError::accountNeeded({"a/b"}).description(),
        "projekt a/b nemá účet a žádný z účtů v konfiguraci nepatří na jeho server; vyberte ho v seznamu "
        "projektů, kde se účet doplní");
}

TEST(ProjectsConfigWrite, OneAccountOrNoneLeavesNewEntriesWithoutAccount) {
    // Three ways to have no choice of account: one listed, none listed, and two listed of which
    // "bad" has neither forge nor host and is not counted. The sole account is left out of the
    // entry even though it is on GitHub and "g/p" has no host in its key.
    for (const char* text :
         {R"({"accounts": [{"id": "gh", "forge": "github", "host": "github.com"}]})", R"({"projects": []})",
          R"({"accounts": [{"id": "bad"}, {"id": "gh", "forge": "github",
                                 "host": "github.com"}]})"}) {
        EXPECT_EQ(entries(ProjectsConfig::apply({WatchedProject::make("g/p")}, "x", json(text))),
                  Texts{pretty(R"({"path": "g/p"})")})
            << text;
    }
}

TEST(ProjectsConfigWrite, ListAndFileDuplicates) {
    // Six elements: two for "p", one each for "q" and "r", and two that cannot be read, a string
    // and an object whose path is a number.
    const JSONValue config =
        json(R"({"gitlab": {"host": "h"}, "accounts": [{"id": "a", "forge": "gitlab", "host": "h"}],
        "projects": [{"path": "p", "x": 1}, "smetí", {"path": "q"}, {"path": "p", "x": 2}, {"path": 5}, {"path": "r"}]})");
    std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "x");
    // Reading skips the two unreadable elements but keeps both "p" entries, which gives p, q, p,
    // r. That is why projects[3] below is "r".
    ASSERT_EQ(projects.size(), 4u);
    // Unchanged: nothing is written, unreadable elements and the second "p" included.
    EXPECT_EQ(ProjectsConfig::changes(projects, "x", config), ConfigChangeSet{});
    // Apply hands back an equal config when nothing changed, so saving an untouched list does not
    // tidy up the file.
    EXPECT_EQ(ProjectsConfig::apply(projects, "x", config), config);
    // Any change writes the list: unreadable elements and the second "p" are
    // gone, the rest is as it was.
    std::vector<WatchedProject> withoutR(projects.begin(), projects.end() - 1);
    // Leaving out "r" is enough to have the list written anew. The first "p" with "x": 1 is the
    // one that stays.
    EXPECT_EQ(entries(ProjectsConfig::apply(withoutR, "x", config)),
              (Texts{pretty(R"({"path": "p", "x": 1})"), pretty(R"({"path": "q"})")}));

    // "q" is no longer watched; "p" is listed twice (the first one counts); a new "n".
    WatchedProject p1 = projects[0];
    p1.provider = Provider::codex;
    WatchedProject p2 = projects[0];
    p2.postMode = PostMode::live;
    // The input order is r, n, p, p, n but the result is p, r, n: kept entries follow the file,
    // and new ones come after them. The first of two equal projects wins, so the "live" post mode
    // of p2 and the id 7 of the second "n" are not written.
    const std::vector<WatchedProject> edited{projects[3], WatchedProject::make("n"), p1, p2,
                                             WatchedProject::make("n", std::nullopt, std::nullopt, 7)};
    EXPECT_EQ(entries(ProjectsConfig::apply(edited, "x", config)),
              (Texts{pretty(R"({"path": "p", "x": 1, "provider": "codex"})"), pretty(R"({"path": "r"})"),
                     pretty(R"({"path": "n"})")}));
}

// A hand-edited file with the top-level "projects" key twice: the bot reads
// the last one. An unchanged list changes no byte; a changed one is written
// into both, so that first and last readers agree.
TEST(ProjectsConfigWrite, RepeatedProjectsKeyKeepsEveryByteOfAnUnchangedList) {
    const std::string text = fixtureText("projects/config-projects-twice.json");
    const JSONValue config = json(text);
    const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    ASSERT_EQ(projects.size(), 1u);
    EXPECT_EQ(ProjectsConfig::changes(projects, "platform/api", config), ConfigChangeSet{});
    // Rendered text is compared and not just the values, so a dropped or merged repeat of the key
    // would show.
    EXPECT_EQ(ConfigDocument::render(ProjectsConfig::apply(projects, "platform/api", config)),
              ConfigDocument::render(config));
    // This text is in the file although the watched list does not contribute it: it stands under
    // the "projects" key that is not the last. After the edit below it has to be gone, because
    // both places then hold the new list.
    EXPECT_NE(ConfigDocument::render(config).find("platform/web"), std::string::npos);

    std::vector<WatchedProject> edited = projects;
    edited.push_back(WatchedProject::make("platform/nový"));
    const JSONValue written = ProjectsConfig::apply(edited, "platform/api", config);
    // One project from the file plus the added one.
    EXPECT_EQ(ProjectsConfig::watched(written, "platform/api").size(), 2u);
    EXPECT_EQ(ConfigDocument::render(written).find("platform/web"), std::string::npos);
}

TEST(ProjectsConfigWrite, ProjectsMemberKeepsItsPlace) {
    // The null is replaced where it stands, between "a" and "accounts"; a missing member goes to
    // the end of the object instead.
    const JSONValue inPlace = json(R"({"a": 1, "projects": null, "accounts": [], "z": 2})");
    EXPECT_EQ(ProjectsConfig::apply({WatchedProject::make("p")}, "x", inPlace).serialized(),
              pretty(R"({"a": 1, "projects": [{"path": "p"}], "accounts": [], "z": 2})"));
    const JSONValue appended = json(R"({"accounts": [], "z": 2})");
    // An empty list is written as [] and is not treated as nothing to do when the file has no
    // "projects" member.
    EXPECT_EQ(ProjectsConfig::apply({}, "x", appended).serialized(),
              pretty(R"({"accounts": [], "z": 2, "projects": []})"));
    // A change pairs the key path of a member with its new value. The list is replaced as one
    // value, not element by element.
    EXPECT_EQ(ProjectsConfig::changes({}, "x", appended),
              (ConfigChangeSet{{{"projects"}, JSONValue::array()}}));
}

TEST(ProjectsConfigWrite, OldShape) {
    const JSONValue config = json(fixtureText("projects/config-old.json"));
    // In this shape the projects come from the keys under "gitlab", which apply does not edit.
    std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    ASSERT_EQ(projects.size(), 3u);

    // The same set in another order, one repeated: nothing to write.
    const std::vector<WatchedProject> reordered{projects[2], projects[0], projects[1], projects[0]};
    EXPECT_FALSE(ProjectsConfig::needsMigration(reordered, "platform/api", config));
    EXPECT_EQ(ProjectsConfig::changes(reordered, "platform/api", config), ConfigChangeSet{});
    EXPECT_EQ(ProjectsConfig::apply(reordered, "platform/api", config), config);

    // One more project: the bot has to migrate the file first.
    projects.push_back(WatchedProject::make("platform/nový"));
    // The added project makes the two sets differ. The old keys are still in the file, so apply
    // throws instead of writing a second list beside them.
    EXPECT_TRUE(ProjectsConfig::needsMigration(projects, "platform/api", config));
    try {
        ProjectsConfig::apply(projects, "platform/api", config);
        FAIL() << "expected needsMigration";
    } catch (const ProjectsConfigError& error) {
        // The kind separates this from accountNeeded, which the same call can throw.
        EXPECT_EQ(error.kind(), ProjectsConfigError::Kind::needsMigration);
        EXPECT_EQ(
            error.description(),
            "konfigurace je ve starém tvaru (gitlab.projects, gitlab.projectId, gitlab.cloneUrl); nejdřív ji "
            "převede `tessaline config migrate`");
    }

    // "gitlab.projects" already has the form of a list, but it still counts as an old key, and a
    // changed list is refused.
    const JSONValue listed = json(R"({"gitlab": {"projects": [{"path": "a"}], "projectId": 3}})");
    // "a" carries the account "default", as projects read from the old shape do, so "b" is the
    // addition that causes the refusal.
    const std::vector<WatchedProject> more{WatchedProject::make("a", std::nullopt, "default"),
                                           WatchedProject::make("b")};
    EXPECT_THROW(ProjectsConfig::apply(more, "x", listed), ProjectsConfigError);
    // The message names the keys it is given, here two, so the user sees which ones are in the
    // file.
    EXPECT_EQ(ProjectsConfigError::needsMigration({"gitlab.projects", "gitlab.projectId"}).description(),
              "konfigurace je ve starém tvaru (gitlab.projects, gitlab.projectId); nejdřív ji převede "
              "`tessaline config migrate`");
}

TEST(ProjectsConfigWrite, OldShapeWithoutOldKeysTurnsNew) {
    // "projectPath" and "host" alone are not among the keys that have to be migrated, so a
    // top-level "projects" list can be added directly.
    const JSONValue config = json(R"({"gitlab": {"host": "h", "projectPath": "a/b", "passTokenFile": null},
        "post": {"mode": "shadow"}})");
    // Matches what the file already means: the project from "projectPath" under the implicit
    // account "default".
    const std::vector<WatchedProject> same{WatchedProject::make("a/b", std::nullopt, "default")};
    EXPECT_FALSE(ProjectsConfig::needsMigration(same, "a/b", config));
    EXPECT_EQ(ProjectsConfig::apply(same, "a/b", config), config);

    const std::vector<WatchedProject> more{same[0], WatchedProject::make("c/d")};
    // The answer is true here although apply succeeds right after. It says that the old shape
    // cannot express this list; apply refuses when, in addition, old keys are present.
    EXPECT_TRUE(ProjectsConfig::needsMigration(more, "a/b", config));
    const JSONValue written = ProjectsConfig::apply(more, "a/b", config);
    // The new "projects" member is what changes the shape; the "gitlab" object stays as it was.
    EXPECT_EQ(ProjectsConfig::shape(written), ProjectsConfig::Shape::new_);
    // Both projects are written, not just the added one, since the new list replaces what
    // "projectPath" meant. "c/d" gets no account in the file; reading it back supplies "default",
    // as the next check shows.
    EXPECT_EQ(written.serialized(),
              pretty(R"({"gitlab": {"host": "h", "projectPath": "a/b", "passTokenFile": null},
        "post": {"mode": "shadow"}, "projects": [{"account": "default", "path": "a/b"}, {"path": "c/d"}]})"));
    // Read back, the file watches the same projects.
    EXPECT_EQ(ProjectsConfig::watched(written, "a/b"),
              (std::vector<WatchedProject>{same[0], WatchedProject::make("c/d", std::nullopt, "default")}));
}

TEST(ProjectsConfigWrite, NewShapeNeverNeedsMigration) {
    const JSONValue mixed = json(fixtureText("projects/config-mixed.json"));
    // The list is entirely different from the old-shape tests' small additions, yet the file may
    // be written directly.
    EXPECT_FALSE(ProjectsConfig::needsMigration({WatchedProject::make("úplně/jiný")}, "platform/api", mixed));
    // This also rules out accountNeeded, so the accounts in the fixture have to leave the new
    // project without an open choice.
    EXPECT_NO_THROW(ProjectsConfig::apply({WatchedProject::make("úplně/jiný")}, "platform/api", mixed));
}

// read → edit → write → read: the edit comes back and nothing else changes;
// the text outside the edited members stays byte for byte.
TEST(ProjectsConfigRoundTrip, MixedFixture) {
    const std::string text = fixtureText("projects/config-mixed.json");
    const JSONValue config = json(text);
    // A precondition for the byte comparison at the end: if parsing and rendering alone changed
    // the text, the difference could not be blamed on apply.
    ASSERT_EQ(ConfigDocument::render(config), text);

    std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    std::vector<WatchedProject> edited = projects;
    // The source is set first, because the three setters after it fill in the Jira object that
    // this call creates.
    edited[0].setTicketSource(TicketSource::jira);
    edited[0].setJiraSite("firma.atlassian.net");
    edited[0].setJiraProject("api");
    edited[0].setJiraUser("jan.novak@firma.cz");
    // The text is split at commas and trimmed, so the double space disappears: the result is
    // "main" and "release/3.x".
    edited[1].setTargetBranches("main,  release/3.x");
    edited[1].postMode = PostMode::live;

    const std::string written = ConfigDocument::render(ProjectsConfig::apply(edited, "platform/api", config));
    // Parses the rendered text again instead of using the value from apply, so rendering is part
    // of the round trip.
    EXPECT_EQ(ProjectsConfig::watched(json(written), "platform/api"), edited);

    std::string expected = text;
    // Replaces the first occurrence. A failed ASSERT leaves just this lambda, so the test goes on
    // with `expected` unpatched and the final comparison fails as well.
    auto replace = [&](std::string_view from, std::string_view to) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    };
    // The indentation in this literal is part of the check: inserted members have to use the
    // two-space layout of the file around them.
    replace(R"("tickets": {},)", R"("tickets": {
        "source": "jira",
        "site": "firma.atlassian.net",
        "projectKey": "API",
        "user": "jan.novak@firma.cz",
        "token": "stored"
      },)");
    // The searched text runs to the end of the entry so that the comma after 1.50 can be added
    // where "post" follows. The number itself has to keep its trailing zero.
    replace(R"(        "main"
      ],
      "limit": 1.50
)",
            R"(        "main",
        "release/3.x"
      ],
      "limit": 1.50,
      "post": {
        "mode": "live"
      }
)");
    EXPECT_EQ(written, expected);
}

TEST(ProjectsConfigRoundTrip, NewFixture) {
    const std::string text = fixtureText("projects/config-new.json");
    const JSONValue config = json(text);
    // The tail comparison at the end of this test rests on this, as in the mixed fixture.
    ASSERT_EQ(ConfigDocument::render(config), text);
    const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    ASSERT_EQ(projects.size(), 5u);

    // Drop the web project, change only the Jira user of the API.
    std::vector<WatchedProject> edited{projects[0], projects[1], projects[2]};
    edited[0].setJiraUser("petra@firma.cz");
    const JSONValue written = ProjectsConfig::apply(edited, "platform/api", config);
    EXPECT_EQ(ProjectsConfig::watched(written, "platform/api"), edited);

    const Texts before = entries(config);
    const Texts after = entries(written);
    ASSERT_EQ(after.size(), 3u);
    // The expected text is the old entry with one string swapped, so any other difference fails.
    // If the fixture lacked that string, find would give npos and replace would throw
    // std::out_of_range.
    std::string api = before[0];
    const std::string user = R"("user": "jan.novak@firma.cz")";
    api.replace(api.find(user), user.size(), R"("user": "petra@firma.cz")");
    // The cloud id, the unknown member of "tickets", "approve" and 1e2 stay.
    EXPECT_EQ(after[0], api);
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    // Everything outside "projects" is untouched.
    EXPECT_EQ(written.removing({"projects"}), config.removing({"projects"}));
    const std::string rendered = ConfigDocument::render(written);
    // From this marker to the end of the file the bytes must agree, whitespace included, which
    // comparing values would not show. A missing marker makes substr throw.
    EXPECT_EQ(rendered.substr(rendered.find("\"provider\": \"claude\"")),
              text.substr(text.find("\"provider\": \"claude\"")));
}

TEST(ProjectsConfigRoundTrip, UnchangedListKeepsEveryReadableEntry) {
    for (const char* name : {"projects/config-mixed.json", "projects/config-new.json"}) {
        const JSONValue config = json(fixtureText(name));
        const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
        const JSONValue written = ProjectsConfig::apply(projects, "platform/api", config);
        const Texts before = entries(config);
        const Texts after = entries(written);
        // Every kept entry is one of the file's, unchanged and in file order.
        std::size_t at = 0;
        // Checks that `after` is a subsequence of `before`. Entries may be skipped, as unreadable
        // or repeated ones can be dropped, but `at` never moves back, so a changed order fails.
        for (const std::string& entry : after) {
            // The bounds test has to come first. Once `at` has passed the end it stays there, and
            // every later entry fails without reading outside the vector.
            while (at < before.size() && before[at] != entry)
                ++at;
            EXPECT_LT(at, before.size()) << name << ": " << entry;
            // Steps past the match, so that one entry of the file cannot stand for two written
            // ones.
            ++at;
        }
        // Writing the list a second time must change nothing.
        EXPECT_EQ(ProjectsConfig::apply(projects, "platform/api", written), written) << name;
    }
}

// "default" is implicit as long as the file lists no accounts, and an ordinary id once it lists
// some. Otherwise the plan depends on whether projects use the account. With two accounts, "d"
// without an account belongs to neither; with a single one, a project that names none belongs to
// it.
TEST(AccountRemoval, Plan) {
    struct Case {
        const char* what;
        const char* id;
        const char* config;
        // Projects are given by key, not by path: "o/r" under the account on "GitHub.com" appears
        // as "github.com/o/r", with the host in lower case.
        AccountRemoval plan;
    } cases[] = {
        {"implicit account", "default", R"({})", AccountRemoval::implicit()},
        {"implicit account, empty list", "default", R"({"accounts": [], "projects": [{"path": "p"}]})",
         AccountRemoval::implicit()},
        {"another id without a list", "gl", R"({"accounts": {}})", AccountRemoval::direct()},
        {"listed, projects name it", "gl",
         R"({"gitlab": {"host": "h"}, "accounts": [{"id": "gl", "forge": "gitlab", "host": "h"},
            {"id": "gh", "forge": "github", "host": "g"}], "projects": [{"path": "a", "account": "gl"},
            {"path": "b", "account": "gh"}, {"path": "c", "account": "gl"}, {"path": "d"}]})",
         AccountRemoval::withProjects({"a", "c"})},
        {"the only account, projects name none", "gh", R"({"accounts": [{"id": "gh", "forge": "github",
            "host": "GitHub.com"}], "projects": [{"path": "o/r"}]})",
         AccountRemoval::withProjects({"github.com/o/r"})},
        {"listed without projects", "gh", R"({"accounts": [{"id": "gl", "forge": "gitlab", "host": "h"},
            {"id": "gh", "forge": "github", "host": "g"}], "projects": [{"path": "d"}]})",
         AccountRemoval::direct()},
        {"default in a file listing accounts", "default", R"({"accounts": [{"id": "gl", "forge": "gitlab",
            "host": "h"}]})",
         AccountRemoval::direct()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AccountRemoval::plan(c.id, json(c.config)), c.plan) << c.what;
}

} // namespace
