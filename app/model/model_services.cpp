#include "model/model_services.h"

#include "control/file_watcher.h"
#include "control/launch_agent_controller.h"
#include "control/notifications.h"
#include "control/user_defaults.h"
#include "control/workspace.h"
#include "model/login_item.h"

#include <QCoreApplication>

namespace tessaline {

namespace {

class WatchedFolders : public FolderWatch {
public:
    WatchedFolders(const std::vector<std::string>& folders, FolderChangeHandler handler)
        : watcher_(folders, std::move(handler)) {}

private:
    FileWatcher watcher_; // its destructor waits for its thread
};

} // namespace

ModelServices ModelServices::desktop() {
    ModelServices services;
    services.now = [] { return tessaline::now(); };
    services.calendar = [] { return Calendar::current(); };
    services.defaults = std::shared_ptr<QSettings>(UserDefaults::open());
    services.bundle = AppBundle::installed();
    services.appVersion = TESSA_APP_VERSION; // the build's own version
    services.probeProcess = tessaline::probeProcess;
    services.agentLoaded = [](std::string label) { return LaunchAgentController::loadedAnswer(std::move(label)); };
    services.launchctl = [](std::vector<std::string> arguments) {
        return LaunchAgentController::run(std::move(arguments));
    };
    services.watchFolders = [](const std::vector<std::string>& folders,
                               FolderChangeHandler handler) -> std::unique_ptr<FolderWatch> {
        return std::make_unique<WatchedFolders>(folders, std::move(handler));
    };
    // Switching, quitting, reviews and opening.
    services.agentRunning = [](std::string label) { return LaunchAgentController::isRunning(std::move(label)); };
    services.kickstartAgent = [](std::string label) { return LaunchAgentController::kickstart(std::move(label)); };
    services.ensureAgent = [](BotEnvironment environment) {
        return LaunchAgentController::ensureCurrent(std::move(environment));
    };
    // The shell asks the stop question and lets a quit go ahead.
    services.loginItemEnabled = [] { return LoginItem::isEnabled(LoginItem::entryPath()); };
    // Login starts the program by its stable path: through `current` in a
    // self-contained install, so that it starts the version an update put there.
    services.setLoginItem = [program = services.bundle.program.value_or(
                                 QCoreApplication::applicationFilePath().toStdString())](bool on) {
        if (on)
            LoginItem::enable(LoginItem::entryPath(), program);
        else
            LoginItem::disable(LoginItem::entryPath());
    };
    services.workspace = std::make_shared<SystemWorkspace>();
    services.requestNotificationPermission = []() -> QCoro::Task<void> {
        // The desktop asks no permission; asking for the state is the request.
        co_await Notifications::authorizationStatus();
    };
    services.notify = [](const std::string& title, const std::string& body) {
        Notifications::postNow(title, body);
    };
    // (end of switching)
    // The detail window. The window itself is the shell's to wire.
    // (end of detail)
    // Configuration, projects and accounts.
    // (end of configuration)
    // Catalogs, provider status, set-up and checks.
    // (end of set-up)
    return services;
}

} // namespace tessaline
