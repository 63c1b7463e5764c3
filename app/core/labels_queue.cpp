#include "core/labels_queue.h"

#include "core/labels.h"
#include "core/labels_codes.h"
#include "core/numbers.h"

namespace tessaline::Labels {

std::string queueSummary(std::int64_t open, std::int64_t running, std::int64_t eligible,
                         std::int64_t skipped) {
    std::string text = formatInteger(open) + " otevřených MR";
    if (running > 0) text += ", " + formatInteger(running) + " běží";
    text += ", " + formatInteger(eligible) + " způsobilých, " + formatInteger(skipped) + " přeskočeno";
    return text;
}

std::optional<std::string> reviewProgress(bool running, bool finished) {
    if (running) return std::string(queueRunning);
    if (finished) return std::string(queueFinished);
    return std::nullopt;
}

std::string openMergeRequestState(const DryRunReport::Decision& decision, bool running, bool finished) {
    if (auto progress = reviewProgress(running, finished)) return *progress;
    if (decision.action == "go") return "čeká na review";
    if (decision.action == "delta") return "čeká na re-review";
    if (decision.action == "skip" && decision.reason == "manual-rereview") return reason(decision.reason);
    return action(decision.action) + ", " + reason(decision.reason);
}

std::optional<std::string> ownReview(const OwnMergeRequest& request) {
    if (auto progress = reviewProgress(request.running, request.finished)) return progress;
    const std::optional<std::string>& own = request.decision.ownReview;
    if (!own) return std::nullopt;
    if (*own == "eligible") return "bez review";
    return reason(*own);
}

std::string ownReviewAll(std::int64_t count, std::int64_t room) {
    std::string text = "Všechny bez aktuálního review (" + formatInteger(count) + ")";
    if (room < count)
        text += ", teď se " + plural(room, "vejde", "vejdou", "vejde") + " " + formatInteger(room);
    return text;
}

} // namespace tessaline::Labels
