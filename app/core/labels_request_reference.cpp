#include "core/labels_request_reference.h"

#include "core/labels.h"

namespace tessaline::Labels {

std::string requestReference(std::int64_t number, const std::optional<std::string>& project,
                             const ProjectScope& scope, const std::optional<std::string>& forge) {
    return scope.label(project).value_or("") + requestNumber(number, forge);
}

} // namespace tessaline::Labels
