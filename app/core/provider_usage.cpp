#include "core/provider_usage.h"

#include "core/numbers.h"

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
    if (const JSONValue* kind = json.find("kind"); kind && kind->isString())
        window.kind = fromRaw<Kind>(*kind->stringPtr()).value_or(Kind::other);
    if (const JSONValue* minutes = json.find("durationMins")) window.durationMins = minutes->intValue();
    if (const JSONValue* resets = json.find("resetsAt"); resets && resets->isString())
        window.resetsAt = ISODate::parse(std::string_view(*resets->stringPtr()));
    return window;
}

std::string ProviderUsage::Window::id() const {
    std::string id(rawValue(kind));
    id += '-';
    if (durationMins) id += formatInteger(*durationMins);
    return id;
}

std::int64_t ProviderUsage::Window::shownPct() const {
    if (std::isnan(usedPct)) return 0;
    double rounded = std::round(usedPct);
    if (rounded >= int64Bound) return std::numeric_limits<std::int64_t>::max();
    if (rounded < -int64Bound) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(rounded);
}

std::map<Provider, ProviderUsage> ProviderUsage::parseAll(const std::optional<JSONValue>& json) {
    std::map<Provider, ProviderUsage> result;
    if (!json || !json->isObject()) return result;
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

} // namespace tessaline
