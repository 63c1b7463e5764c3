/*
 * Turns the environment map and the program's path into plain values for the launch code.
 * DebugOptions::from() reads each variable through one lookup that tells absent from empty, then
 * narrows the text where only certain values count. The path functions work on the text alone and
 * never touch the disk.
 */
#include "shell/launch_options.h"

#include "core/manual_review.h"

#include <algorithm>
#include <filesystem>

namespace tessaline {

namespace {

std::optional<std::string> variable(const std::map<std::string, std::string>& environment, std::string_view name) {
    const auto found = environment.find(std::string(name));
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

} // namespace

bool isSettingsTab(std::string_view raw) {
    return std::find(std::begin(settingsTabs), std::end(settingsTabs), raw) != std::end(settingsTabs);
}

DebugOptions DebugOptions::from(const std::map<std::string, std::string>& environment) {
    DebugOptions options;
    // An absent variable compares unequal to "1", as does "true" or an empty value.
    options.menuWindow = variable(environment, windowVariable) == std::optional<std::string>("1");
    if (auto tab = variable(environment, settingsVariable); tab && isSettingsTab(*tab)) options.settingsTab = tab;
    options.postponedUpdate = variable(environment, postponedUpdateVariable);
    if (auto key = variable(environment, detailVariable)) options.detail = MergeRequestKey::parse(*key);
    options.reviewIids = ManualStart::debugIids(variable(environment, reviewVariable));
    options.reviewProject = variable(environment, reviewProjectVariable);
    return options;
}

bool runsFromDiskImage(std::string_view programPath) {
    return programPath.starts_with("/Volumes/") || programPath.find("/AppTranslocation/") != std::string_view::npos;
}

InstallLayout InstallLayout::besideProgram(const std::string& programDir) {
    // Folding is purely textual: "/opt/t/bin" becomes "/opt/t/", giving
    // "/opt/t/share/tessaline/bot"; symbolic links are not resolved.
    const std::filesystem::path prefix = (std::filesystem::path(programDir) / "..").lexically_normal();
    return {(prefix / "share/tessaline/bot").lexically_normal().string(),
            (prefix / "libexec/tessaline/tessaline-launchctl").lexically_normal().string()};
}

} // namespace tessaline
