// The updater in the running application: the update-pending window that a
// postponed relaunch opens and closes, the relaunch through the one quit
// handshake, and the new copy waiting for the old one.
#include "model_fixture.h"

#include "control/launch_agent_controller.h"
#include "control/scoped_environment.h"
#include "control/update_test_support.h"

#include "model/updater.h"
#include "shell/auxiliary_window.h"
#include "shell/relaunch.h"
#include "shell/tessaline_app.h"
#include "views/updater/update_controls.h"
#include "views/updater/update_dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace tessaline::testing {
namespace {

using AuxiliaryWindow::Identifier;
using testing::HttpsServer;
using testing::Route;
using testing::SigningKey;
using testing::TlsIdentity;

// Runs a whole application object over the model without ending the test process: the exit
// callback only counts in exits_, and the relaunch callback given to the updater only counts in
// relaunches_. The tests can thus check both that a quit or relaunch came and that it came just
// once.
class UpdaterShellTest : public ModelTest {
protected:
    // The application goes first because it was built on a reference to the model. Reviews still
    // running then get up to 60 seconds to end; model_ is null in a test that failed before making
    // it.
    void TearDown() override {
        app_.reset();
        AuxiliaryWindow::discardAll();
        if (model_) waitUntil([&] { return model_->reviews().running().empty(); }, 60);
    }

    // The order matters: the onboarding flag is stored before the model and application are made,
    // and the callbacks are in place before finishLaunching. A test that needs a bot scenario sets
    // its variable before calling this.
    TessalineApp& launch() {
        defaults_->setValue("onboardingDone", true);
        makeModel();
        TessalineApp::Launching launching;
        // An ordinary install path; one on a disk image would make finishLaunching stop at a modal
        // alert.
        launching.programPath = "/usr/bin/tessaline";
        launching.defaults = defaults_;
        launching.exit = [this] { ++exits_; };
        // Any stop question is answered with cancel, so a quit that depended on asking would leave
        // exits_ at 0.
        launching.askStop = [](const StopDialog::Content&) { return StopDialog::Choice::cancel; };
        app_ = std::make_unique<TessalineApp>(*model_, std::move(launching));
        app_->finishLaunching();
        settle();
        return *app_;
    }

    // A manual review of !42 that the stand-in bot runs for a few seconds.
    void startSlowReview() {
        const std::string path = home() + "/scenario.json";
        writeFile(path, R"({"reviewSeconds": 3, "mergeRequests": [{"iid": 42, "title": "Pomalé MR"}]})");
        environment_.set("TESSA_STANDIN_SCENARIO", path);
        launch();
        model_->startReview(42, std::nullopt, false);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(model_->botBusy());
    }

    // Plays the engine's part: it asks whether the relaunch must wait and hands over the callback
    // that carries it out later. True means the updater holds the relaunch back.
    bool postpone() {
        UpdateItem item;
        item.version = item.displayVersion = QStringLiteral("1.5.0");
        return Updater::forModel(*model_).shouldPostponeRelaunch(item, [this] { ++relaunches_; });
    }
    bool windowOpen() const { return AuxiliaryWindow::isOpen(Identifier::updatePending); }

    std::unique_ptr<TessalineApp> app_;
    int exits_ = 0;
    int relaunches_ = 0;
};

TEST_F(UpdaterShellTest, APostponedRelaunchShowsTheWindowUntilTheReviewEnds) {
    startSlowReview();
    ASSERT_TRUE(postpone());
    ASSERT_TRUE(waitUntil([&] { return windowOpen(); }));
    QWidget* window = AuxiliaryWindow::window(Identifier::updatePending);
    EXPECT_EQ(window->windowTitle(), "Tessaline: aktualizace");
    EXPECT_FALSE(window->testAttribute(Qt::WA_ShowWithoutActivating)) << "brought forward";
    auto* view = window->findChild<UpdatePendingView*>();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->note()->text(), "Aktualizace 1.5.0 se nainstaluje po dokončení review !42");

    // "OK" hides the window; the relaunch still waits.
    view->okButton()->click();
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(relaunches_, 0);
    // Opened again so that the check after the review means something; after "OK" the window would
    // be closed in any case.
    AuxiliaryWindow::showUpdatePending(*model_, false);

    ASSERT_TRUE(waitUntil([&] { return relaunches_ > 0; }, 30));
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(Updater::forModel(*model_).postponedVersion(), std::nullopt);
    // Leaves time for a second, unwanted relaunch to show up before the exact count is checked.
    spin(100);
    EXPECT_EQ(relaunches_, 1);
}

TEST_F(UpdaterShellTest, AnAbortClearsTheNoteAndTheWindow) {
    startSlowReview();
    ASSERT_TRUE(postpone());
    ASSERT_TRUE(waitUntil([&] { return windowOpen(); }));
    Updater::forModel(*model_).didAbort(QStringLiteral("Stahování se přerušilo."));
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(Updater::forModel(*model_).postponedVersion(), std::nullopt);
    // The review's end is the moment a postponed relaunch would fire, so the zero below proves
    // something only once that moment has passed.
    ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }, 30));
    spin(100);
    EXPECT_EQ(relaunches_, 0);
    EXPECT_FALSE(windowOpen());
}

// The real engine against an HTTPS server on 127.0.0.1 with a signed release,
// installing into a self-contained install while the bot reviews.
TEST_F(UpdaterShellTest, TheEngineInstallsWaitsForTheReviewAndRelaunchesThroughTheShell) {
    // The server's certificate is made for this test, so the engine is given it as an extra CA
    // further down; without that the TLS connection would be refused.
    const auto identity = TlsIdentity::make();
    HttpsServer server(identity);
    SigningKey key;
    // The running version and its install.
    const QString root = QString::fromStdString(home()) + QStringLiteral("/Tessaline");
    const QString bin = root + QStringLiteral("/versions/0.1.0/bin");
    ASSERT_TRUE(QDir().mkpath(bin));
    writeFile((bin + QStringLiteral("/tessaline")).toStdString(), "old");
    QFile::setPermissions(bin + QStringLiteral("/tessaline"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The link's target is relative to the folder that holds the link, so "current" resolves to
    // versions/0.1.0 under root. The update is expected to move this link and leave the old
    // version's folder in place.
    ASSERT_TRUE(QFile::link(QStringLiteral("versions/0.1.0"), root + QStringLiteral("/current")));
    // The release, packed as `make package` packs it.
    QTemporaryDir source;
    // tar runs from the source folder, so each path in the archive starts with the version, as in
    // 0.2.0/bin/tessaline.
    const QString top = source.filePath(QStringLiteral("0.2.0"));
    for (const char* folder : {"bin", "libexec/tessaline", "share/tessaline/bot/bin"})
        QDir().mkpath(top + QLatin1Char('/') + QLatin1String(folder));
    for (const char* file : {"bin/tessaline", "libexec/tessaline/tessaline-launchctl", "share/tessaline/bot/bin/tessaline"}) {
        writeFile((top + QLatin1Char('/') + QLatin1String(file)).toStdString(), "new");
        // Permissions come after the content, since they take away the owner's right to write.
        QFile::setPermissions(top + QLatin1Char('/') + QLatin1String(file), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    const QString archivePath = source.filePath(QStringLiteral("release.tar.gz"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("tar"), {"-czf", archivePath, "-C", source.path(), "0.2.0"}), 0);
    QFile archiveFile(archivePath);
    ASSERT_TRUE(archiveFile.open(QIODevice::ReadOnly));
    // The same bytes are served, measured for the feed's length and signed for its edSignature.
    // Changing the archive after this point would make the three disagree.
    const QByteArray archive = archiveFile.readAll();
    server.route(QStringLiteral("/download/tessaline-linux-x86_64.tar.gz"), Route{archive});
    server.route(QStringLiteral("/appcast.xml"),
                 Route{"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
                       "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
                       "<title>Tessaline 0.2.0</title><enclosure url=\"" +
                       server.url(QStringLiteral("/download/tessaline-linux-x86_64.tar.gz")).toUtf8() +
                       "\" length=\"" + QByteArray::number(archive.size()) +
                       "\" type=\"application/octet-stream\" sparkle:version=\"0.2.0\" "
                       "sparkle:shortVersionString=\"0.2.0\" sparkle:edSignature=\"" +
                       key.sign(archive).toBase64() + "\"/></item></channel></rss>"});

    // A review that outlasts the download.
    const std::string scenario = home() + "/scenario.json";
    // The eight seconds must cover the check, the download and the installation. A review that
    // ended earlier would leave nothing to postpone, and the window awaited below would not open.
    writeFile(scenario, R"({"reviewSeconds": 8, "mergeRequests": [{"iid": 42, "title": "Pomalé MR"}]})");
    environment_.set("TESSA_STANDIN_SCENARIO", scenario);
    auto& app = launch();
    UpdateEngineSettings settings;
    settings.feed = QUrl(server.url(QStringLiteral("/appcast.xml")));
    settings.publicKey = key.publicKey();
    settings.currentVersion = QStringLiteral("0.1.0");
    // The path runs through the "current" link, so the same string names the old program before
    // the switch and the new one after it.
    settings.executablePath = root + QStringLiteral("/current/bin/tessaline");
    // Keeps the engine's own first check out of the test's way; the only check is the one asked
    // for below.
    settings.firstCheckDelay = std::chrono::hours(1);
    settings.extraCaCertificates = {identity.certificate};
    app.startUpdater(std::move(settings));
    Updater& updater = Updater::forModel(*model_);
    ASSERT_EQ(updater.controller(), app.updateEngine());
    EXPECT_TRUE(updater.canCheck()) << "bound to the engine at once";

    model_->startReview(42, std::nullopt, false);
    ASSERT_TRUE(model_->botBusy());
    updater.checkForUpdates();
    // Read before the event loop runs again, so the check cannot have finished yet.
    EXPECT_FALSE(updater.canCheck()) << "a check is running";
    UpdateDialogs& dialogs = *app.updateDialogs();
    // The dialog may show other stages first, so both the window and its install button are
    // awaited before the button is used.
    ASSERT_TRUE(waitUntil([&] { return dialogs.isShown() && dialogs.view()->button(UpdateDialogPlan::Button::install); }));
    EXPECT_EQ(dialogs.view()->plan().title, "Nová verze Tessaline 0.2.0");
    dialogs.view()->button(UpdateDialogPlan::Button::install)->click();

    // Installed beside the running version; the relaunch waits for the review.
    ASSERT_TRUE(waitUntil([&] { return windowOpen(); }, 30));
    EXPECT_EQ(updater.postponedVersion(), std::optional<std::string>("0.2.0"));
    EXPECT_FALSE(dialogs.isShown()) << "the engine's dialogs give way to the window";
    EXPECT_TRUE(model_->botBusy());
    // The new version is unpacked by now, but the link still names the old one while the review
    // runs.
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current")).symLinkTarget(), root + QStringLiteral("/versions/0.1.0"));
    EXPECT_EQ(exits_, 0);

    // The review ends: switched over, and the application quits by itself.
    ASSERT_TRUE(waitUntil([&] { return exits_ > 0; }, 60));
    // The quit came only after the review was over, not by stopping it.
    EXPECT_TRUE(model_->reviews().running().empty());
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/current")).symLinkTarget(), root + QStringLiteral("/versions/0.2.0"));
    EXPECT_EQ(app.relaunchExecutable(), std::optional<QString>(root + QStringLiteral("/current/bin/tessaline")));
    EXPECT_FALSE(windowOpen());
    EXPECT_EQ(updater.postponedVersion(), std::nullopt);
    spin(100);
    EXPECT_EQ(exits_, 1);
}

TEST_F(UpdaterShellTest, ARelaunchQuitsThroughTheHandshakeOnce) {
    auto& app = launch();
    // Compared with isAvailable instead of a fixed answer, so the test holds with or without a
    // feed configured.
    EXPECT_EQ(app.updateEngine() != nullptr, Updater::isAvailable()) << "an engine only with a feed";
    // The path need not exist: the exit callback only counts, and the test checks just that the
    // path is kept for the relaunch.
    app.relaunchAfterUpdate(QStringLiteral("/opt/tessaline/bin/tessaline"));
    ASSERT_TRUE(waitUntil([&] { return exits_ > 0; }));
    EXPECT_EQ(app.relaunchExecutable(), std::optional<QString>(QStringLiteral("/opt/tessaline/bin/tessaline")));
    EXPECT_TRUE(app.quitHandshake().finished());
    spin(50);
    EXPECT_EQ(exits_, 1);
}

TEST(Relaunch, TheProcessToWaitFor) {
    struct Case {
        const char* value; // none: not set
        std::optional<pid_t> pid;
    };
    // Only a whole, positive number that fits a pid_t is accepted. "12x" and " 12" fail for their
    // extra characters, and 99999999999 is beyond a 32-bit pid_t, whose largest value is
    // 2147483647. Zero and negative numbers are refused because kill() takes them to mean process
    // groups.
    const std::vector<Case> cases = {
        {nullptr, std::nullopt}, {"", std::nullopt},     {"1234", 1234},        {"0", std::nullopt},
        {"-1", std::nullopt},    {"12x", std::nullopt},  {" 12", std::nullopt}, {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) {
        std::map<std::string, std::string> environment;
        // A null value leaves the variable out altogether, which keeps "not set" apart from "set
        // but empty".
        if (c.value) environment[Relaunch::waitVariable] = c.value;
        EXPECT_EQ(Relaunch::pidToWaitFor(environment), c.pid) << (c.value ? c.value : "(unset)");
    }
}

TEST(Relaunch, WaitingEndsWithTheProcessAndIsBounded) {
    EXPECT_FALSE(Relaunch::hasEnded(::getpid()));
    EXPECT_FALSE(Relaunch::waitForEnd(::getpid(), std::chrono::milliseconds(120))) << "bounded";
    // To kill(), pid 0 means the caller's own process group, which exists as long as the caller
    // does; waiting for it could never succeed.
    EXPECT_TRUE(Relaunch::hasEnded(0)) << "never a process group";

    // A child that has exited but is not reaped yet counts as ended.
    const pid_t child = ::fork();
    // _exit leaves the forked copy at once, without running the test process's exit handlers or
    // flushing its buffered output a second time.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // An unreaped child still answers kill(pid, 0), so a check by that call alone would wait out
    // the five seconds and fail.
    EXPECT_TRUE(Relaunch::waitForEnd(child, std::chrono::milliseconds(5000)));
    ::waitpid(child, nullptr, 0);
    EXPECT_TRUE(Relaunch::hasEnded(child));
}

TEST(Relaunch, TheNewCopyStartsDetachedKnowingWhomToWaitFor) {
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("tessaline"));
    const QString out = folder.filePath(QStringLiteral("waited-for"));
    // The script writes to a temporary file and then renames it within the same folder. The rename
    // is atomic, so once the output file exists its content is complete and can be read without a
    // further wait.
    writeFile(script.toStdString(), "#!/bin/sh\nprintf '%s' \"$TESSA_WAIT_FOR_PID\" > \"$0.tmp\" && mv \"$0.tmp\" '" +
                                        out.toStdString() + "'\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    EXPECT_FALSE(Relaunch::startDetached(QStringLiteral("tessaline"), 4321)) << "a relative path";
    EXPECT_FALSE(Relaunch::startDetached(folder.path(), 4321)) << "a folder";
    // Must come before the successful start, because the script creates this very file.
    EXPECT_FALSE(Relaunch::startDetached(out, 4321)) << "no such file";
    ASSERT_TRUE(Relaunch::startDetached(script, 4321));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }, 10));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "4321");
}

// The program names its own launch-agent tool in TESSA_LAUNCHCTL (tests name
// theirs there too); the new version started after an update is not handed
// that name, so that it finds the tool shipped beside itself.
TEST(Relaunch, TheNewVersionIsNotHandedTheOldLaunchAgentTool) {
    const QString oldTool =
        QStringLiteral("/opt/tessaline/versions/0.1.0/libexec/tessaline/tessaline-launchctl");
    QProcessEnvironment old;
    old.insert(QString::fromUtf8(LaunchAgentController::toolVariable), oldTool);
    old.insert(QStringLiteral("TESSA_WAIT_FOR_PID"), QStringLiteral("99"));
    old.insert(QStringLiteral("TESSA_BOT_DIR"), QStringLiteral("/srv/bot"));
    old.insert(QStringLiteral("HOME"), QStringLiteral("/home/jana"));
    // Of the four variables the tool's name is dropped, the old pid 99 is replaced by 4321, and
    // the other two pass through unchanged, which leaves three.
    const QProcessEnvironment fresh = Relaunch::environmentForNewVersion(old, 4321);
    EXPECT_FALSE(fresh.contains(QString::fromUtf8(LaunchAgentController::toolVariable)));
    EXPECT_EQ(fresh.value(QStringLiteral("TESSA_WAIT_FOR_PID")), QStringLiteral("4321"));
    EXPECT_EQ(fresh.value(QStringLiteral("TESSA_BOT_DIR")), QStringLiteral("/srv/bot"));
    EXPECT_EQ(fresh.value(QStringLiteral("HOME")), QStringLiteral("/home/jana"));
    EXPECT_EQ(fresh.keys().size(), 3);

    // The program started: it sees no tool named, whatever this process names.
    ScopedEnvironment variables;
    // startDetached takes no environment, so the tool is named in this process's own, from which
    // the new program's is made.
    variables.set(LaunchAgentController::toolVariable, oldTool.toStdString());
    QTemporaryDir folder;
    const QString script = folder.filePath(QStringLiteral("tessaline"));
    const QString out = folder.filePath(QStringLiteral("tool"));
    // Without a colon, ${TESSA_LAUNCHCTL-none} gives "none" only when the variable is unset. One
    // passed on as empty would print nothing and fail the test, so it has to be removed, not
    // blanked.
    writeFile(script.toStdString(),
              "#!/bin/sh\nprintf '%s' \"${TESSA_LAUNCHCTL-none}\" > \"$0.tmp\" && mv \"$0.tmp\" '" +
                  out.toStdString() + "'\n");
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ASSERT_TRUE(Relaunch::startDetached(script, 4321));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(out); }, 10));
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), "none");
}

} // namespace
} // namespace tessaline::testing
