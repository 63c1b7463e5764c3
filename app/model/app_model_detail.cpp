// The merge-request detail window's model.
#include "model/app_model.h"

namespace tessaline {

void AppModel::detailMayHaveChanged() {}

} // namespace tessaline
