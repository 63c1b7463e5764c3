// Edits shared by the settings writer and the per-project model overrides.
#pragma once

#include "core/config_document.h"
#include "core/json_value.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace tessaline::OverrideDocument {

inline JSONValue jsonForm(const std::string& text) {
    return JSONValue::string(text);
}
inline JSONValue jsonForm(double number) {
    return JSONValue::fromDouble(number);
}

// NaN and the infinities have no JSON form: an edit that would write one is
// left out, so the file keeps the value it holds.
inline bool writable(double number) {
    return std::isfinite(number);
}
template <class T> bool writable(const T&) {
    return true;
}
template <class T> bool writable(const std::optional<T>& value) {
    return !value || writable(*value);
}

// The edit of one optional key: nothing when the values are equal, else one
// edit at `path` with the new value, or removing the key when the new value is
// absent (an absent value never becomes null in the file). A value that is
// not writable gives no edit.
template <class Model, class T>
ConfigChangeSet optionalChanges(const Model& now, const Model& old, std::optional<T> Model::*field,
                                const JSONValue::Path& path) {
    const std::optional<T>& next = now.*field;
    if (next == old.*field) return {};
    if (!next) return {ConfigChange{path, std::nullopt}};
    if (!writable(*next)) return {};
    return {ConfigChange{path, jsonForm(*next)}};
}

// Pass-2 cost caps by budget key, as the settings and the overrides hold them.
using Budgets = std::map<std::string, double>;

// Merges the numbers of the object at `path` into `budgets`, members in
// document order (a repeated key ends with its last number); members of other
// kinds, and a value at `path` that is not an object, add nothing.
void readBudgets(const JSONValue& document, const JSONValue::Path& path, Budgets& budgets);

// Sets each entry of `now` that `old` lacks or holds with another number, in
// key order (entries that are not writable are left out); with
// `removeDropped`, then removes the keys of `old` that `now` lacks, in key order.
ConfigChangeSet budgetChanges(const JSONValue::Path& path, const Budgets& now, const Budgets& old,
                              bool removeDropped);

// The document without the key at `path`, and without the objects on the way
// that this left empty — except the top-level one (path[0]), which always stays.
// A key repeated on the way is followed (and pruned) in every member with it.
JSONValue removingAndPruning(const JSONValue::Path& path, const JSONValue& document);

} // namespace tessaline::OverrideDocument
