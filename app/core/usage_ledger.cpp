/*
 * Turns ledger lines into usage figures along two paths. UsageEntry reduces a line to a pair of
 * whole-number readings, from which the spend of review batches is summed; fromLedgerRow builds
 * full windows with parsed reset times for the latest usage. Both accept or skip a line through
 * lineTime and providerOf, and both understand a windows form ("beforeReading", "afterReading")
 * beside a legacy form ("before", "after"). Reset texts are parsed against the time of their own
 * line. Finding the newest line relies on the rows being in file order, as the searches run from
 * the end.
 */
#include "core/usage_ledger.h"

#include "core/reset_time.h"

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>

namespace tessaline {

namespace {

using Kind = ProviderUsage::Window::Kind;

// The two windows the ledger follows, with their lengths and legacy keys.
struct GuardedWindow {
    Kind kind;
    // Stands in when a windows element gives no duration; legacy windows take it in each case, as
    // that form has no length.
    std::int64_t defaultMinutes;
    std::string_view pctKey;
    std::string_view resetKey;
};

// legacyWindows returns its windows in this order. The lengths are 5 hours and 7 days in minutes,
// and fromClaudeEntry repeats them, so change both together.
constexpr std::array<GuardedWindow, 2> guardedTable{{
    {Kind::fiveHour, 300, "fiveHourPct", "fiveHourResetsAt"},
    {Kind::weekly, 10080, "sevenDayPct", "sevenDayResetsAt"},
}};

// Two reset times closer than this belong to the same window.
constexpr auto sameWindowTolerance = std::chrono::seconds(1800);

// 2^63: rounded values at or beyond it in magnitude do not fit a 64-bit integer.
constexpr double int64Bound = 9223372036854775808.0;

// Returns a copy, which lets UsageReading::from treat a missing member and a value of the wrong
// type alike.
std::optional<JSONValue> member(const JSONValue& json, std::string_view key) {
    const JSONValue* value = json.find(key);
    return value ? std::optional<JSONValue>(*value) : std::nullopt;
}

std::optional<std::string> textMember(const JSONValue& json, std::string_view key) {
    const JSONValue* value = json.find(key);
    if (!value || !value->isString()) return std::nullopt;
    return std::string(*value->stringPtr());
}

std::optional<Date> lineTime(const JSONValue& row) {
    const JSONValue* ts = row.find("ts");
    if (!ts || !ts->isString()) return std::nullopt;
    return ISODate::parse(std::string_view(*ts->stringPtr()));
}

// The provider a line belongs to; absent when the line is to be skipped.
std::optional<Provider> providerOf(const JSONValue& row) {
    const JSONValue* provider = row.find("provider");
    // A line that names no provider counts as Claude's, while a provider of another type or an
    // unknown name causes a skip, so foreign figures are not booked to Claude.
    if (!provider || provider->isNull()) return Provider::claude;
    if (!provider->isString()) return std::nullopt;
    const std::string_view text = *provider->stringPtr();
    if (text == "claude") return Provider::claude;
    if (text == "codex") return Provider::codex;
    return std::nullopt;
}

// The windows form of one side ("beforeReading", "afterReading") as Claude's
// two windows: the first "fiveHour" and the first "weekly" element, both with
// a whole-number "usedPct".
std::optional<UsageReading> readingFromWindows(const JSONValue* json) {
    if (!json || !json->isObject()) return std::nullopt;
    const JSONValue* windows = json->find("windows");
    if (!windows || !windows->isArray()) return std::nullopt;

    struct Found {
        std::int64_t pct;
        std::optional<std::string> resetsAt;
    };
    auto find = [&](std::string_view kind) -> std::optional<Found> {
        for (const JSONValue& element : *windows->items()) {
            if (!element.isObject()) continue;
            const JSONValue* elementKind = element.find("kind");
            if (!elementKind || !elementKind->isString() || *elementKind->stringPtr() != kind) continue;
            const JSONValue* used = element.find("usedPct");
            std::optional<std::int64_t> pct = used ? used->intValue() : std::nullopt;
            // The first element of the kind decides. If its percentage is unusable the search ends
            // here, even when a later element of that kind has a good one.
            if (!pct) return std::nullopt;
            return Found{*pct, textMember(element, "resetsAt")};
        }
        return std::nullopt;
    };
    // One missing window discards the whole windows form for this side, and readingOf then falls
    // back to the legacy form.
    std::optional<Found> fiveHour = find("fiveHour");
    if (!fiveHour) return std::nullopt;
    std::optional<Found> weekly = find("weekly");
    if (!weekly) return std::nullopt;
    return UsageReading{fiveHour->pct, fiveHour->resetsAt, weekly->pct, weekly->resetsAt};
}

std::string readingKey(std::string_view side) {
    std::string key(side);
    key += "Reading";
    return key;
}

// One side of a line: the windows form's percentages when it is usable, with
// the legacy form's reset texts where it has them; else the legacy form.
std::optional<UsageReading> readingOf(const JSONValue& row, std::string_view side) {
    std::optional<UsageReading> legacy = UsageReading::from(member(row, side));
    std::optional<UsageReading> windows = readingFromWindows(row.find(readingKey(side)));
    if (!windows) return legacy;
    UsageReading reading = *windows;
    // The legacy texts count only if UsageReading::from accepted the legacy side, which takes both
    // percentages; otherwise the texts of the windows form stay. Each window is decided
    // separately.
    if (legacy && legacy->fiveHourResetsAt) reading.fiveHourResetsAt = legacy->fiveHourResetsAt;
    if (legacy && legacy->sevenDayResetsAt) reading.sevenDayResetsAt = legacy->sevenDayResetsAt;
    return reading;
}

// Null for a kind outside the table, which makes guardedWindows leave that window out.
const GuardedWindow* guardedRow(Kind kind) {
    for (const GuardedWindow& row : guardedTable)
        if (row.kind == kind) return &row;
    return nullptr;
}

// The 5-hour and weekly windows of a side's windows form, with default lengths.
// A window without an ISO reset time takes the legacy side's reset text, and
// failing that its own "resetsAt" read as a reset text.
std::vector<ProviderUsage::Window> guardedWindows(const JSONValue* reading, const JSONValue* legacy,
                                                  Date readAt) {
    // Unlike readingFromWindows, this accepts a side with just one of the two windows, and a bad
    // element costs only itself.
    std::vector<ProviderUsage::Window> result;
    if (!reading) return result;
    const JSONValue* windows = reading->find("windows");
    if (!windows || !windows->isArray()) return result;
    for (const JSONValue& element : *windows->items()) {
        std::optional<ProviderUsage::Window> window = ProviderUsage::Window::from(element);
        if (!window) continue;
        const GuardedWindow* row = guardedRow(window->kind);
        if (!row) continue;
        if (!window->durationMins) window->durationMins = row->defaultMinutes;
        if (!window->resetsAt && legacy)
            if (auto text = textMember(*legacy, row->resetKey))
                window->resetsAt = ResetTime::parse(*text, readAt);
        // Still empty if the legacy text was missing or did not parse, so the element's own text
        // gets its turn. If that fails too, the window is kept without a reset time.
        if (!window->resetsAt)
            if (auto text = textMember(element, "resetsAt"))
                window->resetsAt = ResetTime::parse(*text, readAt);
        result.push_back(std::move(*window));
    }
    return result;
}

// The legacy form's windows; fractional percentages are allowed here.
std::vector<ProviderUsage::Window> legacyWindows(const JSONValue& legacy, Date readAt) {
    std::vector<ProviderUsage::Window> result;
    if (!legacy.isObject()) return result;
    for (const GuardedWindow& row : guardedTable) {
        const JSONValue* used = legacy.find(row.pctKey);
        std::optional<double> pct = used ? used->doubleValue() : std::nullopt;
        // Converting a double outside the 64-bit range to an integer is undefined in C++, so such
        // a percentage, like NaN or infinity, drops its window here. The other window is still
        // read.
        if (!pct || !std::isfinite(*pct) || std::fabs(std::round(*pct)) >= int64Bound) continue;
        ProviderUsage::Window window;
        window.kind = row.kind;
        window.durationMins = row.defaultMinutes;
        window.usedPct = *pct;
        if (auto text = textMember(legacy, row.resetKey)) window.resetsAt = ResetTime::parse(*text, readAt);
        result.push_back(window);
    }
    return result;
}

// Clamps instead of wrapping. A sum can overflow only when both operands have the same sign, so
// the sign of `b` alone tells which limit to return.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum;
    if (!__builtin_add_overflow(a, b, &sum)) return sum;
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

// Subtracts the earlier from the later time, so the argument order does not matter. Resets at
// 15:00 and 15:20 match; 15:00 and 15:30 do not, as the limit itself is excluded.
bool sameWindow(Date a, Date b) {
    return (a > b ? a - b : b - a) < sameWindowTolerance;
}

// Sums what the entries used of one window; the member pointers select which window, so the same
// code serves both. The newest reading fixes the current window by its reset time, and entries
// that ended in another window are passed over.
std::optional<WindowSpend> spend(const std::vector<UsageEntry>& entries, std::int64_t UsageReading::*pct,
                                 std::optional<std::string> UsageReading::*resetsAt) {
    std::optional<Date> reference;
    bool found = false;
    for (auto it = entries.rbegin(); it != entries.rend() && !found; ++it) {
        if (auto latest = it->latest()) {
            // Set before parsing, so the newest reading settles the matter: if its reset text
            // cannot be read, the result is absent and no older reading takes its place.
            found = true;
            reference = ResetTime::parse((*latest).*resetsAt, it->ts);
        }
    }
    if (!reference) return std::nullopt;

    WindowSpend total;
    for (const UsageEntry& entry : entries) {
        // Growth needs both sides. An entry with a single reading adds nothing here, though it may
        // have supplied the reference above.
        if (!entry.before || !entry.after) continue;
        std::optional<Date> after = ResetTime::parse((*entry.after).*resetsAt, entry.ts);
        if (!after || !sameWindow(*after, *reference)) continue;
        std::optional<Date> before = ResetTime::parse((*entry.before).*resetsAt, entry.ts);
        std::int64_t afterPct = (*entry.after).*pct;
        // Without a comparable reading from before, the full percentage counts: a batch that
        // starts at 90 in the old window and ends at 5 in the new one adds 5.
        std::int64_t added = afterPct;
        if (before && sameWindow(*before, *reference)) {
            // Both readings are whole numbers below 2^53, so the difference fits.
            std::int64_t grown = afterPct - (*entry.before).*pct;
            // In the same window only growth counts: 40 to 46 adds 6, and 46 to 45 adds 0 so that
            // a drop does not cancel the use of other batches.
            added = grown > 0 ? grown : 0;
        }
        total.pct = saturatingAdd(total.pct, added);
        // Jobs are counted for each entry that ended in this window, even when it added no
        // percentage points.
        total.jobCount = saturatingAdd(total.jobCount, entry.jobCount);
    }
    return total;
}

} // namespace

std::optional<UsageReading> UsageReading::from(const std::optional<JSONValue>& json) {
    if (!json || !json->isObject()) return std::nullopt;
    const JSONValue* fiveHour = json->find("fiveHourPct");
    const JSONValue* sevenDay = json->find("sevenDayPct");
    std::optional<std::int64_t> fiveHourPct = fiveHour ? fiveHour->intValue() : std::nullopt;
    std::optional<std::int64_t> sevenDayPct = sevenDay ? sevenDay->intValue() : std::nullopt;
    // Half a reading is refused, because a missing percentage would otherwise look like 0.
    if (!fiveHourPct || !sevenDayPct) return std::nullopt;
    return UsageReading{*fiveHourPct, textMember(*json, "fiveHourResetsAt"), *sevenDayPct,
                        textMember(*json, "sevenDayResetsAt")};
}

// Only the time and the provider are required. A missing label, reading or job list leaves its
// field empty or zero, and the entry is still returned.
std::optional<UsageEntry> UsageEntry::from(const JSONValue& json) {
    std::optional<Date> ts = lineTime(json);
    if (!ts) return std::nullopt;
    std::optional<Provider> provider = providerOf(json);
    if (!provider) return std::nullopt;
    UsageEntry entry;
    entry.ts = *ts;
    entry.provider = *provider;
    entry.label = textMember(json, "label").value_or("");
    entry.before = readingOf(json, "before");
    entry.after = readingOf(json, "after");
    // Only the length of the list matters; its elements are not looked at.
    if (const JSONValue* jobs = json.find("jobs"); jobs && jobs->isArray())
        entry.jobCount = static_cast<std::int64_t>(jobs->items()->size());
    return entry;
}

std::optional<UsageReading> UsageEntry::latest() const {
    return after ? after : before;
}

std::optional<UsageEntry::Batch> UsageEntry::batch() const {
    // A line without a label still yields a batch, with an empty label.
    if (label == "gate") return std::nullopt;
    return Batch{label, jobCount};
}

std::optional<ProviderUsage> ProviderUsage::fromLedgerRow(const JSONValue& row, Provider provider,
                                                          Date measuredAt) {
    // The side measured last is tried first, and "before" serves only if "after" has neither
    // usable windows nor a legacy value.
    for (std::string_view side : {std::string_view("after"), std::string_view("before")}) {
        const JSONValue* legacy = row.find(side);
        std::vector<Window> windows = guardedWindows(row.find(readingKey(side)), legacy, measuredAt);
        if (windows.empty() && legacy && !legacy->isNull()) {
            windows = legacyWindows(*legacy, measuredAt);
            // A legacy value that is present but unusable ends the search, so the figures from
            // before the batch are not passed off as those after it.
            if (windows.empty()) return std::nullopt;
        }
        if (!windows.empty()) return ProviderUsage{provider, measuredAt, std::move(windows)};
    }
    return std::nullopt;
}

// Does not look at the entry's provider and labels the result as Claude's, so callers must pass
// one of Claude's entries.
std::optional<ProviderUsage> ProviderUsage::fromClaudeEntry(const UsageEntry& entry) {
    std::optional<UsageReading> reading = entry.latest();
    if (!reading) return std::nullopt;
    Window fiveHour{Window::Kind::fiveHour, 300, static_cast<double>(reading->fiveHourPct),
                    ResetTime::parse(reading->fiveHourResetsAt, entry.ts)};
    Window weekly{Window::Kind::weekly, 10080, static_cast<double>(reading->sevenDayPct),
                  ResetTime::parse(reading->sevenDayResetsAt, entry.ts)};
    return ProviderUsage{Provider::claude, entry.ts, {fiveHour, weekly}};
}

std::vector<UsageEntry> UsageLedger::entries(std::string_view text, Provider provider) {
    return entries(JSONValue::parseLines(text), provider);
}

std::vector<UsageEntry> UsageLedger::entries(const std::vector<JSONValue>& rows, Provider provider) {
    std::vector<UsageEntry> result;
    // Keeps the order of the rows, which reviewSpend needs to find the newest reading.
    for (const JSONValue& row : rows)
        if (auto entry = UsageEntry::from(row); entry && entry->provider == provider)
            result.push_back(std::move(*entry));
    return result;
}

std::map<Provider, ProviderUsage> UsageLedger::latestReadings(const std::vector<JSONValue>& rows) {
    std::map<Provider, ProviderUsage> result;
    std::set<Provider> seen;
    // Two is the number of providers providerOf can return. If it learns another, this limit must
    // grow, or the walk may stop before reaching that provider's line.
    for (auto it = rows.rbegin(); it != rows.rend() && seen.size() < 2; ++it) {
        std::optional<Date> ts = lineTime(*it);
        if (!ts) continue;
        std::optional<Provider> provider = providerOf(*it);
        // The provider is marked as seen before its usage is read. If its newest dated line has no
        // usable windows, it is missing from the result and no older line stands in.
        if (!provider || !seen.insert(*provider).second) continue;
        if (auto usage = ProviderUsage::fromLedgerRow(*it, *provider, *ts))
            result.emplace(*provider, std::move(*usage));
    }
    return result;
}

ReviewSpend UsageLedger::reviewSpend(const std::vector<UsageEntry>& entries) {
    // Each window gets its own reference, so one may be absent while the other has a sum.
    return ReviewSpend{spend(entries, &UsageReading::fiveHourPct, &UsageReading::fiveHourResetsAt),
                       spend(entries, &UsageReading::sevenDayPct, &UsageReading::sevenDayResetsAt)};
}

} // namespace tessaline
