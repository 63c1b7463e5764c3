/*
 * Checks how ProjectsConfig reads accounts and watched projects out of a parsed config. Two
 * layouts are accepted: the new shape has top-level "accounts" and "projects" arrays, the old one
 * keeps its projects under "gitlab". The shape decides which list watched() reads; each entry is
 * then tied to an account, and that account's forge and host determine the project's key. Values
 * of the wrong kind are skipped or read as absent, so one bad member does not cost the rest of the
 * file. Fixtures cover whole files, and the tables after them take one rule at a time.
 */
#include "core/bot_defaults.h"
#include "core/config_document.h"
#include "core/project_listing.h"
#include "core/projects_config.h"

#include "fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tessaline;

namespace {

using Tickets = WatchedProject::Tickets;
using Texts = std::vector<std::string>;

JSONValue json(std::string_view text) {
    return ConfigDocument::parse(text);
}

// Order and repeats are kept, so comparing the result also checks that entries are neither sorted
// nor merged.
Texts keys(const std::vector<WatchedProject>& projects) {
    Texts result;
    for (const WatchedProject& project : projects)
        result.push_back(project.key);
    return result;
}

Texts ids(const std::vector<ProjectAccount>& accounts) {
    Texts result;
    for (const ProjectAccount& account : accounts)
        result.push_back(account.id);
    return result;
}

// One entry of a file with the given accounts, read alone.
WatchedProject readEntry(std::string_view entry, std::string_view accounts = "[]") {
    // The top-level arrays make this the new shape, so the default path given to watched() adds no
    // project here. The home host matters to callers: a GitLab account on gitlab.example.cz gives
    // keys without a host, one elsewhere does not.
    const JSONValue config = json(R"({"gitlab": {"host": "gitlab.example.cz"}, "accounts": )" +
                                  std::string(accounts) + R"(, "projects": [)" + std::string(entry) + "]}");
    const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    // ASSERT macros cannot be used in a function that returns a value, so this throws, which
    // GoogleTest reports as a failure of the calling test. It also keeps front() from being called
    // on an empty vector.
    if (projects.size() != 1) throw std::runtime_error("expected one project from " + std::string(entry));
    return projects.front();
}

TEST(ProjectsConfigRead, NewShapeFixture) {
    const JSONValue config = json(fixtureText("projects/config-new.json"));
    EXPECT_EQ(ProjectsConfig::shape(config), ProjectsConfig::Shape::new_);
    EXPECT_EQ(ProjectsConfig::homeHost(config), "gitlab.example.cz");
    EXPECT_TRUE(ProjectsConfig::listsAccounts(config));
    // The Bitbucket account without a host is not an account.
    const std::vector<ProjectAccount> accounts = ProjectsConfig::accounts(config);
    ASSERT_EQ(ids(accounts), (Texts{"gitlab-work", "github-oss"}));
    // The account keeps the capitals of its host although the home host is in lower case. The two
    // still count as the same host, which is why the keys of this account's projects below are
    // bare paths.
    EXPECT_EQ(accounts[0],
              (ProjectAccount{"gitlab-work", "gitlab", "GitLab.Example.cz", "jnovak", "Jan Novák"}));
    EXPECT_EQ(accounts[1], (ProjectAccount{"github-oss", "github", "GitHub.com", "jnovak-oss", std::nullopt,
                                           "token vypršel"}));

    const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    // Unreadable elements are skipped; the repeated key is still listed.
    ASSERT_EQ(keys(projects), (Texts{"platform/api", "github.com/loomfield/tessera", "účetnictví/fakturace",
                                     "platform/web", "platform/api"}));

    // Expected projects are built in full and compared as a whole, so a field that is not set here
    // must be empty in the result as well.
    WatchedProject api =
        WatchedProject::make("platform/api", std::nullopt, "gitlab-work", 1204, Texts{"main", "release/2.x"});
    api.tickets = Tickets::jira(
        {"firma.atlassian.net", "API", "jan.novak@firma.cz", "~/.config/tessaline/jira-token", "5f1c-77aa"});
    api.models = ModelOverride{};
    api.models->pass1Model = "sonnet";
    api.models->pass2BudgetsUsd = {{"opus", 15}};
    api.postMode = PostMode::live;
    EXPECT_EQ(projects[0], api);

    // Path and key differ for a project away from the home GitLab: the path is what the forge
    // calls it, the key puts the host in front.
    WatchedProject tessera =
        WatchedProject::make("loomfield/tessera", "github.com/loomfield/tessera", "github-oss", 88);
    tessera.tickets = Tickets::team("TES", "~/.config/tessaline/linear-keys/github.com/loomfield/tessera");
    // The Codex overrides have a field of their own; the general model override stays empty for
    // this project.
    tessera.provider = Provider::codex;
    tessera.codexModels = CodexOverride{};
    tessera.codexModels->pass2Model = "sol";
    tessera.codexModels->pass2Effort = "xhigh";
    EXPECT_EQ(projects[1], tessera);

    // "Live" is no post mode; the number among the branches is dropped.
    WatchedProject invoices = WatchedProject::make("účetnictví/fakturace", std::nullopt, "gitlab-work",
                                                   std::nullopt, Texts{"develop"});
    invoices.tickets = Tickets::none();
    EXPECT_EQ(projects[2], invoices);

    // An entry with nothing but a path and an account leaves the other fields as make() sets them
    // by default.
    EXPECT_EQ(projects[3], WatchedProject::make("platform/web", std::nullopt, "gitlab-work"));
    // The second entry with this key keeps its own branches; it is neither merged into the first
    // nor replaced by it.
    EXPECT_EQ(projects[4].targetBranches, Texts{"duplikát"});
}

TEST(ProjectsConfigRead, OldShapeFixture) {
    const JSONValue config = json(fixtureText("projects/config-old.json"));
    EXPECT_EQ(ProjectsConfig::shape(config), ProjectsConfig::Shape::old);
    EXPECT_FALSE(ProjectsConfig::listsAccounts(config));
    // The old shape lists no accounts, so one with the id "default" is made up from the GitLab
    // host of the file.
    EXPECT_EQ(ProjectsConfig::accounts(config),
              (std::vector<ProjectAccount>{{"default", "gitlab", "gitlab.example.cz"}}));
    // "passTokenFile": null does not count.
    EXPECT_EQ(ProjectsConfig::oldShapeKeys(config),
              (Texts{"gitlab.projects", "gitlab.projectId", "gitlab.cloneUrl"}));

    const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    ASSERT_EQ(projects.size(), 3u);
    // Entries that name no account belong to that made-up one.
    EXPECT_EQ(projects[0],
              WatchedProject::make("platform/api", std::nullopt, "default", 1204, Texts{"main"}));
    EXPECT_EQ(projects[1], WatchedProject::make("účetnictví/fakturace", std::nullopt, "default", std::nullopt,
                                                std::nullopt, Tickets::team("FAK")));
    // An account id that no account has stays, and the key is the path.
    EXPECT_EQ(projects[2], WatchedProject::make("platform/web", std::nullopt, "neznámý"));
    // The top-level "projects" array is read whatever the shape: there is none.
    EXPECT_TRUE(ProjectsConfig::projects("default", config).empty());
}

TEST(ProjectsConfigRead, MixedFixture) {
    // "accounts" beside "gitlab.projects" is the new shape: the old list is not read.
    const JSONValue config = json(fixtureText("projects/config-mixed.json"));
    EXPECT_EQ(ProjectsConfig::shape(config), ProjectsConfig::Shape::new_);
    // Leftover old members are reported even though the shape is new and their content is ignored,
    // so this list says nothing about which shape is in use.
    EXPECT_EQ(ProjectsConfig::oldShapeKeys(config), Texts{"gitlab.projects"});
    const std::vector<WatchedProject> projects = ProjectsConfig::watched(config, "platform/api");
    ASSERT_EQ(keys(projects), (Texts{"platform/api", "platform/mobil"}));
    // The empty team key is not the same as no tickets: the project has a ticket source, only
    // without a team.
    EXPECT_EQ(projects[0], WatchedProject::make("platform/api", std::nullopt, "gitlab-work", std::nullopt,
                                                std::nullopt, Tickets::team(""), std::nullopt, std::nullopt,
                                                std::nullopt, PostMode::shadow));
    EXPECT_EQ(projects[1], WatchedProject::make("platform/mobil", std::nullopt, "gitlab-work", std::nullopt,
                                                Texts{"main"}, Tickets::team("MOB")));
    EXPECT_EQ(keys(ProjectsConfig::projects("gitlab-work", config)),
              (Texts{"platform/api", "platform/mobil"}));
}

// An array under "accounts" or "projects" at the top level is enough for the new shape, even an
// empty one. Null, an object or a string in that place does not count, and neither does an array
// inside "gitlab".
TEST(ProjectsConfigRead, Shapes) {
    struct Case {
        const char* config;
        ProjectsConfig::Shape shape;
    } cases[] = {
        {R"({})", ProjectsConfig::Shape::old},
        {R"({"accounts": null, "projects": {}})", ProjectsConfig::Shape::old},
        {R"({"gitlab": {"projects": []}})", ProjectsConfig::Shape::old},
        {R"({"accounts": []})", ProjectsConfig::Shape::new_},
        {R"({"projects": []})", ProjectsConfig::Shape::new_},
        {R"({"accounts": "x", "projects": [1]})", ProjectsConfig::Shape::new_},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ProjectsConfig::shape(json(c.config)), c.shape) << c.config;
}

// The empty array already selects the new shape, so "a/b" under "gitlab" is not read, and the
// default path is not put in its place either. An empty list still does not count as listing
// accounts.
TEST(ProjectsConfigRead, EmptyAccountsBesideTheOldListMeansNoProjects) {
    const JSONValue config = json(R"({"accounts": [], "gitlab": {"projects": [{"path": "a/b"}]}})");
    EXPECT_TRUE(ProjectsConfig::watched(config, "platform/api").empty());
    EXPECT_FALSE(ProjectsConfig::listsAccounts(config));
}

// When no usable account is left, one GitLab account takes their place. Its host comes from
// "gitlab.host" if that is a string and from BotDefaults otherwise, as with the number 5.
TEST(ProjectsConfigRead, ImplicitAccount) {
    const ProjectAccount builtIn{"default", "gitlab", std::string(BotDefaults::gitlabHost())};
    EXPECT_EQ(ProjectsConfig::accounts(json("{}")), std::vector<ProjectAccount>{builtIn});
    EXPECT_EQ(ProjectsConfig::homeHost(json(R"({"gitlab": {"host": 5}})")), BotDefaults::gitlabHost());
    EXPECT_EQ(ProjectsConfig::accounts(json(R"({"gitlab": {"host": "git.firma.cz"}})")),
              (std::vector<ProjectAccount>{{"default", "gitlab", "git.firma.cz"}}));
    // An invalid only account: the implicit one, though the file lists accounts.
    const JSONValue invalid = json(R"({"accounts": [{"id": "x", "forge": "gitlab"}]})");
    EXPECT_EQ(ProjectsConfig::accounts(invalid), std::vector<ProjectAccount>{builtIn});
    // listsAccounts looks only at whether the array has elements, not whether they are usable, so
    // a lone null is enough. That lets a caller tell a file with broken accounts from one with
    // none.
    EXPECT_TRUE(ProjectsConfig::listsAccounts(invalid));
    EXPECT_TRUE(ProjectsConfig::listsAccounts(json(R"({"accounts": [null]})")));
    EXPECT_FALSE(ProjectsConfig::listsAccounts(json(R"({"accounts": {"id": "x"}})")));
}

// An account id in the entry is kept even if no account has it. Without a readable id the only
// account is taken, and with several to choose from the field stays empty. The host goes in front
// of the key when the account is known and is not the home GitLab: "GitHub.COM" with "a/b" gives
// "github.com/a/b", in lower case. With an unknown or missing account the key is just the path.
TEST(ProjectsConfigRead, AccountAndKeyOfAnEntry) {
    const std::string gitlab = R"({"id": "gl", "forge": "gitlab", "host": "GITLAB.example.cz"})";
    const std::string github = R"({"id": "gh", "forge": "github", "host": "GitHub.COM"})";
    const std::string otherGitlab = R"({"id": "gl2", "forge": "gitlab", "host": "git.jinde.cz"})";
    struct Case {
        const char* what;
        std::string entry;
        std::string accounts;
        std::optional<std::string> account;
        std::string key;
    } cases[] = {
        {"two accounts, no account member", R"({"path": "a/b"})", "[" + gitlab + "," + github + "]",
         std::nullopt, "a/b"},
        {"one GitHub account", R"({"path": "a/b"})", "[" + github + "]", "gh", "github.com/a/b"},
        {"unknown id", R"({"path": "a/b", "account": "nikdo"})", "[" + gitlab + "]", "nikdo", "a/b"},
        {"home GitLab in other letter case", R"({"path": "a/b", "account": "gl"})",
         "[" + gitlab + "," + github + "]", "gl", "a/b"},
        {"GitLab on another host", R"({"path": "a/b", "account": "gl2"})",
         "[" + gitlab + "," + otherGitlab + "]", "gl2", "git.jinde.cz/a/b"},
        {"account of another kind", R"({"path": "a/b", "account": 3})", "[" + github + "]", "gh",
         "github.com/a/b"},
        {"no accounts listed", R"({"path": "a/b"})", "[]", "default", "a/b"},
    };
    for (const Case& c : cases) {
        const WatchedProject project = readEntry(c.entry, c.accounts);
        EXPECT_EQ(project.account, c.account) << c.what;
        EXPECT_EQ(project.key, c.key) << c.what;
        // The host goes into the key alone; the path stays as written in every case.
        EXPECT_EQ(project.path, "a/b") << c.what;
    }
}

// An id has to be a whole number: 12.0 is read as 12, while 12.5 and the string "12" are dropped.
// 9007199254740992 is 2 to the 53rd, where a double can no longer tell neighbouring integers
// apart, so it is refused too. Negative ids pass. Branches that are not strings are left out, and
// a list with none left reads as no list at all, so [3] and [] give the same result.
TEST(ProjectsConfigRead, EntryMembers) {
    struct Case {
        const char* entry;
        std::optional<std::int64_t> gitlabID;
        std::optional<Texts> branches;
    } cases[] = {
        {R"({"path": "p", "id": 12.0, "targetBranches": ["main", 3, "dev"]})", 12, Texts{"main", "dev"}},
        {R"({"path": "p", "id": 12.5, "targetBranches": [3]})", std::nullopt, std::nullopt},
        {R"({"path": "p", "id": "12", "targetBranches": []})", std::nullopt, std::nullopt},
        {R"({"path": "p", "id": 9007199254740992, "targetBranches": "main"})", std::nullopt, std::nullopt},
        {R"({"path": "p", "id": -3, "targetBranches": [""]})", -3, Texts{""}},
    };
    for (const Case& c : cases) {
        const WatchedProject project = readEntry(c.entry);
        EXPECT_EQ(project.gitlabID, c.gitlabID) << c.entry;
        EXPECT_EQ(project.targetBranches, c.branches) << c.entry;
    }
}

// Both values are matched letter for letter, without trimming or folding case, so "LIVE" and "
// live" read as absent and raise no error. The mode is looked for only inside an object, and of
// two "post" members the first one counts.
TEST(ProjectsConfigRead, ExactProviderAndPostMode) {
    struct Case {
        const char* entry;
        std::optional<Provider> provider;
        std::optional<PostMode> mode;
    } cases[] = {
        {R"({"path": "p", "provider": "codex", "post": {"mode": "live"}})", Provider::codex, PostMode::live},
        {R"({"path": "p", "provider": "claude", "post": {"mode": "shadow"}})", Provider::claude,
         PostMode::shadow},
        {R"({"path": "p", "provider": "Codex", "post": {"mode": "LIVE"}})", std::nullopt, std::nullopt},
        {R"({"path": "p", "provider": 1, "post": {"mode": " live"}})", std::nullopt, std::nullopt},
        {R"({"path": "p", "post": "live"})", std::nullopt, std::nullopt},
        {R"({"path": "p", "post": {"mode": "live"}, "post": {"mode": "shadow"}})", std::nullopt,
         PostMode::live},
    };
    for (const Case& c : cases) {
        const WatchedProject project = readEntry(c.entry);
        EXPECT_EQ(project.provider, c.provider) << c.entry;
        EXPECT_EQ(project.postMode, c.mode) << c.entry;
    }
}

// A missing member and null mean different things: the first inherits the tickets setting, the
// second turns tickets off, as does anything else that is not an object. An object is a team
// source unless its "source" is exactly "jira"; "Jira" with a capital therefore gives a team, with
// an empty key because 3 is not a string.
TEST(ProjectsConfigRead, Tickets) {
    struct Case {
        const char* entry;
        Tickets tickets;
    } cases[] = {
        {R"({"path": "p"})", Tickets::inherited()},
        {R"({"path": "p", "tickets": null})", Tickets::none()},
        {R"({"path": "p", "tickets": "jira"})", Tickets::none()},
        {R"({"path": "p", "tickets": []})", Tickets::none()},
        {R"({"path": "p", "tickets": {}})", Tickets::team("")},
        {R"({"path": "p", "tickets": {"source": "linear", "teamKey": "KEB"}})", Tickets::team("KEB")},
        {R"({"path": "p", "tickets": {"source": "Jira", "teamKey": 3, "apiKeyFile": null}})",
         Tickets::team("")},
        {R"({"path": "p", "tickets": {"teamKey": "KEB", "apiKeyFile": "/k"}})", Tickets::team("KEB", "/k")},
        {R"({"path": "p", "tickets": {"source": "jira", "token": "stored"}})", Tickets::jira({})},
        {R"({"path": "p", "tickets": {"source": "jira", "site": "s", "projectKey": "K", "user": "u",
            "token": {"file": "/t"}, "cloudId": "c", "teamKey": "T"}})",
         Tickets::jira({"s", "K", "u", "/t", "c"})},
        {R"({"path": "p", "tickets": {"source": "jira", "site": 1, "token": {"file": 2}, "cloudId": null}})",
         Tickets::jira({})},
    };
    // Each kind reads only its own members, so the "teamKey" of a Jira entry is ignored. The token
    // must be an object with a string "file"; the plain string "stored" leaves the field empty.
    for (const Case& c : cases)
        EXPECT_EQ(readEntry(c.entry).tickets, c.tickets) << c.entry;
}

TEST(ProjectsConfigRead, ReadableEntries) {
    // Only objects whose first "path" is a string.
    const JSONValue config = json(R"({"projects": [
        {"path": 1, "path": "late"}, {"path": "a"}, "b", ["c"], null, {"name": "d"}, {"path": "e"}]})");
    // The first entry is lost although its second "path" is a string. The unreadable ones between
    // "a" and "e" do not stop the reading.
    EXPECT_EQ(keys(ProjectsConfig::watched(config, "x")), (Texts{"a", "e"}));
}

// The default path is used only when "gitlab.projects" is not an array. An empty array is a valid
// answer and gives no projects, while a list with entries is read with its unreadable elements
// skipped.
TEST(ProjectsConfigRead, OldShapeProjectList) {
    struct Case {
        const char* config;
        Texts keys;
    } cases[] = {
        {R"({"gitlab": {"projects": "x"}})", {"výchozí/projekt"}},
        {R"({"gitlab": {"projects": null}})", {"výchozí/projekt"}},
        {R"({"gitlab": "x"})", {"výchozí/projekt"}},
        {R"({})", {"výchozí/projekt"}},
        {R"({"gitlab": {"projects": []}})", {}},
        {R"({"gitlab": {"projects": [{"path": "a"}, 3, {"path": "b"}]}})", {"a", "b"}},
    };
    for (const Case& c : cases) {
        const std::vector<WatchedProject> projects =
            ProjectsConfig::watched(json(c.config), "výchozí/projekt");
        EXPECT_EQ(keys(projects), c.keys) << c.config;
        // No entry here names an account, so each falls to the implicit one, the default project
        // included.
        for (const WatchedProject& project : projects)
            EXPECT_EQ(project.account, "default") << c.config;
    }
    // The default project alone: every other field is empty.
    EXPECT_EQ(ProjectsConfig::watched(json("{}"), "výchozí/projekt"),
              std::vector<WatchedProject>{WatchedProject::make("výchozí/projekt", std::nullopt, "default")});
}

// Filtering uses the account worked out for each entry, not just the one written in it. With two
// accounts, "2" names neither and so belongs to none, while "3" gets the key "g/3" from its GitHub
// host.
TEST(ProjectsConfigRead, ProjectsOfAnAccount) {
    const JSONValue two = json(R"({"gitlab": {"host": "h"},
        "accounts": [{"id": "a", "forge": "gitlab", "host": "h"}, {"id": "b", "forge": "github", "host": "g"}],
        "projects": [{"path": "1", "account": "a"}, {"path": "2"}, {"path": "3", "account": "b"},
                     {"path": "4", "account": "a"}]})");
    EXPECT_EQ(keys(ProjectsConfig::projects("a", two)), (Texts{"1", "4"}));
    EXPECT_EQ(keys(ProjectsConfig::projects("b", two)), (Texts{"g/3"}));
    EXPECT_TRUE(ProjectsConfig::projects("c", two).empty());

    const JSONValue one =
        json(R"({"gitlab": {"host": "H"}, "accounts": [{"id": "a", "forge": "gitlab", "host": "h"}],
        "projects": [{"path": "1"}, {"path": "2", "account": "x"}]})");
    // With a single account, "1" is assigned to it without naming it. Its host "h" equals the home
    // host "H" apart from letter case, so the key has no prefix.
    EXPECT_EQ(keys(ProjectsConfig::projects("a", one)), (Texts{"1"}));
    // No account has the id "x", yet the project that names it can still be found by it.
    EXPECT_EQ(keys(ProjectsConfig::projects("x", one)), (Texts{"2"}));
    EXPECT_EQ(keys(ProjectsConfig::projects("default", json(R"({"projects": [{"path": "1"}]})"))),
              (Texts{"1"}));
}

// What counts is that a member is present and not null: an empty object, false and 0 are all
// reported. The result has a fixed order of its own, so "gitlab.projects" comes first although the
// file has it last.
TEST(ProjectsConfigRead, OldShapeKeys) {
    EXPECT_EQ(ProjectsConfig::oldShapeKeys(json(R"({"gitlab": {"passTokenFile": "", "cloneUrl": 0,
        "projectId": false, "projects": {}}})")),
              (Texts{"gitlab.projects", "gitlab.projectId", "gitlab.cloneUrl", "gitlab.passTokenFile"}));
    EXPECT_EQ(ProjectsConfig::oldShapeKeys(json(R"({"gitlab": {"host": "h", "projectPath": "p"}})")),
              Texts{});
    // Only members of a "gitlab" object count; the same name at the top level is not an old key.
    EXPECT_EQ(ProjectsConfig::oldShapeKeys(json(R"({"gitlab": [1], "projectId": 3})")), Texts{});
}

// Passes the result of the reader straight to the listing, to show that the two fit together: rows
// follow the order of the watched projects and carry over the key and account.
TEST(ProjectsConfigRead, ListingTakesWatchedProjects) {
    const std::vector<WatchedProject> watched =
        ProjectsConfig::watched(json(fixtureText("projects/config-mixed.json")), "platform/api");
    const std::vector<ProjectListing::Row> rows = ProjectListing::rows(std::nullopt, watched, "", false);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].key, "platform/mobil");
    EXPECT_EQ(rows[1].account, "gitlab-work");
}

} // namespace
