#include "control/update_engine.h"

namespace tessaline {

struct UpdateEngine::State {
    UpdateEngineSettings settings;
    UpdateEngineDelegate* delegate = nullptr;
    UpdateUserDriver* driver = nullptr;
};

UpdateEngine::UpdateEngine(UpdateEngineSettings settings, UpdateEngineDelegate* delegate, UpdateUserDriver* driver,
                           QObject* parent)
    : QObject(parent), state_(std::make_unique<State>()) {
    state_->settings = std::move(settings);
    state_->delegate = delegate;
    state_->driver = driver;
}

UpdateEngine::~UpdateEngine() = default;

void UpdateEngine::start() {}

void UpdateEngine::checkForUpdates() {}

bool UpdateEngine::canCheckForUpdates() const {
    return false;
}

void UpdateEngine::dismissUpdateInstallation() {
    if (state_->driver) state_->driver->dismiss();
}

QUrl UpdateEngine::downloadLink() const {
    return {};
}

} // namespace tessaline
