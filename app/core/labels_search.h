// Czech texts of the merge-request search in the popover.
#pragma once

#include <string>
#include <string_view>

namespace tessaline::Labels {

// The prompt of the search field.
inline constexpr std::string_view searchPrompt = "Hledat MR: číslo, název, autor, projekt";

// The open tab has no match; `elsewhere`: another tab has some (the popover
// lists those tabs after the text).
std::string searchNothingHere(bool elsewhere);

} // namespace tessaline::Labels
