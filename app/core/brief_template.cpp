/*
 * Holds the list of briefs with the placeholder names each may use, and finds the names in a text
 * that its brief does not allow. The common names are built once and shared; a brief's own set is
 * a copy of them, extended where needed, and the scan checks every name it finds against that
 * copy.
 */
#include "core/brief_template.h"

#include "core/text.h"

#include <algorithm>
#include <array>

namespace tessaline::BriefTemplate {

namespace {

std::set<std::string> makeCommonPlaceholders() {
    // The sizes are written out by hand and must match the lists. Too large a size would pad this
    // array with empty keys, and the loop below would then insert a bare "PROFILE_".
    constexpr std::array<std::string_view, 10> profileKeys{"label", "intro",       "rules",    "cross-stack",
                                                           "focus", "lockfile",    "prefixes", "probes",
                                                           "hooks", "human-review"};
    constexpr std::array<std::string_view, 16> jobPlaceholders{"JOB_DIR",
                                                               "IID",
                                                               "HEAD",
                                                               "WORKTREE",
                                                               "COMPOSE_PROJECT",
                                                               "PROJECT",
                                                               "TARGET_BRANCH",
                                                               "TARGET_BRANCH_WITH",
                                                               "TICKET_REF",
                                                               "TICKET_FILES",
                                                               "RULES_FILE_HINT",
                                                               "FORGE_ID",
                                                               "FORGE",
                                                               "GLAB_EXCEPTION",
                                                               "GLAB_CWD_HINT",
                                                               "GLAB_CWD_RULE"};
    std::set<std::string> names;
    for (std::string_view key : profileKeys) {
        // "cross-stack" becomes "CROSS-STACK", then "CROSS_STACK", and is stored as
        // "PROFILE_CROSS_STACK".
        std::string name = uppercased(key);
        std::replace(name.begin(), name.end(), '-', '_');
        names.insert("PROFILE_" + name);
    }
    names.insert(jobPlaceholders.begin(), jobPlaceholders.end());
    return names;
}

} // namespace

std::string Brief::fileName() const {
    return name + ".md";
}

std::set<std::string> Brief::placeholders() const {
    // This must be a copy: the insert below would otherwise need to change the set shared by all
    // briefs.
    std::set<std::string> names = commonPlaceholders();
    if (name == "delta") names.insert("OLD_HEAD");
    return names;
}

const std::vector<Brief>& briefs() {
    // Built on the first call and kept until the program ends, so references to the list and its
    // entries stay valid.
    static const std::vector<Brief> all{
        {"pass1", "Průchod 1", "hledá nálezy v jednom MR čtením kódu"},
        {"pass2", "Průchod 2", "nálezy ověřuje, spouští sondy a píše komentář"},
        {"delta", "Delta re-review", "jeden průchod nad změnami od našeho dřívějšího komentáře"},
        {"example-comment", "Vzorový komentář", "formát výsledného komentáře, na který se průchody odkazují"},
    };
    return all;
}

const std::set<std::string>& commonPlaceholders() {
    static const std::set<std::string> names = makeCommonPlaceholders();
    return names;
}

std::string token(std::string_view name) {
    return "{{" + std::string(name) + "}}";
}

std::vector<std::string> unknownPlaceholders(std::string_view text, const Brief& brief) {
    // Fetched once before the scan, since each call builds a new set.
    const std::set<std::string> allowed = brief.placeholders();
    std::vector<std::string> unknown;
    // Left to right without overlaps. A run never holds a brace, so every
    // run is scanned at most once from each of the two braces before it:
    // linear in the text.
    std::size_t i = 0;
    // Written as i + 1 because size() - 1 would wrap around on an empty text.
    while (i + 1 < text.size()) {
        if (text[i] != '{' || text[i + 1] != '{') {
            ++i;
            continue;
        }
        const std::size_t runStart = i + 2;
        const std::size_t runEnd = text.find_first_of("{}", runStart);
        // Without another brace nothing further can close, so the rest of the text holds no
        // placeholder.
        if (runEnd == std::string_view::npos) break;
        if (text[runEnd] == '}' && runEnd + 1 < text.size() && text[runEnd + 1] == '}') {
            // "{{ HEAD }}" gives "HEAD". An empty pair "{{}}" gives an empty name, which is not
            // allowed and is reported as such.
            std::string name = trimmed(text.substr(runStart, runEnd - runStart));
            if (!allowed.contains(name) && std::find(unknown.begin(), unknown.end(), name) == unknown.end())
                unknown.push_back(std::move(name));
            i = runEnd + 2;
        } else {
            // Advancing by one brace, not past the run, finds a placeholder after a surplus brace:
            // "{{{HEAD}}" fails at position 0 and matches at 1.
            ++i;
        }
    }
    return unknown;
}

} // namespace tessaline::BriefTemplate
