/*
 * Reads numeric caps out of a JSON document, turns the difference between two sets of them into
 * edits, and deletes a key along with objects left empty above it. No document is changed in
 * place: the edits come back as a change set, and pruning returns a new value.
 */
#include "core/override_document.h"

namespace tessaline::OverrideDocument {

namespace {

JSONValue::Path joined(const JSONValue::Path& path, const std::string& key) {
    JSONValue::Path keyPath = path;
    keyPath.push_back(key);
    return keyPath;
}

// The receiver without the members at the path that are empty objects (at
// every member with the path's key on each level); `removed` tells whether
// there were any.
JSONValue removingEmpty(const JSONValue& receiver, const JSONValue::Path& path, std::size_t index,
                        bool& removed) {
    // A missing key or a non-object on the way ends the descent: the value comes back unchanged
    // and `removed` is not touched.
    if (index == path.size() || !receiver.isObject() || !receiver.find(path[index])) return receiver;
    const std::string& key = path[index];
    JSONValue::Members list;
    for (auto [memberKey, value] : receiver.members()) {
        if (memberKey != key) {
            list.push_back(JSONMember{std::string(memberKey), value});
        } else if (index + 1 < path.size()) {
            list.push_back(JSONMember{key, removingEmpty(value, path, index + 1, removed)});
        } else if (value.isObject() && value.members().empty()) {
            removed = true;
        } else {
            list.push_back(JSONMember{key, value});
        }
    }
    return JSONValue::object(list);
}

} // namespace

void readBudgets(const JSONValue& document, const JSONValue::Path& path, Budgets& budgets) {
    const std::optional<JSONValue> found = document.valueAt(path);
    if (!found || !found->isObject()) return;
    for (auto [key, value] : found->members()) {
        if (auto number = value.doubleValue()) budgets[std::string(key)] = *number;
    }
}

ConfigChangeSet budgetChanges(const JSONValue::Path& path, const Budgets& now, const Budgets& old,
                              bool removeDropped) {
    ConfigChangeSet changes;
    for (const auto& [key, number] : now) { // std::map: ascending byte order
        const auto previous = old.find(key);
        if (previous != old.end() && previous->second == number) continue;
        // NaN differs even from itself, so it passes the comparison above and has to be stopped
        // here.
        if (!writable(number)) continue;
        changes.push_back({joined(path, key), JSONValue::fromDouble(number)});
    }
    if (removeDropped) {
        // A key whose new number was not writable is still in `now`, so it is not removed here.
        for (const auto& entry : old)
            if (!now.contains(entry.first)) changes.push_back({joined(path, entry.first), std::nullopt});
    }
    return changes;
}

JSONValue removingAndPruning(const JSONValue::Path& path, const JSONValue& document) {
    JSONValue result = document.removing(path);
    if (path.empty()) return result;
    JSONValue::Path parent(path.begin(), path.end() - 1);
    // Works from the deepest object up, since a parent can become empty only once its child is
    // gone. For the path a, b, c it tries a.b, then stops with one element left, which keeps the
    // top-level object.
    while (parent.size() >= 2) {
        bool removed = false;
        JSONValue pruned = removingEmpty(result, parent, 0, removed);
        if (!removed) break;
        result = std::move(pruned);
        parent.pop_back();
    }
    return result;
}

} // namespace tessaline::OverrideDocument
