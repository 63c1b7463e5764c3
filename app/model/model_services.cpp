#include "model/model_services.h"

#include "control/file_watcher.h"
#include "control/launch_agent_controller.h"
#include "control/user_defaults.h"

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

ModelServices ModelServices::system() {
    ModelServices services;
    services.now = [] { return tessaline::now(); };
    services.calendar = Calendar::current();
    services.defaults = std::shared_ptr<QSettings>(UserDefaults::open());
    services.bundle = AppBundle::installed();
    services.probeProcess = tessaline::probeProcess;
    services.agentLoaded = [](std::string label) { return LaunchAgentController::isLoaded(std::move(label)); };
    services.launchctl = [](std::vector<std::string> arguments) {
        return LaunchAgentController::run(std::move(arguments));
    };
    services.watchFolders = [](const std::vector<std::string>& folders,
                               FolderChangeHandler handler) -> std::unique_ptr<FolderWatch> {
        return std::make_unique<WatchedFolders>(folders, std::move(handler));
    };
    // Switching, quitting, reviews and opening.
    // (end of switching)
    // The detail window.
    // (end of detail)
    // Configuration, projects and accounts.
    // (end of configuration)
    // Catalogs, provider status, set-up and checks.
    // (end of set-up)
    return services;
}

} // namespace tessaline
