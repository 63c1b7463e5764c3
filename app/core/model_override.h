// A watched project's own model settings for Claude Code ("claude") and Codex
// ("codex"), stored in the project's entry of config.json under the same key
// paths as the global settings. A field that is absent uses the global value.
#pragma once

#include "core/bot_settings.h"
#include "core/config_document.h"
#include "core/json_value.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// One field of an override, bound to its key path inside the project entry.
template <class Model> struct OverrideField {
    JSONValue::Path path;
    // Sets the field from the entry when the value there fits (a string for a
    // text, a readable number for a double); anything else leaves it alone.
    std::function<void(const JSONValue& entry, Model& model)> read;
    // The edits that turn the old field into the new one.
    std::function<ConfigChangeSet(const Model& now, const Model& old)> changes;
};

struct ModelOverride {
    std::optional<std::string> pass1Model;        // claude.pass1.model
    std::optional<std::string> pass1Effort;       // claude.pass1.effort
    std::optional<double> pass1BudgetUsd;         // claude.pass1.budgetUsd
    std::optional<double> pass1SoftTimeoutMin;    // claude.pass1.softTimeoutMin
    std::optional<double> pass1HardTimeoutMin;    // claude.pass1.hardTimeoutMin
    std::optional<std::string> pass2ModelDefault; // claude.pass2.modelDefault
    std::optional<std::string> pass2ModelOnP2;    // claude.pass2.modelOnP2
    std::optional<std::string> pass2ModelDelta;   // claude.pass2.modelDelta
    std::optional<std::string> pass2Effort;       // claude.pass2.effort
    BotSettings::BudgetMap pass2BudgetsUsd;       // claude.pass2.budgetUsd (empty: no cap of its own)
    std::optional<double> pass2SoftTimeoutMin;    // claude.pass2.softTimeoutMin
    std::optional<double> pass2HardTimeoutMin;    // claude.pass2.hardTimeoutMin

    bool operator==(const ModelOverride&) const = default;

    // The 12 fields in order; built once.
    static const std::vector<OverrideField<ModelOverride>>& fields();

    // Absent unless the entry is an object whose first "claude" member is an
    // object; an empty "claude" object reads as a present, empty override.
    static std::optional<ModelOverride> read(const JSONValue& entry);

    // The entry with `next` written over `old` (the override read from this
    // entry before editing): absent `next` removes the whole "claude" object;
    // otherwise only changed keys are set or removed (emptied objects below
    // "claude" go with them) and every other member keeps its place and form.
    static JSONValue write(const std::optional<ModelOverride>& next, const std::optional<ModelOverride>& old,
                           const JSONValue& entry);

    // Adds the pass-2 cap keys that the project's effective settings use but
    // do not budget, each with the budget those settings give it.
    void ensureCaps(const BotSettings& global);

    // ---- The caps of the project's model editor ----

    // Where a shown cap comes from: the project sets it, the global settings
    // do, or neither (the value is computed and written on saving).
    enum class CapOrigin { own, inherited, derived };

    // A cost cap as the project's editor shows it.
    struct ShownCap {
        double value = 0; // USD, the cap that applies
        CapOrigin origin = CapOrigin::own;
        std::optional<double> inherited; // the global value, none when the global settings lack it

        // The project's own cap can give way to the global one.
        bool canReset() const { return origin == CapOrigin::own && inherited.has_value(); }
        bool operator==(const ShownCap&) const = default;
    };

    // The pass-1 cap: own when set, else the global one.
    ShownCap pass1Cap(const BotSettings& global) const;
    // The pass-2 cap of a budget key; `effective` is the global settings with
    // this override applied.
    ShownCap pass2Cap(std::string_view key, const BotSettings& global, const BotSettings& effective) const;
    // The delta model the project inherits: the global one when set, else the
    // effective model for serious findings.
    static std::string inheritedPass2ModelDelta(const BotSettings& global, const BotSettings& effective);

    // None clears the project's own cap.
    void setPass1Cap(std::optional<double> value);
    // None removes the key.
    void setPass2Cap(std::optional<double> value, std::string_view key);
    // Removes the budget keys that neither the override as last saved has nor
    // the project's effective pass-2 models use.
    void dropUnusedNewCaps(const std::optional<ModelOverride>& saved, const BotSettings& global);
};

struct CodexOverride {
    std::optional<std::string> pass1Model;     // codex.pass1.model
    std::optional<std::string> pass1Effort;    // codex.pass1.effort
    std::optional<double> pass1SoftTimeoutMin; // codex.pass1.softTimeoutMin
    std::optional<double> pass1HardTimeoutMin; // codex.pass1.hardTimeoutMin
    std::optional<std::string> pass2Model;     // codex.pass2.model
    std::optional<std::string> pass2Effort;    // codex.pass2.effort
    std::optional<double> pass2SoftTimeoutMin; // codex.pass2.softTimeoutMin
    std::optional<double> pass2HardTimeoutMin; // codex.pass2.hardTimeoutMin

    bool operator==(const CodexOverride&) const = default;

    // The 8 fields in order; built once.
    static const std::vector<OverrideField<CodexOverride>>& fields();

    // As ModelOverride::read with the "codex" member.
    static std::optional<CodexOverride> read(const JSONValue& entry);
    // As ModelOverride::write with the "codex" member.
    static JSONValue write(const std::optional<CodexOverride>& next, const std::optional<CodexOverride>& old,
                           const JSONValue& entry);
};

} // namespace tessaline
