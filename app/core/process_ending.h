// How a child process ended, and the Czech phrase for it.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace tessaline {

struct ProcessEnding {
    struct Exited {
        std::int32_t code = 0;
        bool operator==(const Exited&) const = default;
    };
    struct Signaled {
        std::int32_t signal = 0;
        bool operator==(const Signaled&) const = default;
    };
    // The application stopped the process after this many seconds.
    struct TimedOut {
        double seconds = 0;
        bool operator==(const TimedOut&) const = default;
    };

    std::variant<Exited, Signaled, TimedOut> value;

    static ProcessEnding exited(std::int32_t code) { return {Exited{code}}; }
    static ProcessEnding signaled(std::int32_t signal) { return {Signaled{signal}}; }
    static ProcessEnding timedOut(double seconds) { return {TimedOut{seconds}}; }

    // "skončil s kódem 1", "byl ukončen signálem SIGTERM (15)", "byl ukončen
    // signálem č. 10", "nedoběhl do 2 h 0 min, appka ho ukončila": no subject
    // and no full stop, callers put the command's name before it.
    std::string description() const;

    // The names shown for this platform's signal numbers; other numbers are
    // shown by number alone.
    static constexpr std::array<std::pair<int, std::string_view>, 13> signalNames{{
        {SIGHUP, "SIGHUP"},
        {SIGINT, "SIGINT"},
        {SIGQUIT, "SIGQUIT"},
        {SIGILL, "SIGILL"},
        {SIGTRAP, "SIGTRAP"},
        {SIGABRT, "SIGABRT"},
        {SIGFPE, "SIGFPE"},
        {SIGKILL, "SIGKILL"},
        {SIGBUS, "SIGBUS"},
        {SIGSEGV, "SIGSEGV"},
        {SIGPIPE, "SIGPIPE"},
        {SIGALRM, "SIGALRM"},
        {SIGTERM, "SIGTERM"},
    }};
    static std::optional<std::string_view> signalName(std::int32_t signal);

    bool operator==(const ProcessEnding&) const = default;
};

} // namespace tessaline
