// The login entry of the program as users install it: the real program,
// copied into a self-contained install (<root>/versions/<v>/bin/tessaline,
// <root>/current -> versions/<v>) and started through `current` offscreen in
// a home of its own, writes the entry with the install's stable path, and
// rewrites an entry an earlier version wrote with its own folder's path, so
// that login after an update starts the new version.
#include "model_fixture.h"

#include "control/session_bus.h"
#include "core/launch_agent_plist.h"
#include "model/file_tail.h"
#include "model/login_item.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tessaline::testing {
namespace {

const std::string label = "cz.test.tessaline";

class InstalledLoginEntry : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty());
        home_ = QDir(folder_.path()).canonicalPath().toStdString();
        for (const char* made : {"/run", "/.config/tessaline-app", "/Library/LaunchAgents"})
            std::filesystem::create_directories(home_ + made);
        QFile::setPermissions(QString::fromStdString(home_ + "/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The bot's agent, installed but not wanted: nothing runs.
        const auto templateText = fileText(sourcePath("testing/bot/contrib/launchd/tessaline.plist.example"));
        ASSERT_TRUE(templateText);
        writeFile(home_ + "/Library/LaunchAgents/" + label + ".plist",
                  LaunchAgentPlist::render(*templateText, label, home_, sourcePath("testing/bin/node"),
                                           sourcePath("testing/bot")));
        // The install: an older version, and the program as the running one.
        root_ = home_ + "/Aplikace/Tessaline";
        std::filesystem::create_directories(root_ + "/versions/0.1.0/bin");
        std::filesystem::create_directories(root_ + "/versions/0.2.0/bin");
        writeFile(root_ + "/versions/0.1.0/bin/tessaline", "old");
        std::filesystem::copy_file(TESSA_PROGRAM, root_ + "/versions/0.2.0/bin/tessaline");
        std::filesystem::create_directory_symlink("versions/0.2.0", root_ + "/current");
        entry_ = home_ + "/.config/autostart/tessaline.desktop";
    }

    void TearDown() override { stop(); }

    void settings(bool offered) {
        writeFile(home_ + "/.config/tessaline-app/settings.ini",
                  "[General]\nrepoPath=" + sourcePath("testing/bot") + "\nnodePath=" +
                      sourcePath("testing/bin/node") + "\nagentLabel=" + label +
                      "\nonboardingDone=true\nbotWanted=false\nlaunchAtLoginOffered=" +
                      (offered ? "true" : "false") + "\n");
    }

    // Started as login starts it: through `current`.
    void start() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", QString::fromStdString(home_));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(home_ + "/run"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_.address()));
        environment.insert("TESSA_LAUNCHCTL", TESSA_LAUNCHCTL_TOOL);
        environment.insert("PATH", QString::fromStdString(sourcePath("testing/bin")) + ":" +
                                       environment.value("PATH"));
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "DISPLAY", "WAYLAND_DISPLAY",
                                 "TESSA_BOT_DIR", "TESSA_NOTIFY_APP", "TESSA_STANDIN_CALLS"})
            environment.remove(name);
        program_.setProcessEnvironment(environment);
        program_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program_.start(QString::fromStdString(root_ + "/current/bin/tessaline"), {});
        ASSERT_TRUE(program_.waitForStarted(20000));
    }

    void stop() {
        if (program_.state() == QProcess::NotRunning) return;
        program_.terminate();
        if (!program_.waitForFinished(20000)) program_.kill();
        program_.waitForFinished(20000);
    }

    SessionBus bus_;
    QTemporaryDir folder_;
    std::string home_;
    std::string root_;
    std::string entry_;
    QProcess program_;
};

TEST_F(InstalledLoginEntry, NamesTheInstallsStablePath) {
    const std::string stable = root_ + "/current/bin/tessaline";
    // The first start turns launch at login on.
    settings(false);
    start();
    ASSERT_TRUE(waitUntil([&] { return LoginItem::programOf(entry_).has_value(); }, 60))
        << "no entry written";
    EXPECT_EQ(LoginItem::programOf(entry_), stable);
    stop();

    // An entry written by an earlier version with its own folder's path is
    // written again when the program starts.
    settings(true);
    LoginItem::enable(entry_, root_ + "/versions/0.1.0/bin/tessaline");
    start();
    ASSERT_TRUE(waitUntil([&] { return LoginItem::programOf(entry_) == std::optional(stable); }, 60))
        << fileText(entry_).value_or("<none>");
    stop();

    // One naming another program is the user's own choice and stays, also
    // once the program has gone past offering launch at login.
    settings(false);
    LoginItem::enable(entry_, "/usr/bin/tessaline");
    start();
    const std::string settingsFile = home_ + "/.config/tessaline-app/settings.ini";
    const auto offered = [&] {
        return fileText(settingsFile).value_or("").find("launchAtLoginOffered=true") != std::string::npos;
    };
    ASSERT_TRUE(waitUntil(offered, 60));
    EXPECT_EQ(LoginItem::programOf(entry_), std::optional<std::string>("/usr/bin/tessaline"));
}

} // namespace
} // namespace tessaline::testing
