// The parts of an agent's property list that the stand-in launchd acts on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline::launchd {

// A label that can name a job: the agent-label characters, and not "." or
// "..", which would name a folder instead of the job's state file.
bool isJobLabel(std::string_view label);

struct JobPlist {
    // Bounds of the program arguments, of the environment's variables and of
    // the interval in seconds.
    static constexpr std::size_t maxEntries = 1024;
    static constexpr std::uint64_t maxStartInterval = 1'000'000'000;

    std::string label;
    std::vector<std::string> programArguments; // at least one
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> standardOutPath;
    std::optional<std::string> standardErrorPath;
    long long startInterval = 0; // seconds; 0: no periodic runs
    bool runAtLoad = false;

    // Reads an XML or binary property list. Throws std::runtime_error with a
    // message naming the file (read only) and what is wrong: unreadable, too
    // large, damaged or hostile (a NUL or invalid text anywhere, too deep, too
    // large once expanded, a key twice), not a dictionary, a missing or unsafe
    // Label ("." and ".." among them), no ProgramArguments, a key it reads
    // holding a value of another type.
    static JobPlist read(const std::string& path);
    static JobPlist parse(std::string_view bytes);
};

} // namespace tessaline::launchd
