#include "job_plist.h"

#include "core/bot_paths.h"
#include "core/launch_agent_plist.h"
#include "core/safe_file.h"

#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace tessaline::launchd {

namespace {

struct PlistFree {
    void operator()(plist_t node) const { plist_free(node); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

std::optional<std::string> stringOf(plist_t node) {
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
    std::uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (text == nullptr) return std::string();
    return std::string(text, static_cast<std::size_t>(length));
}

bool hasNul(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

} // namespace

JobPlist JobPlist::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > LaunchAgentPlist::maxSize)
        throw std::runtime_error("not a property list dictionary");
    plist_t raw = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &raw);
    const PlistPtr root(raw);
    if (raw == nullptr || plist_get_node_type(raw) != PLIST_DICT)
        throw std::runtime_error("not a property list dictionary");

    JobPlist job;
    auto label = stringOf(plist_dict_get_item(raw, "Label"));
    if (!label) throw std::runtime_error("no Label");
    if (!BotPaths::isAgentLabel(*label)) throw std::runtime_error("Label must be made of A-Z a-z 0-9 . _ -");
    job.label = std::move(*label);

    plist_t arguments = plist_dict_get_item(raw, "ProgramArguments");
    if (arguments == nullptr || plist_get_node_type(arguments) != PLIST_ARRAY)
        throw std::runtime_error("no ProgramArguments");
    const std::uint32_t count = plist_array_get_size(arguments);
    for (std::uint32_t i = 0; i < count; ++i) {
        auto text = stringOf(plist_array_get_item(arguments, i));
        if (!text || hasNul(*text)) throw std::runtime_error("ProgramArguments must be texts");
        job.programArguments.push_back(std::move(*text));
    }
    if (job.programArguments.empty() || job.programArguments.front().empty())
        throw std::runtime_error("no ProgramArguments");

    plist_t environment = plist_dict_get_item(raw, "EnvironmentVariables");
    if (environment != nullptr && plist_get_node_type(environment) == PLIST_DICT) {
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(environment, &iter);
        while (iter != nullptr) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(environment, iter, &key, &value);
            if (key == nullptr) break;
            std::string name(key);
            std::free(key);
            auto text = stringOf(value);
            if (!text || name.empty() || name.find('=') != std::string::npos || hasNul(*text)) continue;
            job.environment.emplace_back(std::move(name), std::move(*text));
        }
        std::free(iter);
    }

    auto path = [&](const char* key) -> std::optional<std::string> {
        auto text = stringOf(plist_dict_get_item(raw, key));
        if (!text || text->empty() || hasNul(*text)) return std::nullopt;
        return text;
    };
    job.workingDirectory = path("WorkingDirectory");
    job.standardOutPath = path("StandardOutPath");
    job.standardErrorPath = path("StandardErrorPath");

    plist_t interval = plist_dict_get_item(raw, "StartInterval");
    if (interval != nullptr && plist_get_node_type(interval) == PLIST_UINT) {
        // Negative integers read back as huge unsigned ones: both are refused.
        std::uint64_t seconds = 0;
        plist_get_uint_val(interval, &seconds);
        if (seconds > 0 && seconds <= 1'000'000'000) job.startInterval = static_cast<long long>(seconds);
    }
    plist_t runAtLoad = plist_dict_get_item(raw, "RunAtLoad");
    if (runAtLoad != nullptr && plist_get_node_type(runAtLoad) == PLIST_BOOLEAN) {
        std::uint8_t value = 0;
        plist_get_bool_val(runAtLoad, &value);
        job.runAtLoad = value != 0;
    }
    return job;
}

JobPlist JobPlist::read(const std::string& path) {
    // Opened without blocking, a regular file only: "load -w" on a pipe or a
    // device fails at once with "<path>: <reason>".
    std::string bytes;
    try {
        bytes = readFile(path, LaunchAgentPlist::maxSize);
    } catch (const FileAccessError& error) {
        throw std::runtime_error(error.what());
    }
    try {
        return parse(bytes);
    } catch (const std::runtime_error& problem) {
        throw std::runtime_error(path + ": " + problem.what());
    }
}

} // namespace tessaline::launchd
