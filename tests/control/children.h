// The small programs that the control tests run as real child processes.
#pragma once

#include <string>

namespace tessaline::testing {

// tests/control/children/<name>
inline std::string child(const std::string& name) {
    return std::string(TESSA_CONTROL_TEST_DIR) + "/children/" + name;
}

} // namespace tessaline::testing
