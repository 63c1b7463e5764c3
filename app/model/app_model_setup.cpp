// The set-up actions and the onboarding checks.
#include "model/app_model.h"

namespace tessaline {

QCoro::Task<> AppModel::runChecks() { co_return; }

} // namespace tessaline
