/*
 * Derives what the usage section displays from readings, settings and a clock handed in by the
 * caller, and keeps no state of its own. Provider lists are built by walking allProviders, so
 * their order does not hang on how the sets are stored. For a row, the window's note is chosen
 * first and the flags follow from it, with staleness holding back whatever would rest on old
 * figures.
 */
#include "core/usage_display.h"

#include "core/reset_time.h"
#include "core/text.h"

#include <algorithm>

namespace tessaline {

std::set<Provider> UsageProviders::parseRevealed(std::string_view text) {
    std::set<Provider> providers;
    std::size_t start = 0;
    // The bound is inclusive so that an empty piece after a final comma is still a valid substr.
    // For "claude,codex" (12 characters) start goes 0, 7, 13, and 13 ends the loop.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        if (auto provider = fromRaw<Provider>(trimmedBlanks(text.substr(start, comma - start))))
            providers.insert(*provider);
        start = comma + 1;
    }
    return providers;
}

std::string UsageProviders::serialize(const std::set<Provider>& providers) {
    std::string text;
    for (Provider provider : allProviders) {
        if (!providers.contains(provider)) continue;
        if (!text.empty()) text += ',';
        text += rawValue(provider);
    }
    return text;
}

UsageProviders UsageProviders::listing(const std::optional<std::set<Provider>>& inUse,
                                       const std::set<Provider>& revealed,
                                       const std::set<Provider>& measured) {
    UsageProviders result;
    if (inUse) {
        for (Provider provider : allProviders)
            if (inUse->contains(provider) || revealed.contains(provider)) result.shown.push_back(provider);
        // Checking against the shown list keeps the two lists disjoint.
        for (Provider provider : allProviders)
            if (measured.contains(provider) &&
                std::find(result.shown.begin(), result.shown.end(), provider) == result.shown.end())
                result.hidden.push_back(provider);
        return result;
    }
    for (Provider provider : allProviders)
        if (measured.contains(provider)) result.shown.push_back(provider);
    // Only this branch guarantees a provider to show; with `inUse` present but empty and nothing
    // revealed, `shown` stays empty.
    if (result.shown.empty()) result.shown.push_back(Provider::claude);
    return result;
}

std::map<ProviderUsage::Window::Kind, std::string> ClaudeResetText::wordings(const UsageReading& reading) {
    std::map<ProviderUsage::Window::Kind, std::string> result;
    if (auto text = nonBlank(reading.fiveHourResetsAt))
        result.emplace(ProviderUsage::Window::Kind::fiveHour, *text);
    if (auto text = nonBlank(reading.sevenDayResetsAt))
        result.emplace(ProviderUsage::Window::Kind::weekly, *text);
    return result;
}

std::optional<Date> ClaudeResetText::instant(const std::optional<std::string>& text, Date measuredAt) {
    if (!text) return ResetTime::parse(std::nullopt, measuredAt);
    return ResetTime::parse(std::string_view(*text), measuredAt);
}

bool UsageFreshness::isStale(const std::optional<Date>& measuredAt, Date now) {
    // A reading exactly 21600 seconds old still counts as fresh.
    return measuredAt && secondsBetween(*measuredAt, now) > staleAfter;
}

std::optional<UsageWindowNote> UsageWindowNote::of(const ProviderUsage::Window& window,
                                                   std::optional<std::int64_t> cap, Date now) {
    if (window.hasReset(now)) return resetSinceMeasured();
    // Compares the percentage as shown, so the note agrees with the number in the row: a cap of 80
    // is reached at a shown 80.
    if (cap && window.shownPct() >= *cap) return capReached(window.resetsAt);
    return std::nullopt;
}

UsageRowState::UsageRowState(const ProviderUsage::Window& window, std::optional<std::int64_t> cap, bool stale,
                             const std::optional<Date>& measuredAt, Date now)
    : cap(cap) {
    // Kept apart from `note`, because a stale reading loses its note but must still set
    // `outdated`.
    const std::optional<UsageWindowNote> found = UsageWindowNote::of(window, cap, now);
    note = stale ? std::nullopt : found;
    outdated = found && found->isResetSinceMeasured();
    reached = !stale && found && found->isCapReached();
    left = static_cast<double>(window.shownLeftPct()) / 100;

    const std::int64_t allowed = cap.value_or(100);
    // A cap of 80 gives a reserve of 0.2; a cap of 100 or none leaves it absent.
    if (allowed <= 99) reserve = (100 - static_cast<double>(allowed)) / 100;

    if (window.kind != ProviderUsage::Window::Kind::weekly) return;
    // A length of at least one minute rules out division by zero, and a reset still ahead keeps
    // `elapsed` below 1.
    if (window.durationMins && *window.durationMins >= 1 && window.resetsAt && *window.resetsAt > now) {
        // With 10080 minutes and a reset 302400 seconds away, half the window has elapsed; a cap
        // of 80 then gives 1 - 0.8 * 0.5 = 0.6 left. The lower bound of 0 covers a reset further
        // off than the window is long.
        const double elapsed = std::max(0.0, 1 - secondsBetween(now, *window.resetsAt) /
                                                     (static_cast<double>(*window.durationMins) * 60));
        evenLeft = 1 - static_cast<double>(allowed) / 100 * elapsed;
    }
    // Projected from the moment of measurement, since the percentage belongs to that time and not
    // to now.
    if (!stale && !outdated) outlook = window.outlook(allowed, measuredAt.value_or(now));
}

} // namespace tessaline
