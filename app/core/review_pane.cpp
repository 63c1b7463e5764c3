/*
 * Chooses the run to show in the detail window and collects the notes above its review. A picked
 * run wins even without a review; otherwise the first run that has one is taken. The code relies
 * on `runs` being ordered newest first.
 */
#include "core/review_pane.h"

#include "core/labels_detail.h"
#include "core/text.h"

namespace tessaline {

// The pointer leads into this pane's own value, so it must not outlive the pane or a change of it.
const MergeRequestRun* ReviewPane::run() const {
    if (const Review* shown = review()) return &shown->run;
    if (const RunWithoutReview* shown = runWithoutReview()) return &shown->run;
    return nullptr;
}

ReviewPane MergeRequestDetail::pane(const std::optional<std::string>& selected, Date now,
                                    const Calendar& calendar) const {
    const MergeRequestRun* picked = nullptr;
    if (selected) {
        for (const MergeRequestRun& run : runs) {
            if (run.id == *selected) {
                picked = &run;
                break;
            }
        }
    }
    const MergeRequestRun* shown = picked;
    // Also reached when the selected id matches no run, which then counts as no pick.
    if (!shown) {
        for (const MergeRequestRun& run : runs) {
            if (run.hasReview()) {
                shown = &run;
                break;
            }
        }
    }
    if (!shown) return ReviewPane{ReviewPane::None{}};
    if (!shown->hasReview()) return ReviewPane{ReviewPane::RunWithoutReview{*shown}};

    std::vector<std::string> notes;
    const std::optional<std::string> forge = mr.forge;
    if (shown->record.outcome == "shadow" && !(shown->published && shown->published->outcome == "posted"))
        notes.push_back(Labels::shadowReviewNote(forge));
    // A shown run exists here, so `runs` is not empty.
    const MergeRequestRun& newest = runs.front();
    if (newest.id != shown->id) {
        if (!picked) {
            // Every run before the shown one lacks a review, or the search above would have
            // stopped there.
            std::vector<MergeRequestRun> newer;
            for (const MergeRequestRun& run : runs) {
                if (run.id == shown->id) break;
                newer.push_back(run);
            }
            notes.push_back(Labels::newerRunsWithoutReview(newer, now, calendar));
        } else {
            notes.push_back(Labels::olderRunNote(newest, forge, now, calendar));
        }
    }
    const std::optional<std::string>& reviewedHead = shown->review->headSha;
    // Compared as a prefix, so a shortened sha such as "abc123" still matches the head "abc123de".
    if (mr.headSha && reviewedHead && !reviewedHead->empty() && !mr.headSha->starts_with(*reviewedHead))
        notes.push_back(Labels::reviewOfEarlierHead(*reviewedHead, *mr.headSha, forge));
    return ReviewPane{ReviewPane::Review{*shown, std::move(notes)}};
}

} // namespace tessaline
