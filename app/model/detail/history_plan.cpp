/*
 * Builds the run history from the detail's runs in one pass, keeping their order, so a row's
 * position is also its index in that list. An empty list yields only the note, otherwise the count
 * and the rows are filled and the note stays unset. Wording comes from Labels, and the verdict
 * chip from the review pane's verdictChip, so both places show a verdict alike.
 */
#include "model/detail/history_plan.h"

#include "core/labels_detail.h"
#include "core/labels_publish.h"
#include "core/labels_run_error.h"
#include "model/detail/review_plan.h"

#include <charconv>
#include <string_view>
#include <unordered_map>

namespace tessaline {

std::string HistoryRowPlan::detailsText() const {
    std::string text;
    for (std::size_t i = 0; i < details.size(); ++i) {
        if (i) text += " · ";
        text += details[i].text;
    }
    return text;
}

// The number has digits only, so the first colon always ends it and keys stay distinct even when
// an id contains colons itself.
std::string HistoryRowPlan::keyOf(const std::string& id, std::size_t repeat) {
    // Room for the 20 digits of the largest 64-bit number; to_chars writes no terminating zero,
    // hence the end pointer.
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, repeat).ptr;
    std::string key(buffer, end);
    key += ':';
    key += id;
    return key;
}

HistoryPlan planHistory(const std::vector<MergeRequestRun>& runs, const std::optional<std::string>& shown,
                        const std::string& forge, const std::vector<std::optional<ModelCatalog>>& catalogs,
                        Date now, const Calendar& calendar) {
    HistoryPlan plan;
    if (runs.empty()) {
        plan.emptyText = Labels::neverReviewed(forge);
        return plan;
    }
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, runs.size()).ptr;
    plan.count = std::string(buffer, end);
    plan.rows.reserve(runs.size());
    // Counts the ids met so far. The views point into `runs`, which must stay unchanged while the
    // loop runs.
    std::unordered_map<std::string_view, std::size_t> seen;
    for (std::size_t position = 0; position < runs.size(); ++position) {
        const MergeRequestRun& run = runs[position];
        HistoryRowPlan row;
        row.id = run.id;
        // A new id starts at zero and the count rises after use: ids a, b, a give "0:a", "0:b",
        // "1:a".
        row.key = HistoryRowPlan::keyOf(run.id, seen[run.id]++);
        row.position = position;
        row.heading = Labels::runHeading(run, now, calendar);
        if (run.publishable) row.publishable = ChipPlan{std::string(Labels::publishableMark), PlanTone::neutral, false};
        row.publishableHelp = std::string(Labels::publishableMarkHelp);
        if (const auto badge = Labels::verdictBadge(run.recommendation(), run.approveWithheld))
            row.verdict = verdictChip(*badge);
        for (auto& part : Labels::runDetailParts(run, catalogs, now, calendar)) {
            // A part without a tone stays without one, which is different from the neutral tone.
            std::optional<PlanTone> tone;
            if (part.tone) {
                switch (*part.tone) {
                case PublishNotice::Tone::good: tone = PlanTone::good; break;
                case PublishNotice::Tone::warning: tone = PlanTone::hold; break;
                case PublishNotice::Tone::bad: tone = PlanTone::bad; break;
                }
            }
            row.details.push_back(DetailsPart{std::move(part.text), tone});
        }
        if (run.record.error) row.error = Labels::runError(run.record.error->str());
        // With no run shown, no row is selected.
        row.selected = shown && *shown == run.id;
        row.help = std::string(run.hasReview() ? HistoryTexts::showReview : HistoryTexts::showEnding);
        row.archiveEnabled = run.archiveExists;
        row.record = run.record;
        plan.rows.push_back(std::move(row));
    }
    return plan;
}

} // namespace tessaline
