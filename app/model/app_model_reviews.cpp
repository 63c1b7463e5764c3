// The queue and the manual reviews the application starts.
#include "model/app_model.h"

namespace tessaline {

void AppModel::startReview(std::int64_t, std::optional<std::string>, bool) {}

} // namespace tessaline
