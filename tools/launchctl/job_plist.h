// The parts of an agent's property list that the stand-in launchd acts on.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaline::launchd {

struct JobPlist {
    std::string label;
    std::vector<std::string> programArguments; // at least one
    std::vector<std::pair<std::string, std::string>> environment;
    std::optional<std::string> workingDirectory;
    std::optional<std::string> standardOutPath;
    std::optional<std::string> standardErrorPath;
    long long startInterval = 0; // seconds; 0: no periodic runs
    bool runAtLoad = false;

    // Reads an XML or binary property list. Throws std::runtime_error with a
    // message naming the file and what is wrong: unreadable, too large, not a
    // dictionary, a missing or unsafe Label, no ProgramArguments.
    static JobPlist read(const std::string& path);
    static JobPlist parse(std::string_view bytes);
};

} // namespace tessaline::launchd
