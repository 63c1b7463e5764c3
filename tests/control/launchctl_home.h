// What the tests of tessaline-launchctl share: the tool, the label of the
// jobs they load, a file's whole text, and a private runtime folder of a
// temporary home named in the environment for the tool.
#pragma once

#include "scoped_environment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>

namespace tessaline::testing::launchctl {

inline const std::string tool = TESSA_LAUNCHCTL_TOOL;
inline const std::string label = "cz.test.tessaline";

// The file's bytes; empty when it cannot be read.
inline std::string readText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Makes <home>/run, private, the runtime folder and the real tool the
// launchctl of this test; returns the folder.
inline std::string useRuntimeIn(const std::string& home, ScopedEnvironment& variables) {
    const std::string runtime = home + "/run";
    EXPECT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    variables.set("XDG_RUNTIME_DIR", runtime);
    variables.set("TESSA_LAUNCHCTL", tool);
    return runtime;
}

} // namespace tessaline::testing::launchctl
