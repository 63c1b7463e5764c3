// Typed member lookups for the readers of the bot's answers: the first member
// with the key, and a member of another JSON type counts as missing.
#pragma once

#include "core/json_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

inline std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member != nullptr ? member->stringValue() : std::nullopt;
}

inline std::optional<bool> boolMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member != nullptr ? member->boolValue() : std::nullopt;
}

// Integral numbers below 2^53 in magnitude.
inline std::optional<std::int64_t> intMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member != nullptr ? member->intValue() : std::nullopt;
}

} // namespace tessaline
