/*
 * Builds a model catalog from the bot's JSON, looks models up by name and keeps the catalog in a
 * cache file. Parsing fills the typed fields and also stores the source document; saving writes
 * that document, so unknown keys survive, but a change made only to the typed fields is not saved.
 * parse throws on bad input, while load turns read and parse failures into an absent result. The
 * name lookups share find and its normalized comparison.
 */
#include "core/model_catalog.h"

#include "core/json_members.h"
#include "core/model_family.h"
#include "core/safe_file.h"
#include "core/text.h"

#include <system_error>
#include <utility>


namespace tessaline {

namespace {

std::string normalized(std::string_view name) {
    return lowercased(trimmed(name));
}

// A cache file is a few kilobytes; anything far beyond that is not ours.
constexpr std::size_t maxCacheSize = 16 * 1024 * 1024;

} // namespace

std::optional<ModelCatalog::Entry> ModelCatalog::Entry::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    std::optional<std::string> value = stringMember(json, "value");
    if (!value || value->empty()) return std::nullopt;

    Entry entry;
    // Set first, because the fallbacks below copy it.
    entry.value = std::move(*value);
    entry.resolvedModel = stringMember(json, "resolvedModel").value_or(entry.value);
    entry.displayName = stringMember(json, "displayName").value_or(entry.value);
    entry.description = stringMember(json, "description").value_or("");
    // stringMember gives nothing both for a missing key and for a value of another kind, so
    // presence is tested separately; otherwise an explicit null would be replaced by a derived
    // family.
    if (json.find("family") != nullptr)
        entry.family = stringMember(json, "family");
    else
        entry.family = ModelFamily::of(entry.resolvedModel);
    // Relies on the resolved model's fallback above: a lone value "opus" resolves to itself and is
    // no alias, while "opus" resolving to another id is one.
    entry.alias = boolMember(json, "alias").value_or(entry.value != entry.resolvedModel);
    if (const JSONValue* efforts = json.find("efforts"); efforts != nullptr && efforts->isArray()) {
        for (const JSONValue& effort : *efforts->items())
            if (effort.isString()) entry.efforts.push_back(*effort.stringValue());
    }
    entry.isDefault = boolMember(json, "isDefault").value_or(false);
    return entry;
}

ModelCatalog ModelCatalog::parse(const JSONValue& document) {
    const JSONValue* models = document.find("models");
    if (models == nullptr || !models->isArray())
        throw JSONParseError("model catalog without a models list", 0);

    ModelCatalog catalog;
    catalog.document = document;
    catalog.generatedAt = ISODate::parse(stringMember(document, "generatedAt"));
    // An absent provider compares unequal to the literal and so gives a Claude catalog.
    catalog.provider = stringMember(document, "provider") == "codex" ? Provider::codex : Provider::claude;
    catalog.claudeVersion = stringMember(document, "claudeVersion");
    catalog.codexVersion = stringMember(document, "cliVersion");
    for (const JSONValue& element : *models->items())
        if (auto entry = Entry::from(element)) catalog.models.push_back(std::move(*entry));
    return catalog;
}

ModelCatalog ModelCatalog::parse(std::string_view output) {
    return parse(JSONValue::parse(output));
}

std::optional<ModelCatalog> ModelCatalog::load(const std::string& path) {
    // Opened without blocking, a regular file only: a pipe or a device at
    // the cache's place reads as no cache instead of holding the start-up.
    std::optional<std::string> bytes;
    try {
        bytes = readFile(path, maxCacheSize);
    } catch (const FileAccessError&) {
        return std::nullopt;
    }
    // Checked before parsing, so that a damaged cache can't put invalid text into model names.
    if (!isValidUTF8(*bytes)) return std::nullopt;
    try {
        return parse(std::string_view(*bytes));
    } catch (const JSONParseError&) {
        // Handles malformed JSON and a missing models list alike, as parse throws the same type
        // for both.
        return std::nullopt;
    }
}

std::string ModelCatalog::serialized() const {
    return document.serialized() + "\n";
}

void ModelCatalog::save(const std::string& path) const {
    writeFileAtomically(path, serialized(), FileAccess::shared);
}

// Takes two passes so that a value beats a resolved model even further down the list. If the first
// entry is "opus" resolving to "m-1" and the second has the value "m-1", then "m-1" finds the
// second. The pointer refers into `models` and is valid only while that list stays unchanged.
const ModelCatalog::Entry* ModelCatalog::find(std::string_view name) const {
    const std::string wanted = normalized(name);
    // Entry::from accepts a value made of spaces, which normalizes to empty text; without this
    // check a blank name would match it.
    if (wanted.empty()) return nullptr;
    for (const Entry& entry : models)
        if (normalized(entry.value) == wanted) return &entry;
    for (const Entry& entry : models)
        if (normalized(entry.resolvedModel) == wanted) return &entry;
    return nullptr;
}

std::optional<ModelCatalog::Entry> ModelCatalog::entry(std::string_view name) const {
    // Returns a copy, which unlike the pointer from find may outlive the catalog.
    const Entry* found = find(name);
    return found != nullptr ? std::optional<Entry>(*found) : std::nullopt;
}

std::optional<std::vector<std::string>> ModelCatalog::efforts(std::string_view name) const {
    const Entry* found = find(name);
    return found != nullptr ? std::optional(found->efforts) : std::nullopt;
}

std::optional<ModelCatalog::Entry> ModelCatalog::defaultEntry() const {
    for (const Entry& entry : models)
        if (entry.isDefault) return entry;
    return std::nullopt;
}

// Two blank names match each other here, although find rejects a blank name.
bool ModelCatalog::matches(std::string_view a, std::string_view b) {
    return normalized(a) == normalized(b);
}

bool ModelCatalog::needsRefresh(std::optional<Date> lastSuccess, bool hasError, Date now, double interval) {
    if (!lastSuccess || hasError) return true;
    const double elapsed = secondsBetween(*lastSuccess, now);
    // With an interval of 300, 299 seconds elapsed is still fresh, 300 is not, and -5, a clock set
    // back, asks again at once.
    return elapsed < 0 || interval <= elapsed;
}

} // namespace tessaline
