/*
 * Words the cost figures of reviews: pass statistics, the weekly line and the share of the usage
 * windows. The spend line and its help both take their windows from one helper, so they list the
 * same windows under the same names and in the same order. Amounts and counts are formatted by the
 * shared number functions.
 */
#include "core/labels_costs.h"

#include "core/labels.h"
#include "core/model_family.h"
#include "core/numbers.h"
#include "core/text.h"

#include <utility>
#include <vector>

namespace tessaline::Labels {

namespace {

// The windows of the spend that are known, in order: 5h, then the week.
std::vector<std::pair<std::string_view, WindowSpend>> knownWindows(const ReviewSpend& spend) {
    // The names are views of string literals, so they stay valid after the return; the window
    // values are copied out of the spend.
    std::vector<std::pair<std::string_view, WindowSpend>> windows;
    if (spend.fiveHour) windows.emplace_back("5h", *spend.fiveHour);
    if (spend.sevenDay) windows.emplace_back("týden", *spend.sevenDay);
    return windows;
}

} // namespace

std::string passCapTitle(std::string_view model) {
    // Only a model that equals its own family word gets a capital; a longer identifier is shown
    // exactly as given, since changing its case would misquote it.
    const bool bareFamily = ModelFamily::of(model) == model;
    return "Strop průchodu s modelem " + (bareFamily ? uppercasedFirst(model) : std::string(model));
}

std::string passCosts(const std::optional<PassCosts>& costs) {
    if (!costs) return "Zatím žádný průchod s tímto modelem.";
    std::string text = formatInteger(costs->count) + " " +
                       plural(costs->count, "průchod", "průchody", "průchodů") + ", nejdražší " +
                       money(costs->maxUsd) + ", medián " + money(costs->medianUsd) + ", ";
    // A count of zero gets its own wording, so the text never reads "strop zasáhl 0×".
    text += costs->stoppedByCap != 0 ? "strop zasáhl " + formatInteger(costs->stoppedByCap) + "×"
                                     : "strop nezasáhl";
    return text;
}

std::string weekLine(double costUsd, double budgetUsd) {
    // The cost keeps two decimals while the budget drops trailing zeros: 12.3 and 40 give "12,30 /
    // 40", and a budget of 40.5 gives "40,5".
    return "Týden: " + number(costUsd, {2, 2}) + " / " + number(budgetUsd, {0, 2}) + " USD";
}

std::optional<std::string> reviewSpend(const ReviewSpend& spend) {
    const auto windows = knownWindows(spend);
    // Returning nothing here keeps a lead-in without any figures from being shown.
    if (windows.empty()) return std::nullopt;
    std::vector<std::string> parts;
    for (const auto& [name, window] : windows)
        parts.push_back(std::string(name) + " ~" + formatInteger(window.pct) + " %");
    return "Z toho review: " + joinedTexts(parts, ", ");
}

std::string reviewSpendHelp(const ReviewSpend& spend) {
    std::vector<std::string> parts;
    // Job counts replace the percentages of the spend line: one job in 5h and three in the week
    // give "5h 1 job, týden 3 joby".
    for (const auto& [name, window] : knownWindows(spend))
        parts.push_back(std::string(name) + " " + formatInteger(window.jobCount) + " " +
                        plural(window.jobCount, "job", "joby", "jobů"));
    return "Součet změn oken kolem dávek review od začátku okna (" + joinedTexts(parts, ", ") +
           "). Horní odhad: okna jsou společná pro celý účet, takže zahrnují i práci, která běžela souběžně "
           "s "
           "review; čtou se v celých procentech.";
}

std::string usageLabel(std::string_view label) {
    // The label is inflected for use inside a sentence; the comparison is exact, so "Tick" would
    // stay as it is.
    return label == "tick" ? "ticku" : std::string(label);
}

} // namespace tessaline::Labels
