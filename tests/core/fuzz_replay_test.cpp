// Replays every saved fuzzing input (seeds and crash reproducers under
// fuzz/corpus/<target>/) through the same entry points the harnesses use, so
// that a finding stays fixed without clang in the build.
#include "fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace tessaline;

namespace {

std::vector<std::filesystem::path> corpusFiles(const std::string& target) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(TESSA_FUZZ_CORPUS_DIR) / target;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

TEST(FuzzCorpus, EveryTargetHasSeedsAndEverySavedInputPasses) {
    ASSERT_FALSE(Fuzz::targets().empty());
    for (const Fuzz::Target& target : Fuzz::targets()) {
        const std::vector<std::filesystem::path> files = corpusFiles(target.name);
        EXPECT_FALSE(files.empty()) << "no seeds for " << target.name;
        for (const std::filesystem::path& file : files) {
            const std::string input = contents(file);
            try {
                target.run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
            } catch (const Fuzz::PropertyViolation& violation) {
                ADD_FAILURE() << target.name << " " << file.filename() << ": " << violation.what;
            }
        }
        // The empty input is every harness's first case too.
        target.run(nullptr, 0);
    }
}
