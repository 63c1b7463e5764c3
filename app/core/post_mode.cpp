#include "core/post_mode.h"

namespace tessaline {

std::string_view rawValue(PostMode mode) {
    return mode == PostMode::shadow ? "shadow" : "live";
}

template <> std::optional<PostMode> fromRaw<PostMode>(std::string_view raw) {
    if (raw == "shadow") return PostMode::shadow;
    if (raw == "live") return PostMode::live;
    return std::nullopt;
}

} // namespace tessaline
