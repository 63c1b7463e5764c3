// Fuzzing entry points of tessaline-launchctl's readers, listed with the
// others in fuzz_targets.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaline::Fuzz {

// An agent's property list, XML or binary, as `load -w` and `unload -w` read it.
void launchctlJobPlist(const std::uint8_t* data, std::size_t size);

} // namespace tessaline::Fuzz
