// The onboarding window opened offscreen on a fresh home, against the
// stand-in bot, the fake tools, a recording terminal and the real
// tessaline-launchctl, with a session bus of its own: the checks fail in
// their order, the configuration is created from the example, two tokens are
// pasted and saved owner-only, the agent is installed and loaded, and every
// check passes. Pictures of the failing and the passing window, light and dark.
#include "setup_fixture.h"
#include "switching_fixture.h"

#include "model/login_item.h"
#include "views/kit/captions.h"
#include "views/kit/fields.h"
#include "views/kit/reading_order.h"
#include "views/kit/scroll_when_tall.h"
#include "views/kit/theme.h"
#include "views/kit/theme_button.h"
#include "views/onboarding/onboarding_view.h"
#include "views_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <filesystem>
#include <sys/stat.h>

namespace tessaline::testing {
namespace {

using State = CheckResult::State;
using Kind = CheckResult::Action::Kind;

const std::vector<std::string> order{"bot", "git", "claude", "codex", "accounts", "projects", "config", "agent"};

unsigned modeOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

class OnboardingWindowTest : public SetupTest {
protected:
    OnboardingWindowTest() {
        // A session bus of the test's own for everything the window starts.
        bus_.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (bus_.waitForStarted(10000) && QTest::qWaitFor([&] { return bus_.canReadLine(); }, 10000))
            environment_.set("DBUS_SESSION_BUS_ADDRESS", QString::fromUtf8(bus_.readLine()).trimmed().toStdString());
        environment_.set("TESSA_LAUNCHCTL", TESSA_LAUNCHCTL_TOOL);
        environment_.unset("TESSA_NOTIFY_APP");
        environment_.set("TESSA_STANDIN_TOOL_CALLS", home() + "/tool-calls");
        // Claude Code is logged out until it is given a token.
        script(binDir() + "/claude", "if [ \"$1\" = auth ] && [ -z \"${CLAUDE_CODE_OAUTH_TOKEN:-}\" ]; then\n"
                                     "  echo '{\"loggedIn\":false}'; exit 0\nfi\nexec '" +
                                         sourcePath("testing/bin/claude") + "' \"$@\"\n");
        // The desktop's programs: a terminal and an opener that only record.
        std::filesystem::create_directories(fakeBin());
        script(fakeBin() + "/x-terminal-emulator",
               "printf 'terminal %s\\n' \"$*\" >> \"$HOME/desktop-calls\"\ncat \"$2\" >> \"$HOME/desktop-calls\"\n");
        script(fakeBin() + "/gio", "printf 'gio %s\\n' \"$*\" >> \"$HOME/desktop-calls\"\n");
        script(fakeBin() + "/xdg-open", "printf 'xdg-open %s\\n' \"$*\" >> \"$HOME/desktop-calls\"\n");
        environment_.set("PATH", fakeBin() + ":" + qEnvironmentVariable("PATH").toStdString());
    }

    ~OnboardingWindowTest() override {
        view_.reset();
        // Leave no supervisor behind.
        if (model_) {
            waitUntil([&] { return !model_->checksRunning() && !model_->toggling(); }, 120);
            unloadAgent(*model_);
        }
        bus_.terminate();
        bus_.waitForFinished(10000);
    }

    std::string fakeBin() const { return home() + "/desktop-bin"; }
    std::string loginEntry() const { return home() + "/.config/autostart/tessaline.desktop"; }

    // The real launchctl, the system's desktop (with the recording programs
    // above) and the login item in the temporary home.
    void open() {
        ModelServices services = ModelTest::services();
        useSystemLaunchctl(services);
        services.workspace = ModelServices::desktop().workspace;
        const std::string entry = loginEntry();
        services.loginItemEnabled = [entry] { return LoginItem::isEnabled(entry); };
        services.setLoginItem = [entry](bool on) {
            if (on) LoginItem::enable(entry, "/usr/bin/tessaline");
            else LoginItem::disable(entry);
        };
        model_ = std::make_unique<AppModel>(std::move(services));
        settle();
        view_ = std::make_unique<OnboardingView>(*model_, OnboardingChoices{});
        view_->show();
    }

    // Waits until no pass runs and the window has drawn the model.
    void settleView() {
        ASSERT_TRUE(waitUntil([&] { return !model_->checksRunning() && !model_->checks().empty(); }, 180));
        spin(30);
        view_->refresh();
    }

    CheckRowView& row(const std::string& id) {
        CheckRowView* found = view_->row(id);
        if (!found) throw std::runtime_error("no row " + id);
        return *found;
    }
    State state(const std::string& id) const {
        for (const auto& check : model_->checks())
            if (check.id == id) return check.outcome.state;
        return State::notUsed;
    }
    ThemeButton* fixButton(const std::string& id, Kind kind) {
        for (ThemeButton* button : row(id).fixButtons())
            if (button->property("fix").toInt() == int(kind)) return button;
        return nullptr;
    }
    // Pastes a text into a row's token field as the user would.
    void paste(const std::string& id, const QString& text) {
        ThemeTextField* field = row(id).tokenField();
        ASSERT_TRUE(field) << id;
        QGuiApplication::clipboard()->setText(text);
        field->editor()->setFocus();
        field->editor()->paste();
    }
    std::string desktopCalls() const { return fileText(home() + "/desktop-calls").value_or(""); }

    void expectNowhere(const std::string& secret) {
        for (const std::string& file :
             {statePath("standin/calls.jsonl"), home() + "/tool-calls", home() + "/desktop-calls",
              model_->environment().logFile, home() + "/app-settings.ini"}) {
            EXPECT_EQ(fileText(file).value_or("").find(secret), std::string::npos) << file;
        }
        EXPECT_EQ(view_->noticeText().toStdString().find(secret), std::string::npos);
        for (const auto& check : model_->checks()) {
            EXPECT_EQ(check.outcome.detail.find(secret), std::string::npos) << check.id;
            EXPECT_EQ(check.outcome.hint.find(secret), std::string::npos) << check.id;
        }
        for (const auto& call : botCalls())
            for (const auto& argument : call) EXPECT_EQ(argument.find(secret), std::string::npos);
    }

    void pictures(const QString& name) {
        // The whole column, however tall the screen.
        const double room = view_->scroller()->maxHeight();
        view_->scroller()->setMaxHeight(100000);
        view_->adjustSize();
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const QImage image = render(*view_, appearance, QSize(), Theme::background().resolve(appearance));
            savePicture(image, name + (appearance == Appearance::light ? "-light" : "-dark"));
            // The window is the column's width and paints its own background.
            EXPECT_EQ(image.width(), 620);
            EXPECT_LT(distance(image.pixelColor(2, 2), Theme::background().resolve(appearance)), 3);
        }
        view_->scroller()->setMaxHeight(room);
    }

    QProcess bus_;
    std::unique_ptr<OnboardingView> view_;
};

TEST_F(OnboardingWindowTest, AFreshHomeIsSetUpFromTheWindowUntilEveryCheckPasses) {
    open();
    // The first showing starts a pass and shows the spinner until it ends.
    EXPECT_TRUE(model_->checksRunning());
    EXPECT_TRUE(view_->progress()->isVisible());
    EXPECT_EQ(view_->recheckButton()->text(), QStringLiteral("Kontroluji…"));
    EXPECT_FALSE(view_->recheckButton()->isEnabled());
    settleView();
    EXPECT_FALSE(view_->progress()->isVisible());

    // The rows in the model's order, the missing parts failing.
    std::vector<std::string> shown;
    for (CheckRowView* row : view_->rows()) shown.push_back(row->id());
    EXPECT_EQ(shown, order);
    for (const char* id : {"claude", "accounts"}) EXPECT_EQ(state(id), State::failed) << id;
    for (const char* id : {"config", "agent"}) EXPECT_EQ(state(id), State::warning) << id;
    for (const char* id : {"bot", "git"}) EXPECT_EQ(state(id), State::ok) << id;
    EXPECT_EQ(row("claude").mark()->symbol(), QStringLiteral("xmark.circle.fill"));
    EXPECT_EQ(row("config").mark()->symbol(), QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_EQ(row("bot").mark()->symbol(), QStringLiteral("checkmark.circle.fill"));
    // Texts with markup are shown as they are.
    EXPECT_TRUE(row("config").hint()->text().contains(QStringLiteral("`config.example.json`")));
    EXPECT_TRUE(row("claude").tokenField());
    EXPECT_EQ(row("claude").tokenField()->accessibleName(), QStringLiteral("Token z claude setup-token"));
    EXPECT_TRUE(row("claude").tokenField()->isSecure());
    EXPECT_TRUE(row("accounts").tokenField());
    EXPECT_EQ(row("accounts").tokenField()->accessibleName(), QStringLiteral("GitLab token se scope api"));
    EXPECT_FALSE(row("config").tokenField());
    EXPECT_TRUE(row("config").configChoices()->isVisible());
    EXPECT_FALSE(row("config").profileHint()->isVisible());
    ASSERT_EQ(row("config").modeRows().size(), 2u);
    EXPECT_TRUE(row("config").modeRows()[0]->isChecked()) << "live at first";
    ASSERT_EQ(row("config").profileRows().size(), 3u);
    EXPECT_TRUE(row("config").profileRows()[0]->isChecked()) << "frugal at first";
    pictures(QStringLiteral("onboarding-failing"));

    // A terminal command goes through a script the recording terminal runs.
    ThemeButton* terminal = fixButton("claude", Kind::setupClaudeToken);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->text(), QStringLiteral("Otevřít Terminál s claude setup-token"));
    terminal->click();
    ASSERT_TRUE(waitUntil([&] { return desktopCalls().find("claude setup-token") != std::string::npos; }, 30));
    EXPECT_TRUE(desktopCalls().starts_with("terminal -e ")) << desktopCalls();
    EXPECT_NE(desktopCalls().find("/tessaline-"), std::string::npos);
    EXPECT_FALSE(model_->checksRunning()) << "running a command reruns no check";

    // The configuration from the example: shadow, balanced.
    row("config").modeRows()[1]->click();
    row("config").profileRows()[1]->click();
    EXPECT_EQ(view_->choices(), (OnboardingChoices{"shadow", SubscriptionProfile::balanced}));
    EXPECT_TRUE(row("config").modeRows()[1]->isChecked());
    EXPECT_FALSE(row("config").modeRows()[0]->isChecked());
    ThemeButton* create = fixButton("config", Kind::createConfig);
    ASSERT_TRUE(create);
    create->click();
    ASSERT_TRUE(waitUntil([&] { return state("config") == State::ok && !model_->checksRunning(); }, 180))
        << view_->noticeText().toStdString();
    const std::string config = configDir() + "/config.json";
    EXPECT_EQ(modeOf(config), 0600u);
    EXPECT_NE(fileText(config).value_or("").find("\"shadow\""), std::string::npos);
    settleView();
    EXPECT_FALSE(row("config").configChoices()->isVisible());
    EXPECT_TRUE(row("config").profileHint()->isVisible());

    // A GitLab token pasted with spaces and a line break around it.
    const std::string gitlabToken = "glpat-onboarding-7f3a9c";
    paste("accounts", QStringLiteral("  ") + QString::fromStdString(gitlabToken) + QStringLiteral(" \n"));
    ThemeTextField* gitlabField = row("accounts").tokenField();
    EXPECT_TRUE(row("accounts").saveButton()->isEnabled());
    row("accounts").saveButton()->click();
    EXPECT_TRUE(gitlabField->text().isEmpty()) << "the field empties at once";
    EXPECT_EQ(undoneTexts(*gitlabField->editor()), "") << "undo brings no token back";
    ASSERT_TRUE(waitUntil([&] { return state("accounts") == State::ok && !model_->checksRunning(); }, 180))
        << view_->noticeText().toStdString();
    const std::string gitlabFile = configDir() + "/gitlab-token";
    EXPECT_EQ(fileText(gitlabFile), gitlabToken + "\n");
    EXPECT_EQ(modeOf(gitlabFile), 0600u);

    // A Claude token: blank first, then pasted.
    paste("claude", QStringLiteral("   "));
    EXPECT_FALSE(row("claude").saveButton()->isEnabled()) << "only spaces";
    row("claude").tokenField()->editor()->setText(QString());
    const std::string claudeToken = "sk-ant-oat01-onboarding-51c0";
    paste("claude", QStringLiteral("\n") + QString::fromStdString(claudeToken) + QStringLiteral("\n"));
    row("claude").saveButton()->click();
    ASSERT_TRUE(waitUntil([&] { return state("claude") == State::ok && !model_->checksRunning(); }, 180))
        << view_->noticeText().toStdString();
    const std::string claudeFile = model_->claudeTokenFile();
    EXPECT_EQ(fileText(claudeFile), claudeToken + "\n");
    EXPECT_EQ(modeOf(claudeFile), 0600u);

    // The agent, installed and loaded by launchctl.
    ThemeButton* install = fixButton("agent", Kind::installAgent);
    ASSERT_TRUE(install);
    install->click();
    ASSERT_TRUE(waitUntil([&] { return state("agent") == State::ok && !model_->checksRunning(); }, 180))
        << view_->noticeText().toStdString();
    EXPECT_EQ(await(LaunchAgentController::isLoaded(model_->environment().label)), std::optional<bool>(true));

    // Codex, logged in from its row: the button waits for the whole login.
    ThemeButton* codex = fixButton("codex", Kind::loginCodex);
    ASSERT_TRUE(codex);
    codex->click();
    EXPECT_TRUE(model_->codexLoginRunning());
    view_->refresh();
    EXPECT_EQ(codex->text(), QStringLiteral("Čekám na přihlášení…"));
    EXPECT_FALSE(codex->isEnabled());
    EXPECT_TRUE(row("codex").codexLine()->isVisible());
    EXPECT_EQ(row("codex").codexLine()->text(),
              QStringLiteral("Čekám na přihlášení: dokonči ho v prohlížeči, nejvýš 10 min."));
    ASSERT_TRUE(waitUntil([&] { return !model_->codexLoginRunning() && state("codex") != State::warning; }, 120))
        << model_->codexLoginMessage().value_or("");

    settleView();
    for (const auto& check : model_->checks())
        EXPECT_TRUE(check.outcome.state == State::ok || check.outcome.state == State::notUsed)
            << check.id << ": " << check.outcome.detail << " / " << check.outcome.hint;
    EXPECT_FALSE(view_->notice()->isVisible()) << view_->noticeText().toStdString();
    for (const char* id : {"claude", "accounts"}) EXPECT_FALSE(row(id).tokenField()) << id;
    pictures(QStringLiteral("onboarding-passing"));

    // The tokens went to their files and nowhere else.
    expectNowhere(gitlabToken);
    expectNowhere(claudeToken);

    // Closing the window does not finish the set-up; "Hotovo" does.
    view_->close();
    EXPECT_FALSE(model_->defaults().value(QStringLiteral("onboardingDone")).isValid());
    view_->show();
    testing::spin(50);
    EXPECT_FALSE(model_->checksRunning()) << "checks are there: reopening starts no pass";
    view_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    QTest::keyClick(view_.get(), Qt::Key_Return);
    EXPECT_TRUE(model_->defaults().value(QStringLiteral("onboardingDone")).toBool());
    EXPECT_FALSE(view_->isVisible());
}

// A first start on a short screen: the window opens active while the first
// pass runs, with the focus on "Hotovo", the only stop there is; once the
// rows have come in it is on the first thing to do, the window's first
// stop, in sight, not on "Hotovo" below what can be seen.
TEST_F(OnboardingWindowTest, TheFocusStartsOnTheFirstStopInSight) {
    open();
    view_->scroller()->setMaxHeight(360);
    view_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    EXPECT_TRUE(model_->checksRunning());
    settleView();
    ASSERT_TRUE(view_->scroller()->scrolls());
    const auto firstStop = [&]() -> QWidget* {
        for (QWidget* stop : tabStopsInReadingOrder(view_.get()))
            if (stop->isVisible() && stop->isEnabled()) return stop;
        return nullptr;
    };
    // The rows' buttons come in over a few turns of the event loop, later
    // on a loaded machine: the focus follows them to the first stop.
    waitUntil(
        [&] {
            QWidget* stop = firstStop();
            return stop && QApplication::focusWidget() == (stop->focusProxy() ? stop->focusProxy() : stop);
        },
        10);
    QWidget* first = firstStop();
    ASSERT_TRUE(first);
    EXPECT_NE(first, view_->doneButton());
    QWidget* focused = QApplication::focusWidget();
    ASSERT_TRUE(focused);
    EXPECT_EQ(focused, first->focusProxy() ? first->focusProxy() : first) << describe(focused);
    QWidget* viewport = view_->scroller()->viewport();
    const QRect shown(focused->mapTo(viewport, QPoint(0, 0)), focused->size());
    EXPECT_TRUE(viewport->rect().contains(shown))
        << describe(focused) << " lies at " << shown.y() << "+" << shown.height() << " in " << viewport->height();
}

// Rows are kept by check id: a typed token and the chosen mode survive a
// new pass, during which every button of the rows waits.
TEST_F(OnboardingWindowTest, ATypedTokenAndTheChoicesSurviveANewPass) {
    open();
    settleView();
    CheckRowView* claude = &row("claude");
    ThemeTextField* field = claude->tokenField();
    ASSERT_TRUE(field);
    QTest::keyClicks(field->editor(), QStringLiteral("sk-ant-half"));
    row("config").modeRows()[1]->click();

    view_->recheckButton()->click();
    ASSERT_TRUE(waitUntil([&] { return model_->checksRunning(); }, 10));
    spin(30);
    view_->refresh();
    EXPECT_EQ(view_->recheckButton()->text(), QStringLiteral("Kontroluji…"));
    for (CheckRowView* each : view_->rows()) {
        for (ThemeButton* button : each->fixButtons()) EXPECT_FALSE(button->isEnabled()) << each->id();
        EXPECT_FALSE(each->saveButton()->isEnabled()) << each->id();
    }
    EXPECT_FALSE(view_->progress()->isVisible()) << "the rows stay during a rerun";
    settleView();
    EXPECT_EQ(&row("claude"), claude);
    EXPECT_EQ(row("claude").tokenField(), field);
    EXPECT_EQ(field->text(), QStringLiteral("sk-ant-half"));
    EXPECT_TRUE(row("claude").saveButton()->isEnabled());
    EXPECT_TRUE(row("config").modeRows()[1]->isChecked());

    // Return in a token field saves that token; the window stays open.
    view_->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(view_.get()));
    field->editor()->setFocus();
    QTest::keyClick(field->editor(), Qt::Key_Return);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return fileText(model_->claudeTokenFile()) == std::string("sk-ant-half\n"); }, 30));
    EXPECT_TRUE(view_->isVisible());
    EXPECT_FALSE(model_->defaults().value(QStringLiteral("onboardingDone")).isValid());
}

} // namespace
} // namespace tessaline::testing

namespace tessaline::testing {
namespace {

// Found logins whose name and host hold direction controls: drawn with each
// part isolated, read as the plain text.
TEST(OnboardingLoginsFound, NamesAndHostsAreDrawnIsolatedAndReadPlain) {
    CheckResult accounts;
    accounts.id = "accounts";
    accounts.outcome.state = State::failed;
    accounts.outcome.action = CheckResult::Action::openGitlabTokenPage();
    AccountsReport::Login login;
    login.forge = "gitlab";
    login.host = "git\u202E.example\u2066.cz";
    login.username = "pe\u202Etr\u2067\u05D0";
    login.tokenSource = "glab";
    accounts.outcome.logins = {login};
    OnboardingFacts facts;
    facts.checks = {accounts};
    const OnboardingPlan plan = planOnboarding(facts, {});
    ASSERT_EQ(plan.rows.size(), 1u);
    ASSERT_EQ(plan.rows[0].logins.size(), 1u);
    LoginsFound found;
    found.apply(plan.rows[0].logins);
    const QStringList marked = namesNotPlain(&found);
    EXPECT_TRUE(marked.isEmpty()) << marked.join(QStringLiteral("\n")).toStdString();
    ThemeButton* add = found.addButton(plan.rows[0].logins[0].id);
    ASSERT_TRUE(add);
    const QString spoken = QString::fromUtf8("Přidat pe\u202Etr\u2067\u05D0 · git\u202E.example\u2066.cz");
    EXPECT_EQ(add->accessibleName(),
              QString(spoken).remove(QChar(0x202E)).remove(QChar(0x2066)).remove(QChar(0x2067)));
}

} // namespace
} // namespace tessaline::testing
