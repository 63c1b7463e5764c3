// The process's signals, delivered for real: the session's end (SIGTERM,
// SIGHUP) quits at once without a question and leaves the bot alone, SIGINT
// asks like the quit button, and a signal that comes while the program is
// starting or shows its disk-image alert still ends it. Against the real
// application object over the stand-in bot and launchctl, and against the
// real program.
#include "switching_fixture.h"

#include "control/session_bus.h"
#include "control/user_defaults.h"
#include "model/popover/stored_run_filter.h"
#include "shell/auxiliary_window.h"
#include "shell/signal_pipe.h"
#include "shell/single_instance.h"
#include "shell/stop_dialog_window.h"
#include "shell/tessaline_app.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <pwd.h>
#include <unistd.h>

namespace tessaline::testing {
namespace {

// Sends `signalNumber` to this process once `ready` holds (checked from the
// event loop, so also inside a modal window's loop).
void raiseWhen(std::function<bool()> ready, int signalNumber) {
    auto* poll = new QTimer(qApp);
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, ready = std::move(ready), signalNumber] {
        if (!ready()) return;
        poll->stop();
        poll->deleteLater();
        ::kill(::getpid(), signalNumber);
    });
    poll->start();
}

// Closes whatever modal window is still open after half a minute, so that a
// signal that failed to end one fails the test instead of hanging it.
class ModalWatchdog {
public:
    ModalWatchdog() {
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            fired_ = true;
            if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
        });
        timer_.start(30000);
    }
    bool fired() const { return fired_; }

private:
    QTimer timer_;
    bool fired_ = false;
};

class SignalsTest : public SwitchingTest {
protected:
    void TearDown() override {
        app_.reset();
        AuxiliaryWindow::discardAll();
    }

    // The model with the seams the shell fills in the real program: the stop
    // question and the quit's go-ahead go through the application object.
    void makeShellModel() {
        ModelServices services = SwitchingTest::services();
        TessalineApp::completeServices(services, [this] { return app_.get(); });
        model_ = std::make_unique<AppModel>(services);
        settle();
    }

    // `askStop`: the scripted answers of the fixture, or the real dialog.
    TessalineApp& makeApp(bool realDialog, std::string programPath = "/usr/bin/tessaline") {
        defaults_->setValue("onboardingDone", true);
        TessalineApp::Launching launching;
        launching.programPath = std::move(programPath);
        launching.defaults = defaults_;
        launching.exit = [this] { ++exits_; };
        if (!realDialog)
            launching.askStop = [this](const StopDialog::Content& content) {
                questions_.push_back(content);
                return StopDialog::Choice::cancel;
            };
        app_ = std::make_unique<TessalineApp>(*model_, std::move(launching));
        app_->followSignals(pipe_);
        return *app_;
    }

    // Our agent loaded and a manual review of !42 running under it for a minute.
    void startSlowReview(bool realDialog) {
        scenario(R"({"reviewSeconds": 60, "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana", "draft": true}]})");
        makeShellModel();
        makeApp(realDialog);
        await(model_->switchBot(true));
        ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(true));
        ASSERT_TRUE(waitUntil([&] { return stateHas("lastTickAt"); }));
        model_->startReview(42, std::nullopt, false);
        ASSERT_TRUE(waitUntil([&] { return jobPid("42") > 0; }));
        model_->reload();
        ASSERT_EQ(model_->busyMergeRequests(), (std::vector<std::string>{"!42"}));
    }

    SignalPipe pipe_;
    std::unique_ptr<TessalineApp> app_;
    int exits_ = 0;
};

TEST_F(SignalsTest, TheSessionsEndQuitsAtOnceWithoutAQuestionAndLeavesTheAgentAlone) {
    for (const int signalNumber : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP");
        app_.reset();
        if (model_) unloadAgent(*model_);
        exits_ = 0;
        questions_.clear();
        startSlowReview(false);
        const auto job = jobPid("42");
        ::kill(::getpid(), signalNumber);
        ASSERT_TRUE(waitUntil([&] { return exits_ == 1; }, 20));
        EXPECT_TRUE(app_->quitHandshake().finished());
        EXPECT_TRUE(questions_.empty()) << "nobody is asked when the session ends";
        EXPECT_TRUE(AppModelTestAccess{*model_}.sessionEnding());
        // The application's own review is stopped; the agent stays as it was.
        ASSERT_TRUE(waitUntil([&] { return model_->reviews().running().empty(); }, 20));
        ASSERT_TRUE(waitUntil([&] { return ::kill(pid_t(job), 0) != 0; }, 20)) << "the review's process is gone";
        EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
        spin(100);
        EXPECT_EQ(exits_, 1);
    }
}

TEST_F(SignalsTest, SigintAsksLikeTheQuitButton) {
    startSlowReview(false);
    ::kill(::getpid(), SIGINT);
    ASSERT_TRUE(waitUntil([&] { return questions_.size() == 1; }, 20));
    EXPECT_TRUE(questions_[0].buttons.size() == 3) << "the quit question with its three answers";
    spin(100);
    EXPECT_EQ(exits_, 0) << "the answer was cancel";
    EXPECT_FALSE(AppModelTestAccess{*model_}.sessionEnding());
    AppModelTestAccess{*model_}.cancelReviews(); // the review ends with the test
}

TEST_F(SignalsTest, TheSessionsEndClosesAnOpenStopDialogAndQuits) {
    startSlowReview(true);
    ModalWatchdog watchdog;
    // The quit question is open (a SIGINT asked it) when SIGTERM comes.
    raiseWhen([] { return StopDialogWindow::openDialog() && StopDialogWindow::openDialog()->isVisible(); }, SIGTERM);
    ::kill(::getpid(), SIGINT);
    ASSERT_TRUE(waitUntil([&] { return exits_ == 1; }, 20));
    EXPECT_EQ(StopDialogWindow::openDialog(), nullptr);
    EXPECT_FALSE(watchdog.fired());
    EXPECT_TRUE(app_->quitHandshake().finished());
    EXPECT_EQ(agentLoadedNow(), std::optional<bool>(true));
}

TEST_F(SignalsTest, TheSessionsEndDuringTheDiskImageAlertEndsTheApplication) {
    makeShellModel();
    auto& app = makeApp(false, "/Volumes/Tessaline/tessaline");
    ModalWatchdog watchdog;
    raiseWhen([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; }, SIGTERM);
    app.finishLaunching(); // returns once the alert is gone
    EXPECT_FALSE(watchdog.fired()) << "the alert went with the application";
    EXPECT_TRUE(AppModelTestAccess{*model_}.sessionEnding());
    EXPECT_EQ(exits_, 1);
    EXPECT_TRUE(app.quitHandshake().finished());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    spin(100);
    EXPECT_EQ(exits_, 1) << "the alert's own quit finds the application gone";
    EXPECT_TRUE(launchctlCalls_.empty());
}

// The visit of the runs tab that the popover keeps while it shows is written
// when the session ends, with the popover still open.
TEST_F(SignalsTest, TheSessionsEndWritesTheRunsTabsLastVisit) {
    makeShellModel();
    StoredRunFilter& stored = StoredRunFilter::of(*model_);
    stored.setTab(PopoverTab::runs);
    auto& app = makeApp(false);
    // No tray host yet: the popover's content in its window.
    app.showYourself();
    ASSERT_NE(app.standInWindow(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return stored.seenAt() > 0; }, 20));
    ASSERT_TRUE(stored.seenAtUnsaved());
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return exits_ == 1; }, 20));
    EXPECT_TRUE(app.standInWindow()->isVisible()) << "the window was not closed first";
    // The file itself holds it (a copy, read by a settings object of its own).
    const QString copy = QDir(QFileInfo(defaults_->fileName()).path()).filePath(QStringLiteral("copy.ini"));
    ASSERT_TRUE(QFile::copy(defaults_->fileName(), copy));
    EXPECT_EQ(QSettings(copy, QSettings::IniFormat).value("runsSeenAt").toDouble(), stored.seenAt());
}

// ---- The real program --------------------------------------------------------

// The program in a temporary home on a private bus, offscreen.
class RealProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty());
        QDir().mkpath(home_.filePath("run"));
        QFile::setPermissions(home_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(20000);
        }
    }

    void start(const QString& program) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", home_.path());
        environment.insert("XDG_RUNTIME_DIR", home_.filePath("run"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(bus_.address()));
        for (const char* name : {"XDG_CONFIG_HOME", "DISPLAY", "WAYLAND_DISPLAY", "TESSA_BOT_DIR"})
            environment.remove(name);
        environment.insert("TESSA_LAUNCHCTL", "/bin/false");
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {});
        ASSERT_TRUE(process_.waitForStarted(20000));
    }

    // The name the program claims for this home.
    QString serviceName() const {
        const passwd* entry = ::getpwuid(::getuid());
        const std::string usualHome = entry && entry->pw_dir ? entry->pw_dir : "/nonexistent";
        return SingleInstance::serviceName(QString::fromStdString(UserDefaults::filePath(home_.path().toStdString(), {})),
                                           QString::fromStdString(UserDefaults::filePath(usualHome, {})));
    }

    QDBusConnection connection(const QString& name) {
        return QDBusConnection::connectToBus(QString::fromStdString(bus_.address()), name);
    }

    bool ended(int seconds) {
        return waitUntil([&] { return process_.state() == QProcess::NotRunning; }, seconds);
    }

    SessionBus bus_;
    QTemporaryDir home_;
    QProcess process_;
};

TEST_F(RealProgram, SigtermDuringTheDiskImageAlertEndsIt) {
    // A copy of the program in a translocated place shows the alert.
    const QString place = home_.filePath("AppTranslocation/1234/Tessaline");
    ASSERT_TRUE(QDir().mkpath(place));
    const QString copy = place + "/tessaline";
    ASSERT_TRUE(QFile::copy(QStringLiteral(TESSA_PROGRAM), copy));
    start(copy);
    auto observer = connection(QStringLiteral("observer"));
    // Past the single-instance check: the alert comes next, and the signal
    // waits for the first event loop that runs, the alert's.
    ASSERT_TRUE(waitUntil([&] { return observer.interface()->isServiceRegistered(serviceName()).value(); }, 30));
    ::kill(pid_t(process_.processId()), SIGTERM);
    EXPECT_TRUE(ended(30)) << "the program outlived the alert it showed";
    // Ended either way: by the quit (the alert was up) or, when the signal
    // came before the application existed, by the signal itself.
    const bool quit = process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    const bool killed = process_.exitStatus() == QProcess::CrashExit && process_.exitCode() == SIGTERM;
    EXPECT_TRUE(quit || killed) << "status " << process_.exitStatus() << ", code " << process_.exitCode();
    QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
}

// The copy that owns the name and takes its time to answer.
class SlowFirstCopy : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tessaline.Tessaline")
public:
    int asked = 0;
public slots:
    Q_SCRIPTABLE void Activate() {
        ++asked;
        setDelayedReply(true); // never answered
    }
};

TEST_F(RealProgram, SigtermWhileHandingOverToTheFirstCopyEndsIt) {
    auto first = connection(QStringLiteral("first"));
    SlowFirstCopy copy;
    ASSERT_TRUE(first.registerObject(QString::fromUtf8(SingleInstance::objectPath), &copy,
                                     QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(first.registerService(serviceName()));
    start(QStringLiteral(TESSA_PROGRAM));
    ASSERT_TRUE(waitUntil([&] { return copy.asked == 1; }, 30));
    // The later copy waits for an answer that does not come; the signal ends
    // the wait and the program, which was never started as an application.
    ::kill(pid_t(process_.processId()), SIGTERM);
    ASSERT_TRUE(ended(30));
    EXPECT_EQ(process_.exitStatus(), QProcess::CrashExit) << "ended by the signal, not by the handover";
    EXPECT_EQ(process_.exitCode(), SIGTERM);
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
}

} // namespace
} // namespace tessaline::testing

#include "signals_test.moc"
