// The application's own preferences: one QSettings file in the application's
// folder ~/.config/tessaline-app/, never inside the bot's ~/.config/tessaline/
// (which the application watches).
#pragma once

#include <QSettings>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline::UserDefaults {

// Keys the bot's environment is detected from (written by the settings window).
inline constexpr std::string_view agentLabelKey = "agentLabel";
inline constexpr std::string_view repoPathKey = "repoPath";
inline constexpr std::string_view nodePathKey = "nodePath";

// <XDG_CONFIG_HOME, else home/.config>/tessaline-app/settings.ini; an empty
// XDG_CONFIG_HOME counts as unset.
std::string filePath(const std::string& home, const std::map<std::string, std::string>& environment);

// The store at filePath() for this process's home and environment.
std::unique_ptr<QSettings> open();

// The text stored under the key, trimmed; absent when missing or blank.
std::optional<std::string> text(const QSettings& defaults, std::string_view key);

} // namespace tessaline::UserDefaults
