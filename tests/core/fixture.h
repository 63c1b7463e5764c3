// Reads a file of tests/fixtures; a missing fixture fails loudly.
#pragma once

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

inline std::string fixtureText(std::string_view relativePath) {
    const std::string path = std::string(TESSA_FIXTURES_DIR) + "/" + std::string(relativePath);
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("missing fixture " + path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}
