// Model families: "opus", "sonnet" … the word that groups an alias or a full
// Claude model identifier. Pass-2 cost caps and the cost statistics beside
// them are keyed by it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessaline::ModelFamily {

// The family word of a model name, or absent when the name has none.
// The name is trimmed and lower-cased; a trailing bracket suffix such as
// "[1m]" is dropped. "claude-<letters>-…" gives <letters>; a name made only of
// ASCII letters is its own family ("opus", "sol"). Anything else has no family
// ("gpt-5-codex", "claude-opus", "claude-3-5-sonnet").
std::optional<std::string> of(std::string_view name);

// The family word, else the trimmed name, else "" for a blank name.
std::string budgetKey(std::string_view name);

} // namespace tessaline::ModelFamily
