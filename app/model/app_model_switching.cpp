// Switching the bot on and off, pausing, the pending stop and quitting.
#include "model/app_model.h"

namespace tessaline {

void AppModel::requestTick() {}

QCoro::Task<> AppModel::enableBot() { co_return; }

void AppModel::offerLaunchAtLogin() {}

} // namespace tessaline
