// The bot's post modes: only archive the review, or post it to the MR.
#pragma once

#include "core/raw_value.h"

#include <array>
#include <optional>
#include <string_view>

namespace tessaline {

enum class PostMode { shadow, live };

inline constexpr std::array<PostMode, 2> allPostModes{PostMode::shadow, PostMode::live};

std::string_view rawValue(PostMode mode);

// Exactly "shadow" or "live" (case matters).
template <> std::optional<PostMode> fromRaw<PostMode>(std::string_view raw);

} // namespace tessaline
