/*
 * Converts post modes to and from their raw texts and builds the Czech texts that present them.
 * PostModeSummary::of() compares the projects with the bot's mode once; text() and tooltip() read
 * only its result and both branch on otherMode. The summary holds modes as plain strings, so a
 * mode outside the enum can still be shown.
 */
#include "core/post_mode.h"

#include "core/numbers.h"
#include "core/text.h"

#include <cstdint>
#include <set>

namespace tessaline {

std::string_view rawValue(PostMode mode) {
    return mode == PostMode::shadow ? "shadow" : "live";
}

template <> std::optional<PostMode> fromRaw<PostMode>(std::string_view raw) {
    if (raw == "shadow") return PostMode::shadow;
    if (raw == "live") return PostMode::live;
    return std::nullopt;
}

} // namespace tessaline

namespace tessaline {

namespace {

// What a mode does, for help texts; a mode the app does not know is shown as is.
std::string modeLine(std::string_view mode) {
    if (mode == "live") return "live: komentář a approve jdou do MR";
    if (mode == "shadow") return "shadow: komentář se jen archivuje";
    return std::string(mode);
}

} // namespace

PostModeSummary PostModeSummary::of(std::string mode,
                                    const std::vector<std::pair<std::string, std::string>>& projects) {
    // The parameter is moved from here, so the loop has to compare with summary.mode and not with
    // `mode`.
    PostModeSummary summary{std::move(mode), std::nullopt, {}};
    std::set<std::string, std::less<>> seen;
    for (const auto& [key, projectMode] : projects) {
        // A key is recorded before its mode is looked at, so a first pair that agrees with the bot
        // also shuts out later ones. With the bot on shadow, (a, shadow), (a, live), (b, live)
        // leaves only b.
        if (!seen.insert(key).second) continue;
        if (projectMode == summary.mode) continue;
        summary.otherKeys.push_back(key);
        // Set together with the first entry of otherKeys, so a present otherMode means the list is
        // not empty; tooltip() relies on that.
        if (!summary.otherMode) summary.otherMode = projectMode;
    }
    return summary;
}

std::string PostModeSummary::text() const {
    if (!otherMode) return mode;
    return mode + " · " + formatInteger(static_cast<std::int64_t>(otherKeys.size())) + " " + *otherMode;
}

std::string PostModeSummary::tooltip() const {
    if (!otherMode) return modeLine(mode);
    return modeLine(mode) + "\n" + Labels::projectsInMode(*otherMode, otherKeys);
}

namespace Labels {

std::string projectPostMode(std::optional<PostMode> mode, std::string_view global) {
    if (mode) return std::string(rawValue(*mode));
    return "podle bota (" + std::string(global) + ")";
}

const std::string& projectPostModeHint() {
    // Built on the first call and kept, so the returned reference stays valid after the call.
    static const std::string hint =
        modeLine("shadow") + "; " + modeLine("live") + ". " +
        "Přepnutí projektu na live pošle čekající shadow review, jejichž head se od té doby neposunul "
        "(napsaná touto verzí bota, nejvýš 14 dní stará), bez nového review a bez nákladů; starší jen ručně.";
    return hint;
}

std::string projectsInMode(std::string_view mode, const std::vector<std::string>& keys) {
    // The Czech verb is singular for exactly one key and plural for any other number.
    return "V režimu " + std::string(mode) + " " + (keys.size() == 1 ? "jede" : "jedou") + ": " +
           joinedTexts(keys, ", ") + ".";
}

} // namespace Labels

} // namespace tessaline
