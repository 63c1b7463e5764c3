// What the popover's usage section shows of the subscription windows: which
// providers it shows, the reset wordings of a Claude reading, when a reading
// is too old to trust, the note of each window and the display state of a
// window's row. The texts themselves are in labels_usage_windows.h.
#pragma once

#include "core/date.h"
#include "core/forge.h"
#include "core/provider_usage.h"
#include "core/usage_ledger.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

// The providers whose windows are shown, and those with usage data that are
// not shown (the popover offers to show them). Both in the order of Provider.
struct UsageProviders {
    // The user default holding the providers the user chose to show although
    // the configuration does not use them: raw values joined by ",".
    static constexpr std::string_view revealedDefaultsKey = "revealedUnusedProviders";

    std::vector<Provider> shown;
    std::vector<Provider> hidden;

    bool operator==(const UsageProviders&) const = default;

    // Pieces between commas, trimmed of blanks; unknown pieces are ignored.
    static std::set<Provider> parseRevealed(std::string_view text);
    // "claude,codex", "codex", "" …
    static std::string serialize(const std::set<Provider>& providers);

    // `inUse` is what the configuration uses (absent without a status
    // report). With it: the providers in use or revealed are shown, the other
    // measured ones hidden. Without it: the measured ones are shown, Claude
    // when none is, and nothing is hidden.
    static UsageProviders listing(const std::optional<std::set<Provider>>& inUse,
                                  const std::set<Provider>& revealed, const std::set<Provider>& measured);
};

namespace ClaudeResetText {

// The reading's reset texts by window kind (fiveHour, weekly), trimmed; blank
// or absent texts are left out.
std::map<ProviderUsage::Window::Kind, std::string> wordings(const UsageReading& reading);

// The instant a reset text names, read against the measurement time.
std::optional<Date> instant(const std::optional<std::string>& text, Date measuredAt);

} // namespace ClaudeResetText

namespace UsageFreshness {

// A reading older than six hours is stale.
inline constexpr double staleAfter = 21600;

// Strictly more than staleAfter seconds before now; never without a time.
bool isStale(const std::optional<Date>& measuredAt, Date now);

} // namespace UsageFreshness

// What a window's row notes besides its bar.
struct UsageWindowNote {
    // The use has reached the bot's cap; when the window resets.
    struct CapReached {
        std::optional<Date> resetsAt;
        bool operator==(const CapReached&) const = default;
    };
    // The window has reset since the reading was taken.
    struct ResetSinceMeasured {
        bool operator==(const ResetSinceMeasured&) const = default;
    };

    std::variant<CapReached, ResetSinceMeasured> value = ResetSinceMeasured{};

    bool operator==(const UsageWindowNote&) const = default;

    static UsageWindowNote capReached(std::optional<Date> resetsAt) { return {CapReached{resetsAt}}; }
    static UsageWindowNote resetSinceMeasured() { return {ResetSinceMeasured{}}; }

    bool isCapReached() const { return std::holds_alternative<CapReached>(value); }
    bool isResetSinceMeasured() const { return std::holds_alternative<ResetSinceMeasured>(value); }

    // A reset that has passed comes first (the reading no longer tells
    // anything), then a reached cap; absent otherwise.
    static std::optional<UsageWindowNote> of(const ProviderUsage::Window& window,
                                             std::optional<std::int64_t> cap, Date now);
};

// The display state of one window's row. `cap` is the bot's usage cap for the
// window's kind in per cent, absent when none applies.
struct UsageRowState {
    std::optional<UsageWindowNote> note; // absent for a stale reading
    bool outdated = false;               // reset since the reading, stale or not
    bool reached = false;                // cap reached and the reading is fresh
    std::optional<std::int64_t> cap;
    double left = 0;                     // share left, from the rounded percentage
    std::optional<double> reserve;       // share above the cap that the bot leaves alone
    std::optional<double> evenLeft;      // weekly only: share left now at an even pace up to the cap
    std::optional<UsageOutlook> outlook; // weekly only

    bool operator==(const UsageRowState&) const = default;

    UsageRowState() = default;
    UsageRowState(const ProviderUsage::Window& window, std::optional<std::int64_t> cap, bool stale,
                  const std::optional<Date>& measuredAt, Date now);
};

} // namespace tessaline
