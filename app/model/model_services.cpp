#include "model/model_services.h"

#include "control/user_defaults.h"

namespace tessaline {

namespace {

QCoro::Task<std::optional<bool>> unknownAgent(std::string) { co_return std::nullopt; }

} // namespace

ModelServices ModelServices::system() {
    ModelServices services;
    services.now = [] { return tessaline::now(); };
    services.calendar = Calendar::current();
    services.defaults = std::shared_ptr<QSettings>(UserDefaults::open());
    services.bundle = AppBundle::installed();
    services.probeProcess = tessaline::probeProcess;
    services.agentLoaded = unknownAgent;
    return services;
}

} // namespace tessaline
