// The short reference of a merge request: its project label and number.
#pragma once

#include "core/project_scope.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessaline::Labels {

// The project's label in the scope (nothing when none is shown) followed by
// "!<number>" or, on GitHub and Bitbucket, "#<number>".
std::string requestReference(std::int64_t number, const std::optional<std::string>& project,
                             const ProjectScope& scope, const std::optional<std::string>& forge);

} // namespace tessaline::Labels
