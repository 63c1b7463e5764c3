// The bot's post modes: only archive the review, or post it to the MR.
#pragma once

#include "core/raw_value.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline {

enum class PostMode { shadow, live };

inline constexpr std::array<PostMode, 2> allPostModes{PostMode::shadow, PostMode::live};

std::string_view rawValue(PostMode mode);

// Exactly "shadow" or "live" (case matters).
template <> std::optional<PostMode> fromRaw<PostMode>(std::string_view raw);

// The post modes in use, in one line: the bot's mode and the projects that
// differ from it ("shadow · 2 live").
struct PostModeSummary {
    std::string mode{};                     // the bot's mode as the bot reports it
    std::optional<std::string> otherMode{}; // the mode of the first project that differs
    std::vector<std::string> otherKeys{};   // the projects that differ, each once, in order

    // `projects` are (key, effective mode) pairs; the first pair of a key decides.
    static PostModeSummary of(std::string mode,
                              const std::vector<std::pair<std::string, std::string>>& projects);

    // "shadow", or "shadow · 2 live".
    std::string text() const;
    // What the bot's mode means; with differing projects a second line names them.
    std::string tooltip() const;

    bool operator==(const PostModeSummary&) const = default;
};

namespace Labels {

// A project's own mode, else "podle bota (<global>)".
std::string projectPostMode(std::optional<PostMode> mode, std::string_view global);

// The hint beside the per-project mode picker.
const std::string& projectPostModeHint();

// "V režimu live jede: a." / "V režimu live jedou: a, b."
std::string projectsInMode(std::string_view mode, const std::vector<std::string>& keys);

} // namespace Labels

} // namespace tessaline
