// Edits shared by the settings writer and the per-project model overrides.
#pragma once

#include "core/config_document.h"
#include "core/json_value.h"

#include <optional>
#include <string>

namespace tessaline::OverrideDocument {

inline JSONValue jsonForm(const std::string& text) {
    return JSONValue::string(text);
}
inline JSONValue jsonForm(double number) {
    return JSONValue::fromDouble(number);
}

// The edit of one optional key: nothing when the values are equal, else one
// edit at `path` with the new value, or removing the key when the new value is
// absent (an absent value never becomes null in the file).
template <class Model, class T>
ConfigChangeSet optionalChanges(const Model& now, const Model& old, std::optional<T> Model::*field,
                                const JSONValue::Path& path) {
    const std::optional<T>& next = now.*field;
    if (next == old.*field) return {};
    if (!next) return {ConfigChange{path, std::nullopt}};
    return {ConfigChange{path, jsonForm(*next)}};
}

// The document without the key at `path`, and without the objects on the way
// that this left empty — except the top-level one (path[0]), which always stays.
JSONValue removingAndPruning(const JSONValue::Path& path, const JSONValue& document);

} // namespace tessaline::OverrideDocument
