/*
 * Covers the way of the configuration from text to tree, through edits and back to text; the
 * functions keep no state.
 */
#include "core/config_document.h"

namespace tessaline::ConfigDocument {

JSONValue parse(std::string_view text) {
    JSONValue document = JSONValue::parse(text);
    if (!document.isObject()) throw JSONParseError("the config file must contain a JSON object", 0);
    return document;
}

std::string render(const JSONValue& document) {
    std::string text = document.serialized();
    text += '\n';
    return text;
}

JSONValue applying(const JSONValue& document, const ConfigChangeSet& changes) {
    JSONValue result = document;
    // Each change works on the result of the one before, so for the same path the last one wins.
    for (const ConfigChange& change : changes)
        result = change.value ? result.setting(change.path, *change.value) : result.removing(change.path);
    return result;
}

} // namespace tessaline::ConfigDocument
