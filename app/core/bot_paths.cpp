/*
 * Builds the bot's file and folder locations as plain strings, without touching the file system.
 * fromEnvironment settles the base folders once, and the accessors append names to them through
 * joinedPath on every call. A project key or an agent label is checked before it becomes part of a
 * path, and one that does not fit gives nothing. needsReload goes the other way: it compares a
 * changed path, as text, with the same folders.
 */
#include "core/bot_paths.h"

#include <array>

namespace tessaline {

namespace {

// Matched by exact name. The list is separate from modelsFile, so a file name changed there has to
// be changed here too, or writing that file would count as a reason to reload.
constexpr std::array<std::string_view, 5> bookkeepingNames{
    "instance-id", "telemetry-cursor.json", "telemetry.json", "models.json", "models-codex.json"};

// "/a/b" gives "/a", "/a" gives "/" and "a" gives an empty view. The result points into the
// argument, which must outlive it.
std::string_view parentOf(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// Expects a bare name, not a path: with folders in front, only the ".tmp" test could still match.
bool isTemporaryOrBookkeeping(std::string_view name) {
    if (name.ends_with(".tmp")) return true;
    for (std::string_view known : bookkeepingNames)
        if (name == known) return true;
    return false;
}

// The subfolder is added to either base, so XDG_STATE_HOME "/s/" gives "/s/tessaline". The result
// has no trailing "/", which the comparisons in needsReload rely on.
std::string folder(const std::map<std::string, std::string>& environment, const std::string& variable,
                   const std::string& home, std::string_view fallback) {
    auto found = environment.find(variable);
    std::string base =
        found != environment.end() && !found->second.empty() ? found->second : joinedPath(home, fallback);
    return joinedPath(base, "tessaline");
}

} // namespace

std::string joinedPath(std::string_view left, std::string_view right) {
    // No "/" is put before the right part here, so an empty left part leaves a relative path
    // relative.
    if (left.empty()) return std::string(right);
    std::string path(left);
    if (!path.ends_with('/')) path += '/';
    path += right;
    return path;
}

BotPaths BotPaths::fromEnvironment(std::string home, const std::map<std::string, std::string>& environment) {
    BotPaths paths;
    paths.configDir = folder(environment, "XDG_CONFIG_HOME", home, ".config");
    paths.stateDir = folder(environment, "XDG_STATE_HOME", home, ".local/state");
    paths.launchAgentsDir = joinedPath(home, "Library/LaunchAgents");
    // Moved last, because the lines above still read home.
    paths.home = std::move(home);
    return paths;
}

std::string BotPaths::configFile() const {
    return joinedPath(configDir, "config.json");
}
std::string BotPaths::claudeTokenFile() const {
    return joinedPath(configDir, "oauth-token");
}
std::string BotPaths::gitlabTokenFile() const {
    return joinedPath(configDir, "gitlab-token");
}
std::string BotPaths::briefsDir() const {
    return joinedPath(configDir, "briefs");
}

// Checks the key segment by segment before it is used: "group/app" passes both rounds, while
// "group/../app" stops at its second segment and "group/" at the empty one after the slash.
std::optional<std::string> BotPaths::linearKeyFile(std::string_view project) const {
    if (project.starts_with('/')) return std::nullopt;
    std::size_t start = 0;
    while (true) {
        std::size_t slash = project.find('/', start);
        // In the last segment slash is npos, and passing that as the length takes the rest of the
        // key.
        std::string_view segment =
            project.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return joinedPath(configDir, "linear-keys/" + std::string(project));
}

std::string BotPaths::stateFile() const {
    return joinedPath(stateDir, "state.json");
}
std::string BotPaths::runsFile() const {
    return joinedPath(stateDir, "runs.jsonl");
}
std::string BotPaths::usageFile() const {
    return joinedPath(stateDir, "usage.jsonl");
}
std::string BotPaths::logFile() const {
    return joinedPath(stateDir, "agent.err");
}
std::string BotPaths::tickLock() const {
    return joinedPath(stateDir, "tick.lock");
}
std::string BotPaths::queueFile() const {
    return joinedPath(stateDir, "queue.json");
}
std::string BotPaths::limitNoticeFile() const {
    return joinedPath(stateDir, "limit-notice.json");
}
std::string BotPaths::weeklyBudgetNoticeFile() const {
    return joinedPath(stateDir, "weekly-budget-notice.json");
}
std::string BotPaths::archiveDir() const {
    return joinedPath(stateDir, "runs");
}

std::string BotPaths::modelsFile(Provider provider) const {
    if (provider == Provider::claude) return joinedPath(stateDir, "models.json");
    return joinedPath(stateDir, "models-" + std::string(rawValue(provider)) + ".json");
}

bool BotPaths::isAgentLabel(std::string_view label) {
    if (label.empty()) return false;
    // Bytes of non-ASCII characters fall outside all these ranges, whether char is signed or not,
    // so they are refused.
    for (char c : label) {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::optional<std::string> BotPaths::plistFile(std::string_view label) const {
    if (!isAgentLabel(label)) return std::nullopt;
    return joinedPath(launchAgentsDir, std::string(label) + ".plist");
}

std::string BotPaths::defaultLabel(std::string_view user) {
    // One "-" per character: the continuation bytes of a UTF-8 sequence add none.
    std::string safe;
    // For "a é" the space gives one "-", the first byte of "é" another and its second byte
    // nothing, so the label is "cz.a--.tessaline".
    for (char c : user) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                             c == '_' || c == '-';
        if (allowed) {
            safe += c;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            safe += '-';
        }
    }
    return "cz." + safe + ".tessaline";
}

bool BotPaths::isBookkeeping(std::string_view path) {
    return isTemporaryOrBookkeeping(lastPathComponent(path));
}

bool BotPaths::isTransientAppLocation(std::string_view path) {
    return path.starts_with("/Volumes/") || path.find("/AppTranslocation/") != std::string_view::npos;
}

bool BotPaths::needsReload(std::string_view changedPath) const {
    std::string_view path = changedPath;
    // A folder may be reported with a trailing "/". Left in place, it would make the last
    // component empty and the parent the folder itself.
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string_view parent = parentOf(path);
    // Only one level counts: "runs" in the state folder passes, but a file inside "runs" has that
    // folder as its parent and is ignored.
    if (path != stateDir && parent != stateDir && parent != tickLock()) return false;
    return !isTemporaryOrBookkeeping(lastPathComponent(path));
}

std::string_view lastPathComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // A path ending in "/" gives an empty view, since substr accepts a start equal to the length.
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace tessaline
