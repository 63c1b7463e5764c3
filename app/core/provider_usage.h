// A model provider's subscription windows (5-hour, weekly, others): how much of
// each is used and when it resets, from the status report or the usage ledger.
#pragma once

#include "core/date.h"
#include "core/forge.h"
#include "core/json_value.h"
#include "core/raw_value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

struct UsageEntry;

// Where the pace of a window's use so far leads: to the cap at an instant
// before the window resets, or to the reset without reaching the cap.
struct UsageOutlook {
    struct Reaches {
        Date at;
        bool operator==(const Reaches&) const = default;
    };
    struct LastsUntilReset {
        bool operator==(const LastsUntilReset&) const = default;
    };

    std::variant<Reaches, LastsUntilReset> value = LastsUntilReset{};

    bool operator==(const UsageOutlook&) const = default;

    static UsageOutlook reaches(Date at) { return {Reaches{at}}; }
    static UsageOutlook lastsUntilReset() { return {LastsUntilReset{}}; }

    // The instant the cap is reached; absent for lastsUntilReset.
    std::optional<Date> reachedAt() const;
};

struct ProviderUsage {
    struct Window {
        enum class Kind { fiveHour, weekly, other };

        Kind kind = Kind::other;
        // The window's length in minutes.
        std::optional<std::int64_t> durationMins;
        // Percentage used, as measured: not rounded, not clamped. Always finite
        // and small enough to round to a 64-bit integer when read by a reader.
        double usedPct = 0;
        std::optional<Date> resetsAt;

        // One window object of the bot ("kind", "durationMins", "usedPct",
        // "resetsAt"). Absent without a usable "usedPct": a non-number, a
        // literal that does not read, or a value too large to show.
        static std::optional<Window> from(const JSONValue& json);

        // "<kind>-<durationMins>", nothing after the dash without a length.
        std::string id() const;
        // usedPct rounded to the nearest integer, halves away from zero;
        // saturates instead of overflowing, NaN gives 0.
        std::int64_t shownPct() const;
        // 100 - shownPct, limited to 0…100.
        std::int64_t shownLeftPct() const;

        // The window has a reset time and it is not later than the date.
        bool hasReset(Date at) const;
        // The share of the window gone by at the date (0 to 1), for a window
        // with a length of at least a minute that resets after the date.
        std::optional<double> elapsedShare(Date at) const;
        // At the pace from the window's start to the measurement, where use
        // reaches `cap` per cent. Absent when nothing is used yet, the cap is
        // already reached, the window's length or reset is unknown, the reset
        // is not after the measurement, or less than 5 % of the window had
        // gone by: too little to judge a pace.
        std::optional<UsageOutlook> outlook(std::int64_t cap, Date measuredAt) const;

        bool operator==(const Window&) const = default;
    };

    Provider provider = Provider::claude;
    std::optional<Date> measuredAt;
    // In the order the source gives them; never empty when built by a reader.
    std::vector<Window> windows;

    // The "usageByProvider" member of the status report: the members "claude"
    // and "codex", each read by from(); providers without usable windows are
    // left out. Absent or not an object gives an empty map.
    static std::map<Provider, ProviderUsage> parseAll(const std::optional<JSONValue>& json);

    // One provider object ("measuredAt", "windows"); absent when it is not an
    // object or no window is usable.
    static std::optional<ProviderUsage> from(const std::optional<JSONValue>& json, Provider provider);

    // The usage of one line of usage.jsonl, from its "after" side, else its
    // "before" side; measuredAt is the line's time and reset texts are
    // resolved against it.
    static std::optional<ProviderUsage> fromLedgerRow(const JSONValue& row, Provider provider,
                                                      Date measuredAt);

    // Claude's 5-hour and weekly windows of an entry's latest reading.
    static std::optional<ProviderUsage> fromClaudeEntry(const UsageEntry& entry);

    // The first window of that kind.
    std::optional<Window> window(Window::Kind kind) const;

    bool operator==(const ProviderUsage&) const = default;
};

std::string_view rawValue(ProviderUsage::Window::Kind kind);
// Exactly "fiveHour", "weekly" or "other".
template <>
std::optional<ProviderUsage::Window::Kind> fromRaw<ProviderUsage::Window::Kind>(std::string_view raw);

} // namespace tessaline
