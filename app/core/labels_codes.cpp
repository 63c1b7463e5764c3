/*
 * Turns the bot's codes into Czech through constant tables, one for each family of codes. Most
 * public functions only pick a table and hand it to one shared search, so a missing code is
 * treated alike everywhere. Run kinds are compared directly, and a stage joins its text with the
 * model name.
 */
#include "core/labels_codes.h"

#include "core/labels.h"

#include <array>
#include <utility>

namespace tessaline::Labels {

namespace {

using Row = std::pair<std::string_view, std::string_view>;

// Scans from the top and returns at the first equal code, so if a code were listed twice the later
// row would have no effect. N is deduced from the array, which lets tables of different lengths
// share the search.
template <std::size_t N> std::string lookUp(const std::array<Row, N>& table, std::string_view code) {
    for (const Row& row : table)
        if (row.first == code) return std::string(row.second);
    return std::string(code);
}

// The row count is part of the type: a row added without raising it gives the array too many
// initialisers and does not compile.
constexpr std::array<Row, 21> reasons{{
    {"eligible", "způsobilý"},
    {"new-commits-since-my-review", "nové commity od mého review"},
    {"own-mr", "vlastní MR"},
    {"not-reviewer", "nejsi reviewer"},
    {"fork", "fork"},
    {"draft", "draft"},
    {"target-branch", "jiná cílová větev"},
    {"self-approved", "už schváleno námi"},
    {"already-reviewed", "už recenzováno"},
    {"already-handled", "už zpracováno"},
    {"not-open", "není otevřený"},
    {"two-approvals", "dva approve"},
    {"two-reviews", "dvě nezávislá review"},
    {"stopped", "bot zastavený"},
    {"paused", "pauza"},
    {"outside-active-hours", "mimo aktivní hodiny"},
    {"in-progress", "právě probíhá"},
    {"daily-cap", "denní strop"},
    {"quiet-period", "klidová doba"},
    {"pipeline-running", "běží pipeline"},
    {"manual-rereview", "čeká na ruční re-review"},
}};

constexpr std::array<Row, 5> actions{{
    {"go", "k review"},
    {"delta", "delta re-review"},
    {"wait", "čeká"},
    {"skip", "přeskočeno"},
    {"error", "chyba"},
}};

// These codes are spelled with underscores where the reasons above use hyphens. The comparison is
// exact, so "head-moved" would come back untranslated.
constexpr std::array<Row, 8> outcomes{{
    {"posted", "odesláno"},
    {"shadow", "stín (neodesláno)"},
    {"superseded", "předběhnuto"},
    {"needs_attention", "vyžaduje pozornost"},
    {"head_moved", "hlava se posunula"},
    {"rebased", "rebase beze změny"},
    {"failed", "selhalo"},
    {"publish_failed", "odeslání selhalo"},
}};

constexpr std::array<Row, 3> limitReasons{{
    {"five-hour-limit", "5h okno"},
    {"seven-day-limit", "týdenní okno"},
    {"weekly-budget", "týdenní strop bota"},
}};

constexpr std::array<Row, 2> modes{{
    {"live", "live: komentář a approve jdou do MR"},
    {"shadow", "shadow: komentář se jen archivuje"},
}};

constexpr std::array<Row, 4> stages{{
    {"context", "sestavuje kontext"},
    {"pass1", "pass 1 hledá nálezy"},
    {"pass2", "pass 2 ověřuje"},
    {"publish", "odesílá komentář"},
}};

} // namespace

std::string reason(std::string_view code) {
    return lookUp(reasons, code);
}

std::string action(std::string_view code) {
    return lookUp(actions, code);
}

std::string outcome(std::string_view code) {
    return lookUp(outcomes, code);
}

std::string limitReason(std::string_view code) {
    return lookUp(limitReasons, code);
}

std::string mode(std::string_view code) {
    return lookUp(modes, code);
}

std::string kind(std::optional<std::string_view> code) {
    if (!code) return "review";
    if (*code == "rereview") return "re-review";
    return std::string(*code);
}

std::string stage(std::optional<std::string_view> code, std::optional<std::string_view> model) {
    std::string text;
    // "delta" is not among the stages; it borrows the text of the action, so a decision and the
    // job that follows it read the same.
    if (!code)
        text = "startuje";
    else if (*code == "delta")
        text = action("delta");
    else
        text = lookUp(stages, *code);
    // "pass1" with the model "x" gives "pass 1 hledá nálezy (x)"; a model that shows nothing adds
    // no brackets.
    return model ? bracketed(text, *model) : text;
}

} // namespace tessaline::Labels
