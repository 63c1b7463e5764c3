/*
 * Reads provider usage from JSON and answers what each window means at a given instant: the number
 * to show, whether it has reset, how far along it is and where its pace leads. Parsing runs
 * downwards from parseAll through from to Window::from, and each level leaves out what it cannot
 * use, so one bad window costs only itself and a provider without windows drops out of the map.
 * The time questions take the instant as an argument and read no clock.
 */
#include "core/provider_usage.h"

#include "core/numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tessaline {

namespace {

// 2^63: rounded values at or beyond it in magnitude do not fit a 64-bit integer.
constexpr double int64Bound = 9223372036854775808.0;

} // namespace

std::string_view rawValue(ProviderUsage::Window::Kind kind) {
    switch (kind) {
    case ProviderUsage::Window::Kind::fiveHour:
        return "fiveHour";
    case ProviderUsage::Window::Kind::weekly:
        return "weekly";
    case ProviderUsage::Window::Kind::other:
        break;
    }
    return "other";
}

template <>
std::optional<ProviderUsage::Window::Kind> fromRaw<ProviderUsage::Window::Kind>(std::string_view raw) {
    if (raw == "fiveHour") return ProviderUsage::Window::Kind::fiveHour;
    if (raw == "weekly") return ProviderUsage::Window::Kind::weekly;
    if (raw == "other") return ProviderUsage::Window::Kind::other;
    return std::nullopt;
}

std::optional<ProviderUsage::Window> ProviderUsage::Window::from(const JSONValue& json) {
    const JSONValue* used = json.find("usedPct");
    if (!used) return std::nullopt;
    std::optional<double> pct = used->doubleValue();
    // A percentage that cannot be shown as a whole number is no reading.
    if (!pct || !std::isfinite(*pct) || std::fabs(std::round(*pct)) >= int64Bound) return std::nullopt;

    Window window;
    window.usedPct = *pct;
    // An unknown or missing kind keeps the window as `other`; only an unusable usedPct rejects it.
    if (const JSONValue* kind = json.find("kind"); kind && kind->isString())
        window.kind = fromRaw<Kind>(*kind->stringPtr()).value_or(Kind::other);
    if (const JSONValue* minutes = json.find("durationMins")) window.durationMins = minutes->intValue();
    if (const JSONValue* resets = json.find("resetsAt"); resets && resets->isString())
        window.resetsAt = ISODate::parse(std::string_view(*resets->stringPtr()));
    return window;
}

std::string ProviderUsage::Window::id() const {
    std::string id(rawValue(kind));
    // The dash is added even without a length, as in "weekly-10080" against "other-". Windows of
    // the same kind and length share an id.
    id += '-';
    if (durationMins) id += formatInteger(*durationMins);
    return id;
}

std::int64_t ProviderUsage::Window::shownPct() const {
    if (std::isnan(usedPct)) return 0;
    double rounded = std::round(usedPct);
    // The two bounds differ on purpose: 2^63 itself does not fit, while -2^63 does. The cast below
    // is undefined for a value outside the range, so both checks must come first.
    if (rounded >= int64Bound) return std::numeric_limits<std::int64_t>::max();
    if (rounded < -int64Bound) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

std::map<Provider, ProviderUsage> ProviderUsage::parseAll(const std::optional<JSONValue>& json) {
    std::map<Provider, ProviderUsage> result;
    if (!json || !json->isObject()) return result;
    // Walks the known providers, not the members of the JSON, so a member for an unknown provider
    // is ignored.
    for (Provider provider : allProviders) {
        const JSONValue* member = json->find(rawValue(provider));
        std::optional<JSONValue> value = member ? std::optional<JSONValue>(*member) : std::nullopt;
        if (auto usage = from(value, provider)) result.emplace(provider, std::move(*usage));
    }
    return result;
}

std::optional<ProviderUsage> ProviderUsage::from(const std::optional<JSONValue>& json, Provider provider) {
    if (!json || !json->isObject()) return std::nullopt;
    ProviderUsage usage;
    usage.provider = provider;
    if (const JSONValue* windows = json->find("windows"); windows && windows->isArray())
        for (const JSONValue& element : *windows->items())
            if (auto window = Window::from(element)) usage.windows.push_back(std::move(*window));
    if (usage.windows.empty()) return std::nullopt;
    if (const JSONValue* measured = json->find("measuredAt"); measured && measured->isString())
        usage.measuredAt = ISODate::parse(std::string_view(*measured->stringPtr()));
    return usage;
}

std::optional<ProviderUsage::Window> ProviderUsage::window(Window::Kind kind) const {
    for (const Window& window : windows)
        if (window.kind == kind) return window;
    return std::nullopt;
}

std::optional<Date> UsageOutlook::reachedAt() const {
    if (const auto* reaches = std::get_if<Reaches>(&value)) return reaches->at;
    return std::nullopt;
}

std::int64_t ProviderUsage::Window::shownLeftPct() const {
    // The clamp comes before the subtraction, so a saturated shownPct cannot overflow it. With 130
    // used, 0 is left.
    return 100 - std::clamp<std::int64_t>(shownPct(), 0, 100);
}

bool ProviderUsage::Window::hasReset(Date at) const {
    return resetsAt && *resetsAt <= at;
}

std::optional<double> ProviderUsage::Window::elapsedShare(Date at) const {
    if (!durationMins || *durationMins < 1 || !resetsAt || !(*resetsAt > at)) return std::nullopt;
    // Computed in double, so a huge length in minutes cannot overflow an integer. For 300 minutes
    // the length is 18000 s; with 4500 s to the reset the share is 1 - 0.25 = 0.75. A reset
    // further away than one length would go negative and is held at 0.
    const double length = static_cast<double>(*durationMins) * 60;
    return std::max(0.0, 1 - secondsBetween(at, *resetsAt) / length);
}

std::optional<UsageOutlook> ProviderUsage::Window::outlook(std::int64_t cap, Date measuredAt) const {
    // Written as a negated comparison so that NaN is turned away too, and the division below never
    // sees zero. The cap is compared with the shown number: 99.6 shows as 100 and counts as having
    // reached a cap of 100.
    if (!(usedPct > 0) || shownPct() >= cap) return std::nullopt;
    if (!durationMins || *durationMins < 1 || !resetsAt || !(*resetsAt > measuredAt)) return std::nullopt;
    const double length = static_cast<double>(*durationMins) * 60;
    if (1 - secondsBetween(measuredAt, *resetsAt) / length < 0.05) return std::nullopt;
    const Date start = addingSeconds(*resetsAt, -length);
    // Scales the time used so far up to the cap. In a 300-minute window measured 6000 s after its
    // start, 40 % used gives 6000 * 100 / 40 = 15000 s, before the reset at 18000 s; 30 % gives
    // 20000 s, so the window lasts. Reaching the cap exactly at the reset also counts as lasting.
    const Date reached =
        addingSeconds(start, secondsBetween(start, measuredAt) * static_cast<double>(cap) / usedPct);
    if (reached < *resetsAt) return UsageOutlook::reaches(reached);
    return UsageOutlook::lastsUntilReset();
}

} // namespace tessaline
