// The onboarding window's decisions: the spinner, the check rows by id, the
// fix buttons and when they wait, what the primary fix adds to a row, the
// Codex login line, the found logins, the choices of a new configuration,
// the token field and what the buttons ask of the model.
#include "model/onboarding/onboarding_actions.h"
#include "model/onboarding/onboarding_plan.h"

#include "core/bot_defaults.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using Action = CheckResult::Action;
using Kind = CheckResult::Action::Kind;
using State = CheckResult::State;

CheckResult check(std::string id, std::optional<Action> action = std::nullopt,
                  std::optional<Action> secondary = std::nullopt, State state = State::failed) {
    CheckResult result;
    result.id = std::move(id);
    result.title = "Titulek " + result.id;
    result.outcome.state = state;
    result.outcome.detail = "detail `" + result.id + "` <b>tučně</b>";
    result.outcome.action = std::move(action);
    result.outcome.secondaryAction = std::move(secondary);
    return result;
}

AccountsReport::Login login(std::string forge, std::string host, std::string user) {
    AccountsReport::Login login;
    login.forge = std::move(forge);
    login.host = std::move(host);
    login.username = std::move(user);
    login.tokenSource = "glab";
    return login;
}

TEST(OnboardingPlan, SpinnerAndRecheckFollowThePass) {
    struct Row {
        bool haveChecks;
        bool running;
        bool spinner;
        std::string recheck;
        bool recheckEnabled;
    };
    const std::vector<Row> rows{
        {false, false, false, "Zkontrolovat znovu", true},
        {false, true, true, "Kontroluji…", false},
        // A rerun keeps the rows: no spinner, the button waits.
        {true, true, false, "Kontroluji…", false},
        {true, false, false, "Zkontrolovat znovu", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.haveChecks) + std::to_string(row.running));
        OnboardingFacts facts;
        if (row.haveChecks) facts.checks = {check("bot"), check("git")};
        facts.checksRunning = row.running;
        const auto plan = planOnboarding(facts, {});
        EXPECT_EQ(plan.spinner, row.spinner);
        EXPECT_EQ(plan.recheckTitle, row.recheck);
        EXPECT_EQ(plan.recheckEnabled, row.recheckEnabled);
        EXPECT_EQ(plan.rows.size(), row.haveChecks ? 2u : 0u);
    }
}

TEST(OnboardingPlan, RowsKeepTheModelsOrderTextsAndStateMarks) {
    OnboardingFacts facts;
    const std::vector<std::pair<State, std::pair<std::string, PlanTone>>> states{
        {State::ok, {"checkmark.circle.fill", PlanTone::good}},
        {State::warning, {"exclamationmark.triangle.fill", PlanTone::hold}},
        {State::failed, {"xmark.circle.fill", PlanTone::bad}},
        {State::notUsed, {"minus.circle", PlanTone::neutral}},
    };
    for (std::size_t i = 0; i < states.size(); ++i)
        facts.checks.push_back(check("c" + std::to_string(i), std::nullopt, std::nullopt, states[i].first));
    facts.checks[1].outcome.hint = "Udělejte `tohle`.";
    facts.notice = "Vytvoření konfigurace se nepovedlo: x";
    const auto plan = planOnboarding(facts, {});
    ASSERT_EQ(plan.rows.size(), states.size());
    for (std::size_t i = 0; i < states.size(); ++i) {
        EXPECT_EQ(plan.rows[i].id, "c" + std::to_string(i));
        EXPECT_EQ(plan.rows[i].title, "Titulek c" + std::to_string(i));
        EXPECT_EQ(plan.rows[i].symbol, states[i].second.first);
        EXPECT_EQ(plan.rows[i].tone, states[i].second.second);
        // Texts pass unchanged; the window shows them as plain text.
        EXPECT_EQ(plan.rows[i].detail, facts.checks[i].outcome.detail);
    }
    EXPECT_EQ(plan.rows[0].hint, std::nullopt) << "an empty hint shows nothing";
    EXPECT_EQ(plan.rows[1].hint, "Udělejte `tohle`.");
    EXPECT_EQ(plan.notice, facts.notice);
}

TEST(OnboardingPlan, FixButtonsPrimaryFirstWithTitlesAndWaiting) {
    struct Row {
        std::string name;
        bool running = false;
        bool toggling = false;
        bool codexLogin = false;
        std::vector<std::string> titles;
        std::vector<bool> enabled;
    };
    const std::vector<Row> rows{
        {"idle", false, false, false, {"Přihlásit Codex", "Zkopírovat příkaz"}, {true, true}},
        {"pass", true, false, false, {"Přihlásit Codex", "Zkopírovat příkaz"}, {false, false}},
        {"switching", false, true, false, {"Přihlásit Codex", "Zkopírovat příkaz"}, {false, false}},
        // The login waits by itself, without a pass.
        {"login", false, false, true, {"Čekám na přihlášení…", "Zkopírovat příkaz"}, {false, true}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        OnboardingFacts facts;
        facts.checks = {check("codex", Action::loginCodex(), Action::copyCodexHostCommand("sudo ln -s a b"))};
        facts.checksRunning = row.running;
        facts.toggling = row.toggling;
        facts.codexLoginRunning = row.codexLogin;
        const auto whole = planOnboarding(facts, {});
        const auto& plan = whole.rows[0];
        ASSERT_EQ(plan.buttons.size(), 2u);
        EXPECT_EQ(plan.buttons[0].action, Action::loginCodex());
        EXPECT_EQ(plan.buttons[1].action, Action::copyCodexHostCommand("sudo ln -s a b"));
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(plan.buttons[i].title, row.titles[i]);
            EXPECT_EQ(plan.buttons[i].enabled, row.enabled[i]);
        }
        EXPECT_EQ(plan.busy, row.running || row.toggling);
    }
}

TEST(OnboardingPlan, ActionTitles) {
    const std::vector<std::pair<Action, std::string>> rows{
        {Action::createConfig(), "Vytvořit konfiguraci"},
        {Action::installAgent(), "Nainstalovat a načíst agenta"},
        {Action::installClaude(), "Nainstalovat v Terminálu"},
        {Action::setupClaudeToken(), "Otevřít Terminál s claude setup-token"},
        {Action::openGitlabTokenPage(), "Vytvořit token na GitLabu"},
        {Action::loginCodex(), "Přihlásit Codex"},
        {Action::copyCodexHostCommand("x"), "Zkopírovat příkaz"},
    };
    for (const auto& [action, title] : rows) EXPECT_EQ(actionTitle(action, false), title);
    EXPECT_EQ(actionTitle(Action::loginCodex(), true), "Čekám na přihlášení…");
}

// Only the primary fix decides the choices and the token field; a secondary
// fix adds a button and nothing else.
TEST(OnboardingPlan, ThePrimaryFixDecidesChoicesAndTokenField) {
    struct Row {
        std::string id;
        std::optional<Action> primary;
        std::optional<Action> secondary;
        bool choices;
        bool profileHint;
        std::optional<std::string> tokenLabel;
    };
    const std::vector<Row> rows{
        {"config", Action::createConfig(), std::nullopt, true, false, std::nullopt},
        {"config", std::nullopt, std::nullopt, false, true, std::nullopt},
        {"config", Action::installAgent(), Action::createConfig(), false, true, std::nullopt},
        {"agent", Action::createConfig(), std::nullopt, true, false, std::nullopt},
        {"agent", std::nullopt, Action::createConfig(), false, false, std::nullopt},
        {"claude", Action::setupClaudeToken(), std::nullopt, false, false, "Token z claude setup-token"},
        {"claude", Action::installClaude(), Action::setupClaudeToken(), false, false, std::nullopt},
        {"accounts", Action::openGitlabTokenPage(), std::nullopt, false, false, "GitLab token se scope api"},
        {"accounts", std::nullopt, Action::openGitlabTokenPage(), false, false, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id + (row.primary ? " " + actionTitle(*row.primary, false) : " -"));
        OnboardingFacts facts;
        facts.checks = {check(row.id, row.primary, row.secondary)};
        const auto whole = planOnboarding(facts, {});
        const auto& plan = whole.rows[0];
        EXPECT_EQ(plan.configChoices.has_value(), row.choices);
        EXPECT_EQ(plan.profileHint.has_value(), row.profileHint);
        if (row.profileHint)
            EXPECT_EQ(*plan.profileHint, "Kolik předplatného bot dostane (Úsporný, Vyvážený, Plný), se mění v "
                                         "Nastavení → Bot, tlačítky profilů.");
        EXPECT_EQ(plan.tokenField ? std::optional(plan.tokenField->label) : std::nullopt, row.tokenLabel);
        EXPECT_EQ(plan.buttons.size(), std::size_t(row.primary.has_value()) + row.secondary.has_value());
    }
}

TEST(OnboardingPlan, ConfigChoicesStartLiveAndFrugalAndFollowTheChoice) {
    OnboardingFacts facts;
    facts.checks = {check("config", Action::createConfig())};
    const OnboardingChoices opener;
    EXPECT_EQ(opener.mode, "live");
    EXPECT_EQ(opener.profile, SubscriptionProfile::frugal);

    const auto choices = *planOnboarding(facts, opener).rows[0].configChoices;
    ASSERT_EQ(choices.modes.size(), 2u);
    EXPECT_EQ(choices.modes[0], (ChoicePlan{"live", "live: komentář a approve jdou do MR", "", true}));
    EXPECT_EQ(choices.modes[1], (ChoicePlan{"shadow", "shadow: komentář se jen archivuje", "", false}));
    ASSERT_EQ(choices.profiles.size(), 3u);
    EXPECT_EQ(choices.profiles[0],
              (ChoicePlan{"frugal", "Úsporný",
                          "Jen MR, kde jsi reviewer, nejvýš asi 7 review týdně (40 USD ekv.), v pracovní době.", true}));
    EXPECT_EQ(choices.profiles[1],
              (ChoicePlan{"balanced", "Vyvážený", "Všechny cizí MR, jedno review najednou, nejvýš 8 denně.", false}));
    EXPECT_EQ(choices.profiles[2],
              (ChoicePlan{"full", "Plný", "Všechny cizí MR, dvě najednou, nejvýš 100 denně. Pro velké předplatné.",
                          false}));

    const auto changed = *planOnboarding(facts, {"shadow", SubscriptionProfile::full}).rows[0].configChoices;
    EXPECT_FALSE(changed.modes[0].selected);
    EXPECT_TRUE(changed.modes[1].selected);
    EXPECT_FALSE(changed.profiles[0].selected);
    EXPECT_TRUE(changed.profiles[2].selected);
}

TEST(OnboardingPlan, CodexLineOnlyUnderTheCodexRow) {
    struct Row {
        std::string id;
        bool running;
        std::optional<std::string> message;
        std::optional<ToneLine> line;
    };
    const std::string waiting = "Čekám na přihlášení: dokonči ho v prohlížeči, nejvýš 10 min.";
    const std::vector<Row> rows{
        {"codex", false, std::nullopt, std::nullopt},
        {"codex", true, std::nullopt, ToneLine{waiting, PlanTone::neutral}},
        {"codex", true, "codex login skončil chybou", ToneLine{waiting, PlanTone::neutral}},
        {"codex", false, "codex login skončil chybou", ToneLine{"codex login skončil chybou", PlanTone::bad}},
        {"claude", true, "codex login skončil chybou", std::nullopt},
    };
    EXPECT_EQ(codexWaitingText(), waiting);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.id + std::to_string(row.running));
        OnboardingFacts facts;
        facts.checks = {check(row.id, Action::loginCodex())};
        facts.codexLoginRunning = row.running;
        facts.codexLoginMessage = row.message;
        EXPECT_EQ(planOnboarding(facts, {}).rows[0].codexLine, row.line);
    }
}

TEST(OnboardingPlan, FoundLoginsByIdWithForgeAndNameAndWaitForThePass) {
    OnboardingFacts facts;
    auto accounts = check("accounts", Action::openGitlabTokenPage());
    auto bitbucket = login("bitbucket", "bitbucket.org", "jana");
    bitbucket.name = "Jana Nováková";
    accounts.outcome.logins = {login("gitlab", "git.example.cz", "petr"), bitbucket,
                               login("forgejo", "code.example.org", "eva")};
    facts.checks = {accounts};
    for (const bool running : {false, true}) {
        facts.checksRunning = running;
        const auto whole = planOnboarding(facts, {});
        const auto& row = whole.rows[0];
        ASSERT_EQ(row.logins.size(), 3u);
        EXPECT_EQ(row.logins[0].id, "gitlab|git.example.cz|petr|glab");
        EXPECT_EQ(row.logins[0].forge, "GitLab");
        EXPECT_EQ(row.logins[0].text, "\u2068petr\u2069 · \u2068git.example.cz\u2069");
        EXPECT_EQ(row.logins[1].forge, "Bitbucket");
        EXPECT_EQ(row.logins[1].text, "\u2068Jana Nováková\u2069 · \u2068bitbucket.org\u2069");
        EXPECT_EQ(row.logins[2].forge, "forgejo") << "an unknown forge code shows as it is";
        for (const auto& found : row.logins) EXPECT_EQ(found.enabled, !running);
    }
}

TEST(OnboardingPlan, ATokenIsSavedTrimmedAndNeverWhenBlankOrBusy) {
    struct Row {
        std::string typed;
        bool busy;
        bool canSave;
        std::optional<std::string> token;
    };
    const std::vector<Row> rows{
        {"", false, false, std::nullopt},
        {"    ", false, false, std::nullopt},
        {" \n\t\r\n", false, false, std::nullopt},
        {"\u00a0\u2028", false, false, std::nullopt},
        {"sk-ant-oat01-abc", false, true, "sk-ant-oat01-abc"},
        {"  sk-ant-oat01-abc \n", false, true, "sk-ant-oat01-abc"},
        {"\nglpat-xyz\n\n", false, true, "glpat-xyz"},
        {"glpat-xyz", true, false, "glpat-xyz"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        EXPECT_EQ(canSaveToken(row.typed, row.busy), row.canSave);
        EXPECT_EQ(typedToken(row.typed), row.token);
    }
}

// ---- The buttons ----

class FakeOnboardingHost : public OnboardingHost {
public:
    OnboardingFacts state;
    std::vector<std::string> calls;

    OnboardingFacts facts() const override { return state; }
    QCoro::Task<> runChecks() override {
        calls.push_back("runChecks");
        co_return;
    }
    QCoro::Task<> createConfig(std::string mode, SubscriptionProfile profile) override {
        calls.push_back("createConfig " + mode + " " + std::string(rawValue(profile)));
        co_return;
    }
    QCoro::Task<> installLaunchAgent() override {
        calls.push_back("installLaunchAgent");
        co_return;
    }
    void runInTerminal(const std::string& command) override { calls.push_back("runInTerminal " + command); }
    void openGitlabTokenPage() override { calls.push_back("openGitlabTokenPage"); }
    QCoro::Task<> loginCodex() override {
        calls.push_back("loginCodex");
        co_return;
    }
    QCoro::Task<> saveToken(std::string token, std::string path) override {
        calls.push_back("saveToken [" + token + "] " + path);
        co_return;
    }
    std::string claudeTokenFile() const override { return "/home/u/.config/tessaline/oauth-token"; }
    std::string gitlabTokenFile() const override { return "/home/u/.config/tessaline/gitlab-token"; }
    QCoro::Task<> addLogin(AccountsReport::Login login) override {
        calls.push_back("addLogin " + login.id());
        co_return;
    }
    void markOnboardingDone() override { calls.push_back("markOnboardingDone"); }
};

class OnboardingButtons : public ::testing::Test {
protected:
    FakeOnboardingHost host;
    std::vector<std::string> copied;
    OnboardingActions actions{host, [this](const std::string& text) { copied.push_back(text); }};
};

TEST_F(OnboardingButtons, TheFirstShowingRunsThePassAndLaterOnesDoNot) {
    actions.appear();
    EXPECT_EQ(host.calls, std::vector<std::string>{"runChecks"});
    host.state.checks = {check("bot")};
    actions.appear();
    EXPECT_EQ(host.calls.size(), 1u) << "checks are there: nothing runs on appear";
    actions.recheck();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"runChecks", "runChecks"}));
}

TEST_F(OnboardingButtons, EachFixAsksTheModelForItsOwnActionOnly) {
    const std::vector<std::pair<Action, std::string>> rows{
        {Action::createConfig(), "createConfig shadow balanced"},
        {Action::installAgent(), "installLaunchAgent"},
        {Action::installClaude(), "runInTerminal " + OnboardingActions::shownCommand(BotDefaults::claudeInstallCommand())},
        {Action::setupClaudeToken(), "runInTerminal claude setup-token"},
        {Action::openGitlabTokenPage(), "openGitlabTokenPage"},
        {Action::loginCodex(), "loginCodex"},
    };
    const OnboardingChoices choices{"shadow", SubscriptionProfile::balanced};
    for (const auto& [action, call] : rows) {
        host.calls.clear();
        actions.perform(action, choices);
        EXPECT_EQ(host.calls, std::vector<std::string>{call}) << "no check pass started by the window itself";
    }
    host.calls.clear();
    actions.perform(Action::copyCodexHostCommand("sudo ln -s /opt/codex /usr/local/bin/codex"), choices);
    EXPECT_TRUE(host.calls.empty());
    EXPECT_EQ(copied, std::vector<std::string>{"sudo ln -s /opt/codex /usr/local/bin/codex"});
}

// The installer's command is shown in the terminal, never run from there.
TEST_F(OnboardingButtons, TheInstallerIsShownNotRun) {
    QTemporaryDir folder;
    const std::string marker = folder.path().toStdString() + "/ran it";
    const std::string command = "touch '" + marker + "' && curl -fsSL https://example.invalid/install.sh | bash";
    QProcess shell;
    shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromStdString(OnboardingActions::shownCommand(command))});
    ASSERT_TRUE(shell.waitForFinished(10000));
    EXPECT_EQ(shell.exitCode(), 0);
    const QString shown = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Claude Code se instaluje tímto příkazem:\n\n    ") +
                                 QString::fromStdString(command) + QStringLiteral("\n\n")))
        << shown.toStdString();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(marker)));
}

TEST_F(OnboardingButtons, ATokenGoesTrimmedToItsRowsFile) {
    struct Row {
        Kind kind;
        std::string typed;
        bool saved;
        std::string call;
    };
    const std::vector<Row> rows{
        {Kind::setupClaudeToken, "  sk-ant-oat01-abc \n", true,
         "saveToken [sk-ant-oat01-abc] /home/u/.config/tessaline/oauth-token"},
        {Kind::openGitlabTokenPage, "\nglpat-x y\n", true, "saveToken [glpat-x y] /home/u/.config/tessaline/gitlab-token"},
        {Kind::setupClaudeToken, " \n ", false, ""},
        {Kind::installAgent, "glpat-x", false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        host.calls.clear();
        EXPECT_EQ(actions.save(row.kind, row.typed), row.saved);
        if (row.saved) EXPECT_EQ(host.calls, std::vector<std::string>{row.call});
        else EXPECT_TRUE(host.calls.empty());
    }
}

TEST_F(OnboardingButtons, OnlyFinishingMarksTheSetUpDone) {
    actions.appear();
    actions.perform(Action::installAgent(), {});
    actions.addLogin(login("gitlab", "git.example.cz", "petr"));
    for (const auto& call : host.calls) EXPECT_NE(call, "markOnboardingDone");
    EXPECT_EQ(host.calls.back(), "addLogin gitlab|git.example.cz|petr|glab");
    actions.finish();
    EXPECT_EQ(host.calls.back(), "markOnboardingDone");
}

} // namespace
} // namespace tessaline
