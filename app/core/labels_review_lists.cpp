#include "core/labels_review_lists.h"

#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/numbers.h"
#include "core/text.h"

#include <algorithm>
#include <vector>

namespace tessaline::Labels {

std::string rereviewChanged(Date date, Date now, const Calendar& calendar) {
    return "commit " + time(date, now, calendar);
}

std::string rereviewVerdictHelp(const DryRunReport::Rereview& rereview, Date now, const Calendar& calendar) {
    std::string text = "Poslední verdikt bota (review";
    if (rereview.reviewedAt) text += " z " + time(*rereview.reviewedAt, now, calendar);
    if (!showsNothing(rereview.previousHead)) text += " commitu " + rereview.previousHead;
    text += ")";
    return text;
}

std::string rereviewNote(bool empty, bool automatic) {
    std::string text = empty ? "Žádné MR nemá od posledního review bota nový commit."
                             : "MR s novým commitem od posledního review bota.";
    text += ' ';
    text += automatic ? "Automatické re-review je zapnuté: bot je zkontroluje sám po klidové době."
                      : "Automatické re-review je vypnuté: znovu je zkontroluješ odsud.";
    return text;
}

std::string humanReviewSummary(const DryRunReport::HumanReviewItem& item) {
    std::vector<std::string> labels;
    for (const auto& reason : item.reasons)
        if (std::find(labels.begin(), labels.end(), reason.label) == labels.end())
            labels.push_back(reason.label);
    std::vector<std::string> parts;
    if (std::string reasons = joinedTexts(labels, ", "); !reasons.empty())
        parts.push_back(std::move(reasons));
    if (item.approveWithheld) parts.emplace_back("approve nechán na tobě");
    return joinedTexts(parts, " · ");
}

std::string humanReviewDetails(const DryRunReport::HumanReviewItem& item) {
    std::vector<std::string> lines;
    if (!item.title.empty()) lines.push_back(item.title);
    for (const auto& reason : item.reasons) {
        const std::string& line = reason.detail.empty() ? reason.label : reason.detail;
        if (!line.empty()) lines.push_back(line);
    }
    return joinedTexts(lines, "\n");
}

std::string humanReviewWaiting(std::int64_t count) {
    return formatInteger(count) + " MR " + plural(count, "čeká", "čekají", "čeká") + " na lidské review";
}

std::string reviewProblems(std::int64_t count) {
    return formatInteger(count) + " " + plural(count, "problém", "problémy", "problémů") + " u review";
}

} // namespace tessaline::Labels
