#include "core/override_document.h"

namespace tessaline::OverrideDocument {

namespace {

JSONValue::Path joined(const JSONValue::Path& path, const std::string& key) {
    JSONValue::Path keyPath = path;
    keyPath.push_back(key);
    return keyPath;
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
        if (!writable(number)) continue;
        changes.push_back({joined(path, key), JSONValue::fromDouble(number)});
    }
    if (removeDropped) {
        for (const auto& entry : old)
            if (!now.contains(entry.first)) changes.push_back({joined(path, entry.first), std::nullopt});
    }
    return changes;
}

JSONValue removingAndPruning(const JSONValue::Path& path, const JSONValue& document) {
    JSONValue result = document.removing(path);
    if (path.empty()) return result;
    JSONValue::Path parent(path.begin(), path.end() - 1);
    while (parent.size() >= 2) {
        const std::optional<JSONValue> value = result.valueAt(parent);
        if (!value || !value->isObject() || !value->members()->empty()) break;
        result = result.removing(parent);
        parent.pop_back();
    }
    return result;
}

} // namespace tessaline::OverrideDocument
