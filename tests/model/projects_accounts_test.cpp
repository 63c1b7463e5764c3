// The projects report and its cache, saving the watched projects (with the
// bot's migration where an old-shape file needs it), and adding and removing
// forge accounts, with the token kept out of every argument, record and text.
#include "config_write_fixture.h"

#include "control/bot_cli.h"
#include "core/config_document.h"
#include "core/projects_config.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

namespace tessaline {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::ConfigWriteTest;
using testing::waitUntil;
using testing::writeFile;

// Runs the model's project and account operations against a scripted bot, then checks the answer,
// the bot commands that ran and the files left on disk. scenario() sets how the bot answers from
// then on, so it comes before the operation it is meant for; await() drives an operation to its
// end. The number of recorded calls tells whether the stored report served or a migration took
// place. The model and the bot both write config.json, and several tests check that neither loses
// the other's change.
const std::vector<std::string> projectsCall{"projects", "--json"};
const std::vector<std::string> migrateCall{"config", "migrate", "--explicit"};
const std::vector<std::string> statusCall{"status", "--json"};

// Adds helpers that read results back from disk, so a test sees what was written and not what the
// model believes.
class ProjectsAndAccounts : public ConfigWriteTest {
protected:
    // With false the stored report may answer; with true the command runs whatever the report's
    // age. A failed fetch reaches the test as an exception.
    ProjectChoices load(bool fresh) { return await(model_->loadProjectChoices(fresh)); }

    std::vector<std::string> watchedPaths() const {
        const auto text = bytes(configPath());
        // A missing config gives an empty list, the same as a config that watches nothing.
        if (!text) return {};
        std::vector<std::string> paths;
        for (const auto& project : ProjectsConfig::watched(ConfigDocument::parse(*text), "loomfield/loomfield"))
            paths.push_back(project.path);
        return paths;
    }

    // Every file under the home folder whose bytes hold the text.
    std::vector<std::string> filesHolding(const std::string& text) const {
        // The search is recursive and takes in whatever lies under the home folder, logs and
        // records too. The order of the walk is unspecified, so callers compare with no path or a
        // single one.
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home())) {
            if (!entry.is_regular_file()) continue;
            const auto content = bytes(entry.path().string());
            if (content && content->find(text) != std::string::npos) found.push_back(entry.path().string());
        }
        return found;
    }
};

TEST_F(ProjectsAndAccounts, TheProjectsReportIsKept600Seconds) {
    makeModel();
    settle();
    const auto first = load(false);
    // An empty report would make the comparison with the stored one below prove little.
    EXPECT_FALSE(first.projects.empty());
    EXPECT_EQ(countCalls(projectsCall), 1);

    now_ += 599s;
    EXPECT_EQ(load(false), first);
    EXPECT_EQ(countCalls(projectsCall), 1) << "599 s later the stored report serves";
    // The 599 s and this second add up to 600 since the fetch. Being served from the store does
    // not renew the report's date; if it did, the report would be only 1 s old here.
    now_ += 1s;
    load(false);
    EXPECT_EQ(countCalls(projectsCall), 2) << "600 s later the command runs";

    load(true);
    EXPECT_EQ(countCalls(projectsCall), 3) << "a fresh fetch always runs";
    load(false);
    EXPECT_EQ(countCalls(projectsCall), 3) << "and refreshed the cache";

    now_ -= 3600s; // the stored date lies ahead of the clock
    load(false);
    // The report's age is now -3600 s, which is below the limit, so a clock set back does not make
    // the command run again.
    EXPECT_EQ(countCalls(projectsCall), 3);
}

// Covers two failures: a command that exits with an error, and one that succeeds with an answer
// lacking the projects. Neither may replace the stored report.
TEST_F(ProjectsAndAccounts, AFailedFetchIsThrownAndKeepsTheStoredReport) {
    makeModel();
    settle();
    const auto first = load(true);

    scenario(R"({"projects":{"exit":1,"stdout":"","stderr":"projects: forge unreachable"}})");
    try {
        load(true);
        // FAIL() returns from the test and throws nothing by default, so the catch below cannot
        // swallow it.
        FAIL() << "a failed command must throw";
    } catch (const BotCLI::Failure& failure) {
        // Only the start and the end are pinned; the words between them, on how the command ended,
        // are left open.
        EXPECT_TRUE(std::string(failure.what()).starts_with("tessaline projects --json ")) << failure.what();
        EXPECT_TRUE(std::string(failure.what()).ends_with(": projects: forge unreachable")) << failure.what();
    }
    // This answer is valid JSON, so the failure comes from reading the report and not from the
    // command. That is why the catch below takes any std::exception and not BotCLI::Failure.
    scenario(R"({"projects":{"stdout":"{\"accounts\":[]}\n"}})");
    try {
        load(true);
        FAIL() << "an answer without projects must throw";
    } catch (const std::exception& error) {
        EXPECT_TRUE(std::string(error.what()).starts_with("projects report without projects")) << error.what();
    }
    // Both failed fetches ran the command, so the count is taken after them and measures only the
    // load that follows.
    const int calls = countCalls(projectsCall);
    EXPECT_EQ(load(false), first);
    EXPECT_EQ(countCalls(projectsCall), calls);
}

TEST_F(ProjectsAndAccounts, AnAccountAddedWithAPastedTokenSendsItOnStandardInputOnly) {
    makeModel();
    settle();
    // Fills the store first; without a stored report the later check that the change drops it
    // would prove nothing.
    load(false);
    const int statusLoads = countCalls(statusCall);
    const std::string token = "glpat-Zq81xSECRETk7";
    AccountRequest request;
    request.forge = "gitlab";
    request.host = "gitlab.example.com";
    request.token = AccountRequest::Token::pasted();

    // Pasted text often brings spaces and a line end with it, and the add has to succeed all the
    // same. An empty optional means success; a failure would be its text.
    EXPECT_EQ(await(model_->addAccount(request, "  " + token + "\n")), std::nullopt);
    EXPECT_EQ(model_->accountsRevision(), 1);

    const std::vector<std::string> addCall{"accounts", "add", "--forge", "gitlab", "--host", "gitlab.example.com",
                                           "--token-stdin"};
    EXPECT_EQ(countCalls(addCall), 1);
    // Goes through all recorded calls and not just the add, so the token may not turn up in the
    // arguments of some other command either.
    for (const auto& call : botCalls())
        for (const auto& argument : call) EXPECT_EQ(argument.find(token), std::string::npos);
    // Only the bot's own token store holds it.
    EXPECT_EQ(filesHolding(token), std::vector<std::string>{configDir() + "/tokens/gitlab"});

    // The change drops the stored projects, reloads the report.
    load(false);
    // This load would have been served from the store, being well within 600 s. The second call
    // shows that the add dropped the report.
    EXPECT_EQ(countCalls(projectsCall), 2);
    // The status may be loaded again after the add has already answered, so the test waits for it,
    // and asks only for more loads than before, not for a fixed number.
    EXPECT_TRUE(waitUntil([&] { return countCalls(statusCall) > statusLoads; }));

    // Removing it is a change too.
    EXPECT_EQ(await(model_->removeAccount("gitlab", false)), std::nullopt);
    EXPECT_EQ(model_->accountsRevision(), 2);
    // The false passed above leaves out --with-projects, the flag that the failing removal in a
    // later test does carry.
    const std::vector<std::string> removeCall{"accounts", "remove", "gitlab"};
    EXPECT_EQ(countCalls(removeCall), 1);
    load(false);
    EXPECT_EQ(countCalls(projectsCall), 3);
    settle();
}

TEST_F(ProjectsAndAccounts, AnAccountAddedDuringAConfigWriteIsNotLost) {
    // The bot writes config.json itself when it adds an account; our write,
    // still waiting for its verdict, must not put an older document over it.
    scenario(R"({"config validate":{"delay":1}})");
    makeModel();
    settle();
    BotSettings before = BotSettings::defaults();
    BotSettings after = before;
    after.fiveHourPct = 50;
    AccountRequest request;
    request.forge = "gitlab";
    request.host = "gitlab.example.com";
    // A token source is named here, so no token text goes along and the second argument of
    // addAccount is empty.
    request.token = AccountRequest::Token::login("glab");

    // Both operations are started before either is awaited. The delayed validation keeps the save
    // waiting while the add comes in, which is the overlap under test.
    auto write = model_->saveSettings(after, before);
    auto add = model_->addAccount(request, std::nullopt);
    EXPECT_EQ(await(std::move(write)), std::vector<std::string>{});
    EXPECT_EQ(await(std::move(add)), std::nullopt);

    // Both changes have to be in the file: the 50 % from the save and the account from the bot. If
    // either side wrote from an older document, the other's change would be gone.
    const auto document = ConfigDocument::parse(*bytes(configPath()));
    EXPECT_EQ(BotSettings::parse(document).fiveHourPct, 50);
    const auto accounts = ProjectsConfig::accounts(document);
    ASSERT_EQ(accounts.size(), 1u);
    // The request carries no id; "gitlab" was given to the account when it was added.
    EXPECT_EQ(accounts[0].id, "gitlab");
    settle();
}

TEST_F(ProjectsAndAccounts, AFailedAccountChangeShowsNoTokenAndChangesNothing) {
    makeModel();
    settle();
    load(false);
    const std::string token = "ghp_9Rk2SECRETmw";
    AccountRequest request;
    request.forge = "github";
    request.host = "github.com";

    // The forge's refusal quotes the token back: the text masks it.
    scenario(R"({"accounts add":{"echoInput":true}})");
    const auto error = await(model_->addAccount(request, token));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->find(token), std::string::npos) << *error;
    EXPECT_NE(error->find("the forge refused the token ***"), std::string::npos) << *error;
    // The request's token field was left at its default, yet the command has --token-stdin: a
    // pasted token is the default source.
    EXPECT_TRUE(error->starts_with("tessaline accounts add --forge github --host github.com --token-stdin ")) << *error;
    // Only a successful change moves the revision, so watchers of it are not woken by a refusal.
    EXPECT_EQ(model_->accountsRevision(), 0);
    EXPECT_EQ(filesHolding(token), std::vector<std::string>{});

    // A blank token never reaches the bot.
    const int calls = static_cast<int>(botCalls().size());
    // Blank text and no text at all end in the same message, and the unchanged call count below
    // shows that the check comes before the command.
    EXPECT_EQ(await(model_->addAccount(request, " \n\t")), "token účtu je prázdný");
    EXPECT_EQ(await(model_->addAccount(request, std::nullopt)), "token účtu je prázdný");
    EXPECT_EQ(static_cast<int>(botCalls().size()), calls);

    // An unknown account cannot be removed.
    const auto removal = await(model_->removeAccount("nobody", true));
    // Here the bot does the refusing: the command ran, with --with-projects from the true above,
    // and its message closes the text.
    ASSERT_TRUE(removal);
    EXPECT_TRUE(removal->starts_with("tessaline accounts remove nobody --with-projects ")) << *removal;
    EXPECT_TRUE(removal->ends_with(": accounts remove: no account \"nobody\"")) << *removal;

    EXPECT_EQ(model_->accountsRevision(), 0);
    load(false);
    // The one call is the load at the start; after failed changes the store still answers.
    EXPECT_EQ(countCalls(projectsCall), 1) << "the stored report stays";
}

TEST_F(ProjectsAndAccounts, AFoundLoginIsAddedWithItsTokenSourceAndTheNoticeFollows) {
    makeModel();
    settle();
    AccountsReport::Login login;
    login.forge = "gitlab";
    login.host = "gitlab.example.com";
    login.username = "jnovak";
    login.tokenSource = "glab";

    scenario(R"({"accounts add":{"refusal":"accounts add: glab has no token for gitlab.example.com"}})");
    // Unlike addAccount, whose result the caller gets, this leaves a failure in the model's
    // notice, with the command line in it.
    await(model_->addLogin(login));
    ASSERT_TRUE(model_->notice());
    EXPECT_TRUE(model_->notice()->starts_with("Přidání účtu se nepovedlo: tessaline accounts add --forge gitlab "
                                              "--host gitlab.example.com --user jnovak --token-from glab "))
        << *model_->notice();
    EXPECT_TRUE(model_->notice()->ends_with(": accounts add: glab has no token for gitlab.example.com"));
    EXPECT_EQ(model_->accountsRevision(), 0);

    scenario("{}");
    await(model_->addLogin(login));
    // The success also clears the notice left by the refusal.
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(model_->accountsRevision(), 1);
    const std::vector<std::string> addCall{"accounts", "add", "--forge", "gitlab", "--host",
                                           "gitlab.example.com", "--user", "jnovak", "--token-from", "glab"};
    // The refused and the accepted try ran with identical arguments, as both are built from the
    // same login. The token itself is not among them, only the name of its source.
    EXPECT_EQ(countCalls(addCall), 2);
    settle();
}

TEST_F(ProjectsAndAccounts, ANewShapeConfigIsSavedWithoutMigration) {
    writeFile(configPath(), R"({"accounts":[{"id":"work","forge":"gitlab","host":"gitlab.com"}],)"
                            R"("projects":[{"path":"loomfield/loomfield","account":"work"}]})");
    makeModel();
    settle();
    auto watched = ProjectsConfig::watched(ConfigDocument::parse(*bytes(configPath())), model_->defaultProjectPath());
    // The new project names no account. The file has just one, and the save goes through without a
    // choice.
    watched.push_back(WatchedProject::added("loomfield/infra", model_->defaultProjectPath()));

    EXPECT_EQ(await(model_->saveProjects(watched)), std::vector<std::string>{});
    EXPECT_EQ(countCalls(migrateCall), 0);
    EXPECT_EQ(watchedPaths(), (std::vector<std::string>{"loomfield/loomfield", "loomfield/infra"}));
    // One save means one validation by the bot.
    EXPECT_EQ(validations().size(), 1u);
}

TEST_F(ProjectsAndAccounts, AnUnchangedListKeepsEveryByteOfAFileWithProjectsTwice) {
    // Hand-edited, with the top-level "projects" key twice (the bot reads the last).
    const std::string original = *bytes(testing::sourcePath("tests/fixtures/projects/config-projects-twice.json"));
    writeFile(configPath(), original);
    makeModel();
    settle();
    const auto watched =
        ProjectsConfig::watched(ConfigDocument::parse(original), model_->defaultProjectPath());

    // The list equals what the file already says, read by its last "projects" key, so nothing is
    // written. Comparing bytes below catches even a rewrite that would mean the same.
    EXPECT_EQ(await(model_->saveProjects(watched)), std::vector<std::string>{});
    EXPECT_EQ(bytes(configPath()), original);
    EXPECT_EQ(validations().size(), 0u);
}

TEST_F(ProjectsAndAccounts, AnOldShapeConfigIsMigratedOnlyWhenItsProjectsChange) {
    // In the old shape the projects sit inside the "gitlab" section and there is no list of
    // accounts.
    writeFile(configPath(), R"({"gitlab":{"host":"gitlab.com","projects":[{"path":"loomfield/loomfield"}]}})");
    makeModel();
    settle();
    const std::string defaultPath = model_->defaultProjectPath();
    auto watched = ProjectsConfig::watched(ConfigDocument::parse(*bytes(configPath())), defaultPath);

    // The same set: no migration, and the file keeps its shape.
    EXPECT_EQ(await(model_->saveProjects(watched)), std::vector<std::string>{});
    EXPECT_EQ(countCalls(migrateCall), 0);
    EXPECT_EQ(ProjectsConfig::shape(ConfigDocument::parse(*bytes(configPath()))), ProjectsConfig::Shape::old);

    // Another set: the bot migrates, and the write builds on the migrated file.
    watched.push_back(WatchedProject::added("loomfield/infra", defaultPath));
    EXPECT_EQ(await(model_->saveProjects(watched)), std::vector<std::string>{});
    // The order matters: the bot migrates first, then the model reads the file again and adds its
    // change. A document read before the migration would put the old shape back.
    EXPECT_EQ(countCalls(migrateCall), 1);
    const auto document = ConfigDocument::parse(*bytes(configPath()));
    EXPECT_EQ(ProjectsConfig::shape(document), ProjectsConfig::Shape::new_);
    EXPECT_EQ(watchedPaths(), (std::vector<std::string>{"loomfield/loomfield", "loomfield/infra"}));
    // The file has been written by the bot and then by the model, and must still be readable and
    // writable by its owner alone.
    EXPECT_EQ(mode(configPath()), 0600u);
}

TEST_F(ProjectsAndAccounts, AFailedMigrationOrAnUnreadableConfigStopsTheSave) {
    const std::string original = R"({"gitlab":{"host":"gitlab.com","projects":[{"path":"loomfield/loomfield"}]}})";
    writeFile(configPath(), original);
    makeModel();
    settle();
    const std::string defaultPath = model_->defaultProjectPath();
    auto watched = ProjectsConfig::watched(ConfigDocument::parse(original), defaultPath);
    // The list has to differ from the file, as an unchanged one would never ask for a migration.
    watched.push_back(WatchedProject::added("loomfield/infra", defaultPath));

    scenario(R"({"config migrate":{"refusal":"config migrate: config.json is locked"}})");
    auto problems = await(model_->saveProjects(watched));
    // The failure comes back as one entry in the list of problems, not as an exception.
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_TRUE(problems[0].starts_with(
        "Převod konfigurace na účty a projekty se nepovedl: tessaline config migrate --explicit "))
        << problems[0];
    EXPECT_TRUE(problems[0].ends_with(": config migrate: config.json is locked")) << problems[0];
    EXPECT_EQ(bytes(configPath()), original);

    const std::string broken = "{\"gitlab\": ";
    writeFile(configPath(), broken);
    problems = await(model_->saveProjects(watched));
    std::string parseError;
    // The expected wording is taken from the parser itself, so the test holds when its messages
    // change.
    try {
        ConfigDocument::parse(broken);
    } catch (const std::exception& error) {
        parseError = error.what();
    }
    // The bot is still set to refuse, yet the text carries the parser's error: an unreadable file
    // stops the save before the bot's refusal could be reported.
    EXPECT_EQ(problems,
              std::vector<std::string>{"Převod konfigurace na účty a projekty se nepovedl: " + parseError});
    EXPECT_EQ(bytes(configPath()), broken);
    EXPECT_EQ(validations().size(), 0u);
}

TEST_F(ProjectsAndAccounts, ANewProjectWithoutAnAccountIsRefusedWithThePath) {
    const std::string original =
        R"({"gitlab":{"host":"gitlab.com"},"accounts":[{"id":"a","forge":"gitlab","host":"gitlab.example.com"},)"
        R"({"id":"b","forge":"github","host":"github.com"}],"projects":[{"path":"acme/api","account":"b"}]})";
    writeFile(configPath(), original);
    makeModel();
    settle();
    const std::string defaultPath = model_->defaultProjectPath();
    auto watched = ProjectsConfig::watched(ConfigDocument::parse(original), defaultPath);
    // Two listed accounts and a "gitlab" section leave it open where this project belongs, so the
    // save must refuse and not pick one. The project already in the file names its account.
    watched.push_back(WatchedProject::added("loomfield/infra", defaultPath));

    const auto problems = await(model_->saveProjects(watched));
    // The expected text is built from the same error type, so the test pins the config path and
    // the project, not the wording.
    EXPECT_EQ(problems, std::vector<std::string>{configPath() + ": " +
                                                 ProjectsConfigError::accountNeeded({"loomfield/infra"}).description()});
    EXPECT_EQ(bytes(configPath()), original);
    // The "gitlab" section alone does not call for a migration when the file already has its
    // accounts and projects lists.
    EXPECT_EQ(countCalls(migrateCall), 0);
}

} // namespace
} // namespace tessaline
