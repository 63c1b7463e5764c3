/*
 * Maps the bot's settings to and from its JSON configuration through one table, in which each
 * entry ties a member of BotSettings to a path and carries its own read, changes and reset
 * functions. applying runs the reads over a copy of the settings. changes runs the comparisons in
 * the same order and collects the edits, which apply hands to ConfigDocument. The second half
 * describes the usage caps and works out pass-2 budgets: a model name is turned into a budget key,
 * and the key is looked up in pass2BudgetsUsd.
 */
#include "core/bot_settings.h"

#include "core/model_family.h"
#include "core/override_document.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tessaline {

// ---- Value kinds ----

std::optional<std::string> BotSettings::ConfigValue<std::string>::read(const JSONValue& json) {
    return json.stringValue();
}

JSONValue BotSettings::ConfigValue<std::string>::json(const std::string& value) {
    return JSONValue::string(value);
}

std::optional<bool> BotSettings::ConfigValue<bool>::read(const JSONValue& json) {
    return json.boolValue();
}

JSONValue BotSettings::ConfigValue<bool>::json(bool value) {
    return JSONValue::boolean(value);
}

// Going through double means 2.5 reads as 3 and -2.5 as -3, and that whole numbers beyond 2^53 may
// lose their last digits.
std::optional<std::int64_t> BotSettings::ConfigValue<std::int64_t>::read(const JSONValue& json) {
    const std::optional<double> number = json.doubleValue();
    if (!number) return std::nullopt;
    const double rounded = std::round(*number); // halves away from zero
    // -2^63 ≤ rounded < 2^63; NaN fails both comparisons.
    if (!(rounded >= -9223372036854775808.0 && rounded < 9223372036854775808.0)) return std::nullopt;
    // Must stay behind the range check, because converting a double that does not fit the integer
    // type is undefined behaviour.
    return static_cast<std::int64_t>(rounded);
}

JSONValue BotSettings::ConfigValue<std::int64_t>::json(std::int64_t value) {
    return JSONValue::fromInt(value);
}

std::optional<double> BotSettings::ConfigValue<double>::read(const JSONValue& json) {
    return json.doubleValue();
}

JSONValue BotSettings::ConfigValue<double>::json(double value) {
    return JSONValue::fromDouble(value);
}

// Both ends are needed: an object with only one of them does not fit, and the field keeps its
// earlier window. The text is not checked to be a time.
std::optional<BotSettings::ActiveHours> BotSettings::ActiveHours::from(const JSONValue& json) {
    const JSONValue* start = json.find("start");
    const JSONValue* end = json.find("end");
    if (!start || !end || !start->isString() || !end->isString()) return std::nullopt;
    return ActiveHours{std::string(*start->stringPtr()), std::string(*end->stringPtr())};
}

JSONValue BotSettings::ActiveHours::json() const {
    return JSONValue::object({{"start", JSONValue::string(start)}, {"end", JSONValue::string(end)}});
}

// ---- The field table ----

namespace {

using Path = JSONValue::Path;
using Field = BotSettings::Field;

// A field whose change is its whole JSON form: set when the forms differ
// (numbers by their literal, so 6 and 6.0 are no change); a NaN or an
// infinity is never written.
template <class T> Field plainField(Path path, T BotSettings::*member) {
    using Kind = BotSettings::ConfigValue<T>;
    // The functions below capture the path and the member pointer by value, because they live on
    // in the static table after this call has returned.
    Field field;
    field.path = path;
    field.read = [path, member](BotSettings& settings, const JSONValue& document) {
        const std::optional<JSONValue> found = document.valueAt(path);
        if (!found) return;
        // For an optional member the value read is itself an optional, so JSON null passes this
        // test and clears the member, while a value that does not fit fails it and leaves the
        // member alone.
        if (auto value = Kind::read(*found)) settings.*member = std::move(*value);
    };
    field.changes = [path, member](const BotSettings& now, const BotSettings& old) -> ConfigChangeSet {
        // Tested before the JSON form is built, since a NaN or an infinity has none. No edit
        // results, even when the old value was an ordinary number.
        if (!OverrideDocument::writable(now.*member)) return {};
        JSONValue next = Kind::json(now.*member);
        if (next == Kind::json(old.*member)) return {};
        return {ConfigChange{path, std::move(next)}};
    };
    // The document only tells which fields to reset; its value is not read. A field it does not
    // name keeps its current value, not the default.
    field.reset = [path, member](BotSettings& settings, const JSONValue& document) {
        if (document.valueAt(path)) settings.*member = BotSettings::defaults().*member;
    };
    return field;
}

// pass2ModelDelta: read like any optional string, but none leaves the file by
// removal of the key.
Field omittableField(Path path, std::optional<std::string> BotSettings::*member) {
    // Reading and resetting stay those of a plain field; only the way changes are written is
    // replaced.
    Field field = plainField(path, member);
    field.omittable = true;
    field.changes = [path, member](const BotSettings& now, const BotSettings& old) {
        return OverrideDocument::optionalChanges(now, old, member, path);
    };
    return field;
}

// pass2BudgetsUsd: merged member by member on reading; on writing, new or
// changed entries in key order, and a removed entry stays in the file.
Field budgetMapField(Path path, BotSettings::BudgetMap BotSettings::*member) {
    Field field;
    field.path = path;
    field.read = [path, member](BotSettings& settings, const JSONValue& document) {
        OverrideDocument::readBudgets(document, path, settings.*member);
    };
    field.changes = [path, member](const BotSettings& now, const BotSettings& old) {
        return OverrideDocument::budgetChanges(path, now.*member, old.*member, false);
    };
    // If the document names "opus" and "x", "opus" goes back to its default of 12 and "x", which
    // has no default, is erased. A "sonnet" entry it does not name keeps its present number.
    field.reset = [path, member](BotSettings& settings, const JSONValue& document) {
        const std::optional<JSONValue> found = document.valueAt(path);
        // Anything but an object names no budget keys, so nothing is reset.
        if (!found || !found->isObject()) return;
        const BotSettings::BudgetMap& defaults = BotSettings::defaults().*member;
        BotSettings::BudgetMap& map = settings.*member;
        for (auto [entryKey, entryValue] : found->members()) {
            const std::string key(entryKey);
            const auto fallback = defaults.find(key);
            if (fallback != defaults.end())
                map[key] = fallback->second;
            else
                map.erase(key);
        }
    };
    return field;
}

// A member of BotSettings without a row here is not read by applying, not written by changes and
// has no reset. The order of the rows is the order of the edits in a change set, so moving a row
// reorders them.
std::vector<Field> makeFields() {
    using S = BotSettings;
    std::vector<Field> f;
    // Matches the number of rows below. It only avoids reallocation, so a wrong count would do no
    // harm.
    f.reserve(42);
    f.push_back(plainField({"post", "mode"}, &S::mode));
    f.push_back(plainField({"post", "approve"}, &S::approve));
    f.push_back(plainField({"daemon", "usageCaps", "fiveHourPct"}, &S::fiveHourPct));
    f.push_back(plainField({"daemon", "usageCaps", "sevenDayPct"}, &S::sevenDayPct));
    f.push_back(plainField({"daemon", "maxReviewsPerDay"}, &S::maxReviewsPerDay));
    f.push_back(plainField({"daemon", "weeklyBudgetUsd"}, &S::weeklyBudgetUsd));
    f.push_back(plainField({"filter", "quietPeriodMin"}, &S::quietPeriodMin));
    f.push_back(plainField({"daemon", "concurrency"}, &S::concurrency));
    f.push_back(plainField({"daemon", "maxPerTick"}, &S::maxPerTick));
    f.push_back(plainField({"filter", "waitForPipeline"}, &S::waitForPipeline));
    f.push_back(plainField({"filter", "skipDrafts"}, &S::skipDrafts));
    f.push_back(plainField({"filter", "reviewOwnMrs"}, &S::reviewOwnMrs));
    f.push_back(plainField({"filter", "autoRereview"}, &S::autoRereview));
    f.push_back(plainField({"filter", "scope"}, &S::scope));
    f.push_back(plainField({"daemon", "activeHours"}, &S::activeHours));
    f.push_back(plainField({"claude", "pass1", "model"}, &S::pass1Model));
    f.push_back(plainField({"claude", "pass1", "effort"}, &S::pass1Effort));
    f.push_back(plainField({"claude", "pass1", "budgetUsd"}, &S::pass1BudgetUsd));
    f.push_back(plainField({"claude", "pass1", "softTimeoutMin"}, &S::pass1SoftTimeoutMin));
    f.push_back(plainField({"claude", "pass1", "hardTimeoutMin"}, &S::pass1HardTimeoutMin));
    f.push_back(plainField({"claude", "pass2", "modelDefault"}, &S::pass2ModelDefault));
    f.push_back(plainField({"claude", "pass2", "modelOnP2"}, &S::pass2ModelOnP2));
    // The one field whose key is taken out of the file when the value is none, so it needs its own
    // builder.
    f.push_back(omittableField({"claude", "pass2", "modelDelta"}, &S::pass2ModelDelta));
    f.push_back(plainField({"claude", "pass2", "effort"}, &S::pass2Effort));
    // The only row that holds a map. It is merged key by key, so a document naming one budget
    // leaves the others in place.
    f.push_back(budgetMapField({"claude", "pass2", "budgetUsd"}, &S::pass2BudgetsUsd));
    f.push_back(plainField({"claude", "pass2", "softTimeoutMin"}, &S::pass2SoftTimeoutMin));
    f.push_back(plainField({"claude", "pass2", "hardTimeoutMin"}, &S::pass2HardTimeoutMin));
    f.push_back(plainField({"claude", "allowDocker"}, &S::allowDocker));
    f.push_back(plainField({"claude", "allowAgentTool"}, &S::allowAgentTool));
    f.push_back(plainField({"humanReview", "enabled"}, &S::humanReviewEnabled));
    f.push_back(plainField({"humanReview", "maxFiles"}, &S::humanReviewMaxFiles));
    f.push_back(plainField({"provider"}, &S::provider));
    f.push_back(plainField({"codex", "pass1", "model"}, &S::codexPass1Model));
    f.push_back(plainField({"codex", "pass1", "effort"}, &S::codexPass1Effort));
    f.push_back(plainField({"codex", "pass1", "softTimeoutMin"}, &S::codexPass1SoftTimeoutMin));
    f.push_back(plainField({"codex", "pass1", "hardTimeoutMin"}, &S::codexPass1HardTimeoutMin));
    f.push_back(plainField({"codex", "pass2", "model"}, &S::codexPass2Model));
    f.push_back(plainField({"codex", "pass2", "effort"}, &S::codexPass2Effort));
    f.push_back(plainField({"codex", "pass2", "softTimeoutMin"}, &S::codexPass2SoftTimeoutMin));
    f.push_back(plainField({"codex", "pass2", "hardTimeoutMin"}, &S::codexPass2HardTimeoutMin));
    // These caps sit in a "codex" object inside usageCaps, next to the Claude percentages, not
    // under the top-level "codex" key.
    f.push_back(plainField({"daemon", "usageCaps", "codex", "fiveHourPct"}, &S::codexFiveHourPct));
    f.push_back(plainField({"daemon", "usageCaps", "codex", "sevenDayPct"}, &S::codexSevenDayPct));
    return f;
}

} // namespace

const BotSettings& BotSettings::defaults() {
    // Built on the first call and shared from then on, so references to it stay valid while the
    // program runs.
    static const BotSettings settings{};
    return settings;
}

const std::vector<BotSettings::Field>& BotSettings::fields() {
    static const std::vector<Field> table = makeFields();
    return table;
}

BotSettings BotSettings::parse(const JSONValue& config) {
    return defaults().applying(config);
}

// Works on a copy and reads each field independently, so one value that does not fit does not stop
// the rest. A document holding only daemon.concurrency 4 changes that single field.
BotSettings BotSettings::applying(const JSONValue& document) const {
    BotSettings settings = *this;
    for (const Field& field : fields())
        field.read(settings, document);
    return settings;
}

// Equal settings give an empty set, and so does a field that differs only by a number with no JSON
// form.
ConfigChangeSet BotSettings::changes(const BotSettings& old) const {
    ConfigChangeSet all;
    for (const Field& field : fields()) {
        ConfigChangeSet part = field.changes(*this, old);
        // The entries are moved because part is dropped at the end of each round.
        all.insert(all.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
    }
    return all;
}

// `original` should be the settings the edit started from. Only differences from it are written,
// so if concurrency went from 2 to 4 and the document has meanwhile got another maxPerTick, that
// number stays.
JSONValue BotSettings::apply(const JSONValue& document, const BotSettings& original) const {
    return ConfigDocument::applying(document, changes(original));
}

// ---- Usage caps and pass-2 budgets ----

namespace {

// Copied into each window cap when that cap is first asked for, so the caps must not be requested
// before the globals of this file are initialised.
const std::vector<std::int64_t> windowPresets{50, 60, 70, 80, 85, 90, 95, 100};

// The map must not be empty, because its first entry is read before the loop. Starting from that
// entry instead of 0 keeps the result one of the map's own numbers.
double largestIn(const BotSettings::BudgetMap& map) {
    double largest = map.begin()->second;
    for (const auto& entry : map)
        largest = std::max(largest, entry.second);
    return largest;
}

// The largest of the map, or of the default map when the map is empty.
double fillValue(const BotSettings::BudgetMap& map) {
    const BotSettings::BudgetMap& fallback = BotSettings::defaults().pass2BudgetsUsd;
    if (!map.empty()) return largestIn(map);
    // The default map holds 12 and 8, so an empty map gives 12; the 0 only covers a default map
    // without entries.
    return fallback.empty() ? 0 : largestIn(fallback);
}

} // namespace

// keyPath must point to a member, although it starts out null. For the five-hour cap this gives
// 80; a default of none would give the lower bound, 1.
std::int64_t BotSettings::Cap::fallback() const {
    const std::optional<std::int64_t>& value = defaults().*keyPath;
    return value ? *value : range.lowerBound;
}

const BotSettings::Cap& BotSettings::fiveHourCap() {
    static const Cap cap{&BotSettings::fiveHourPct, "5h okno předplatného", " %", {1, 100}, 5, windowPresets};
    return cap;
}

const BotSettings::Cap& BotSettings::sevenDayCap() {
    static const Cap cap{
        &BotSettings::sevenDayPct, "Týdenní okno předplatného", " %", {1, 100}, 5, windowPresets};
    return cap;
}

const BotSettings::Cap& BotSettings::dailyCap() {
    static const Cap cap{&BotSettings::maxReviewsPerDay, "Max. review za den", "/den", {1, 1000}, 5,
                         {5, 10, 20, 50, 100, 200, 500}};
    return cap;
}

const BotSettings::Cap& BotSettings::codexFiveHourCap() {
    static const Cap cap{&BotSettings::codexFiveHourPct, "5h okno Codexu", " %", {1, 100}, 5, windowPresets};
    return cap;
}

const BotSettings::Cap& BotSettings::codexSevenDayCap() {
    static const Cap cap{
        &BotSettings::codexSevenDayPct, "Týdenní okno Codexu", " %", {1, 100}, 5, windowPresets};
    return cap;
}

// The pointer refers to a static cap, so it stays valid and is not the caller's to delete. Every
// provider other than Claude gets the Codex caps.
const BotSettings::Cap* BotSettings::cap(ProviderUsage::Window::Kind kind, Provider provider) {
    const bool claude = provider == Provider::claude;
    switch (kind) {
    case ProviderUsage::Window::Kind::fiveHour:
        return claude ? &fiveHourCap() : &codexFiveHourCap();
    case ProviderUsage::Window::Kind::weekly:
        return claude ? &sevenDayCap() : &codexSevenDayCap();
    case ProviderUsage::Window::Kind::other:
        return nullptr;
    }
    // Reached only by a value that is none of the cases above.
    return nullptr;
}

BotSettings::ActiveHours BotSettings::officeHours() {
    return ActiveHours{"08:00", "18:00"};
}

namespace {

// `keys` is a set of budget keys or the budget map itself.
template <class Keys> std::string budgetKeyAmong(std::string_view model, const Keys& keys) {
    std::string name = trimmed(model);
    // An exact entry wins over the family, so a single model can have its own cap beside that of
    // its family. The key returned below need not be in the map at all.
    if (!name.empty() && keys.contains(name)) return name;
    return ModelFamily::budgetKey(model);
}

} // namespace

std::string BotSettings::capKey(std::string_view model, const std::set<std::string>& budgetKeys) {
    return budgetKeyAmong(model, budgetKeys);
}

std::string BotSettings::capKey(std::string_view model) const {
    return budgetKeyAmong(model, pass2BudgetsUsd);
}

std::string BotSettings::effectivePass2ModelDelta() const {
    // Only a missing value falls back. A delta model set to an empty string is returned as it is.
    return pass2ModelDelta.value_or(pass2ModelOnP2);
}

std::vector<std::string> BotSettings::pass2Models() const {
    return {pass2ModelDefault, pass2ModelOnP2, effectivePass2ModelDelta()};
}

// With the defaults the models are "sonnet", "opus" and again "opus", because there is no delta
// model, and the keys are "sonnet" and "opus". A linear search is enough for three models and
// keeps their order.
std::vector<std::string> BotSettings::pass2CapKeys() const {
    std::vector<std::string> keys;
    for (const std::string& model : pass2Models()) {
        std::string key = capKey(model);
        if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) continue;
        keys.push_back(std::move(key));
    }
    return keys;
}

// Takes a budget key as capKey returns it, not a raw model name. With {"opus": 12, "sonnet": 8},
// "sonnet" gives 8 and a key not in the map gives 12. ensureCaps stores that same number, so
// filling in the caps does not change the budget reported.
double BotSettings::pass2Budget(std::string_view key) const {
    const auto found = pass2BudgetsUsd.find(std::string(key));
    if (found != pass2BudgetsUsd.end()) return found->second;
    return fillValue(pass2BudgetsUsd);
}

void BotSettings::ensureCaps() {
    const double fill = fillValue(pass2BudgetsUsd);
    // The key list is complete before the first insertion. This matters because capKey looks at
    // the keys of the map being filled.
    for (std::string& key : pass2CapKeys())
        pass2BudgetsUsd.try_emplace(std::move(key), fill);
}

// Meant to follow ensureCaps once the models are chosen: a cap added for a model that was then
// given up again is removed. It has to run before changes, which would otherwise write the entry
// to the file and never take it out.
void BotSettings::dropUnusedNewCaps(const BotSettings& since) {
    // Taken before anything is erased, because the keys in the map decide how a model name is
    // resolved.
    const std::vector<std::string> used = pass2CapKeys();
    std::erase_if(pass2BudgetsUsd, [&](const auto& entry) {
        // An entry that `since` already had stays even when no model uses it, so caps set up
        // earlier are not lost.
        return !since.pass2BudgetsUsd.contains(entry.first) &&
               std::find(used.begin(), used.end(), entry.first) == used.end();
    });
}

} // namespace tessaline
