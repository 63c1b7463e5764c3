// Typed member lookups for the readers of the bot's answers: the first member
// with the key, and a member of another JSON type counts as missing.
#pragma once

#include "core/date.h"
#include "core/json_value.h"
#include "core/text.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// A view into the object's document (valid while the document lives).
inline JSONText stringViewMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member != nullptr ? member->stringPtr() : JSONText();
}

inline std::optional<std::string> stringMember(const JSONValue& object, std::string_view key) {
    if (auto text = stringViewMember(object, key)) return std::string(*text);
    return std::nullopt;
}

// Absent for a missing object too.
inline std::optional<std::string> stringMember(const JSONValue* object, std::string_view key) {
    return object != nullptr ? stringMember(*object, key) : std::nullopt;
}

// The text trimmed of white space; absent when blank.
inline std::optional<std::string> nonBlankMember(const JSONValue& object, std::string_view key) {
    auto text = stringViewMember(object, key);
    return text ? nonBlank(*text) : std::nullopt;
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

inline std::optional<double> doubleMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member != nullptr ? member->doubleValue() : std::nullopt;
}

// A string in ISO 8601 form.
inline std::optional<Date> dateMember(const JSONValue& object, std::string_view key) {
    auto text = stringViewMember(object, key);
    return text ? ISODate::parse(*text) : std::nullopt;
}

// The items of an array member; tests false when missing or no array.
inline JSONItemRange arrayMember(const JSONValue& object, std::string_view key) {
    const JSONValue* member = object.find(key);
    return member != nullptr ? member->items() : JSONItemRange();
}

// The string items of an array member in order (others skipped); absent when
// the member is missing or no array.
inline std::optional<std::vector<std::string>> stringsMember(const JSONValue& object, std::string_view key) {
    JSONItemRange items = arrayMember(object, key);
    if (!items) return std::nullopt;
    std::vector<std::string> texts;
    for (const JSONValue& item : items)
        if (auto text = item.stringPtr()) texts.emplace_back(*text);
    return texts;
}

} // namespace tessaline
