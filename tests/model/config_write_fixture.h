// A model test with a scenario file for the stand-in bot and the readers of
// what the stand-in recorded about config.json writes.
#pragma once

#include "model_fixture.h"

#include "core/json_value.h"
#include "model/file_tail.h"
#include "model/private_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::testing {

class ConfigWriteTest : public ModelTest {
protected:
    void SetUp() override {
        environment_.set("TESSA_STANDIN_SCENARIO", scenarioPath());
        scenario("{}");
    }
    std::string scenarioPath() const { return home() + "/scenario.json"; }
    // The scenario's commands object.
    void scenario(const std::string& commands) { writeFile(scenarioPath(), R"({"commands":)" + commands + "}"); }

    std::string configPath() const { return configDir() + "/config.json"; }
    std::string temporaryPath() const { return configPath() + ".app-" + std::to_string(::getpid()) + ".tmp"; }

    // The bytes of a file, none when it cannot be read.
    static std::optional<std::string> bytes(const std::string& path) {
        try {
            return readExistingFile(path);
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }

    // The permission bits of a file, none when it is missing.
    static std::optional<unsigned> mode(const std::string& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
        return static_cast<unsigned>(info.st_mode & 07777);
    }

    // The names in the configuration folder, sorted.
    std::vector<std::string> configFolder() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(configDir()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    struct Validation {
        std::string file;
        std::optional<std::string> mode;
    };
    // Every file the stand-in's "config validate" was given, in order.
    std::vector<Validation> validations() const {
        std::vector<Validation> found;
        const auto text = fileText(statePath("standin/validations.jsonl"));
        if (!text) return found;
        for (const auto& line : JSONValue::parseLines(*text)) {
            Validation validation;
            if (const auto* file = line.find("file")) validation.file = std::string(file->stringValue().value_or(""));
            if (const auto* bits = line.find("mode"); bits && bits->isString())
                validation.mode = std::string(*bits->stringValue());
            found.push_back(std::move(validation));
        }
        return found;
    }

    // The calls of one command, by its first two words.
    std::vector<std::vector<std::string>> callsOf(const std::string& first, const std::string& second) const {
        std::vector<std::vector<std::string>> found;
        for (auto& call : botCalls())
            if (call.size() >= 2 && call[0] == first && call[1] == second) found.push_back(call);
        return found;
    }
};

} // namespace tessaline::testing
