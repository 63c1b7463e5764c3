// The onboarding checks against the stand-in bot and the fake tools: all
// eight in their order, published once, and each one failing in turn.
#include "setup_fixture.h"

#include "control/bot_cli.h"
#include "core/bot_defaults.h"
#include "core/isolated_text.h"
#include "model/popover/header_plan.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaline {
namespace {

using testing::await;
using testing::SetupTest;
using testing::waitUntil;
using testing::writeFile;
using State = CheckResult::State;
using Action = CheckResult::Action;

const std::vector<std::string> order{"bot",      "git",      "claude", "codex",
                                     "accounts", "projects", "config", "agent"};

class OnboardingChecksTest : public SetupTest {
protected:
    std::vector<CheckResult> runChecks() {
        await(model_->runChecks());
        return model_->checks();
    }
    static const CheckResult& find(const std::vector<CheckResult>& checks, const std::string& id) {
        for (const auto& check : checks)
            if (check.id == id) return check;
        throw std::runtime_error("no check " + id);
    }
};

TEST_F(OnboardingChecksTest, AllEightInTheirOrderPublishedOnce) {
    everythingReady();
    makeSetupModel();
    settle();
    int published = 0;
    QObject::connect(model_.get(), &AppModel::checksChanged, model_.get(), [&] { ++published; });
    std::vector<bool> running;
    QObject::connect(model_.get(), &AppModel::checksRunningChanged, model_.get(),
                     [&] { running.push_back(model_->checksRunning()); });

    // A second run asked for while one runs is dropped.
    auto first = model_->runChecks();
    ASSERT_TRUE(model_->checksRunning());
    await(model_->runChecks());
    EXPECT_EQ(published, 0) << "nothing is published before all eight are done";
    await(std::move(first));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(running, (std::vector<bool>{true, false}));

    const auto& checks = model_->checks();
    ASSERT_EQ(checks.size(), 8u);
    std::vector<std::string> ids, titles;
    for (const auto& check : checks) {
        ids.push_back(check.id);
        titles.push_back(check.title);
    }
    EXPECT_EQ(ids, order);
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Bot a Node", "git", "Claude Code s předplatným",
                                        "Codex (druhý provider)", "Účty (GitLab, GitHub, Bitbucket)",
                                        "Projekty", "Konfigurace", "launchd agent cz.test.tessaline"}));
    for (const auto& check : checks) {
        EXPECT_EQ(check.outcome.state, State::ok)
            << check.id << ": " << check.outcome.detail << " / " << check.outcome.hint;
    }
    const std::string repo = testing::sourcePath("testing/bot");
    const std::string node = testing::sourcePath("testing/bin/node");
    EXPECT_EQ(find(checks, "bot").outcome.detail, repo + "; node v26.1.0 (" + node + ")");
    EXPECT_EQ(find(checks, "bot").outcome.hint, "");
    EXPECT_EQ(find(checks, "git").outcome.detail, "git version 2.47.1");
    EXPECT_EQ(find(checks, "claude").outcome.detail,
              "demo@example.com, předplatné max (" + home() + "/.claude-tessa)");
    EXPECT_EQ(find(checks, "config").outcome.detail, configDir() + "/config.json");
    EXPECT_EQ(find(checks, "agent").outcome.detail,
              "načtený (" + home() + "/Library/LaunchAgents/cz.test.tessaline.plist)");
    EXPECT_EQ(countCalls({"accounts", "--discover", "--json"}), 0)
        << "an account works: nothing is discovered";
}

// No working account: the logins found on the machine are offered, and a
// token for the home GitLab.
TEST_F(OnboardingChecksTest, WithoutAWorkingAccountLoginsAreDiscovered) {
    everythingReady();
    std::filesystem::remove(configDir() + "/gitlab-token");
    makeSetupModel();
    settle();
    const auto checks = runChecks();
    const auto& accounts = find(checks, "accounts");
    EXPECT_EQ(accounts.outcome.state, State::failed);
    EXPECT_EQ(accounts.outcome.action, Action::openGitlabTokenPage());
    EXPECT_FALSE(accounts.outcome.secondaryAction);
    ASSERT_EQ(accounts.outcome.logins.size(), 1u);
    EXPECT_EQ(accounts.outcome.logins[0].username, "demo");
    const std::string host = model_->gitlabHost();
    EXPECT_TRUE(accounts.outcome.hint.ends_with(" Domácí GitLab (" + host +
                                                "): vytvořte token se scope `api` (tlačítko otevře stránku s "
                                                "vyplněným názvem a scope) a vložte ho níže; "
                                                "uloží se do " +
                                                configDir() + "/gitlab-token."))
        << accounts.outcome.hint;
    EXPECT_EQ(countCalls({"accounts", "--discover", "--json"}), 1);
    for (const auto& check : checks) {
        if (check.id != "accounts") {
            EXPECT_TRUE(check.outcome.logins.empty()) << check.id;
        }
    }
}

// Each row breaks one part of the machine; that check fails with its text.
TEST_F(OnboardingChecksTest, EachCheckFailsInTurn) {
    struct Row {
        std::string id;
        std::function<void()> breakIt;
        State state;
        std::function<std::string()> detail;
        std::string hint;
        std::optional<Action> action;
    };
    const std::string nodeV25 = "/node25";
    const std::vector<Row> rows{
        {"bot",
         [&] {
             this->script(this->home() + nodeV25,
                          "if [ \"$1\" = --version ]; then echo v25.9.0; exit 0; fi\nexec '" +
                              testing::sourcePath("testing/bin/node") + "' \"$@\"\n");
             this->defaults_->setValue("nodePath", QString::fromStdString(this->home() + nodeV25));
             this->writeAgentPlist(this->home() + nodeV25, testing::sourcePath("testing/bot"));
         },
         State::failed,
         [&] {
             return testing::sourcePath("testing/bot") + "; node v25.9.0 (" + this->home() + nodeV25 + ")";
         },
         "Bot potřebuje Node 26 nebo novější.", std::nullopt},
        {"git", [this] { this->script(this->binDir() + "/git", "exit 1\n"); }, State::failed,
         [this] { return "git není v PATH (" + this->model_->environment().searchPath + ")"; },
         "Nainstalujte git (`sudo apt install git`).", std::nullopt},
        {"claude", [this] { this->environment_.set("TESSA_STANDIN_CLAUDE", "loggedOut"); }, State::failed,
         [this] { return "nepřihlášeno (" + this->home() + "/.claude-tessa)"; },
         "Spusťte `claude setup-token` (tlačítko otevře terminál), dokončete přihlášení k předplatnému v "
         "prohlížeči a vypsaný token vložte níže.",
         Action::setupClaudeToken()},
        {"codex",
         [this] {
             this->scenario(
                 R"({"provider status":{"exit":1,"stdout":"","stderr":"provider: unknown command"}})");
         },
         State::warning,
         [] {
             return std::string(
                 "tessaline provider status --json skončil s kódem 1: provider: unknown command");
         },
         "Bot nedokázal zjistit stav Codexu (`tessaline provider status`). Zkontrolujte bota a Node výše; "
         "starší "
         "bot tenhle příkaz nezná.",
         std::nullopt},
        {"accounts",
         [this] {
             this->scenario(R"({"accounts":{"exit":2,"stdout":"","stderr":"accounts: config unreadable"}})");
         },
         State::failed,
         [] {
             return std::string("tessaline accounts --json skončil s kódem 2: accounts: config unreadable");
         },
         "Bot nedokázal načíst účty (`tessaline accounts`). Zkontrolujte bota a Node výše.", std::nullopt},
        {"projects", [this] { this->scenario(R"({"projects":{"stdout":"{\"nothing\":1}"}})"); },
         State::warning, [] { return std::string("projects report without projects at offset 0"); },
         "Projekty se nepodařilo načíst z GitLabu; bot je zkusí při každém ticku. Zkontrolujte token výše.",
         std::nullopt},
        {"config",
         [this] {
             writeFile(this->configDir() + "/config.json",
                       R"({"post":{"mode":"loud"},"daemon":{"concurrency":0}})");
         },
         State::failed,
         [] {
             return std::string("post.mode: must be \"live\" or \"shadow\"\n"
                                "daemon.concurrency: must be a whole number of at least 1");
         },
         "", std::nullopt},
        {"agent", [this] { this->agentAnswer_ = false; }, State::warning,
         [] { return std::string("plist existuje, agent není načtený"); },
         "Načtěte agenta, nebo ho zapněte přepínačem v liště.", Action::installAgent()},
    };

    for (const auto& row : rows) {
        SCOPED_TRACE(row.id);
        // A fresh machine per row.
        model_.reset();
        scenario("{}");
        environment_.unset("TESSA_STANDIN_CLAUDE");
        linkTool("git");
        defaults_->setValue("nodePath", QString::fromStdString(testing::sourcePath("testing/bin/node")));
        everythingReady();
        row.breakIt();
        makeSetupModel();
        settle();
        const auto checks = runChecks();
        ASSERT_EQ(checks.size(), 8u);
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const auto& check = checks[i];
            EXPECT_EQ(check.id, order[i]);
            if (check.id != row.id) {
                EXPECT_EQ(check.outcome.state, State::ok) << check.id << ": " << check.outcome.detail;
                continue;
            }
            EXPECT_EQ(check.outcome.state, row.state);
            EXPECT_EQ(check.outcome.detail, row.detail());
            if (row.id == "config")
                EXPECT_EQ(check.outcome.hint, "Opravte uvedené klíče v " + configDir() + "/config.json.");
            else
                EXPECT_EQ(check.outcome.hint, row.hint);
            EXPECT_EQ(check.outcome.action, row.action);
        }
    }
}

// Without a fresh status report the Claude check takes the default folder and
// Codex counts as not in use; the token file and the GitLab host still come
// from the report the model holds.
TEST_F(OnboardingChecksTest, AFailedStatusLoadFallsBackWhereThePartsSay) {
    everythingReady();
    const std::string customDir = home() + "/claude-custom";
    const std::string tokenFile = home() + "/custom-token";
    writeFile(configDir() + "/config.json", R"({"provider":"codex","claude":{"configDir":")" + customDir +
                                                R"(","oauthTokenFile":")" + tokenFile + R"("}})");
    writeFile(tokenFile, "sk-ant-oat01-SECRET\n");
    scenario(R"({"provider status":{"exit":1,"stdout":"","stderr":"boom"}})");
    makeSetupModel();
    settle();
    ASSERT_TRUE(model_->report());
    EXPECT_EQ(model_->claudeTokenFile(), tokenFile);

    auto checks = runChecks();
    EXPECT_EQ(find(checks, "claude").outcome.detail,
              "token z claude setup-token, ověřený požadavkem (" + customDir + ")");
    EXPECT_EQ(find(checks, "codex").outcome.state, State::failed) << "Codex is in use";

    scenario(R"({"status":{"exit":1,"stdout":"","stderr":"status: broken"},)"
             R"("provider status":{"exit":1,"stdout":"","stderr":"boom"}})");
    checks = runChecks();
    EXPECT_TRUE(model_->reportError());
    EXPECT_EQ(find(checks, "claude").outcome.detail,
              "token z claude setup-token, ověřený požadavkem (" + home() + "/.claude-tessa)")
        << "the default folder, with the token file of the last report";
    EXPECT_EQ(find(checks, "codex").outcome.state, State::warning) << "without a report Codex is not in use";
    EXPECT_EQ(find(checks, "codex").outcome.detail,
              "tessaline provider status --json skončil s kódem 1: boom");
}

// A fresh install before the bot is there: every check that asks the bot
// names the missing checkout, keeping its own hint, and so does the
// popover's header; nothing was started.
TEST_F(OnboardingChecksTest, WithoutTheBotsCheckoutTheChecksNameIt) {
    everythingReady();
    const std::string checkout = home() + "/Work/tessaline";
    defaults_->setValue("repoPath", QString::fromStdString(checkout));
    makeSetupModel();
    settle();
    const std::string missing = "Složka bota " + checkout + " neexistuje.";
    ASSERT_TRUE(model_->reportError());
    EXPECT_EQ(*model_->reportError(), missing);
    EXPECT_EQ(HeaderPlan::make(*model_, now_, Calendar("UTC")).errorLine,
              "CLI bota: " + isolated(missing) + " (další pokus do 30 s)");

    const auto checks = runChecks();
    EXPECT_EQ(find(checks, "bot").outcome.detail, checkout + "/bin/tessaline neexistuje");
    const struct {
        const char* id;
        State state;
        std::string hint;
    } rows[] = {
        {"codex", State::warning,
         "Bot nedokázal zjistit stav Codexu (`tessaline provider status`). Zkontrolujte bota a Node výše; "
         "starší bot tenhle příkaz nezná."},
        {"accounts", State::failed,
         "Bot nedokázal načíst účty (`tessaline accounts`). Zkontrolujte bota a Node výše."},
        {"projects", State::warning,
         "Projekty se nepodařilo načíst z GitLabu; bot je zkusí při každém ticku. Zkontrolujte token výše."},
    };
    for (const auto& row : rows) {
        const CheckResult& check = find(checks, row.id);
        EXPECT_EQ(check.outcome.state, row.state) << row.id;
        EXPECT_EQ(check.outcome.detail, missing) << row.id;
        EXPECT_EQ(check.outcome.hint, row.hint) << row.id;
    }
    EXPECT_TRUE(botCalls().empty()) << "no bot command was started";
}

// The checks one by one, where a whole run would say no more.
TEST_F(OnboardingChecksTest, BotAndNodeEdges) {
    makeSetupModel();
    settle();
    const BotEnvironment environment = model_->environment();
    const std::string node = testing::sourcePath("testing/bin/node");

    // The application's own bot.
    AppBundle bundle;
    bundle.botDir = testing::sourcePath("testing");
    auto outcome = await(OnboardingChecks::checkBot(environment, bundle));
    EXPECT_EQ(outcome.state, State::ok);
    EXPECT_EQ(outcome.detail, "bot z aplikace; node v26.1.0 (" + node + ")");

    // A version without digits.
    auto noDigits = environment;
    noDigits.nodePath = home() + "/node-odd";
    script(noDigits.nodePath, "echo vNext\n");
    outcome = await(OnboardingChecks::checkBot(noDigits, AppBundle{}));
    EXPECT_EQ(outcome.state, State::failed);
    EXPECT_EQ(outcome.hint, "Bot potřebuje Node 26 nebo novější.");

    // A Node that does not run.
    auto missing = environment;
    missing.nodePath = home() + "/no-node";
    outcome = await(OnboardingChecks::checkBot(missing, AppBundle{}));
    EXPECT_EQ(outcome.state, State::failed);
    EXPECT_EQ(outcome.detail, environment.repoPath + "; " + missing.nodePath + " nejde spustit");
    EXPECT_EQ(outcome.hint,
              "Nainstalujte Node 26 nebo novější (`sudo apt install nodejs`) a nastavte cestu k `node` v "
              "Nastavení → Aplikace, nebo cestu vymažte, ať platí node z aplikace.");

    // No checkout.
    auto noCheckout = environment;
    noCheckout.repoPath = home() + "/nowhere";
    outcome = await(OnboardingChecks::checkBot(noCheckout, AppBundle{}));
    EXPECT_EQ(outcome.state, State::failed);
    EXPECT_EQ(outcome.detail, home() + "/nowhere/bin/tessaline neexistuje");
    EXPECT_FALSE(outcome.action);

    for (const auto& [text, major] : std::vector<std::pair<std::string, std::optional<long long>>>{
             {"v26.1.0", 26},
             {"v25.9.0", 25},
             {"node 100", 100},
             {"vNext", std::nullopt},
             {"v99999999999999999999999", std::nullopt}}) {
        EXPECT_EQ(OnboardingChecks::majorVersion(text), major) << text;
    }
}

TEST_F(OnboardingChecksTest, AgentEdges) {
    makeSetupModel();
    settle();
    const BotEnvironment environment = model_->environment();
    const auto loaded = [](std::string) -> QCoro::Task<std::optional<bool>> { co_return true; };
    const auto noAnswer = [](std::string) -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; };

    auto outcome = await(OnboardingChecks::checkAgent(environment, loaded));
    EXPECT_EQ(outcome.state, State::warning);
    EXPECT_EQ(outcome.detail, environment.plistPath + " neexistuje");
    EXPECT_EQ(outcome.hint, "Vygenerujte plist a načtěte ho; bot pak běží každých 10 minut.");
    EXPECT_EQ(outcome.action, Action::installAgent());

    // A plist that cannot be parsed reads as missing.
    std::filesystem::create_directories(home() + "/Library/LaunchAgents");
    writeFile(environment.plistPath, "<plist><array/></plist>");
    outcome = await(OnboardingChecks::checkAgent(environment, loaded));
    EXPECT_EQ(outcome.detail, environment.plistPath + " neexistuje");

    // Another bot.
    writeAgentPlist("/usr/bin/node", "/opt/other-bot");
    outcome = await(OnboardingChecks::checkAgent(environment, loaded));
    EXPECT_EQ(outcome.state, State::warning);
    EXPECT_EQ(outcome.detail,
              "agent spouští /opt/other-bot/bin/tessaline přes /usr/bin/node, aplikace používá " +
                  environment.repoPath + "/bin/tessaline");
    EXPECT_EQ(outcome.hint,
              "Přepište plist na bota, který používá aplikace, a načtěte ho znovu; rozběhnuté review "
              "to ukončí.");
    EXPECT_EQ(outcome.action, Action::installAgent());

    // Our bot, but launchctl gives no answer.
    writeAgentPlist(environment.nodePath, environment.repoPath);
    outcome = await(OnboardingChecks::checkAgent(environment, noAnswer));
    EXPECT_EQ(outcome.detail, "plist existuje, agent není načtený");
}

TEST_F(OnboardingChecksTest, ClaudeAndConfigEdges) {
    makeSetupModel();
    settle();
    const BotEnvironment environment = model_->environment();

    // No Claude Code on the search path.
    std::filesystem::remove(binDir() + "/claude");
    auto outcome = await(OnboardingChecks::checkClaude(environment, std::nullopt, home() + "/none"));
    EXPECT_EQ(outcome.state, State::failed);
    EXPECT_EQ(outcome.detail, "claude není v PATH (" + environment.searchPath + ")");
    // The button prints the installer's command in a terminal; it runs nothing.
    EXPECT_EQ(outcome.hint, "Nainstalujte Claude Code: tlačítko vypíše v terminálu příkaz `" +
                                BotDefaults::claudeInstallCommand() +
                                "`; prohlédněte si ho a spusťte sami. Pak zkontrolujte znovu.");
    EXPECT_EQ(outcome.action, Action::installClaude());

    // A configured path is used without lookup, even when nothing is there.
    linkTool("claude");
    const auto report = StatusReport::parse(R"({"config":{"claude":{"bin":"/nowhere/claude"}}})");
    ASSERT_EQ(report.claudeBin(), "/nowhere/claude");
    outcome = await(OnboardingChecks::checkClaude(environment, report, home() + "/none"));
    EXPECT_EQ(outcome.state, State::failed);
    EXPECT_EQ(outcome.detail, "`claude auth status` nevrátil JSON");
    EXPECT_EQ(outcome.action, Action::setupClaudeToken());

    // A whitespace-only token file gives no token: the subscription login stands.
    writeFile(home() + "/blank-token", " \n\t\n");
    outcome = await(OnboardingChecks::checkClaude(environment, std::nullopt, home() + "/blank-token"));
    EXPECT_EQ(outcome.state, State::ok);
    EXPECT_EQ(outcome.detail, "demo@example.com, předplatné max (" + home() + "/.claude-tessa)");

    // No configuration file.
    std::filesystem::remove(configDir() + "/config.json");
    outcome = await(OnboardingChecks::checkConfig(environment, BotCLI(environment)));
    EXPECT_EQ(outcome.state, State::warning);
    EXPECT_EQ(outcome.detail, configDir() + "/config.json neexistuje; platí výchozí hodnoty (stín)");
    EXPECT_EQ(outcome.hint,
              "Vytvořte soubor z `config.example.json` ve zvoleném režimu a s vybraným profilem "
              "předplatného; ostatní hodnoty upravíte v Nastavení.");
    EXPECT_EQ(outcome.action, Action::createConfig());

    // A bot that cannot answer.
    scenario(R"({"config validate":{"stdout":"not json"}})");
    outcome = await(OnboardingChecks::checkConfig(environment, BotCLI(environment)));
    EXPECT_EQ(outcome.state, State::warning);
    EXPECT_EQ(outcome.detail, "CLI bota nedokázalo ověřit " + configDir() + "/config.json");
    EXPECT_EQ(outcome.hint, "Zkontrolujte bota a Node výše.");
}

TEST(OnboardingCodexCheck, FixesFollowTheVerdict) {
    ProviderStatusReport report;
    report.codex.installed = true;
    report.codex.loggedIn = false;
    report.codex.hostOk = false;
    report.codex.hostPath = "/opt/codex host/codex-code-mode-host";
    const auto source = [report]() -> QCoro::Task<ProviderStatusReport> { co_return report; };
    const auto verdict = CodexReadiness::evaluate(report.codex, true);
    ASSERT_TRUE(verdict.needsLogin);
    ASSERT_TRUE(verdict.hostCommand);
    const auto outcome = await(OnboardingChecks::checkCodex(true, source));
    EXPECT_EQ(outcome.detail, verdict.detail);
    EXPECT_EQ(outcome.hint, verdict.hint);
    EXPECT_EQ(outcome.action, Action::loginCodex());
    EXPECT_EQ(outcome.secondaryAction, Action::copyCodexHostCommand(*verdict.hostCommand));

    // Not installed: no login to offer; the host command moves up.
    auto notInstalled = report;
    notInstalled.codex.installed = false;
    const auto other = [notInstalled]() -> QCoro::Task<ProviderStatusReport> { co_return notInstalled; };
    const auto second = await(OnboardingChecks::checkCodex(false, other));
    const auto secondVerdict = CodexReadiness::evaluate(notInstalled.codex, false);
    if (secondVerdict.hostCommand) {
        EXPECT_EQ(second.action, Action::copyCodexHostCommand(*secondVerdict.hostCommand));
    } else {
        EXPECT_FALSE(second.action);
    }
    EXPECT_FALSE(second.secondaryAction);

    // In use and unreachable: failed.
    const auto failing = []() -> QCoro::Task<ProviderStatusReport> {
        throw std::runtime_error("tessaline provider status --json skončil s kódem 1");
        co_return ProviderStatusReport{};
    };
    const auto third = await(OnboardingChecks::checkCodex(true, failing));
    EXPECT_EQ(third.state, State::failed);
    EXPECT_EQ(third.detail, "tessaline provider status --json skončil s kódem 1");
}

TEST(OnboardingProjectsVerdict, WatchedAndWithoutAccess) {
    ProjectChoices choices;
    auto outcome = OnboardingChecks::outcome(choices);
    EXPECT_EQ(outcome.state, State::ok);
    EXPECT_EQ(outcome.detail, "žádný hlídaný projekt");
    ProjectChoices::Choice a{.key = "group/a", .path = "group/a", .watched = true};
    ProjectChoices::Choice b{.key = "group/b", .path = "group/b", .member = false, .watched = true};
    ProjectChoices::Choice c{.key = "group/c", .path = "group/c", .member = false, .watched = false};
    choices.projects = {a, c};
    outcome = OnboardingChecks::outcome(choices);
    EXPECT_EQ(outcome.state, State::ok);
    EXPECT_EQ(outcome.detail, "group/a");
    choices.projects = {a, b, c};
    outcome = OnboardingChecks::outcome(choices);
    EXPECT_EQ(outcome.state, State::failed);
    EXPECT_EQ(outcome.detail, "Bez role Developer nebo vyšší: group/b");
    EXPECT_EQ(outcome.hint,
              "V těchto projektech bot neumí klonovat ani schvalovat. Požádejte o přístup, nebo je v "
              "Nastavení → Projekty přestaňte hlídat.");
}

TEST(OnboardingActions, EqualWhenTheSameFix) {
    EXPECT_EQ(Action::loginCodex(), Action::loginCodex());
    EXPECT_NE(Action::loginCodex(), Action::installAgent());
    EXPECT_EQ(Action::copyCodexHostCommand("a --help"), Action::copyCodexHostCommand("a --help"));
    EXPECT_NE(Action::copyCodexHostCommand("a --help"), Action::copyCodexHostCommand("b --help"));
    EXPECT_EQ(OnboardingChecks::tokenRequestArguments.size(), 14u);
}

} // namespace
} // namespace tessaline
