// What the process environment and the program's place on disk decide at
// launch, as plain values: the debug variables, read in a fixed order, and the
// rule that refuses a copy running from a mounted disk image.
#pragma once

#include "core/project_identity.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// The debug variables, each absent when its variable is absent or its value
// is not one the variable takes.
struct DebugOptions {
    // TESSA_APP_DEBUG_WINDOW exactly "1": the popover's content in a window.
    bool menuWindow = false;
    // TESSA_APP_DEBUG_SETTINGS: a settings tab's raw value.
    std::optional<std::string> settingsTab;
    // TESSA_APP_DEBUG_POSTPONED_UPDATE: any text, empty included.
    std::optional<std::string> postponedUpdate;
    // TESSA_APP_DEBUG_DETAIL: a merge-request key.
    std::optional<MergeRequestRef> detail;
    // TESSA_APP_DEBUG_REVIEW: the iids to review, in order (empty: none).
    std::vector<std::int64_t> reviewIids;
    // TESSA_APP_DEBUG_REVIEW_PROJECT, unchanged.
    std::optional<std::string> reviewProject;

    bool operator==(const DebugOptions&) const = default;

    // The variables in the order they are applied.
    static constexpr std::string_view windowVariable = "TESSA_APP_DEBUG_WINDOW";
    static constexpr std::string_view settingsVariable = "TESSA_APP_DEBUG_SETTINGS";
    static constexpr std::string_view postponedUpdateVariable = "TESSA_APP_DEBUG_POSTPONED_UPDATE";
    static constexpr std::string_view detailVariable = "TESSA_APP_DEBUG_DETAIL";
    static constexpr std::string_view reviewVariable = "TESSA_APP_DEBUG_REVIEW";
    static constexpr std::string_view reviewProjectVariable = "TESSA_APP_DEBUG_REVIEW_PROJECT";

    static DebugOptions from(const std::map<std::string, std::string>& environment);
};

// The raw values of the settings window's tabs, in the tab bar's order.
inline constexpr std::string_view settingsTabs[] = {"bot", "models", "accounts", "projects", "briefs", "app"};
bool isSettingsTab(std::string_view raw);

// A copy run from an opened disk image or from a translocated copy: its path
// begins with "/Volumes/" or holds "/AppTranslocation/".
bool runsFromDiskImage(std::string_view programPath);

// Where an installed program finds what ships with it, relative to its own
// folder <prefix>/bin: <prefix>/share/tessaline/bot and
// <prefix>/libexec/tessaline/tessaline-launchctl.
struct InstallLayout {
    std::string botDir;
    std::string launchctl;

    static InstallLayout besideProgram(const std::string& programDir);
};

} // namespace tessaline
