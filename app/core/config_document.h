// config.json as text and as the tree the app edits, and the edits themselves.
#pragma once

#include "core/json_value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// One edit of config.json: set the value at a path of object keys, or remove
// the key at the path when there is no value.
struct ConfigChange {
    JSONValue::Path path;
    std::optional<JSONValue> value;
    bool operator==(const ConfigChange&) const = default;
};

using ConfigChangeSet = std::vector<ConfigChange>;

namespace ConfigDocument {

// The file's text → its tree. Throws JSONParseError: every error of the JSON
// reader unchanged, and "the config file must contain a JSON object" (offset 0)
// for a document that is not an object.
JSONValue parse(std::string_view text);

// The pretty text of the tree (two-space indentation, members in document
// order) and one final line feed.
std::string render(const JSONValue& document);

// Applies the changes in order: a value is set at its path (missing objects are
// created, an existing member keeps its place, a new member goes to the end of
// its object); no value removes the first member with the last key, leaving the
// objects around it even when they become empty.
JSONValue applying(const JSONValue& document, const ConfigChangeSet& changes);

} // namespace ConfigDocument

} // namespace tessaline
