/*
 * Binds each override field to its key path through a table of read and change functions, and
 * drives one generic reader and one generic writer from that table, so both providers follow the
 * same rules. Reading fills a model field by field; writing compares two models and applies only
 * the resulting edits to the entry. Effective settings use the same writer: an override is written
 * into an empty object and handed to BotSettings as JSON. The cap methods work on an override in
 * memory and measure it against global or effective settings.
 */
#include "core/model_override.h"

#include "core/override_document.h"

#include <algorithm>
#include <utility>

namespace tessaline {

namespace {

using Path = JSONValue::Path;

// The second parameter is only a tag: its type picks the overload that fits the member, and the
// pointer is never read.
std::optional<std::string> overrideValue(const JSONValue& json, const std::optional<std::string>*) {
    return json.stringValue();
}
std::optional<double> overrideValue(const JSONValue& json, const std::optional<double>*) {
    return json.doubleValue();
}

// Both functions capture the path and the member pointer by value, because the field lives on in a
// static table after this call has returned.
template <class Model, class T>
OverrideField<Model> optionalField(Path path, std::optional<T> Model::*member) {
    OverrideField<Model> field;
    field.path = path;
    field.read = [path, member](const JSONValue& entry, Model& model) {
        const std::optional<JSONValue> found = entry.valueAt(path);
        if (!found) return;
        // A value of the wrong kind yields nothing here, so in a freshly made model it ends up the
        // same as an absent key.
        if (auto value = overrideValue(*found, &(model.*member))) model.*member = std::move(*value);
    };
    field.changes = [path, member](const Model& now, const Model& old) {
        return OverrideDocument::optionalChanges(now, old, member, path);
    };
    return field;
}

template <class Model> OverrideField<Model> budgetField(Path path, BotSettings::BudgetMap Model::*member) {
    OverrideField<Model> field;
    field.path = path;
    field.read = [path, member](const JSONValue& entry, Model& model) {
        OverrideDocument::readBudgets(entry, path, model.*member);
    };
    field.changes = [path, member](const Model& now, const Model& old) {
        return OverrideDocument::budgetChanges(path, now.*member, old.*member, true);
    };
    return field;
}

template <class Model> std::optional<Model> readOverride(const std::string& top, const JSONValue& entry) {
    const JSONValue* object = entry.find(top);
    if (!object || !object->isObject()) return std::nullopt;
    Model model;
    for (const auto& field : Model::fields())
        field.read(entry, model);
    return model;
}

template <class Model>
JSONValue writeOverride(const std::string& top, const std::optional<Model>& next,
                        const std::optional<Model>& old, const JSONValue& entry) {
    if (!next) return entry.removing({top});
    JSONValue result = entry;
    // Without this, an override that sets no field would produce no edit and would read back as no
    // override at all. With it, an entry {} becomes {"claude": {}} before the fields are applied.
    if (!old) result = result.setting({top}, JSONValue::object());
    // With no old override the comparison runs against an empty model, so whatever `next` sets
    // counts as a change.
    const Model base = old.value_or(Model{});
    for (const auto& field : Model::fields()) {
        // Each edit works on the result of the one before it; an edit without a value stands for
        // removing its key.
        for (const ConfigChange& change : field.changes(*next, base)) {
            result = change.value ? result.setting(change.path, *change.value)
                                  : OverrideDocument::removingAndPruning(change.path, result);
        }
    }
    return result;
}

} // namespace

// ---- Claude ----

const std::vector<OverrideField<ModelOverride>>& ModelOverride::fields() {
    using M = ModelOverride;
    // This table is the only link between the members and the JSON: a member without a row here
    // would be neither read nor written, and so would not reach the effective settings either.
    static const std::vector<OverrideField<M>> table{
        optionalField<M>({"claude", "pass1", "model"}, &M::pass1Model),
        optionalField<M>({"claude", "pass1", "effort"}, &M::pass1Effort),
        optionalField<M>({"claude", "pass1", "budgetUsd"}, &M::pass1BudgetUsd),
        optionalField<M>({"claude", "pass1", "softTimeoutMin"}, &M::pass1SoftTimeoutMin),
        optionalField<M>({"claude", "pass1", "hardTimeoutMin"}, &M::pass1HardTimeoutMin),
        optionalField<M>({"claude", "pass2", "modelDefault"}, &M::pass2ModelDefault),
        optionalField<M>({"claude", "pass2", "modelOnP2"}, &M::pass2ModelOnP2),
        optionalField<M>({"claude", "pass2", "modelDelta"}, &M::pass2ModelDelta),
        optionalField<M>({"claude", "pass2", "effort"}, &M::pass2Effort),
        budgetField<M>({"claude", "pass2", "budgetUsd"}, &M::pass2BudgetsUsd),
        optionalField<M>({"claude", "pass2", "softTimeoutMin"}, &M::pass2SoftTimeoutMin),
        optionalField<M>({"claude", "pass2", "hardTimeoutMin"}, &M::pass2HardTimeoutMin),
    };
    return table;
}

std::optional<ModelOverride> ModelOverride::read(const JSONValue& entry) {
    return readOverride<ModelOverride>("claude", entry);
}

JSONValue ModelOverride::write(const std::optional<ModelOverride>& next,
                               const std::optional<ModelOverride>& old, const JSONValue& entry) {
    return writeOverride("claude", next, old, entry);
}

void ModelOverride::ensureCaps(const BotSettings& global) {
    // Taken once, before the loop adds keys. If the models use "opus" and "sonnet" and the
    // effective settings budget only "opus", just "sonnet" is added.
    const BotSettings effective = global.applying(*this);
    for (const std::string& key : effective.pass2CapKeys()) {
        if (effective.pass2BudgetsUsd.contains(key)) continue;
        pass2BudgetsUsd[key] = effective.pass2Budget(key);
    }
}

ModelOverride::ShownCap ModelOverride::pass1Cap(const BotSettings& global) const {
    return ShownCap{pass1BudgetUsd.value_or(global.pass1BudgetUsd),
                    pass1BudgetUsd ? CapOrigin::own : CapOrigin::inherited, global.pass1BudgetUsd};
}

ModelOverride::ShownCap ModelOverride::pass2Cap(std::string_view key, const BotSettings& global,
                                                const BotSettings& effective) const {
    const std::string name(key);
    const auto globalValue = global.pass2BudgetsUsd.find(name);
    ShownCap cap;
    // The effective settings give the value in all three cases; the origin worked out below only
    // labels it. A key in the project's map is own even when the global map has it too, and a key
    // in neither map is derived.
    cap.value = effective.pass2Budget(key);
    if (globalValue != global.pass2BudgetsUsd.end()) cap.inherited = globalValue->second;
    cap.origin = pass2BudgetsUsd.contains(name) ? CapOrigin::own
                 : cap.inherited                ? CapOrigin::inherited
                                                : CapOrigin::derived;
    return cap;
}

// The delta model is looked up in `global` because `effective` already includes the project's own
// choice, which would then be reported as inherited.
std::string ModelOverride::inheritedPass2ModelDelta(const BotSettings& global, const BotSettings& effective) {
    return global.pass2ModelDelta ? *global.pass2ModelDelta : effective.pass2ModelOnP2;
}

void ModelOverride::setPass1Cap(std::optional<double> value) {
    pass1BudgetUsd = value;
}

void ModelOverride::setPass2Cap(std::optional<double> value, std::string_view key) {
    if (value) {
        pass2BudgetsUsd[std::string(key)] = *value;
    } else {
        pass2BudgetsUsd.erase(std::string(key));
    }
}

void ModelOverride::dropUnusedNewCaps(const std::optional<ModelOverride>& saved, const BotSettings& global) {
    const std::vector<std::string> used = global.applying(*this).pass2CapKeys();
    // A saved key stays even when no model uses it any more. If "opus" was saved, "sonnet" was
    // added while editing and the models now use only "haiku", then "opus" stays and "sonnet"
    // goes.
    std::erase_if(pass2BudgetsUsd, [&](const auto& entry) {
        if (saved && saved->pass2BudgetsUsd.contains(entry.first)) return false;
        return std::find(used.begin(), used.end(), entry.first) == used.end();
    });
}

// ---- Codex ----

const std::vector<OverrideField<CodexOverride>>& CodexOverride::fields() {
    using M = CodexOverride;
    // Codex has a single pass-2 model and no cost caps, so every row here is a plain optional
    // field.
    static const std::vector<OverrideField<M>> table{
        optionalField<M>({"codex", "pass1", "model"}, &M::pass1Model),
        optionalField<M>({"codex", "pass1", "effort"}, &M::pass1Effort),
        optionalField<M>({"codex", "pass1", "softTimeoutMin"}, &M::pass1SoftTimeoutMin),
        optionalField<M>({"codex", "pass1", "hardTimeoutMin"}, &M::pass1HardTimeoutMin),
        optionalField<M>({"codex", "pass2", "model"}, &M::pass2Model),
        optionalField<M>({"codex", "pass2", "effort"}, &M::pass2Effort),
        optionalField<M>({"codex", "pass2", "softTimeoutMin"}, &M::pass2SoftTimeoutMin),
        optionalField<M>({"codex", "pass2", "hardTimeoutMin"}, &M::pass2HardTimeoutMin),
    };
    return table;
}

std::optional<CodexOverride> CodexOverride::read(const JSONValue& entry) {
    return readOverride<CodexOverride>("codex", entry);
}

JSONValue CodexOverride::write(const std::optional<CodexOverride>& next,
                               const std::optional<CodexOverride>& old, const JSONValue& entry) {
    return writeOverride("codex", next, old, entry);
}

// ---- Effective settings of a project ----

BotSettings BotSettings::applying(const ModelOverride& models) const {
    // With no old override and an empty entry, the writer produces a fragment holding just the
    // fields this override sets, which the JSON overload then lays over these settings.
    return applying(ModelOverride::write(models, std::nullopt, JSONValue::object()));
}

BotSettings BotSettings::applying(const CodexOverride& models) const {
    return applying(CodexOverride::write(models, std::nullopt, JSONValue::object()));
}

} // namespace tessaline
