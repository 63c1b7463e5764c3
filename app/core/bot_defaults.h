// Fixed defaults shared by several parts of the application, and the debug
// list of projects whose model sections start expanded.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tessaline {

namespace BotDefaults {

// The installation's own GitLab server (build setting TESSA_GITLAB_HOST); used
// until the bot's status report names one.
std::string_view gitlabHost();
// The default project path until the status report names one.
inline constexpr std::string_view gitlabProjectPath = "loomfield/loomfield";
// The bot runs on Node 26 or newer.
inline constexpr int minimumNodeMajor = 26;
inline constexpr std::string_view codexBin = "codex";
// The name of the release download that lies beside the update feed.
inline constexpr std::string_view downloadName = "Tessaline.tar.gz";
inline constexpr std::string_view claudeSetupTokenCommand = "claude setup-token";

// The bot's own Claude Code configuration folder: ~/.claude-tessa.
std::string claudeConfigDir(std::string_view home);
// The bot's own Codex home folder: ~/.codex-tessa.
std::string codexHome(std::string_view home);

// A name with a slash is a path already; any other name is looked up.
std::optional<std::string>
executable(const std::string& name,
           const std::function<std::optional<std::string>(const std::string&)>& locate);

// The page for the home host's GitLab token; absent when the host cannot form
// a web address.
std::optional<std::string> gitlabTokenPage(std::string_view host);

// The feed's address with its last path component replaced by downloadName.
std::string downloadLink(std::string_view feed);

// The "version" of a package.json text: a non-empty string, else absent (also
// when the text does not parse).
std::optional<std::string> packageVersion(std::string_view packageJSON);

// "curl -fsSL <install script address> | bash" (build setting
// TESSA_CLAUDE_INSTALL_URL).
std::string claudeInstallCommand();

} // namespace BotDefaults

namespace DebugOpenProjects {

inline constexpr std::string_view variable = "TESSA_APP_DEBUG_OPEN_PROJECTS";

// Comma-separated keys, each trimmed; empty pieces dropped.
std::set<std::string> keys(const std::optional<std::string>& text);
// keys() of the variable in the process environment.
std::set<std::string> keysFromEnvironment();

} // namespace DebugOpenProjects

} // namespace tessaline
