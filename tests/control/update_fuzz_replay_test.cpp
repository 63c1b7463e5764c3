// Replays every saved fuzzing input of the updater's readers (seeds and crash
// reproducers under fuzz/corpus/<target>/) through the entry points the
// harnesses use, so that a finding stays fixed without clang in the build.
#include "fuzz_targets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tessaline {
namespace {

std::vector<std::filesystem::path> corpusFiles(const std::string& target) {
    std::vector<std::filesystem::path> files;
    const std::filesystem::path folder = std::filesystem::path(TESSA_FUZZ_CORPUS_DIR) / target;
    if (!std::filesystem::is_directory(folder)) return files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

TEST(UpdaterFuzzCorpus, EveryTargetHasSeedsAndEverySavedInputPasses) {
    ASSERT_FALSE(Fuzz::updaterTargets().empty());
    for (const Fuzz::Target& target : Fuzz::updaterTargets()) {
        const std::vector<std::filesystem::path> files = corpusFiles(target.name);
        EXPECT_FALSE(files.empty()) << "no seeds for " << target.name;
        for (const std::filesystem::path& file : files) {
            std::ifstream in(file, std::ios::binary);
            const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            try {
                target.run(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
            } catch (const Fuzz::PropertyViolation& violation) {
                ADD_FAILURE() << target.name << " " << file.filename() << ": " << violation.what;
            }
        }
        target.run(nullptr, 0);
    }
}

} // namespace
} // namespace tessaline
