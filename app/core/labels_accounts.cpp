/*
 * Builds the Czech texts about loading projects, the other accounts that see one, its activity and
 * the removal of an account. The word for projects is inflected in one helper, so the loading
 * report and the removal warning use the same forms for the same count.
 */
#include "core/labels_accounts.h"

#include "core/labels.h"
#include "core/numbers.h"
#include "core/text.h"

namespace tessaline::Labels {

namespace {

std::string projectsWord(std::int64_t count) {
    return plural(count, "projekt", "projekty", "projektů");
}

} // namespace

std::string projectsLoaded(std::int64_t count, std::int64_t accounts, const std::optional<std::string>& host,
                           std::int64_t days) {
    std::string source = "z ";
    // With a count below 1 the host stands in for the accounts: a known host follows "z " as
    // given, an absent one gives "z GitLabu".
    if (accounts < 1) {
        source += host ? *host : std::string("GitLabu");
    } else {
        // After "z" the noun is in the genitive, so one singular and one plural form cover every
        // count and `plural` is not needed: "z 1 účtu", "z 2 účtů", "z 5 účtů".
        source += formatInteger(accounts) + " " + (accounts == 1 ? "účtu" : "účtů");
    }
    return "Načteno " + formatInteger(count) + " " + projectsWord(count) + " " + source +
           "; aktivita se počítá za posledních " + formatInteger(days) + " dní.";
}

std::string alternativeAccounts(const std::vector<std::string>& ids) {
    return "Vidí ho i: " + joinedTexts(ids, "; ") + ".";
}

std::string projectActivity(std::int64_t days, std::int64_t authored, std::int64_t reviewed, bool local) {
    std::string text = "MR za posledních " + formatInteger(days) + " dní: " + formatInteger(authored) +
                       " vlastních, " + formatInteger(reviewed) + " jako reviewer";
    if (local) text += "; je naklonovaný na tomto počítači";
    return text;
}

std::string removalWarning(const std::vector<std::string>& projects) {
    auto count = static_cast<std::int64_t>(projects.size());
    return "Účet čte " + formatInteger(count) + " " + projectsWord(count) + ": " +
           joinedTexts(projects, ", ") + ". Odebráním účtu se z hlídaných odeberou i ony.";
}

} // namespace tessaline::Labels
