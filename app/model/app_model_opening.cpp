// Opening pages, folders and the log; the test notification.
#include "model/app_model.h"

namespace tessaline {

void AppModel::openMergeRequest(std::int64_t, std::optional<std::string>) {}

} // namespace tessaline
