/*
 * Words the end of a process in Czech, choosing the phrase by the alternative the variant holds
 * and naming a signal from the header's table when it is listed there.
 */
#include "core/process_ending.h"

#include "core/labels.h"
#include "core/numbers.h"

namespace tessaline {

std::optional<std::string_view> ProcessEnding::signalName(std::int32_t signal) {
    // The names are string literals, so the returned view stays valid.
    for (const auto& [number, name] : signalNames)
        if (number == signal) return name;
    return std::nullopt;
}

std::string ProcessEnding::description() const {
    if (const auto* exited = std::get_if<Exited>(&value))
        return "skončil s kódem " + formatInteger(exited->code);
    if (const auto* signaled = std::get_if<Signaled>(&value)) {
        const std::string number = formatInteger(signaled->signal);
        if (auto name = signalName(signaled->signal))
            return "byl ukončen signálem " + std::string(*name) + " (" + number + ")";
        return "byl ukončen signálem č. " + number;
    }
    // Only TimedOut is left here; a new alternative needs its own branch above, or std::get
    // throws.
    const auto& timedOut = std::get<TimedOut>(value);
    return "nedoběhl do " + Labels::duration(timedOut.seconds) + ", appka ho ukončila";
}

} // namespace tessaline
