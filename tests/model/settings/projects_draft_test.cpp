// The projects draft against a host whose loads, fetches and saves the test
// finishes by hand: loading, what counts as an unsaved change, what blocks
// saving, the per-project setters and their memory, the projects report
// (failed, torn, very large, fetched while a save runs), changed accounts,
// saving with edits made meanwhile, and keys of unusual shape.
#include "core/bot_defaults.h"
#include "core/json_value.h"
#include "model/settings/projects_draft.h"
#include "model/shared_result.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace tessaline {
namespace {

// Drives ProjectsDraft through FakeProjectsHost, whose coroutines record each call and then wait
// on a SharedResult that the test finishes. The usual order is to call the draft, finish the
// stored result and run settleEvents, which lets the resumed coroutine hand its answer to the
// draft; the rounds repeat so that work posted by one step also runs. Checks placed before the
// finish see the state while an operation is under way, those after settleEvents see its outcome.
// The draft keeps an edited list beside the last saved one, and most tests watch how loads, edits
// and saves move the two apart or together.
void settleEvents() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

// config.json in the bot's new shape: two accounts, three watched projects.
constexpr std::string_view configText = R"({
  "gitlab": {"host": "git.loomfield.cz", "projectPath": "loomfield/loomfield"},
  "accounts": [
    {"id": "default", "forge": "gitlab", "host": "git.loomfield.cz", "user": "jnovak"},
    {"id": "gh", "forge": "github", "host": "github.com", "user": "jan-novak"}
  ],
  "projects": [
    {"account": "default", "path": "loomfield/loomfield", "targetBranches": ["main"]},
    {"account": "default", "path": "loomfield/infra", "tickets": null},
    {"account": "gh", "path": "loomfield/weave",
     "tickets": {"source": "jira", "site": "firma.atlassian.net", "projectKey": "WEA",
                 "user": "jan@firma.cz", "token": {"file": "/home/jan/jira-token"}}}
  ]
})";

// The effective configuration of the status report.
constexpr std::string_view effectiveConfig = R"({
  "gitlab": {"host": "git.loomfield.cz", "projectPath": "loomfield/loomfield"},
  "linear": {"apiKeyFile": "/home/jan/.config/tessaline/linear-key"},
  "filter": {"targetBranches": ["main", 7, "develop"]}
})";

// Only the configuration matters to the draft's tests, so the report's other two parts stay empty.
StatusReport reportOf(std::string_view config) { return StatusReport(JSONValue::parse(config), {}, {}); }

// One project of a projects report.
std::string choiceJSON(const std::string& key, const std::string& account, bool active,
                       const std::string& alternatives = "[]") {
    // One text serves as path, key and name. It is pasted in without escaping, so a key must not
    // contain quotes or backslashes, and alternatives must already be a JSON array.
    return R"({"path": ")" + key + R"(", "key": ")" + key + R"(", "name": ")" + key + R"(", "account": ")" +
           account + R"(", "alternatives": )" + alternatives +
           R"(, "forge": "gitlab", "id": 7, "member": true, "authored": 1, "reviewed": 2, "active": )" +
           (active ? "true" : "false") + "}";
}

// The report lists one account, default, whatever accounts its projects name. Tests rely on this
// to tell the report's single account from the two in configText. An empty vector gives a valid
// report with an empty project list.
std::string reportJSON(const std::vector<std::string>& projects) {
    std::string text = R"({"host": "git.loomfield.cz", "activityDays": 45, "accounts": [
        {"id": "default", "forge": "gitlab", "host": "git.loomfield.cz", "user": "jnovak"}], "projects": [)";
    for (std::size_t i = 0; i < projects.size(); ++i) text += (i ? "," : "") + projects[i];
    return text + "]}";
}

// Plain fields answer the synchronous questions at once. The three coroutines store a result per
// call and suspend, so a test decides when, in what order and with what outcome they end.
class FakeProjectsHost : public ProjectsHost {
public:
    // When this is empty the draft has to ask for a report through loadStatusReport, which adds an
    // entry to loads.
    std::optional<StatusReport> report;
    std::optional<std::string> error;
    std::optional<std::string> config; // none: the file is missing
    std::string configPath = "/home/jan/.config/tessaline/config.json";

    // One entry for each status load, in call order. Finishing an entry with an empty optional
    // stands for a load that failed.
    std::vector<SharedResult<std::optional<StatusReport>>> loads;
    // A fetch's answer: the text of `projects --json`, or the failure.
    struct Answer {
        bool ok = true;
        std::string text;
    };
    std::vector<SharedResult<Answer>> fetches;
    // The fresh argument of each fetch, at the same index as its entry in fetches.
    std::vector<bool> fetchedFresh;
    struct Save {
        // The list exactly as the draft handed it over, so later edits in the draft do not show
        // here.
        std::vector<WatchedProject> projects;
        SharedResult<std::vector<std::string>> result;
    };
    std::vector<Save> saves;

    std::optional<StatusReport> currentReport() const override { return report; }
    QCoro::Task<std::optional<StatusReport>> loadStatusReport() override {
        SharedResult<std::optional<StatusReport>> load;
        // The stored copy and the awaited one share their state, so finishing the stored one
        // resumes this coroutine. It is stored before the wait, otherwise the test would have
        // nothing to finish.
        loads.push_back(load);
        co_return co_await load;
    }
    std::optional<std::string> reportError() const override { return error; }
    // A missing file is an ordinary empty object and not an error. Torn text throws from the
    // parser, and valid JSON of another kind, such as an array, throws here.
    JSONValue configDocument() const override {
        if (!config) return JSONValue::object();
        JSONValue document = JSONValue::parse(*config);
        if (!document.isObject()) throw std::runtime_error("the configuration is not an object");
        return document;
    }
    std::string configFile() const override { return configPath; }
    QCoro::Task<ProjectChoices> loadProjectChoices(bool fresh) override {
        fetchedFresh.push_back(fresh);
        SharedResult<Answer> fetch;
        fetches.push_back(fetch);
        const Answer answer = co_await fetch;
        // Thrown after the wait, so the draft meets the failure while awaiting and not at the
        // call. A torn answer takes the same way, out of the parser below.
        if (!answer.ok) throw std::runtime_error(answer.text);
        co_return ProjectChoices::parse(answer.text);
    }
    QCoro::Task<std::vector<std::string>> saveProjects(std::vector<WatchedProject> projects) override {
        saves.push_back({std::move(projects), {}});
        // Copied out before the wait: a further save would grow the vector and could leave a
        // reference to its last element dangling.
        const auto result = saves.back().result;
        co_return co_await result;
    }
};

// A draft of its own, loaded from configText, for one case of a table.
struct LoadedDraft {
    FakeProjectsHost host;
    // The draft is built from the host, so the host has to be declared first. Members are
    // constructed in this order and destroyed in reverse, which keeps the host alive for as long
    // as the draft.
    ProjectsDraft draft{host};
    // The host already has a report, so the load never waits for a status load and settling the
    // events is enough to complete it.
    LoadedDraft() {
        host.report = reportOf(effectiveConfig);
        host.config = std::string(configText);
        draft.load();
        settleEvents();
    }
};

// Every test gets a host and an unloaded draft of its own. Tests that walk a table use LoadedDraft
// instead, so that one row's edits cannot reach the next.
class ProjectsDraftTest : public ::testing::Test {
protected:
    FakeProjectsHost host;
    ProjectsDraft draft{host};

    // A draft loaded from configText with the report of effectiveConfig.
    void loadDefault() { loadWith(std::string(configText)); }
    // May be called again within a test to replace what is loaded. The assertion ends only this
    // helper and marks the test failed; the caller goes on.
    void loadWith(const std::string& config) {
        host.report = reportOf(effectiveConfig);
        host.config = config;
        draft.load();
        settleEvents();
        ASSERT_TRUE(draft.loaded());
    }
    // Runs one fetch from start to answer. No other fetch may be pending: the draft would drop the
    // new one, and the last entry would then be the older fetch.
    void fetchWith(const std::string& text, bool ok = true) {
        draft.fetchChoices();
        ASSERT_FALSE(host.fetches.empty());
        host.fetches.back().finish({ok, text});
        settleEvents();
        ASSERT_FALSE(draft.loadingChoices());
    }
    // Answers the latest save. An empty list means that the save was accepted, any entry that it
    // was refused.
    void finishSave(std::vector<std::string> problems = {}) {
        ASSERT_FALSE(host.saves.empty());
        host.saves.back().result.finish(std::move(problems));
        settleEvents();
    }
    // A row that the projects report knows nothing about: the last field, the report's entry,
    // stays empty.
    static ProjectListing::Row configRow(const std::string& key, std::optional<std::string> account = std::nullopt) {
        return ProjectListing::Row{key, key, std::move(account), std::nullopt};
    }
};

// ---- Loading ----

TEST_F(ProjectsDraftTest, LoadsTheProjectsAccountsAndInheritedValuesOfTheConfiguration) {
    loadDefault();
    ASSERT_EQ(draft.watched().size(), 3u);
    // Both lists start out equal, which is what makes a freshly loaded draft clean.
    EXPECT_EQ(draft.watched(), draft.original());
    EXPECT_EQ(draft.watched()[0].key, "loomfield/loomfield");
    // The github.com account puts its host in front of the key, while a project on the bot's own
    // GitLab host keeps the bare path. Setters and lookups need this full key.
    EXPECT_EQ(draft.watched()[2].key, "github.com/loomfield/weave");
    ASSERT_EQ(draft.configAccounts().size(), 2u);
    EXPECT_EQ(draft.accounts(), draft.configAccounts()) << "without a report the accounts of config.json";
    EXPECT_EQ(draft.defaultPath(), "loomfield/loomfield");
    EXPECT_EQ(draft.inheritedKeyFile(), "/home/jan/.config/tessaline/linear-key");
    EXPECT_EQ(draft.inheritedBranches(), (std::vector<std::string>{"main", "develop"})) << "a number is skipped";
    EXPECT_FALSE(draft.dirty());
    EXPECT_EQ(draft.notice(), std::nullopt);
    EXPECT_TRUE(draft.problems().empty());
    EXPECT_TRUE(host.loads.empty()) << "the model's report is used as it is";
}

// Own branches give one fixed text, whatever is inherited. Without them the inherited names go in
// brackets, and an empty inherited list drops the brackets altogether instead of leaving an empty
// pair.
TEST(ProjectsDraftTexts, TheBranchesHintNamesInheritedBranchesOnlyWhenThereAreAny) {
    const std::string rest = ". Repozitář s jinou hlavní větví (třeba main) tu potřebuje její název.";
    const std::string inherit = "Bez vlastních větví: platí `filter.targetBranches` z configu";
    const std::string own = "Review jen MR do těchto větví (oddělte čárkou).";
    using Branches = std::vector<std::string>;
    const struct {
        std::optional<Branches> own;
        Branches inherited;
        std::string hint;
    } cases[] = {
        {std::nullopt, {"main", "develop"}, inherit + " (main, develop)" + rest},
        {std::nullopt, {"main"}, inherit + " (main)" + rest},
        {std::nullopt, {}, inherit + rest},
        {Branches{"release"}, {"main"}, own},
        {Branches{"release"}, {}, own},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProjectsDraft::branchesHint(c.own, c.inherited), c.hint) << c.inherited.size();
}

TEST_F(ProjectsDraftTest, LoadFailuresKeepTheListsAndLeaveTheDraftUnloaded) {
    // The first two rows fail in the status load, the last two get past it and fail while the
    // configuration is read. Together they cover both steps of a load.
    struct Case {
        const char* name;
        std::optional<std::string> reportError; // a status load that fails with this text
        bool reportLoads;                       // else: the status load succeeds
        std::optional<std::string> config;
        // Left empty where the message comes from the JSON parser. Only the file name in front of
        // it is then checked.
        std::string problem;
    };
    const std::vector<Case> cases{
        {"the status load fails with a text", "bot neodpovídá", false, "{}", "bot neodpovídá"},
        {"the status load fails without one", std::nullopt, false, "{}", "CLI bota není dostupné."},
        {"config.json is torn", std::nullopt, true, R"({"projects": [)", ""},
        {"config.json is an array", std::nullopt, true, "[1, 2]",
         "/home/jan/.config/tessaline/config.json: the configuration is not an object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDraft loaded;
        FakeProjectsHost& local = loaded.host;
        ProjectsDraft& fresh = loaded.draft;
        ASSERT_TRUE(fresh.loaded());
        // One more project than the saved three, so the checks below can tell a kept list from a
        // reloaded one.
        fresh.setWatched(configRow("extra/project"), true);

        // Without a current report the next load has to go through loadStatusReport and can be
        // held open.
        local.report.reset();
        local.error = c.reportError;
        local.config = c.config;
        fresh.load();
        EXPECT_FALSE(fresh.loaded()) << "cleared as the load starts";
        settleEvents();
        ASSERT_EQ(local.loads.size(), 1u) << "without a report the model loads one";
        // An empty result is a failed load. The draft then shows the host's error text, or its own
        // message about the unavailable CLI when the host has none.
        local.loads[0].finish(c.reportLoads ? std::optional<StatusReport>(reportOf(effectiveConfig))
                                            : std::nullopt);
        settleEvents();
        EXPECT_FALSE(fresh.loaded());
        ASSERT_EQ(fresh.problems().size(), 1u);
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        if (c.problem.empty())
            EXPECT_EQ(fresh.problems()[0].rfind(local.configPath + ": ", 0), 0u) << fresh.problems()[0];
        else
            EXPECT_EQ(fresh.problems()[0], c.problem);
        EXPECT_EQ(fresh.watched().size(), 4u) << "the edited list stays";
        EXPECT_EQ(fresh.original().size(), 3u);
        EXPECT_EQ(fresh.notice(), std::nullopt);
    }
}

// A missing file is a valid start, not a failure: the draft watches the project named by
// gitlab.projectPath in the report. A file with an explicitly empty project list is different and
// loads as an empty list.
TEST_F(ProjectsDraftTest, AMissingConfigurationWatchesTheDefaultProject) {
    host.report = reportOf(effectiveConfig);
    host.config.reset();
    draft.load();
    settleEvents();
    ASSERT_TRUE(draft.loaded());
    ASSERT_EQ(draft.watched().size(), 1u);
    EXPECT_EQ(draft.watched()[0].key, "loomfield/loomfield");
    EXPECT_TRUE(draft.watched()[0].tickets.isInherited());
}

// ---- Unsaved changes ----

TEST_F(ProjectsDraftTest, DirtyComparesTheSetsOfProjects) {
    using Edit = std::function<void(ProjectsDraft&)>;
    // Each edit runs on a newly loaded draft. What counts is the result compared with the saved
    // list, not whether a setter was called.
    struct Case {
        const char* name;
        Edit edit;
        bool dirty;
    };
    const std::string api = "loomfield/loomfield";
    const std::string infra = "loomfield/infra";
    const std::vector<Case> cases{
        {"nothing", [](ProjectsDraft&) {}, false},
        {"new branches", [&](ProjectsDraft& d) { d.setTargetBranches("main, develop", api); }, true},
        {"branches changed and typed back",
         [&](ProjectsDraft& d) {
             // The second text parses back to the saved one-entry list, so the detour leaves no
             // trace.
             d.setTargetBranches("main, dev", api);
             d.setTargetBranches("main", api);
         },
         false},
        {"branches cleared", [&](ProjectsDraft& d) { d.setTargetBranches(" , ", api); }, true},
        {"watched and unwatched",
         [&](ProjectsDraft& d) {
             d.setWatched(configRow("other/project"), true);
             d.setWatched(configRow("other/project"), false);
         },
         false},
        {"unwatched and watched afresh, settings were fresh",
         [&](ProjectsDraft& d) {
             // Watching again creates fresh settings. The file gives infra no branches and null
             // tickets, which is just what a fresh project has, so the lists match again.
             d.setWatched(configRow(infra, "default"), false);
             d.setWatched(configRow(infra, "default"), true);
         },
         false},
        {"unwatched and watched afresh, settings were own",
         [&](ProjectsDraft& d) {
             // Here the saved entry has main as its branch. Fresh settings have no branches, so
             // watching the project again does not bring the saved state back.
             d.setWatched(configRow(api, "default"), false);
             d.setWatched(configRow(api, "default"), true);
         },
         true},
        {"account changed and changed back",
         [&](ProjectsDraft& d) {
             // The second call still finds the project under the same key, so a change of account
             // must leave the key alone.
             d.setAccount("gh", infra);
             d.setAccount("default", infra);
         },
         false},
        {"post mode set", [&](ProjectsDraft& d) { d.setPostMode(PostMode::live, infra); }, true},
        {"provider set and cleared",
         [&](ProjectsDraft& d) {
             d.setProvider(Provider::codex, infra);
             d.setProvider(std::nullopt, infra);
         },
         false},
        {"own models on and off",
         [&](ProjectsDraft& d) {
             // Switching off removes the override entirely. An empty one left behind would differ
             // from the saved project, which has none.
             d.setOwnModels(true, infra);
             d.setOwnModels(false, infra);
         },
         false},
        {"ticket source away and back",
         [&](ProjectsDraft& d) {
             // The null tickets of infra were loaded as the source none, so returning to none
             // equals what is saved.
             d.setTicketSource(TicketSource::linear, infra);
             d.setTicketSource(TicketSource::none, infra);
         },
         false},
        {"a setter on a key not watched", [&](ProjectsDraft& d) { d.setPostMode(PostMode::live, "nope"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedDraft loaded;
        c.edit(loaded.draft);
        EXPECT_EQ(loaded.draft.dirty(), c.dirty);
    }
}

// Guards against comparing the lists element by element. The edited list is the saved one reversed
// with its first entry added again, four entries against three, and must still count as unchanged.
TEST_F(ProjectsDraftTest, OrderAndRepeatsAreNoChange) {
    loadDefault();
    std::vector<WatchedProject> reordered(draft.watched().rbegin(), draft.watched().rend());
    reordered.push_back(reordered.front());
    const auto original = draft.original();
    // The edited list as a permutation with a repeat of the saved one.
    FakeProjectsHost local;
    ProjectsDraft other(local);
    // The lists are set directly, without a host round trip, because loading and editing would not
    // produce a repeated entry.
    other.adopt(reordered, std::nullopt);
    other.didSave(original, {});
    EXPECT_EQ(other.watched(), reordered);
    EXPECT_FALSE(other.dirty()) << "same set, other order, a repeat";
}

// ---- What blocks saving ----

TEST_F(ProjectsDraftTest, TheNoticeNamesAnEmptyListOnceLoadedThenTicketProblems) {
    // The list is empty before a load too, so the notice has to depend on the load having finished
    // and not on the list alone.
    EXPECT_EQ(draft.notice(), std::nullopt) << "no notice before a load";
    loadWith(R"({"projects": []})");
    EXPECT_TRUE(draft.watched().empty());
    EXPECT_EQ(draft.notice(), "Vyberte aspoň jeden projekt.");

    loadDefault();
    // The new source starts without a team key, which is the first of the three problems. The two
    // Jira edits below add one each, for the site and the user.
    draft.setTicketSource(TicketSource::linear, "loomfield/infra");
    draft.setJiraSite("", "github.com/loomfield/weave");
    draft.setJiraUser("jan", "github.com/loomfield/weave");
    const std::vector<std::string> problems = draft.ticketProblems();
    // Problems follow the order of the watched list. They name the project by its path, so weave
    // appears without the github.com prefix of its key.
    ASSERT_EQ(problems.size(), 3u);
    EXPECT_EQ(problems[0], "loomfield/infra: Linear: zadejte klíč týmu, například VALO.");
    EXPECT_EQ(problems[1].rfind("loomfield/weave: Jira: zadejte adresu webu Atlassian", 0), 0u) << problems[1];
    EXPECT_EQ(problems[2].rfind("loomfield/weave: Jira: e-mail účtu Atlassian má tvar ", 0), 0u) << problems[2];
    EXPECT_EQ(draft.notice(), problems[0] + "\n" + problems[1] + "\n" + problems[2]);

    // Surrounding whitespace is cut off before the key is stored. This settles the problem of
    // infra and leaves the two of weave.
    draft.setTeamKey("  INF\t", "loomfield/infra");
    EXPECT_EQ(draft.project("loomfield/infra")->teamKey(), "INF");
    EXPECT_EQ(draft.project("loomfield/infra")->apiKeyFile(), draft.inheritedKeyFile())
        << "a new team takes the global key file";
    EXPECT_EQ(draft.ticketProblems().size(), 2u);
}

// ---- Watching ----

TEST_F(ProjectsDraftTest, WatchingARowAddsFreshSettings) {
    loadDefault();
    const auto choices = ProjectChoices::parse(
        reportJSON({choiceJSON("loomfield/tools", "default", true), choiceJSON("loomfield/loomfield", "default", true)}));

    // The row carries its entry from the report, so the new project takes over details from there,
    // such as the numeric id 7 checked below.
    draft.setWatched(ProjectListing::Row{"loomfield/tools", "loomfield/tools", "default", choices.projects[0]}, true);
    ASSERT_TRUE(draft.project("loomfield/tools"));
    EXPECT_EQ(*draft.project("loomfield/tools"), WatchedProject::added(choices.projects[0], draft.defaultPath()));
    EXPECT_EQ(draft.project("loomfield/tools")->gitlabID, 7);
    EXPECT_TRUE(draft.project("loomfield/tools")->tickets.isNone());

    // A row without a report entry still gives a usable project: key, path and account come from
    // the row, and tickets start as none.
    draft.setWatched(configRow("elsewhere/app", "gh"), true);
    const auto plain = draft.project("elsewhere/app");
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, WatchedProject::make("elsewhere/app", "elsewhere/app", "gh", std::nullopt, std::nullopt,
                                           WatchedProject::Tickets::none()));

    // The default project is the exception among fresh settings: it inherits tickets where others
    // get none. Its saved branch main is not brought back either.
    draft.setWatched(configRow("loomfield/loomfield"), false);
    EXPECT_FALSE(draft.isWatched("loomfield/loomfield"));
    draft.setWatched(configRow("loomfield/loomfield"), true);
    EXPECT_TRUE(draft.project("loomfield/loomfield")->tickets.isInherited())
        << "the default project follows the bot's tickets";
    EXPECT_EQ(draft.project("loomfield/loomfield")->targetBranches, std::nullopt) << "fresh settings";

    // Adding the row twice would put a duplicate in the list, so a second call has to leave the
    // list as it is.
    const std::size_t count = draft.watched().size();
    draft.setWatched(configRow("loomfield/loomfield"), true);
    EXPECT_EQ(draft.watched().size(), count) << "already watched: nothing";
}

// ---- Per-project setters and their memory ----

TEST_F(ProjectsDraftTest, SwitchingTicketSourcesRestoresWhatWasPutAsideUntilASave) {
    loadDefault();
    const std::string weave = "github.com/loomfield/weave";
    const auto jira = draft.project(weave)->tickets;
    ASSERT_TRUE(jira.asJira());

    // The settings of the source being left are put aside under that source. Choosing it again
    // restores them, so trying another source costs the user nothing.
    draft.setTicketSource(TicketSource::none, weave);
    EXPECT_TRUE(draft.project(weave)->tickets.isNone());
    draft.setTicketSource(TicketSource::jira, weave);
    EXPECT_EQ(draft.project(weave)->tickets, jira) << "site, project key, user and token file come back";

    // Linear and Jira are remembered separately. Filling in Linear must not overwrite the Jira
    // settings put aside, and afterwards each of them returns with its own values.
    draft.setTicketSource(TicketSource::linear, weave);
    draft.setTeamKey("WEA", weave);
    draft.setApiKeyFile("/keys/weave", weave);
    draft.setTicketSource(TicketSource::jira, weave);
    EXPECT_EQ(draft.project(weave)->tickets, jira);
    draft.setTicketSource(TicketSource::linear, weave);
    EXPECT_EQ(draft.project(weave)->tickets, WatchedProject::Tickets::team("WEA", "/keys/weave"));

    // The save happens with the source none, so the Jira settings are no longer part of the list
    // and exist only in the memory.
    draft.setTicketSource(TicketSource::none, weave);
    draft.save(BotSettings::defaults());
    finishSave();
    ASSERT_TRUE(draft.saved());
    // Jira now starts from empty fields. Only an accepted save clears the memory; after a refused
    // one it is still there.
    draft.setTicketSource(TicketSource::jira, weave);
    EXPECT_EQ(draft.project(weave)->tickets, WatchedProject::Tickets::jira(JiraTickets{}))
        << "after a save the memory is gone";
}

TEST_F(ProjectsDraftTest, JiraSettersAndStoredTokens) {
    loadDefault();
    const std::string weave = "github.com/loomfield/weave";
    // The setters tidy what was typed: a full address is reduced to its host in lower case, the
    // project key is trimmed and put in upper case, the e-mail is only trimmed. The token file is
    // untouched by all three.
    draft.setJiraSite("https://Firma.Atlassian.net/jira", weave);
    draft.setJiraProject("  wea ", weave);
    draft.setJiraUser(" jan@firma.cz\n", weave);
    JiraTickets jira = *draft.project(weave)->jira();
    EXPECT_EQ(jira.site, "firma.atlassian.net");
    EXPECT_EQ(jira.projectKey, "WEA");
    EXPECT_EQ(jira.user, "jan@firma.cz");
    EXPECT_EQ(jira.tokenFile, "/home/jan/jira-token");

    // The site is put in lower case here as well, so the spelling does not matter. Dropping the
    // token file makes the project use the token the bot has stored; keeping it would leave the
    // old file in charge.
    draft.tokenStored("Firma.Atlassian.NET", weave);
    jira = *draft.project(weave)->jira();
    EXPECT_EQ(jira.tokenFile, std::nullopt) << "the bot's stored token";
    EXPECT_EQ(jira.site, "firma.atlassian.net");
    EXPECT_EQ(draft.storedTokenSites(), (std::set<std::string>{"firma.atlassian.net"}));

    const auto infra = draft.project("loomfield/infra");
    // A stored token belongs to a site, not to a project. The site is therefore recorded even if
    // the key names a project without Jira or one that is not watched.
    draft.tokenStored("Other.Atlassian.net", "loomfield/infra");
    draft.tokenStored("Third.atlassian.net", "not/watched");
    EXPECT_EQ(draft.project("loomfield/infra"), infra) << "not a Jira project: unchanged";
    EXPECT_EQ(draft.storedTokenSites(),
              (std::set<std::string>{"firma.atlassian.net", "other.atlassian.net", "third.atlassian.net"}));

    draft.setApiKeyFile("/keys/x", "loomfield/infra");
    EXPECT_EQ(draft.project("loomfield/infra"), infra) << "a key file only for a Linear team";
}

TEST_F(ProjectsDraftTest, OwnModelsOffAndOnRestoreTheOverride) {
    loadDefault();
    const std::string infra = "loomfield/infra";
    draft.setOwnModels(true, infra);
    ASSERT_TRUE(draft.project(infra)->models);
    EXPECT_EQ(*draft.project(infra)->models, ModelOverride{}) << "a project without one gets an empty override";
    // edit takes the member to change and calls the function with the override in place, but only
    // when the project has one.
    draft.edit<ModelOverride>(&WatchedProject::models, infra, [](ModelOverride& o) { o.pass1Model = "opus"; });
    // The override leaves the project but is remembered, so switching on again brings opus back
    // instead of an empty override.
    draft.setOwnModels(false, infra);
    EXPECT_FALSE(draft.project(infra)->models);
    draft.setOwnModels(true, infra);
    ASSERT_TRUE(draft.project(infra)->models);
    EXPECT_EQ(draft.project(infra)->models->pass1Model, "opus");

    // The project has no Codex override yet, so the function must not run. An edit never creates
    // an override; setOwnCodexModels does.
    draft.edit<CodexOverride>(&WatchedProject::codexModels, infra, [](CodexOverride&) { FAIL() << "absent"; });
    draft.setOwnCodexModels(true, infra);
    draft.edit<CodexOverride>(&WatchedProject::codexModels, infra,
                              [](CodexOverride& o) { o.pass1Model = "sol-mini"; });
    draft.setOwnCodexModels(false, infra);
    draft.setOwnCodexModels(true, infra);
    EXPECT_EQ(draft.project(infra)->codexModels->pass1Model, "sol-mini");
}

// ---- The projects report ----

TEST_F(ProjectsDraftTest, OneFetchAtATimeAndAFailureKeepsTheEarlierReport) {
    loadDefault();
    draft.fetchChoices();
    draft.fetchChoices();
    EXPECT_TRUE(draft.loadingChoices());
    ASSERT_EQ(host.fetches.size(), 1u) << "a second fetch while one runs is dropped";
    // The tests' fetches ask for fresh data, so the host is told to do so.
    EXPECT_EQ(host.fetchedFresh, std::vector<bool>{true});
    host.fetches[0].finish({true, reportJSON({choiceJSON("loomfield/tools", "default", true)})});
    settleEvents();
    ASSERT_TRUE(draft.choices());
    // While there is a report its accounts replace the two from config.json in the draft's list.
    EXPECT_EQ(draft.accounts().size(), 1u) << "the report's accounts";
    const auto report = draft.choices();

    struct Case {
        const char* name;
        bool ok;
        std::string text;
        std::string error;
    };
    // An empty error means that only the presence of a message is checked, since its wording comes
    // from the JSON parser. The rows cover a failing command, unreadable JSON and readable JSON
    // without the needed list.
    const std::vector<Case> cases{
        {"the command fails", false, "projects --json skončil s kódem 1", "projects --json skončil s kódem 1"},
        {"a torn answer", true, R"({"projects": [{"path": "a/b")", ""},
        {"an answer without projects", true, R"({"accounts": []})", "projects report without projects"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fetchWith(c.text, c.ok);
        ASSERT_TRUE(draft.choicesError());
        if (!c.error.empty()) {
            EXPECT_NE(draft.choicesError()->find(c.error), std::string::npos) << *draft.choicesError();
        }
        EXPECT_EQ(draft.choices(), report) << "the earlier report stays";
    }
    draft.setQuery(" \t\n");
    // Four rows: the three watched projects and loomfield/tools, which is active in the report
    // kept from before. A search for the blanks themselves would find nothing.
    EXPECT_EQ(draft.rows().size(), 4u) << "a blank search is no search: the watched and the active rows";
    draft.setQuery("");
    // An empty project list is a valid answer. It replaces the earlier report and clears the
    // error, unlike the answers above.
    fetchWith(reportJSON({}));
    EXPECT_EQ(draft.choicesError(), std::nullopt);
    EXPECT_TRUE(draft.choices()->projects.empty());
    EXPECT_EQ(draft.accounts().size(), 1u);
}

TEST_F(ProjectsDraftTest, AVeryLargeReportIsListedAndSearched) {
    loadDefault();
    std::vector<std::string> projects;
    std::size_t bytes = 0;
    // Adds projects until their text reaches ten million bytes, so their number follows from the
    // length of an entry. Every thousandth is active, beginning with the first.
    for (int i = 0; bytes < 10'000'000; ++i) {
        projects.push_back(choiceJSON("group/project-" + std::to_string(i), "default", i % 1000 == 0));
        bytes += projects.back().size();
    }
    fetchWith(reportJSON(projects));
    ASSERT_TRUE(draft.choices());
    EXPECT_EQ(draft.choices()->projects.size(), projects.size());
    // Rounds up, because project 0 is active too: 1000 projects have 1 active one, 1001 have 2.
    const std::size_t active = (projects.size() + 999) / 1000;
    EXPECT_EQ(draft.rows().size(), 3 + active) << "watched and active rows";
    // The search ignores case and surrounding blanks. Just one project matches because entries
    // take more than 200 bytes each, so fewer than 50,000 are made and no project-123450 exists to
    // match as well.
    draft.setQuery("  PROJECT-12345 ");
    const auto found = draft.rows();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].key, "group/project-12345");
    draft.setQuery("");
    // Now inactive projects are listed too. None of the generated keys is watched, so the three
    // watched rows come on top.
    draft.setShowAll(true);
    EXPECT_EQ(draft.rows().size(), 3 + projects.size());
}

TEST_F(ProjectsDraftTest, ASaveWhileTheReportLoadsFinishesBoth) {
    loadDefault();
    draft.fetchChoices();
    // An edit between the start of the fetch and its answer, so the arriving report has a changed
    // list that it must not disturb.
    draft.setTargetBranches("main, develop", "loomfield/loomfield");
    draft.save(BotSettings::defaults());
    EXPECT_TRUE(draft.saving());
    EXPECT_TRUE(draft.loadingChoices());
    // The fetch is answered first while the save is still open. Neither may end or reset the
    // other, so saving stays true until its own answer.
    host.fetches[0].finish({true, reportJSON({choiceJSON("loomfield/loomfield", "default", true)})});
    settleEvents();
    EXPECT_TRUE(draft.saving());
    EXPECT_TRUE(draft.choices());
    finishSave();
    EXPECT_FALSE(draft.saving());
    EXPECT_TRUE(draft.saved());
    EXPECT_FALSE(draft.dirty());
    EXPECT_EQ(draft.original()[0].targetBranches, (std::vector<std::string>{"main", "develop"}));
    // The report adds no fourth row, since its project has the key of a watched one and the two
    // are merged.
    EXPECT_EQ(draft.rows().size(), 3u) << "the report's project is the watched one";
}

// ---- Accounts ----

TEST_F(ProjectsDraftTest, ARemovedAccountTakesItsProjectsFromBothListsWithoutAnUnsavedChange) {
    loadDefault();
    fetchWith(reportJSON({choiceJSON("loomfield/tools", "default", true)}));
    // Three cases for the removal: a project with no account, one added on the account about to
    // go, and a saved one on that account with an edit. Only the first may stay.
    draft.setWatched(configRow("new/without-account"), true);
    draft.setWatched(configRow("new/on-github", "gh"), true);
    draft.setTargetBranches("main", "github.com/loomfield/weave");
    const std::vector<ProjectAccount> remaining{{"default", "gitlab", "git.loomfield.cz", "jnovak", {}, {}}};
    // The gh account is missing from the new list, so its projects leave the edited and the saved
    // list alike. Removing them from the edited list alone would show up as an unsaved change.
    draft.accountsChanged(remaining);
    EXPECT_FALSE(draft.choices()) << "the report is out of date";
    EXPECT_EQ(draft.configAccounts(), remaining);
    EXPECT_EQ(draft.accounts(), remaining);
    std::vector<std::string> keys;
    for (const auto& p : draft.watched()) keys.push_back(p.key);
    EXPECT_EQ(keys, (std::vector<std::string>{"loomfield/loomfield", "loomfield/infra", "new/without-account"}));
    // The saved list drops from three to two, as weave goes. The edited list has one more, the
    // project without an account.
    EXPECT_EQ(draft.original().size(), 2u);
    EXPECT_TRUE(draft.dirty()) << "only the project added by hand is unsaved";
    draft.setWatched(configRow("new/without-account"), false);
    EXPECT_FALSE(draft.dirty()) << "the removal itself is no change";
}

// ---- Saving ----

TEST_F(ProjectsDraftTest, ARefusedSaveKeepsTheEditsAndTheNextSaveClearsTheProblems) {
    loadDefault();
    draft.setTicketSource(TicketSource::none, "github.com/loomfield/weave");
    draft.setPostMode(PostMode::live, "loomfield/infra");
    const auto edited = draft.watched();
    draft.save(BotSettings::defaults());
    EXPECT_TRUE(draft.saving());
    EXPECT_FALSE(draft.saved());
    // A save must not start while another runs, or two answers would compete for the same saved
    // list.
    draft.save(BotSettings::defaults());
    ASSERT_EQ(host.saves.size(), 1u) << "a second save while one runs is dropped";
    // Any problem in the answer means refused: the saved list stays as it was and the edits remain
    // unsaved.
    finishSave({"projects[1].post.mode: neznámá hodnota"});
    EXPECT_FALSE(draft.saving());
    EXPECT_FALSE(draft.saved());
    EXPECT_EQ(draft.problems(), std::vector<std::string>{"projects[1].post.mode: neznámá hodnota"});
    EXPECT_EQ(draft.watched(), edited);
    EXPECT_TRUE(draft.dirty());
    // A refused save must not clear the memory of ticket sources. The token file returning shows
    // that the Jira settings were still put aside.
    draft.setTicketSource(TicketSource::jira, "github.com/loomfield/weave");
    EXPECT_TRUE(draft.project("github.com/loomfield/weave")->jira()->tokenFile) << "nothing remembered is lost";
    // Back to the edited state, so that the next save sends the same change again.
    draft.setTicketSource(TicketSource::none, "github.com/loomfield/weave");

    draft.save(BotSettings::defaults());
    EXPECT_EQ(draft.problems().size(), 1u) << "the problems stay until the answer";
    finishSave();
    EXPECT_TRUE(draft.problems().empty());
    EXPECT_TRUE(draft.saved());
    EXPECT_FALSE(draft.dirty());
    draft.setPostMode(PostMode::shadow, "loomfield/infra");
    EXPECT_TRUE(draft.saved()) << "edits do not clear it";
    // The flag is cleared as the load starts, so no events have to be settled before the check.
    draft.load();
    EXPECT_FALSE(draft.saved());
}

TEST_F(ProjectsDraftTest, EditsMadeWhileSavingAreKept) {
    loadDefault();
    const std::string infra = "loomfield/infra";
    BotSettings global = BotSettings::defaults();
    draft.setOwnModels(true, infra);
    draft.edit<ModelOverride>(&WatchedProject::models, infra,
                              [](ModelOverride& o) { o.pass2ModelDefault = "haiku"; });
    // The expected list is worked out separately from the same edits. The assertion below makes
    // sure it differs from the edited list; otherwise the checks could not tell which of the two
    // was saved.
    const auto ready = WatchedProject::readyToSave(draft.watched(), draft.original(), global);
    ASSERT_NE(ready, draft.watched()) << "the save fills in the budget the new model needs";

    struct Case {
        const char* name;
        bool editMeanwhile;
    };
    for (const Case c : {Case{"no edit meanwhile", false}, Case{"an edit meanwhile", true}}) {
        SCOPED_TRACE(c.name);
        LoadedDraft loaded;
        FakeProjectsHost& local = loaded.host;
        ProjectsDraft& fresh = loaded.draft;
        fresh.setOwnModels(true, infra);
        fresh.edit<ModelOverride>(&WatchedProject::models, infra,
                                  [](ModelOverride& o) { o.pass2ModelDefault = "haiku"; });
        fresh.save(global);
        ASSERT_EQ(local.saves.size(), 1u);
        EXPECT_EQ(local.saves[0].projects, ready) << "the list is made ready before it goes";
        // The edit falls between the sending of the list and its answer, so the saved copy does
        // not contain it.
        if (c.editMeanwhile) fresh.setTargetBranches("release", infra);
        local.saves[0].result.finish({});
        settleEvents();
        EXPECT_TRUE(fresh.saved());
        // The saved list becomes what was sent, not what the editors hold when the answer arrives.
        // That is why a later edit still counts as unsaved.
        EXPECT_EQ(fresh.original(), ready);
        // With an edit meanwhile the edited list is left alone, since replacing it would lose the
        // new branch. Without one it can take over the list that was sent.
        if (c.editMeanwhile) {
            EXPECT_EQ(fresh.project(infra)->targetBranches, std::vector<std::string>{"release"});
            EXPECT_TRUE(fresh.dirty());
        } else {
            EXPECT_EQ(fresh.watched(), ready) << "the editors show the filled-in budgets";
            EXPECT_FALSE(fresh.dirty());
        }
    }
}

// ---- Keys of unusual shape ----

TEST_F(ProjectsDraftTest, KeysAreMatchedExactlyAndGoToTheBotUnchanged) {
    loadWith(R"({"projects": []})");
    // Keys are identities: slashes, dot segments, spaces and a leading "-"
    // are kept as they are and never trimmed or resolved.
    const std::vector<std::string> keys{"group/sub/project", "../../etc", "group/./x", " spaced key ",
                                        "spaced key", "-rf", "--project=x"};
    for (const std::string& key : keys) draft.setWatched(configRow(key), true);
    ASSERT_EQ(draft.watched().size(), keys.size());
    for (const std::string& key : keys) {
        SCOPED_TRACE(key);
        // The key also serves as the branches text. Text is split and trimmed while a key is not,
        // so the two rules can be compared on the same input.
        draft.setTargetBranches(key, key);
        ASSERT_TRUE(draft.project(key));
        EXPECT_EQ(draft.project(key)->key, key);
        EXPECT_EQ(draft.project(key)->path, key);
    }
    // The blank between the words separates two branches, yet the same text as a key is still one
    // project.
    EXPECT_EQ(draft.project(" spaced key ")->targetBranches, (std::vector<std::string>{"spaced", "key"}));
    EXPECT_EQ(draft.project("-rf")->targetBranches, std::vector<std::string>{"-rf"});
    // Two blanks inside: a lookup does not fold whitespace, so this is a different key from either
    // of the watched ones.
    EXPECT_FALSE(draft.project("spaced  key"));
    draft.save(BotSettings::defaults());
    ASSERT_EQ(host.saves.size(), 1u);
    std::vector<std::string> saved;
    for (const auto& project : host.saves[0].projects) saved.push_back(project.key);
    // The save passes the keys on unchanged and in the order they were added.
    EXPECT_EQ(saved, keys);
    // The keys with and without outer blanks are two projects. Trimming anywhere would remove the
    // wrong one or both.
    draft.setWatched(configRow("spaced key"), false);
    EXPECT_TRUE(draft.isWatched(" spaced key ")) << "only the exact key goes";
}

TEST(ProjectsDraftEnvironment, OpenModelsStartFromTheDebugVariable) {
    ::setenv("TESSA_APP_DEBUG_OPEN_PROJECTS", " group/a ,, b/c\n,", 1);
    FakeProjectsHost host;
    // The variable is read as the draft is constructed. It can be removed right after that, which
    // keeps it out of the other tests.
    ProjectsDraft draft(host);
    ::unsetenv("TESSA_APP_DEBUG_OPEN_PROJECTS");
    // The text is split at commas, each part is trimmed of blanks and line breaks, and empty parts
    // are dropped. Five parts therefore leave two keys.
    EXPECT_EQ(draft.openModels(), (std::set<std::string>{"group/a", "b/c"}));
    draft.setModelsOpen("x/y", true);
    draft.setModelsOpen("group/a", false);
    EXPECT_TRUE(draft.modelsOpen("x/y"));
    EXPECT_FALSE(draft.modelsOpen("group/a"));
    // Which sections are open belongs to the view, not to the configuration, so loading leaves the
    // set as it was changed above.
    draft.load();
    EXPECT_EQ(draft.openModels(), (std::set<std::string>{"b/c", "x/y"})) << "a load keeps them";
}

} // namespace
} // namespace tessaline
