// Enumerations with raw text values: `rawValue(e)` gives the text,
// `fromRaw<E>(text)` reads it back (absent for any other text).
#pragma once

#include <optional>
#include <string_view>

namespace tessaline {

template <class E> std::optional<E> fromRaw(std::string_view raw);

} // namespace tessaline
