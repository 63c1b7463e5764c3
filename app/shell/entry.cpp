#include "shell/entry.h"

#include "control/notifications.h"
#include "control/process_context.h"
#include "control/user_defaults.h"
#include "model/app_model.h"
#include "shell/child_processes.h"
#include "shell/launch_options.h"
#include "shell/relaunch.h"
#include "shell/session_watch.h"
#include "shell/signal_pipe.h"
#include "shell/single_instance.h"
#include "shell/tessaline_app.h"
#include "views/kit/appearance.h"
#include "views/kit/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileInfo>
#include <QStyleFactory>

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace tessaline::Entry {

namespace {

// The preferences file of the account's own home with the usual layout.
QString usualDefaultsFile() {
    const passwd* entry = ::getpwuid(::getuid());
    const std::string home = entry && entry->pw_dir ? entry->pw_dir : ProcessContext::home();
    return QString::fromStdString(UserDefaults::filePath(home, {}));
}

// The bot and tools shipped beside the program, found from its own place so
// that an installed tree can be moved as a whole; a checkout the user names
// in TESSA_BOT_DIR comes first.
void findShippedTools(ModelServices& services, const InstallLayout& layout) {
    const QString named = qEnvironmentVariable("TESSA_BOT_DIR");
    if (!named.isEmpty() && QFileInfo(named + QStringLiteral("/bin/tessaline")).isFile()) {
        services.bundle.botDir = named.toStdString();
        return;
    }
    if (QFileInfo(QString::fromStdString(layout.botDir + "/bin/tessaline")).isFile())
        services.bundle.botDir = layout.botDir;
}

} // namespace

void nameApplication() {
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tessaline"));
}

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    if (arguments.size() >= 2 && arguments[1] == "--notify")
        Notifications::runCommandLine(std::vector<std::string>(arguments.begin() + 2, arguments.end()));

    QApplication application(argc, argv);
    nameApplication();
    QApplication::setQuitOnLastWindowClosed(false);
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(style);
    // SIGTERM, SIGHUP and SIGINT are caught from here on and kept until the
    // application follows them.
    SignalPipe signalPipe;

    // A copy started by an update waits for the old one to be gone first.
    if (const auto old = Relaunch::pidToWaitFor(ProcessContext::environment())) Relaunch::waitForEnd(*old);
    qunsetenv(Relaunch::waitVariable);

    const auto environment = ProcessContext::environment();
    const InstallLayout layout = InstallLayout::besideProgram(QCoreApplication::applicationDirPath().toStdString());
    // The launch-agent tool shipped beside the program, unless one is named.
    const char* named = std::getenv("TESSA_LAUNCHCTL");
    if ((!named || !*named) && QFileInfo(QString::fromStdString(layout.launchctl)).isExecutable())
        qputenv("TESSA_LAUNCHCTL", QByteArray::fromStdString(layout.launchctl));

    // One copy per session: a later one hands over and ends.
    const QString defaultsFile = QString::fromStdString(UserDefaults::filePath(ProcessContext::home(), environment));
    SingleInstance instance(QDBusConnection::sessionBus(),
                            SingleInstance::serviceName(defaultsFile, usualDefaultsFile()));
    const auto given = QObject::connect(&signalPipe, &SignalPipe::received, &instance, &SingleInstance::abandon);
    const SingleInstance::Claim claim = instance.claim();
    QObject::disconnect(given);
    // Asked to end while starting: nothing runs yet, so nothing is left to quit.
    if (const auto early = signalPipe.poll()) SignalPipe::endAsSignalled(*early);
    if (claim != SingleInstance::Claim::first && claim != SingleInstance::Claim::noBus) return 0;

    followAppearanceInPalette(application);

    TessalineApp* shell = nullptr;
    AppModel::completeSharedServices([&shell, &layout](ModelServices& services) {
        findShippedTools(services, layout);
        TessalineApp::completeServices(services, [&shell] { return shell; });
    });
    AppModel& model = AppModel::shared();

    TessalineApp::Launching launching;
    launching.programPath = QCoreApplication::applicationFilePath().toStdString();
    launching.environment = environment;
    launching.defaults = std::shared_ptr<QSettings>(UserDefaults::open());
    TessalineApp app(model, std::move(launching));
    shell = &app;

    QObject::connect(&instance, &SingleInstance::activationRequested, &app, &TessalineApp::showYourself);
    app.followSignals(signalPipe);
    SessionWatch session;
    QObject::connect(&session, &SessionWatch::sessionEnding, &app, [&model] { model.setSessionEnding(); });

    app.finishLaunching();
    // A quit that ended while launching (a signal during the disk-image
    // alert) leaves no event loop to run.
    const int status = app.quitHandshake().finished() ? 0 : QApplication::exec();
    shell = nullptr;
    // Nothing the program started outlives it.
    ChildProcesses::end(3000);
    // After an update, the new version takes over; it waits for this process.
    if (const auto& executable = app.relaunchExecutable())
        Relaunch::startDetached(*executable, QCoreApplication::applicationPid());
    return status;
}

} // namespace tessaline::Entry
