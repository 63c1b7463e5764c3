// The review pane of the detail window as data: which card it shows, and for
// an archived review the whole sequence of what the card draws (headings,
// notes, paragraphs, lists with their markers, code, findings with their
// severity marks, the verdict) and its publish section.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/detail_window_state.h"
#include "core/labels_detail.h"
#include "core/manual_review.h"
#include "core/merge_request_detail.h"
#include "core/publish_notice.h"
#include "core/publish_offer.h"
#include "core/review_document.h"
#include "core/review_pane.h"
#include "model/plan_tone.h"

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessaline {

namespace ReviewTexts {
inline constexpr std::string_view showRaw = "Zobrazit surový text";
inline constexpr std::string_view hideRaw = "Skrýt surový text";
inline constexpr std::string_view runWithoutReview = "Tento běh nemá review";
inline constexpr std::string_view reviewNow = "Zrecenzovat";
inline constexpr std::string_view reviewNowHelp = "Spustí `review <iid>` na pozadí";
inline constexpr std::string_view suggestionPrefix = "Návrh: ";
inline constexpr std::string_view severityPrefix = "Závažnost ";
} // namespace ReviewTexts

// ---- Blocks ----

struct ParagraphItem {
    std::string markdown;
    bool operator==(const ParagraphItem&) const = default;
};
struct ListItem {
    bool ordered = false;
    std::vector<std::string> markers; // "1.", "2.", … or "•"
    std::vector<std::string> items;
    bool operator==(const ListItem&) const = default;
};
struct CodeItem {
    std::string text; // one final line break removed
    bool operator==(const CodeItem&) const = default;
};
using BlockItem = std::variant<ParagraphItem, ListItem, CodeItem>;

BlockItem planBlock(const ReviewDocument::Block& block);
ListItem planList(const std::vector<std::string>& items, bool ordered);

// The look of a severity mark.
enum class SeverityLook { p1, p2, p3, neutral };
struct SeverityPlan {
    std::string label;
    SeverityLook look = SeverityLook::neutral;
    std::string accessibleName; // "Závažnost P1"
    bool operator==(const SeverityPlan&) const = default;
};
SeverityPlan planSeverity(const ReviewDocument::Severity& severity);

struct FindingItem {
    SeverityPlan severity;
    std::string title;
    std::vector<BlockItem> blocks;
    std::optional<std::string> suggestion; // "Návrh: …"
    bool operator==(const FindingItem&) const = default;
};
struct HeadingItem {
    std::string markdown;
    bool operator==(const HeadingItem&) const = default;
};
// One element of the card's body, in order.
using ReviewItem = std::variant<ParagraphItem, ListItem, CodeItem, HeadingItem, FindingItem>;

// The verdict row; absent when the verdict has neither recommendation nor text.
struct VerdictPlan {
    std::optional<ChipPlan> chip;
    std::string text;
    bool operator==(const VerdictPlan&) const = default;
};
std::optional<VerdictPlan> planVerdict(const ReviewDocument::Verdict& verdict,
                                       const std::optional<Labels::VerdictBadge>& badge);
// A verdict badge as a chip with its dot.
ChipPlan verdictChip(const Labels::VerdictBadge& badge);

// ---- Publishing ----

struct PublishNoticePlan {
    PlanTone tone = PlanTone::good;
    std::string text;
    std::optional<std::string> detail;
    bool operator==(const PublishNoticePlan&) const = default;
};
struct PublishButtonPlan {
    std::string title;
    std::string help;
    bool enabled = true;
    bool spinner = false;                 // a publish runs
    std::optional<std::string> caption; // the help beside the button while a review runs
    bool operator==(const PublishButtonPlan&) const = default;
};
struct PublishPlan {
    std::optional<PublishNoticePlan> notice;
    std::optional<PublishButtonPlan> button;
    bool operator==(const PublishPlan&) const = default;
};
PublishNoticePlan planNotice(const PublishNotice& notice);
PublishButtonPlan planPublishButton(const PublishOffer& offer);
// Absent when there is neither an offer nor a notice.
std::optional<PublishPlan> planPublish(const std::optional<PublishOffer>& offer,
                                       const std::optional<PublishNotice>& notice);

// ---- Cards ----

struct ReviewCardPlan {
    std::string runId; // the card's identity
    std::string heading;
    std::string runLine;
    std::vector<std::string> notes;
    std::optional<PublishPlan> publish;
    std::vector<ReviewItem> body;
    std::optional<VerdictPlan> verdict;
    std::string rawText;
    bool operator==(const ReviewCardPlan&) const = default;
};
struct RunWithoutReviewPlan {
    std::string runId;
    std::string title = std::string(ReviewTexts::runWithoutReview);
    std::string text;
    bool operator==(const RunWithoutReviewPlan&) const = default;
};
struct NoReviewYetPlan {
    std::string title;
    std::string hint;
    bool enabled = true;
    std::string help;
    bool operator==(const NoReviewYetPlan&) const = default;
};
// An empty pane (a picked review run whose review is gone) is monostate.
struct PanePlan {
    std::variant<std::monostate, ReviewCardPlan, RunWithoutReviewPlan, NoReviewYetPlan> value;
    bool operator==(const PanePlan&) const = default;
    const ReviewCardPlan* card() const { return std::get_if<ReviewCardPlan>(&value); }
};

// The body of a review card: intro, findings, remaining, closed, nits, good,
// other sections.
std::vector<ReviewItem> planReviewBody(const ReviewDocument& review);

struct PaneInputs {
    const ReviewPane& pane;
    const MergeRequestDetailState& state;
    const std::vector<BotState::InProgressJob>& jobs;
    const ProjectScope& scope;
    bool publishing = false;
    const std::optional<ManualStart::Blocker>& blocker;
    std::string forge;
    Date now;
    const Calendar& calendar;
};
PanePlan planPane(const PaneInputs& inputs);

} // namespace tessaline
