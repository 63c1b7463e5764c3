/*
 * Supplies defaults the application falls back on and small helpers that derive paths, addresses
 * and versions from text. The GitLab host and the install script address come from build macros,
 * with fallbacks defined here. downloadLink() works purely by cutting the feed's text, and the
 * debug keys are split by keys(), which keysFromEnvironment() feeds from the process environment.
 */
#include "core/bot_defaults.h"

#include "core/bot_paths.h"
#include "core/forge.h"
#include "core/json_value.h"
#include "core/text.h"

#include <cstdlib>

#ifndef TESSA_GITLAB_HOST
#define TESSA_GITLAB_HOST "gitlab.com"
#endif
#ifndef TESSA_CLAUDE_INSTALL_URL
#define TESSA_CLAUDE_INSTALL_URL "https://claude.ai/install.sh"
#endif

namespace tessaline {

std::string_view BotDefaults::gitlabHost() {
    return TESSA_GITLAB_HOST;
}

std::string BotDefaults::claudeConfigDir(std::string_view home) {
    return joinedPath(home, ".claude-tessa");
}

std::string BotDefaults::codexHome(std::string_view home) {
    return joinedPath(home, ".codex-tessa");
}

std::optional<std::string>
BotDefaults::executable(const std::string& name,
                        const std::function<std::optional<std::string>(const std::string&)>& locate) {
    // A path is returned as given, without calling locate and without a check that it exists.
    if (name.find('/') != std::string::npos) return name;
    return locate(name);
}

std::optional<std::string> BotDefaults::gitlabTokenPage(std::string_view host) {
    return tokenPage(Forge::gitlab, host);
}

std::string BotDefaults::downloadLink(std::string_view feed) {
    // The feed's query and fragment do not belong to the download.
    std::size_t schemeEnd = feed.find("://");
    // Searching from behind "://" keeps the scheme's own slashes from being taken for the start of
    // the path.
    std::size_t hostStart = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    std::string_view base = feed.substr(0, feed.find_first_of("?#", hostStart));
    std::size_t pathStart = base.find('/', hostStart);
    if (pathStart == std::string_view::npos) return std::string(base) + "/" + std::string(downloadName);
    std::string_view path = base.substr(pathStart);
    // A trailing slash would leave the last component empty: "/app/feed/" is shortened to
    // "/app/feed" and gives the folder "/app/". The size test keeps a bare "/", so rfind below has
    // a slash to find.
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    std::string_view folder = path.substr(0, path.rfind('/') + 1);
    return std::string(base.substr(0, pathStart)) + std::string(folder) + std::string(downloadName);
}

std::optional<std::string> BotDefaults::packageVersion(std::string_view packageJSON) {
    try {
        JSONValue root = JSONValue::parse(packageJSON);
        const JSONValue* version = root.find("version");
        auto text = version ? version->stringPtr() : std::nullopt;
        if (!text || text->empty()) return std::nullopt;
        return std::string(*text);
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

std::string BotDefaults::claudeInstallCommand() {
    return std::string("curl -fsSL ") + TESSA_CLAUDE_INSTALL_URL + " | bash";
}

std::set<std::string> DebugOpenProjects::keys(const std::optional<std::string>& text) {
    std::set<std::string> result;
    if (!text) return result;
    std::string_view rest = *text;
    while (true) {
        std::size_t comma = rest.find(',');
        std::string piece = trimmed(rest.substr(0, comma));
        if (!piece.empty()) result.insert(std::move(piece));
        // Testing after the insert keeps the last piece, which has no comma behind it; "a, ,b,a"
        // gives the two keys a and b.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return result;
}

std::set<std::string> DebugOpenProjects::keysFromEnvironment() {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary.
    // An unset variable gives an empty set.
    const char* value = std::getenv(std::string(variable).c_str());
    return keys(value ? std::optional<std::string>(value) : std::nullopt);
}

} // namespace tessaline
