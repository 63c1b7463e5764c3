// The readers of outside bytes, each as one fuzzing entry point. The libFuzzer
// harnesses (fuzz_harness.cpp, built by `make fuzz`) and the replay test of the
// normal test suite call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tessaline::Fuzz {

// Thrown when a reader breaks a property that must hold for every input. It
// derives from no standard exception, so the readers' own error handling
// never swallows it.
struct PropertyViolation {
    std::string what;
};

struct Target {
    const char* name;
    void (*run)(const std::uint8_t* data, std::size_t size);
};

std::span<const Target> targets();
// The updater's readers (updater_fuzz_targets.cpp; they need Qt Core and zlib).
std::span<const Target> updaterTargets();

} // namespace tessaline::Fuzz
