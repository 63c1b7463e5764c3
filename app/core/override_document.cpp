#include "core/override_document.h"

namespace tessaline::OverrideDocument {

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
