// The set-up actions: token pages, terminal scripts, briefs, profiles, the
// first configuration, tokens and keys — and no token or key reaching an
// argument vector, calls.jsonl, a log or a shown text.
#include "setup_fixture.h"

#include "core/special_files.h"
#include "model/setup_files.h"

#include "core/bot_defaults.h"
#include "core/bot_settings.h"
#include "core/brief_template.h"
#include "core/config_document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <system_error>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {
namespace {

using testing::await;
using testing::SetupTest;
using testing::waitUntil;
using testing::writeFile;

const BriefTemplate::Brief& pass1() {
    return BriefTemplate::briefs().front();
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

class SetupActionsTest : public SetupTest {
protected:
    void SetUp() override {
        makeSetupModel();
        settle();
    }
    void expectNoSecret(const std::string& secret) {
        const auto calls = fileText(statePath("standin/calls.jsonl")).value_or("");
        EXPECT_EQ(calls.find(secret), std::string::npos) << "calls.jsonl";
        const auto tools = fileText(home() + "/tool-calls").value_or("");
        EXPECT_EQ(tools.find(secret), std::string::npos) << "tool calls";
        const auto log = fileText(model_->environment().logFile).value_or("");
        EXPECT_EQ(log.find(secret), std::string::npos) << "the bot's log";
        if (model_->notice()) {
            EXPECT_EQ(model_->notice()->find(secret), std::string::npos) << *model_->notice();
        }
        for (const auto& check : model_->checks()) {
            EXPECT_EQ(check.outcome.detail.find(secret), std::string::npos) << check.id;
            EXPECT_EQ(check.outcome.hint.find(secret), std::string::npos) << check.id;
        }
    }
};

TEST_F(SetupActionsTest, TokenPagesAreBuiltAsAddresses) {
    struct Row {
        Forge forge;
        std::string host;
        std::optional<std::string> page;
    };
    const std::vector<Row> rows{
        {Forge::gitlab, "gitlab.example.com",
         "https://gitlab.example.com/-/user_settings/personal_access_tokens?name=tessaline&scopes=api"},
        {Forge::gitlab, "git.firma.cz:8443",
         "https://git.firma.cz:8443/-/user_settings/personal_access_tokens?name=tessaline&scopes=api"},
        {Forge::github, "github.com",
         "https://github.com/settings/tokens/new?scopes=repo&description=tessaline"},
        {Forge::bitbucket, "bitbucket.org", "https://id.atlassian.com/manage-profile/security/api-tokens"},
        {Forge::gitlab, "", std::nullopt},
        {Forge::gitlab, "evil.example/phish?x=", std::nullopt},
        {Forge::gitlab, "user@evil.example", std::nullopt},
        {Forge::gitlab, "evil.example#", std::nullopt},
        {Forge::github, "two words", std::nullopt},
        {Forge::gitlab, "host:port", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.host);
        desktop_->opened.clear();
        const auto before = model_->notice();
        model_->openTokenPage(row.forge, row.host);
        testing::spin(20);
        if (row.page) {
            EXPECT_EQ(desktop_->opened, std::vector<std::string>{*row.page});
            EXPECT_EQ(model_->notice(), before) << "a success leaves the notice as it was";
        } else {
            EXPECT_TRUE(desktop_->opened.empty());
            EXPECT_EQ(model_->notice(), "Adresu stránky tokenu pro " + row.host + " nejde sestavit.");
        }
    }
    desktop_->opened.clear();
    model_->openJiraTokenPage();
    testing::spin(20);
    EXPECT_EQ(desktop_->opened,
              std::vector<std::string>{"https://id.atlassian.com/manage-profile/security/api-tokens"});
}

TEST_F(SetupActionsTest, CommandsRunInATerminalWithTheBotsSearchPath) {
    const std::string command = "claude setup-token\necho 'hotovo'";
    model_->runInTerminal(command);
    ASSERT_TRUE(waitUntil([&] { return desktop_->scripts.size() == 1; }));
    const std::string script = desktop_->scripts[0];
    const std::string name = std::filesystem::path(script).filename().string();
    ASSERT_EQ(name.size(), std::string("tessaline-12345678.command").size()) << name;
    EXPECT_TRUE(name.starts_with("tessaline-") && name.ends_with(".command")) << name;
    for (const char c : name.substr(10, 8))
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || c == '-') << name;
    EXPECT_EQ(std::filesystem::path(script).parent_path().string(), home() + "/run");
    EXPECT_EQ(modeOf(script), 0700u);
    const std::string expected =
        "#!/bin/sh\nexport PATH=\"" + model_->environment().searchPath + "\"\n" + command + "\n";
    EXPECT_TRUE(desktop_->scriptTexts[0].starts_with(expected)) << desktop_->scriptTexts[0];
    EXPECT_FALSE(model_->notice());
    EXPECT_TRUE(std::filesystem::exists(script)) << "the script is left in place";

    // A terminal that does not start.
    desktop_->terminalProblem = "nenašel se žádný terminál";
    model_->runInTerminal("true");
    ASSERT_TRUE(waitUntil([&] { return model_->notice().has_value(); }));
    EXPECT_EQ(model_->notice(), "Otevření terminálu se nepovedlo: nenašel se žádný terminál");

    // A script that cannot be written.
    desktop_->terminalProblem.reset();
    environment_.set("XDG_RUNTIME_DIR", home() + "/no-such-folder");
    model_->runInTerminal("true");
    EXPECT_EQ(model_->notice(), "Otevření terminálu se nepovedlo: No such file or directory");
    EXPECT_EQ(desktop_->scripts.size(), 2u);
}

TEST_F(SetupActionsTest, BriefsDefaultCustomSaveAndReset) {
    const auto& brief = pass1();
    EXPECT_EQ(model_->defaultBrief(brief), fileText(testing::sourcePath("testing/bot/briefs/pass1.md")));
    EXPECT_EQ(model_->briefsDir(), configDir() + "/briefs");
    EXPECT_FALSE(model_->customBrief(brief));

    // Resetting without a custom brief reports the system's reason.
    EXPECT_EQ(model_->resetBrief(brief), "Smazání se nepovedlo: No such file or directory");

    std::filesystem::remove_all(configDir() + "/briefs");
    EXPECT_FALSE(model_->saveBrief(brief, "Vlastní zadání {{TITLE}}\n"));
    EXPECT_EQ(model_->customBrief(brief), "Vlastní zadání {{TITLE}}\n");
    EXPECT_EQ(model_->resetBrief(brief), std::nullopt);
    EXPECT_FALSE(model_->customBrief(brief));
    EXPECT_TRUE(model_->defaultBrief(brief)) << "the checkout's brief applies again";

    // A custom brief that is not UTF-8 reads as none.
    writeFile(configDir() + "/briefs/" + brief.fileName(), "\xff\xfe");
    EXPECT_FALSE(model_->customBrief(brief));

    // The folder cannot be made.
    std::filesystem::remove_all(configDir() + "/briefs");
    writeFile(configDir() + "/briefs", "a file in the way");
    const auto failure = model_->saveBrief(brief, "x");
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->starts_with("Uložení se nepovedlo: ")) << *failure;
}

// Whoever can write the briefs folder could plant a link at the name the save
// used for its temporary file; the user's file it points to stays as it was.
TEST_F(SetupActionsTest, SavingABriefNeverWritesThroughALinkBesideIt) {
    const auto& brief = pass1();
    const std::string file = configDir() + "/briefs/" + brief.fileName();
    const std::string victim = home() + "/victim";
    writeFile(victim, "the user's own file\n");
    std::filesystem::create_directories(configDir() + "/briefs");
    for (const std::string& name : {file + ".app-" + std::to_string(::getpid()) + ".tmp", file + ".tmp"})
        std::filesystem::create_symlink(victim, name);

    EXPECT_EQ(model_->saveBrief(brief, "Vlastní zadání\n"), std::nullopt);
    EXPECT_EQ(fileText(victim), "the user's own file\n");
    EXPECT_EQ(model_->customBrief(brief), "Vlastní zadání\n");
}

// A custom brief or the Claude token file that is a pipe, a device or a huge
// file reads as none, at once (the device used to be read without end).
TEST_F(SetupActionsTest, ABriefOrTokenThatIsAPipeADeviceOrHugeReadsAsNone) {
    const auto& brief = pass1();
    std::filesystem::create_directories(configDir() + "/briefs");
    const testing::SpecialFiles briefs(configDir() + "/briefs/" + brief.fileName(), 1ull << 32);
    for (const std::string& name : briefs.names()) {
        briefs.make(name);
        EXPECT_EQ(testing::promptly("brief " + name, [&] { return model_->customBrief(brief); }), std::nullopt)
            << name;
    }
    const testing::SpecialFiles tokens(home() + "/claude-token", 1ull << 32);
    for (const std::string& name : tokens.names()) {
        tokens.make(name);
        const std::string failure = testing::promptly("token " + name, [&]() -> std::string {
            try {
                SetupFiles::bytes(tokens.path());
                return "read";
            } catch (const std::system_error& error) {
                return error.what();
            }
        });
        EXPECT_EQ(failure, tokens.path() + (name == "oversized" ? ": File too large" : ": not a regular file"))
            << name;
        EXPECT_EQ(SetupFiles::utf8Text(tokens.path()), std::nullopt) << name;
    }
}

TEST_F(SetupActionsTest, ProfilesComeFromTheCheckout) {
    const auto library = model_->profiles();
    EXPECT_TRUE(library.documents.count(SubscriptionProfile::frugal));
    EXPECT_TRUE(library.documents.count(SubscriptionProfile::balanced));
    EXPECT_FALSE(library.unreadProfile());
}

TEST_F(SetupActionsTest, AnExistingConfigurationIsNeverReplaced) {
    const std::string file = configDir() + "/config.json";
    const std::string text = "{\n  \"post\": { \"mode\": \"live\" }\n}\n";
    writeFile(file, text);
    model_->openTokenPage(Forge::gitlab, "bad host");
    const auto notice = model_->notice();
    ASSERT_TRUE(notice);
    await(model_->createConfig("shadow", SubscriptionProfile::frugal));
    EXPECT_EQ(fileText(file), text);
    EXPECT_EQ(model_->notice(), notice) << "the notice is left alone";
    EXPECT_EQ(model_->checks().size(), 8u) << "the checks ran again";
    EXPECT_EQ(countCalls({"config", "validate", "--json", "--config", file}), 1) << "only the config check's";
}

TEST_F(SetupActionsTest, AConfigurationThatCameWhileWaitingIsKept) {
    // The bot writes config.json itself when it adds an account; the first
    // configuration waits for that write's turn and must not replace it.
    const std::string file = configDir() + "/config.json";
    ASSERT_FALSE(std::filesystem::exists(file));
    scenario(R"({"accounts add": {"delay": 0.5}})");
    AccountRequest request{"gitlab", "gitlab.com", "demo", std::nullopt, AccountRequest::Token::login("glab")};
    auto adding = model_->addAccount(request, std::nullopt);
    auto creating = model_->createConfig("shadow", SubscriptionProfile::frugal);
    EXPECT_EQ(await(std::move(adding)), std::nullopt);
    await(std::move(creating));
    const auto text = fileText(file);
    ASSERT_TRUE(text);
    const JSONValue document = ConfigDocument::parse(*text);
    const JSONValue* accounts = document.find("accounts");
    ASSERT_NE(accounts, nullptr) << *text;
    ASSERT_TRUE(accounts->items()) << *text;
    EXPECT_EQ(accounts->items()->size(), 1u) << *text;
    EXPECT_EQ(model_->notice(), std::nullopt);
    EXPECT_EQ(model_->checks().size(), 8u) << "the checks ran again";
}

TEST_F(SetupActionsTest, AConfigurationThatCameDuringValidationIsKept) {
    const std::string file = configDir() + "/config.json";
    scenario(R"({"config validate": {"delay": 1}})");
    auto creating = model_->createConfig("shadow", SubscriptionProfile::frugal);
    const std::string temporary = file + ".app-" + std::to_string(::getpid()) + ".tmp";
    ASSERT_TRUE(waitUntil([&] { return std::filesystem::exists(temporary); }));
    const std::string theirs = "{\n  \"post\": { \"mode\": \"live\" }\n}\n";
    writeFile(file, theirs);
    await(std::move(creating));
    EXPECT_EQ(fileText(file), theirs);
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(model_->notice(), std::nullopt);
}

TEST_F(SetupActionsTest, AMissingExampleIsReportedWithItsPath) {
    // A checkout without config.example.json.
    const std::string checkout = home() + "/checkout";
    std::filesystem::create_directories(checkout);
    for (const char* part : {"bin", "briefs", "profiles", "package.json", "contrib"})
        std::filesystem::create_symlink(testing::sourcePath(std::string("testing/bot/") + part),
                                        checkout + "/" + part);
    model_->applyAppSettings(checkout, testing::sourcePath("testing/bin/node"), "cz.test.tessaline");
    settle();
    await(model_->createConfig("shadow", SubscriptionProfile::frugal));
    EXPECT_FALSE(std::filesystem::exists(configDir() + "/config.json"));
    EXPECT_EQ(model_->notice(), "Vytvoření konfigurace se nepovedlo: " + checkout +
                                    "/config.example.json: No such file or directory");
}

TEST_F(SetupActionsTest, TheFirstConfigurationFromTheExample) {
    await(model_->createConfig("live", SubscriptionProfile::balanced));
    EXPECT_FALSE(model_->notice()) << model_->notice().value_or("");
    const auto text = fileText(configDir() + "/config.json");
    ASSERT_TRUE(text);
    const auto settings = BotSettings::parse(ConfigDocument::parse(*text));
    EXPECT_EQ(settings.mode, "live");
    EXPECT_EQ(modeOf(configDir() + "/config.json"), 0600u);
    ASSERT_EQ(model_->checks().size(), 8u);
    EXPECT_EQ(model_->checks()[6].outcome.state, CheckResult::State::ok);
}

TEST_F(SetupActionsTest, LinearKeysStayInsideTheirFolder) {
    for (const std::string project : {"../escape", "group/../../x", "/etc/passwd", "a//b", "."}) {
        SCOPED_TRACE(project);
        const auto saved = model_->saveLinearKey("lin_api_SECRET", project);
        EXPECT_EQ(saved.file, "");
        EXPECT_EQ(saved.problem, "Uložení klíče se nepovedlo: klíč projektu „" + project +
                                     "“ nejde použít jako název souboru");
    }
    EXPECT_FALSE(std::filesystem::exists(home() + "/.config/escape"));

    const auto saved = model_->saveLinearKey("  lin_api_SECRET ", "group/app");
    EXPECT_EQ(saved.file, configDir() + "/linear-keys/group/app");
    EXPECT_FALSE(saved.problem);
    EXPECT_EQ(fileText(saved.file), "  lin_api_SECRET \n") << "stored as given, plus one line break";
    EXPECT_EQ(modeOf(saved.file), 0600u);
    EXPECT_EQ(modeOf(configDir() + "/linear-keys/group"), 0700u);

    // A folder in the way of the file.
    std::filesystem::create_directories(configDir() + "/linear-keys/blocked");
    const auto failed = model_->saveLinearKey("lin_api_SECRET", "blocked");
    ASSERT_TRUE(failed.problem);
    EXPECT_TRUE(failed.problem->starts_with("Uložení klíče se nepovedlo: ")) << *failed.problem;
    EXPECT_EQ(failed.problem->find("SECRET"), std::string::npos);
}

TEST_F(SetupActionsTest, AClaudeTokenIsStoredThenProvedByOneRequest) {
    environment_.set("TESSA_STANDIN_TOOL_CALLS", home() + "/tool-calls");
    const std::string token = "sk-ant-oat01-SECRET-TOKEN";
    const std::string tokenFile = model_->claudeTokenFile();
    EXPECT_EQ(tokenFile, configDir() + "/oauth-token");
    await(model_->saveToken(token, tokenFile));
    EXPECT_EQ(fileText(tokenFile), token + "\n");
    EXPECT_EQ(modeOf(tokenFile), 0600u);
    EXPECT_FALSE(model_->notice());
    ASSERT_EQ(model_->checks().size(), 8u);
    const auto& claude = model_->checks()[2];
    EXPECT_EQ(claude.outcome.state, CheckResult::State::ok);
    EXPECT_EQ(claude.outcome.detail,
              "token z claude setup-token, ověřený požadavkem (" + home() + "/.claude-tessa)");
    const auto tools = fileText(home() + "/tool-calls").value_or("");
    EXPECT_NE(tools.find("claude -p Reply with OK --model haiku --max-turns 1 --tools  --output-format json "
                         "--no-session-persistence --strict-mcp-config --setting-sources \n"),
              std::string::npos)
        << tools;
    expectNoSecret(token);
    expectNoSecret("SECRET");

    // Limited and refused tokens.
    struct Row {
        std::string answer;
        CheckResult::State state;
        std::string detail;
        std::string hint;
    };
    const std::vector<Row> rows{
        {"limited", CheckResult::State::warning,
         "token z claude setup-token funguje, předplatné ale vyčerpalo limit: Claude usage limit reached (" +
             home() + "/.claude-tessa)",
         "Token je v pořádku, neměňte ho. Bot začne recenzovat po resetu limitu."},
        {"badToken", CheckResult::State::failed, "token z " + tokenFile + " nefunguje: Invalid bearer token",
         "Spusťte `claude setup-token` (tlačítko otevře terminál), dokončete přihlášení k předplatnému v "
         "prohlížeči "
         "a vypsaný token vložte níže."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answer);
        environment_.set("TESSA_STANDIN_CLAUDE", row.answer);
        await(model_->runChecks());
        const auto& check = model_->checks()[2];
        EXPECT_EQ(check.outcome.state, row.state);
        EXPECT_EQ(check.outcome.detail, row.detail);
        EXPECT_EQ(check.outcome.hint, row.hint);
        expectNoSecret("SECRET");
    }
}

TEST_F(SetupActionsTest, AJiraTokenGoesOnStandardInputOnly) {
    const std::string token = "ATATT-SECRET-jira";
    const JiraTokenRequest request{"firma.atlassian.net", "jana@firma.cz", "WEB"};
    const int reports = countCalls({"status", "--json"});
    const auto result = await(model_->storeJiraToken(request, token));
    EXPECT_TRUE(result.ok) << result.problem.value_or("");
    EXPECT_TRUE(waitUntil([&] {
        return countCalls({"status", "--json"}) == reports + 1;
    })) << "a stored token loads a new status report";
    expectNoSecret(token);

    // A bot that cannot start: the failure as the result's problem.
    model_->applyAppSettings(testing::sourcePath("testing/bot"), home() + "/no-node", "cz.test.tessaline");
    settle();
    const auto failed = await(model_->storeJiraToken(request, token));
    EXPECT_FALSE(failed.ok);
    EXPECT_FALSE(failed.verified);
    EXPECT_FALSE(failed.file);
    ASSERT_TRUE(failed.problem);
    EXPECT_EQ(failed.problem->find("SECRET"), std::string::npos) << *failed.problem;
}

TEST_F(SetupActionsTest, AFailedTokenWriteIsShownWithoutTheToken) {
    writeFile(home() + "/not-a-folder", "x");
    await(model_->saveToken("glpat-SECRET", home() + "/not-a-folder/gitlab-token"));
    ASSERT_TRUE(model_->notice());
    EXPECT_TRUE(model_->notice()->starts_with("Uložení tokenu se nepovedlo: ")) << *model_->notice();
    expectNoSecret("SECRET");
    EXPECT_EQ(model_->checks().size(), 8u) << "the checks ran again";
}

TEST_F(SetupActionsTest, InstallingTheAgentWantsTheBotAndChecksAgain) {
    await(model_->installLaunchAgent());
    EXPECT_EQ(defaults_->value("botWanted").toBool(), true);
    EXPECT_EQ(model_->checks().size(), 8u);
}

} // namespace
} // namespace tessaline
