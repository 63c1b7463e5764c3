/*
 * Turns the model's state into what the tray draws and what it reads out. The icon key and the
 * spoken text go through the same two predicates, so the key's eye and red-mark flags are set
 * exactly when their phrases are added.
 */
#include "views/kit/status_label.h"

#include "core/labels_review_lists.h"
#include "core/labels_status.h"

#include <variant>

namespace tessaline {

namespace {
bool updateRequired(const BotStatus& status) {
    return std::holds_alternative<BotStatus::UpdateRequired>(status.value);
}
} // namespace

bool StatusLabel::humanReview() const {
    return !updateRequired(status) && humanReviewCount > 0;
}

bool StatusLabel::problem() const {
    return !updateRequired(status) && problemCount > 0;
}

// A negative count becomes 0, so that equal pictures get equal keys.
std::int64_t StatusLabel::count() const {
    const std::int64_t running = status.runningCount();
    return running < 1 ? 0 : running;
}

// Filled by position: the three bools in the middle must keep the order of Key's fields.
StatusIcon::Key StatusLabel::iconKey() const {
    return {StatusIcon::badge(status), dark, humanReview(), problem(), count()};
}

std::string StatusLabel::accessibilityLabel(Date now, const Calendar& calendar) const {
    return accessibilityLabel(Labels::status(status, now, calendar),
                              problem() ? Labels::reviewProblems(problemCount) : std::string(),
                              humanReview() ? Labels::humanReviewWaiting(humanReviewCount) : std::string());
}

// The counts decide what is joined, not whether a text is empty.
std::string StatusLabel::accessibilityLabel(std::string_view statusText, std::string_view problemsText,
                                            std::string_view humanReviewText) const {
    std::string text = "Tessaline: ";
    text += statusText;
    if (problem()) {
        text += ", ";
        text += problemsText;
    }
    if (humanReview()) {
        text += ", ";
        text += humanReviewText;
    }
    return text;
}

} // namespace tessaline
