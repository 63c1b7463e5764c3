// The bot's notifications reach the desktop through the program itself: the
// real program, started offscreen in the demo's home on a private session
// bus with a notification service of the tests, rewrites an agent that does
// not name it, and the agent's tick (the real tessaline-launchctl running the
// stand-in bot) posts its notices by running `<program> --notify …`; the
// settings' test button delivers the same way.
#include "model_fixture.h"

#include "control/session_bus.h"
#include "core/json_value.h"
#include "core/labels_test_notification.h"
#include "core/launch_agent_plist.h"
#include "model/file_tail.h"
#include "model/settings/app_settings_draft.h"
#include "views/kit/theme_button.h"
#include "views/settings/application_tab.h"
#include "views/settings/settings_window.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tessaline::testing {
namespace {

const std::string label = "cz.test.tessaline";

std::vector<std::vector<std::string>> notices(const SessionBus& bus) {
    std::vector<std::vector<std::string>> found;
    for (auto& call : bus.calls())
        if (!call.empty() && call[0] == "Notify") found.push_back(call);
    return found;
}

class ProgramNotifications : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty());
        ASSERT_TRUE(bus_.startNotifications());
        home_ = QDir(folder_.path()).canonicalPath().toStdString();
        // The demo's home: a week of history and merge requests that wait.
        QProcess seed;
        seed.start(QString::fromStdString(sourcePath("testing/bin/node")),
                   {QString::fromStdString(sourcePath("testing/demo/seed.js")), "--home",
                    QString::fromStdString(home_)});
        ASSERT_TRUE(seed.waitForFinished(60000));
        ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
        for (const char* folder : {"/run", "/.config/tessaline-app", "/Library/LaunchAgents"})
            std::filesystem::create_directories(home_ + folder);
        QFile::setPermissions(QString::fromStdString(home_ + "/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(home_ + "/.config/tessaline-app/settings.ini",
                  "[General]\nrepoPath=" + sourcePath("testing/bot") +
                      "\nnodePath=" + sourcePath("testing/bin/node") + "\nagentLabel=" + label +
                      "\nonboardingDone=true\nbotWanted=true\nlaunchAtLoginOffered=true\n");
    }

    void TearDown() override {
        if (program_.state() != QProcess::NotRunning) {
            program_.terminate();
            if (!program_.waitForFinished(20000)) program_.kill();
            program_.waitForFinished(20000);
        }
        // No supervisor outlives the test.
        QProcess unload;
        unload.setProcessEnvironment(environment());
        unload.start(TESSA_LAUNCHCTL_TOOL, {"unload", "-w", QString::fromStdString(plistPath())});
        unload.waitForFinished(30000);
    }

    std::string plistPath() const { return home_ + "/Library/LaunchAgents/" + label + ".plist"; }

    QProcessEnvironment environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", QString::fromStdString(home_));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home_ + "/run"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_.address()));
        environment.insert("TESSA_LAUNCHCTL", TESSA_LAUNCHCTL_TOOL);
        environment.insert("TESSA_STANDIN_SCENARIO", QString::fromStdString(home_ + "/scenario.json"));
        environment.insert("PATH", QString::fromStdString(sourcePath("testing/bin")) + ":" +
                                       environment.value("PATH"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "DISPLAY", "WAYLAND_DISPLAY",
                                 "TESSA_BOT_DIR", "TESSA_NOTIFY_APP", "TESSA_STANDIN_CALLS"})
            environment.remove(name);
        return environment;
    }

    SessionBus bus_;
    QTemporaryDir folder_;
    std::string home_;
    QProcess program_;
};

TEST_F(ProgramNotifications, TheAgentsTickPostsItsNoticesThroughTheProgram) {
    // The agent as the bot's own template gives it: it names no program.
    const auto templateText = fileText(sourcePath("testing/bot/contrib/launchd/tessaline.plist.example"));
    ASSERT_TRUE(templateText);
    writeFile(plistPath(),
              LaunchAgentPlist::render(*templateText, label, home_, sourcePath("testing/bin/node"),
                                       sourcePath("testing/bot")));
    ASSERT_EQ(LaunchAgentPlist::read(plistPath()).notifyApp, std::nullopt);

    program_.setProcessEnvironment(environment());
    program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program_.start(TESSA_PROGRAM, {});
    ASSERT_TRUE(program_.waitForStarted(20000));

    // Switched on with the program, the agent is written again for it.
    const std::string program = QFileInfo(TESSA_PROGRAM).canonicalFilePath().toStdString();
    ASSERT_TRUE(waitUntil([&] { return LaunchAgentPlist::read(plistPath()).notifyApp.has_value(); }, 60));
    EXPECT_EQ(LaunchAgentPlist::read(plistPath()).notifyApp, program);

    // Its run at load reviews what waits and tells the user of the first review done.
    std::vector<std::vector<std::string>> posted;
    ASSERT_TRUE(waitUntil([&] { return !(posted = notices(bus_)).empty(); }, 120)) << "no notice arrived";
    EXPECT_EQ(posted[0][1], "Tessaline");
    EXPECT_EQ(posted[0][4], "Review hotové");
    const auto runs = fileText(home_ + "/.local/state/tessaline/runs.jsonl");
    ASSERT_TRUE(runs);
    const JSONValue last = JSONValue::parseLines(*runs).back();
    EXPECT_EQ(last.find("trigger")->stringValue(), "tick");
    const std::string title = last.find("title")->stringValue().value_or("?");
    EXPECT_NE(posted[0][5].find("!" + std::to_string(*last.find("iid")->intValue()) + " " + title + " · "),
              std::string::npos)
        << posted[0][5];

    // Every bot command the program runs names it too.
    const auto calls = fileText(home_ + "/.local/state/tessaline/standin/calls.jsonl");
    ASSERT_TRUE(calls);
    const auto lines = JSONValue::parseLines(*calls);
    int status = 0;
    for (const JSONValue& call : lines) {
        const JSONValue* argv = call.find("argv");
        if (!argv || !argv->items() || argv->items()->empty() ||
            argv->items()->begin()->stringValue() != std::optional<std::string>("status"))
            continue;
        ++status;
        EXPECT_EQ(call.findAt({"env", "TESSA_NOTIFY_APP"})->stringValue(), program);
    }
    EXPECT_GT(status, 0) << *calls;
}

// The settings' test button, with the bot told to post through the program.
class TestButton : public ModelTest {};

TEST_F(TestButton, DeliversThroughTheProgramsNotifyCommand) {
    SessionBus bus;
    ASSERT_TRUE(bus.startNotifications());
    environment_.set("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment_.unset("TESSA_NOTIFY_APP");
    ModelServices services = this->services();
    services.bundle.program = TESSA_PROGRAM;
    model_ = std::make_unique<AppModel>(std::move(services));
    settle();

    SettingsWindow window(*model_, nullptr, SettingsTab::app);
    window.show();
    auto* tab = qobject_cast<ApplicationTab*>(window.page(SettingsTab::app));
    ASSERT_TRUE(tab);
    tab->testButton()->click();
    ASSERT_TRUE(waitUntil([&] { return tab->draft().notificationTest().has_value(); }, 60));
    const auto result = *tab->draft().notificationTest();
    EXPECT_FALSE(result.isError) << result.text;
    EXPECT_EQ(result.text,
              Labels::notificationTest(NotificationTestReport{true, std::string("app"), std::nullopt}));
    const auto posted = notices(bus);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0], (std::vector<std::string>{"Notify", "Tessaline", "0", "", "Tessaline",
                                                   "Test notification from the bot", "", "-1"}));
}

} // namespace
} // namespace tessaline::testing
