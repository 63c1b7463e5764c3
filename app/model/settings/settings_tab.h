// The tabs of the settings window, in their order, with the raw values the
// debug variable TESSA_APP_DEBUG_SETTINGS names them by.
#pragma once

#include "core/raw_value.h"

#include <array>
#include <optional>
#include <string_view>

namespace tessaline {

enum class SettingsTab { bot, models, accounts, projects, briefs, app };

inline constexpr std::array<SettingsTab, 6> allSettingsTabs{SettingsTab::bot,      SettingsTab::models,
                                                            SettingsTab::accounts, SettingsTab::projects,
                                                            SettingsTab::briefs,   SettingsTab::app};

// "bot", "models", "accounts", "projects", "briefs", "app".
std::string_view rawValue(SettingsTab tab);
// Exactly one of the raw values: no trimming, no case folding.
template <> std::optional<SettingsTab> fromRaw<SettingsTab>(std::string_view raw);

// "Bot", "Modely", "Účty", "Projekty", "Prompty", "Aplikace".
std::string_view title(SettingsTab tab);
// The kit symbol beside the title.
std::string_view symbol(SettingsTab tab);

} // namespace tessaline
