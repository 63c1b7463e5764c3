// The kinds of runs the runs tab can narrow its list to, in the order of the
// filter pills and of the stored filter.
#pragma once

#include "core/raw_value.h"

#include <array>
#include <optional>
#include <string_view>

namespace tessaline {

enum class RunFilterKind { hold, approve, problem };

inline constexpr std::array<RunFilterKind, 3> allRunFilterKinds{
    RunFilterKind::hold,
    RunFilterKind::approve,
    RunFilterKind::problem,
};

// "hold", "approve", "problem".
std::string_view rawValue(RunFilterKind kind);
template <> std::optional<RunFilterKind> fromRaw<RunFilterKind>(std::string_view raw);

} // namespace tessaline
