/*
 * Checks how StatusReport::parse turns the bot's status JSON into a list of reviewed projects,
 * per-project maps and configuration values. The first tests read one shared fixture and compare
 * the kept projects, then the providers, post modes and places derived from them, then the
 * accessors. Later tests use small inline documents for what the fixture does not cover: an empty
 * config, wrong kinds, broken JSON and repeated keys. A report without a config object throws,
 * while a bad member inside it falls back to a default or is dropped.
 */
#include "core/bot_defaults.h"
#include "core/status_report.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <string>

using namespace tessaline;

namespace {

using Project = StatusReport::ReviewedProject;

// Parses the fixture anew on each call, so the tests share no report object.
StatusReport fixtureReport() {
    return StatusReport::parse(fixtureText("status/status.json"));
}

TEST(StatusReport, ReadsTheBotsAnswer) {
    const StatusReport report = fixtureReport();

    // The project whose key is a number and the string entry are dropped.
    EXPECT_EQ(
        report.reviewedProjectKeys(),
        (std::vector<std::string>{"platform/api", "github.com/loomfield/tessera", "účetnictví/fakturace",
                                  "platform/web", "bitbucket.org/tym/mobil", "platform/docs"}));
    // Keys and paths differ for two projects: the key github.com/loomfield/tessera carries the
    // host, its path is loomfield/tessera. The maps tested further down are looked up by key.
    EXPECT_EQ(report.reviewedProjectPaths(),
              (std::vector<std::string>{"platform/api", "loomfield/tessera", "účetnictví/fakturace",
                                        "platform/web", "tym/mobil", "platform/docs"}));

    // Indexes count the projects that were kept, in the order of the key list above, so 0 is
    // platform/api, 2 is účetnictví/fakturace and 5 is platform/docs.
    const Project& api = report.reviewedProjects[0];
    EXPECT_EQ(api.forge, "gitlab");
    EXPECT_EQ(api.host, "gitlab.example.cz");
    EXPECT_EQ(api.account, "gitlab-work");
    EXPECT_EQ(api.targetBranches, (std::vector<std::string>{"main", "release/2.x"}));
    EXPECT_EQ(api.postMode, PostMode::live);
    // The order is pass 1 model and effort, then the pass 2 default model, model on P2, delta
    // model and effort, and last the overridden flag. A missing delta model does not discard the
    // rest.
    EXPECT_EQ(api.models, (ProjectModels{"opus", "xhigh", "sonnet", "opus", std::nullopt, "xhigh", true}));
    ASSERT_TRUE(api.tickets);
    EXPECT_EQ(api.tickets->source, "jira");
    EXPECT_EQ(api.tickets->credential, "stored");
    EXPECT_EQ(api.place(),
              (ProjectPlace{"platform/api", "platform/api", "gitlab-work", "gitlab", "gitlab.example.cz"}));

    const Project& tessera = report.reviewedProjects[1];
    EXPECT_EQ(tessera.models->pass2ModelDelta, "sonnet");
    EXPECT_FALSE(tessera.models->overridden);

    // A mode in another letter case is no post mode; non-string branches go.
    const Project& billing = report.reviewedProjects[2];
    EXPECT_EQ(billing.postMode, std::nullopt);
    EXPECT_EQ(billing.targetBranches, (std::vector<std::string>{"develop", "main"}));
    EXPECT_EQ(billing.models, std::nullopt);
    EXPECT_EQ(billing.tickets, std::nullopt);
    // Without a tickets object the project's ticket team still gives a Linear source, so
    // reportedTickets() can have a value where the tickets field has none. Project 5 below has
    // neither.
    EXPECT_EQ(billing.reportedTickets(), ProjectTickets::linearTeam("FAK"));

    // Models without pass2 → effort are no models at all.
    EXPECT_EQ(report.reviewedProjects[3].models, std::nullopt);
    EXPECT_TRUE(report.reviewedProjects[4].targetBranches.empty());
    EXPECT_TRUE(report.reviewedProjects[5].targetBranches.empty());
    EXPECT_EQ(report.reviewedProjects[5].reportedTickets(), std::nullopt);

    ASSERT_EQ(report.usageByProvider.size(), 1u);
    EXPECT_EQ(report.usageByProvider.at(Provider::claude).windows.size(), 2u);
}

TEST(StatusReport, DerivesPerProjectValues) {
    const StatusReport report = fixtureReport();

    EXPECT_EQ(report.projectProviders,
              (std::map<std::string, Provider>{{"platform/api", Provider::claude},
                                               {"github.com/loomfield/tessera", Provider::codex},
                                               {"účetnictví/fakturace", Provider::claude},
                                               {"platform/web", Provider::claude},
                                               {"bitbucket.org/tym/mobil", Provider::claude},
                                               {"platform/docs", Provider::claude}}));
    // The report's own mode, else the watched project's, else the bot's.
    EXPECT_EQ(report.projectPostModes,
              (std::map<std::string, std::string>{{"platform/api", "live"},
                                                  {"github.com/loomfield/tessera", "shadow"},
                                                  {"účetnictví/fakturace", "shadow"},
                                                  {"platform/web", "live"},
                                                  {"bitbucket.org/tym/mobil", "shadow"},
                                                  {"platform/docs", "shadow"}}));
    // The bot's own mode is shadow; live is the mode that departs from it, followed by the two
    // projects that the map above lists as live.
    EXPECT_EQ(report.postModeSummary, (PostModeSummary{"shadow", "live", {"platform/api", "platform/web"}}));
    EXPECT_EQ(report.projectsWithOwnCodexModels, (std::vector<std::string>{"github.com/loomfield/tessera"}));
    EXPECT_EQ(report.providersInUse, (std::set<Provider>{Provider::claude, Provider::codex}));
    // Only the stored token the bot has, lower-cased; a token file does not count.
    EXPECT_EQ(report.storedTokenSites, (std::set<std::string>{"firma.atlassian.net"}));
    // A place holds key, path, account, forge and host in that order. Key and path are both
    // strings and often equal, so a swap of the two shows up only on a project like this one.
    EXPECT_EQ(report.projectPlaces.at("github.com/loomfield/tessera"),
              (ProjectPlace{"github.com/loomfield/tessera", "loomfield/tessera", "github-oss", "github",
                            "GitHub.com"}));
    EXPECT_EQ(report.projectPlaces.size(), 6u);
}

TEST(StatusReport, ConfigurationAccessors) {
    const StatusReport report = fixtureReport();
    EXPECT_EQ(report.mode(), "shadow");
    EXPECT_EQ(report.settings.provider, Provider::claude);
    EXPECT_EQ(report.gitlabHost(), "gitlab.example.cz");
    EXPECT_EQ(report.gitlabProjectPath(), "platform/api");
    EXPECT_EQ(report.statePath(), "/home/jan/.local/state/tessaline");
    EXPECT_EQ(report.claudeConfigDir(), "/home/jan/.claude-tessa");
    EXPECT_EQ(report.claudeBin(), std::nullopt);
    EXPECT_EQ(report.codexHome(), "/home/jan/.codex-tessa");
    EXPECT_EQ(report.codexBin(), std::nullopt);
    EXPECT_EQ(report.briefsDir(), "/home/jan/.config/tessaline/briefs");
    EXPECT_EQ(report.linearApiKeyFile(), "/home/jan/.config/tessaline/linear-key");
    EXPECT_EQ(report.linearSection(),
              (TicketsSummary::LinearSection{"VALO", "/home/jan/.config/tessaline/linear-key"}));
}

TEST(StatusReport, AnEmptyConfigGivesTheDefaults) {
    const StatusReport report = StatusReport::parse(R"({"config": {}})");
    EXPECT_TRUE(report.reviewedProjects.empty());
    EXPECT_TRUE(report.usageByProvider.empty());
    // Project path and host have built-in defaults, so they return a value even for an empty
    // config. The accessors in the loop below report a missing setting as nullopt instead.
    EXPECT_EQ(report.gitlabProjectPath(), "loomfield/loomfield");
    EXPECT_EQ(report.gitlabHost(), BotDefaults::gitlabHost());
    // The loop runs over pointers to member functions. The braced list compiles only while all of
    // them have the same signature, so an accessor with another return type needs its own check.
    for (const auto& accessor :
         {&StatusReport::statePath, &StatusReport::claudeConfigDir, &StatusReport::claudeBin,
          &StatusReport::claudeOauthTokenFile, &StatusReport::codexBin, &StatusReport::codexHome,
          &StatusReport::briefsDir, &StatusReport::linearApiKeyFile}) {
        // The inner parentheses are required because a call binds tighter than the .* operator.
        EXPECT_EQ((report.*accessor)(), std::nullopt);
    }
    EXPECT_EQ(report.linearSection(), TicketsSummary::LinearSection{});
    EXPECT_EQ(report.providersInUse, (std::set<Provider>{Provider::claude}));
    // With no projects nothing departs from the bot's mode, so the second mode is absent and the
    // list is empty.
    EXPECT_EQ(report.postModeSummary, (PostModeSummary{"shadow", std::nullopt, {}}));
    EXPECT_TRUE(report.projectsWithOwnCodexModels.empty());
    EXPECT_TRUE(report.storedTokenSites.empty());
}

TEST(StatusReport, ErrorsAndValuesOfTheWrongKind) {
    struct Case {
        const char* text;
        std::string message;
        std::size_t offset;
    };
    // Each input is valid JSON of the wrong shape: config is missing, an array or a string, or the
    // top level is no object. The error then comes from the report, not the JSON parser, and its
    // offset is 0.
    for (const Case& c : std::vector<Case>{
             {R"({})", "status report without the effective config", 0},
             {R"({"config": []})", "status report without the effective config", 0},
             {R"({"config": "x", "projects": []})", "status report without the effective config", 0},
             {R"([{"config": {}}])", "status report without the effective config", 0},
             {R"(null)", "status report without the effective config", 0},
         }) {
        try {
            StatusReport::parse(c.text);
            // Reached only if parse returns normally; without it a missing exception would let the
            // case pass unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const JSONParseError& error) {
            EXPECT_EQ(error.message(), c.message) << c.text;
            EXPECT_EQ(error.offset(), c.offset) << c.text;
        }
    }
    // The codec's own error reaches the caller with its offset.
    try {
        StatusReport::parse(R"({"config": {}, )");
        ADD_FAILURE();
    } catch (const JSONParseError& error) {
        EXPECT_NE(error.message(), "status report without the effective config");
        // The text breaks off after a comma, so the parser's offset lies past the start, unlike
        // the 0 of the shape error above.
        EXPECT_GT(error.offset(), 0u);
    }

    // The first "config" counts; a host of the wrong kind falls back.
    const StatusReport report = StatusReport::parse(
        R"({"config": {"gitlab": {"host": 7, "projectPath": "a/b"}, "linear": {"teamKey": "  "}},
                                 "config": [], "projects": {"path": "x"}})");
    EXPECT_EQ(report.gitlabHost(), BotDefaults::gitlabHost());
    EXPECT_EQ(report.gitlabProjectPath(), "a/b");
    // A team key of two spaces counts as no team.
    EXPECT_EQ(report.linearSection().team, std::nullopt);
    // Here projects is an object instead of a list, which gives no projects rather than an error.
    EXPECT_TRUE(report.reviewedProjects.empty());
}

TEST(StatusReport, ProjectsAreRejectedByTheirFiveStrings) {
    // The members are kept without their braces so that the cases below can close the object at
    // once or append further members first.
    const char* complete = R"("path": "p", "key": "k", "forge": "gitlab", "host": "h", "account": "a")";
    EXPECT_TRUE(Project::from(JSONValue::parse(std::string("{") + complete + "}")));
    // Each required string is tried twice, once replaced by the number 1 and once removed. Either
    // way the whole project has to be rejected, not filled with an empty value.
    for (const char* name : {"path", "key", "forge", "host", "account"}) {
        JSONValue json = JSONValue::parse(std::string("{") + complete + "}");
        EXPECT_FALSE(Project::from(json.setting({name}, JSONValue::fromInt(1)))) << name;
        EXPECT_FALSE(Project::from(json.removing({name}))) << name;
    }
    EXPECT_FALSE(Project::from(JSONValue::parse("[]")));

    // "tickets" wins over "ticketTeam"; the first member with a key counts.
    auto project = Project::from(JSONValue::parse(std::string("{") + complete +
                                                  R"(, "ticketTeam": "VALO", "tickets": {"source": "jira"},
                                                     "postMode": "shadow", "postMode": "live"})"));
    // Stops here if the project was rejected, since the lines below dereference it.
    ASSERT_TRUE(project);
    EXPECT_EQ(project->reportedTickets()->source, "jira");
    EXPECT_EQ(project->postMode, PostMode::shadow);
    EXPECT_EQ(project->place().account, "a");
}

TEST(StatusReport, ModelsNeedEveryPassString) {
    // Two members have the wrong kind on purpose: modelDelta is a number and overridden is a
    // string.
    const JSONValue full = JSONValue::parse(R"({"pass1": {"model": "opus", "effort": "high"},
        "pass2": {"modelDefault": "sonnet", "modelOnP2": "opus", "modelDelta": 3, "effort": "xhigh"},
        "overridden": "yes"})");
    // Those two are not required, so the models survive: the number 3 reads as no delta model, and
    // the string yes reads as false.
    EXPECT_EQ(ProjectModels::from(&full),
              (ProjectModels{"opus", "high", "sonnet", "opus", std::nullopt, "xhigh", false}));
    // A null pointer stands for a project without a models object and gives no models.
    EXPECT_EQ(ProjectModels::from(nullptr), std::nullopt);
    // Lists the five required strings, so modelDelta is left out. Only the first element spells
    // out its type; the others take it from there.
    for (JSONValue::Path path : {JSONValue::Path{"pass1", "model"},
                                 {"pass1", "effort"},
                                 {"pass2", "modelDefault"},
                                 {"pass2", "modelOnP2"},
                                 {"pass2", "effort"}}) {
        // The document is const, so removing and setting return changed values and each path
        // starts again from the complete document.
        const JSONValue without = full.removing(path);
        EXPECT_EQ(ProjectModels::from(&without), std::nullopt) << path.back();
        const JSONValue wrong = full.setting(path, JSONValue::boolean(true));
        EXPECT_EQ(ProjectModels::from(&wrong), std::nullopt) << path.back();
    }
}

TEST(StatusReport, RepeatedKeysKeepTheFirstProjectsValues) {
    const StatusReport report = StatusReport::parse(R"({
      "config": {"post": {"mode": "shadow"}, "provider": "codex",
                 "projects": [{"path": "a/b", "provider": "claude"}, {"path": "a/b", "provider": "codex"}]},
      "projects": [
        {"path": "a/b", "key": "a/b", "forge": "gitlab", "host": "h1", "account": "x", "postMode": "live"},
        {"path": "c/d", "key": "a/b", "forge": "github", "host": "h2", "account": "y", "postMode": "shadow"}
      ]})");
    // Both entries stay in the list although they share the key a/b; only the maps keyed by it
    // have to choose one.
    EXPECT_EQ(report.reviewedProjects.size(), 2u);
    EXPECT_EQ(report.reviewedProjectKeys(), (std::vector<std::string>{"a/b", "a/b"}));
    EXPECT_EQ(report.projectPlaces.at("a/b").host, "h1");
    // The first report says live and the second shadow. If the later entry overwrote the earlier
    // one, this would be shadow and the host above h2.
    EXPECT_EQ(report.projectPostModes.at("a/b"), "live");
    // The first watched project with the key names the provider.
    EXPECT_EQ(report.projectProviders.at("a/b"), Provider::claude);
    EXPECT_EQ(report.providersInUse, (std::set<Provider>{Provider::claude, Provider::codex}));
    // The key a/b is listed once, although two projects carry it.
    EXPECT_EQ(report.postModeSummary, (PostModeSummary{"shadow", "live", {"a/b"}}));
}

} // namespace
