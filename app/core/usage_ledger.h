// The bot's usage ledger, usage.jsonl: one line per measurement of the
// subscription windows around a batch of reviews. Read into entries, the latest
// usage of each provider, and the share of Claude's windows spent on reviews.
#pragma once

#include "core/date.h"
#include "core/forge.h"
#include "core/json_value.h"
#include "core/provider_usage.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// Claude's two windows on one side of a ledger line.
struct UsageReading {
    std::int64_t fiveHourPct = 0;
    // The raw reset texts (a reset text such as "3pm (Europe/Prague)", or an
    // ISO 8601 instant).
    std::optional<std::string> fiveHourResetsAt;
    std::int64_t sevenDayPct = 0;
    std::optional<std::string> sevenDayResetsAt;

    // A legacy reading ("fiveHourPct", "sevenDayPct" as whole numbers, both
    // required; "fiveHourResetsAt", "sevenDayResetsAt" when they are text).
    static std::optional<UsageReading> from(const std::optional<JSONValue>& json);

    bool operator==(const UsageReading&) const = default;
};

// One line of the ledger.
struct UsageEntry {
    struct Batch {
        std::string label;
        std::int64_t jobCount = 0;
        bool operator==(const Batch&) const = default;
    };

    Date ts;
    Provider provider = Provider::claude;
    // "tick" for the bot's periodic run, "gate" for a measurement outside any
    // batch; empty when the line has none.
    std::string label;
    std::optional<UsageReading> before;
    std::optional<UsageReading> after;
    std::int64_t jobCount = 0;

    // Absent without a readable "ts" or with a provider other than absent,
    // null, "claude" or "codex".
    static std::optional<UsageEntry> from(const JSONValue& json);

    // `after` when present, else `before`.
    std::optional<UsageReading> latest() const;
    // The batch the line measured; absent for a "gate" line.
    std::optional<Batch> batch() const;

    bool operator==(const UsageEntry&) const = default;
};

// Percentage points of one window used by review batches, and their jobs.
struct WindowSpend {
    std::int64_t pct = 0;
    std::int64_t jobCount = 0;
    bool operator==(const WindowSpend&) const = default;
};

// What the review batches used of Claude's current 5-hour and weekly windows.
struct ReviewSpend {
    std::optional<WindowSpend> fiveHour;
    std::optional<WindowSpend> sevenDay;
    bool operator==(const ReviewSpend&) const = default;
};

namespace UsageLedger {

// The entries of one provider, in file order. The text may be the tail of the
// file: lines that are not JSON (a line cut at the start) are skipped.
std::vector<UsageEntry> entries(std::string_view text, Provider provider);
std::vector<UsageEntry> entries(const std::vector<JSONValue>& rows, Provider provider);

// Each provider's usage from its newest line.
std::map<Provider, ProviderUsage> latestReadings(const std::vector<JSONValue>& rows);

// The review spend of one provider's entries (in file order) in the windows of
// its newest reading.
ReviewSpend reviewSpend(const std::vector<UsageEntry>& entries);

} // namespace UsageLedger

} // namespace tessaline
