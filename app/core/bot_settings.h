// The settings part of the bot's config.json as a typed value: every field is
// bound to one path of object keys and has a default. Settings are read over a
// configuration tree and written back as the list of changed fields only.
#pragma once

#include "core/config_document.h"
#include "core/forge.h"
#include "core/json_value.h"
#include "core/post_mode.h"
#include "core/provider_usage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct ModelOverride;
struct CodexOverride;

struct BotSettings {
    // A daily window of local times such as "08:00"; taken and written as is.
    struct ActiveHours {
        std::string start;
        std::string end;

        // An object whose first "start" and first "end" members are strings.
        static std::optional<ActiveHours> from(const JSONValue& json);
        // {"start": …, "end": …}
        JSONValue json() const;
        bool operator==(const ActiveHours&) const = default;
    };

    // Pass-2 cost caps in USD by budget key (a model family or a model name).
    using BudgetMap = std::map<std::string, double>;

    // The value kinds a field can hold: `read` gives absent when the JSON value
    // does not fit (the field then keeps its value), `json` the value's JSON form.
    // Specialised below for every kind and for std::optional of each.
    template <class T> struct ConfigValue;

    // The fields, in the order of the field table and of every change set.
    std::string mode = "shadow";                            // post.mode
    bool approve = true;                                    // post.approve
    std::optional<std::int64_t> fiveHourPct = 80;           // daemon.usageCaps.fiveHourPct
    std::optional<std::int64_t> sevenDayPct = 85;           // daemon.usageCaps.sevenDayPct
    std::optional<std::int64_t> maxReviewsPerDay = 100;     // daemon.maxReviewsPerDay
    std::optional<double> weeklyBudgetUsd;                  // daemon.weeklyBudgetUsd
    std::int64_t quietPeriodMin = 15;                       // filter.quietPeriodMin
    std::int64_t concurrency = 2;                           // daemon.concurrency
    std::int64_t maxPerTick = 3;                            // daemon.maxPerTick
    bool waitForPipeline = true;                            // filter.waitForPipeline
    bool skipDrafts = true;                                 // filter.skipDrafts
    bool reviewOwnMrs = false;                              // filter.reviewOwnMrs
    bool autoRereview = false;                              // filter.autoRereview
    ReviewScope scope = ReviewScope::all;                   // filter.scope
    std::optional<ActiveHours> activeHours;                 // daemon.activeHours
    std::string pass1Model = "sonnet";                      // claude.pass1.model
    std::string pass1Effort = "xhigh";                      // claude.pass1.effort
    double pass1BudgetUsd = 6;                              // claude.pass1.budgetUsd
    double pass1SoftTimeoutMin = 30;                        // claude.pass1.softTimeoutMin
    double pass1HardTimeoutMin = 35;                        // claude.pass1.hardTimeoutMin
    std::string pass2ModelDefault = "sonnet";               // claude.pass2.modelDefault
    std::string pass2ModelOnP2 = "opus";                    // claude.pass2.modelOnP2
    std::optional<std::string> pass2ModelDelta;             // claude.pass2.modelDelta (omittable)
    std::string pass2Effort = "xhigh";                      // claude.pass2.effort
    BudgetMap pass2BudgetsUsd{{"opus", 12}, {"sonnet", 8}}; // claude.pass2.budgetUsd
    double pass2SoftTimeoutMin = 40;                        // claude.pass2.softTimeoutMin
    double pass2HardTimeoutMin = 45;                        // claude.pass2.hardTimeoutMin
    bool allowDocker = false;                               // claude.allowDocker
    bool allowAgentTool = false;                            // claude.allowAgentTool
    bool humanReviewEnabled = false;                        // humanReview.enabled
    std::optional<std::int64_t> humanReviewMaxFiles = 30;   // humanReview.maxFiles
    Provider provider = Provider::claude;                   // provider
    std::string codexPass1Model = "sol";                    // codex.pass1.model
    std::string codexPass1Effort = "xhigh";                 // codex.pass1.effort
    double codexPass1SoftTimeoutMin = 30;                   // codex.pass1.softTimeoutMin
    double codexPass1HardTimeoutMin = 35;                   // codex.pass1.hardTimeoutMin
    std::string codexPass2Model = "sol";                    // codex.pass2.model
    std::string codexPass2Effort = "xhigh";                 // codex.pass2.effort
    double codexPass2SoftTimeoutMin = 40;                   // codex.pass2.softTimeoutMin
    double codexPass2HardTimeoutMin = 45;                   // codex.pass2.hardTimeoutMin
    std::optional<std::int64_t> codexFiveHourPct = 80;      // daemon.usageCaps.codex.fiveHourPct
    std::optional<std::int64_t> codexSevenDayPct = 85;      // daemon.usageCaps.codex.sevenDayPct

    bool operator==(const BotSettings&) const = default;

    // The bot's built-in settings (concurrency 2 …); the same as BotSettings{}.
    static const BotSettings& defaults();

    // The defaults with every field read from a configuration tree (such as the
    // "config" object of `status --json`). Never throws.
    static BotSettings parse(const JSONValue& config);

    // A copy with every field that the document holds in a usable form read
    // from it; a value of the wrong kind leaves the field as it was.
    BotSettings applying(const JSONValue& document) const;

    // The settings a project with this override uses (model_override.h).
    BotSettings applying(const ModelOverride& models) const;
    BotSettings applying(const CodexOverride& models) const;

    // One entry of the field table.
    struct Field {
        JSONValue::Path path;
        // Only for pass2ModelDelta: an absent value removes the key instead
        // of writing null.
        bool omittable = false;
        // Sets the field from the document's value at `path` when it fits.
        std::function<void(BotSettings& settings, const JSONValue& document)> read;
        // The field's part of the change set from `old` to `now`.
        std::function<ConfigChangeSet(const BotSettings& now, const BotSettings& old)> changes;
        // Back to the default when the document has any value at `path`
        // (null too); the budget map resets only the keys the document names.
        std::function<void(BotSettings& settings, const JSONValue& document)> reset;
    };

    // The 42 fields in order; built once.
    static const std::vector<Field>& fields();

    // The edits that turn `old` into these settings, in field order: a changed
    // value is set (null for a cleared optional), a cleared pass2ModelDelta is
    // removed, budget entries are set in key order and never removed. A NaN or
    // an infinity has no JSON form: it gives no edit and the file keeps its value.
    ConfigChangeSet changes(const BotSettings& old) const;

    // The document with changes(original) applied; everything else keeps its
    // value, its literal form and its place.
    JSONValue apply(const JSONValue& document, const BotSettings& original) const;

    // ---- Usage caps and pass-2 budgets ----

    // One usage cap as the cap editors show it.
    struct Cap {
        struct Range {
            std::int64_t lowerBound = 0;
            std::int64_t upperBound = 0;
            bool operator==(const Range&) const = default;
        };

        std::optional<std::int64_t> BotSettings::*keyPath = nullptr;
        std::string title;
        std::string unit;
        Range range;
        std::int64_t step = 1;
        std::vector<std::int64_t> presets;

        // The default of the field, or the lower bound when the default is none:
        // the value a cap takes when it is switched on.
        std::int64_t fallback() const;
        bool operator==(const Cap&) const = default;
    };

    static const Cap& fiveHourCap();
    static const Cap& sevenDayCap();
    static const Cap& dailyCap();
    static const Cap& codexFiveHourCap();
    static const Cap& codexSevenDayCap();

    // The cap of a provider's 5-hour or weekly window; none for other windows.
    static const Cap* cap(ProviderUsage::Window::Kind kind, Provider provider);

    // The active hours offered when the window is switched on: 08:00–18:00.
    static ActiveHours officeHours();

    // The budget key of a model: its trimmed name when that is one of
    // `budgetKeys`, else ModelFamily::budgetKey (family, trimmed name or "").
    static std::string capKey(std::string_view model, const std::set<std::string>& budgetKeys);
    // The same over the keys of pass2BudgetsUsd.
    std::string capKey(std::string_view model) const;

    // pass2ModelDelta, or pass2ModelOnP2 when there is none.
    std::string effectivePass2ModelDelta() const;
    // Default, on-P2 and re-review model of pass 2, repeats kept.
    std::vector<std::string> pass2Models() const;
    // The distinct non-empty budget keys of pass2Models(), in that order.
    std::vector<std::string> pass2CapKeys() const;
    // The map's number for the key, else the largest in the map, else the
    // largest of the default map.
    double pass2Budget(std::string_view key) const;

    // Gives every pass-2 key the map lacks the largest number in the map (the
    // default map's largest when the map is empty).
    void ensureCaps();
    // Removes budget keys that `since` did not have and no pass-2 model uses.
    void dropUnusedNewCaps(const BotSettings& since);
};

// ---- Value kinds ----

template <> struct BotSettings::ConfigValue<std::string> {
    static std::optional<std::string> read(const JSONValue& json);
    static JSONValue json(const std::string& value);
};

template <> struct BotSettings::ConfigValue<bool> {
    static std::optional<bool> read(const JSONValue& json);
    static JSONValue json(bool value);
};

// A whole number: the literal read as a double and rounded half away from
// zero; a value beyond the 64-bit range does not fit.
template <> struct BotSettings::ConfigValue<std::int64_t> {
    static std::optional<std::int64_t> read(const JSONValue& json);
    static JSONValue json(std::int64_t value);
};

template <> struct BotSettings::ConfigValue<double> {
    static std::optional<double> read(const JSONValue& json);
    static JSONValue json(double value);
};

template <> struct BotSettings::ConfigValue<BotSettings::ActiveHours> {
    static std::optional<ActiveHours> read(const JSONValue& json) { return ActiveHours::from(json); }
    static JSONValue json(const ActiveHours& value) { return value.json(); }
};

// Enumerations: a string equal to a raw value, case-sensitively.
template <class E> struct RawValueConfigValue {
    static std::optional<E> read(const JSONValue& json) {
        auto text = json.stringPtr();
        return text ? fromRaw<E>(*text) : std::nullopt;
    }
    static JSONValue json(E value) { return JSONValue::string(std::string(rawValue(value))); }
};

template <> struct BotSettings::ConfigValue<Provider> : RawValueConfigValue<Provider> {};
template <> struct BotSettings::ConfigValue<ReviewScope> : RawValueConfigValue<ReviewScope> {};
template <> struct BotSettings::ConfigValue<PostMode> : RawValueConfigValue<PostMode> {};

// An optional: JSON null reads as none (the outer optional holds an empty
// one); a value that fits reads as that value; anything else does not fit.
// None is written as null.
template <class T> struct BotSettings::ConfigValue<std::optional<T>> {
    static std::optional<std::optional<T>> read(const JSONValue& json) {
        if (json.isNull()) return std::optional<T>{};
        if (auto value = ConfigValue<T>::read(json)) return std::optional<T>{std::move(*value)};
        return std::nullopt;
    }
    static JSONValue json(const std::optional<T>& value) {
        return value ? ConfigValue<T>::json(*value) : JSONValue::null();
    }
};

} // namespace tessaline
