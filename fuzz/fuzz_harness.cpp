// One libFuzzer harness: the target named by TESSA_FUZZ_TARGET, found in the
// registry TESSA_FUZZ_REGISTRY (targets, or updaterTargets).
#include "fuzz_targets.h"

#ifndef TESSA_FUZZ_REGISTRY
#define TESSA_FUZZ_REGISTRY targets
#endif

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

// Looks the target up by name on the first input and keeps the pointer for later ones. An unknown
// name aborts, so a wrongly configured build cannot pass as a run without findings.
const tessaline::Fuzz::Target& chosen() {
    static const tessaline::Fuzz::Target* target = [] {
        for (const tessaline::Fuzz::Target& t : tessaline::Fuzz::TESSA_FUZZ_REGISTRY()) {
            if (std::string_view(t.name) == TESSA_FUZZ_TARGET) return &t;
        }
        std::fprintf(stderr, "no fuzz target %s\n", TESSA_FUZZ_TARGET);
        std::abort();
    }();
    return *target;
}

} // namespace

// Aborting makes libFuzzer save the input as a crash. Other exceptions are not caught here and end
// the process too.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        chosen().run(data, size);
    } catch (const tessaline::Fuzz::PropertyViolation& violation) {
        std::fprintf(stderr, "property violated: %s\n", violation.what.c_str());
        std::abort();
    }
    return 0;
}
