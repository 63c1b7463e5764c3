/*
 * Turns the pane chosen for the detail window into one of three cards: a review, a run that ended
 * without one, or the invitation to start the first. For a review, planPane gathers the publish
 * part, the body and the verdict from their own planners. planReviewBody flattens the document
 * into a single list of items in reading order, with headings as items among the rest, so drawing
 * it needs no knowledge of the document's sections. Lists, blocks and severities go through the
 * same helpers wherever they occur.
 */
#include "model/detail/review_plan.h"

#include "core/labels_detail.h"
#include "core/labels_publish.h"
#include "core/labels_refusals.h"

#include <charconv>

namespace tessaline {

namespace {

std::string decimal(std::size_t number) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    return std::string(buffer, result.ptr);
}

// A warning takes the hold tone, as a held verdict does. The return after the switch answers for a
// value outside the three enumerators.
PlanTone toneOf(PublishNotice::Tone tone) {
    switch (tone) {
    case PublishNotice::Tone::good: return PlanTone::good;
    case PublishNotice::Tone::warning: return PlanTone::hold;
    case PublishNotice::Tone::bad: return PlanTone::bad;
    }
    return PlanTone::neutral;
}

// Each planned block is unpacked to its concrete item before it is added, so Out may hold a wider
// set of items than BlockItem, as the review body does with headings and findings. The visitor
// takes its item by value and can therefore move it on.
template <class Out> void appendBlocks(Out& out, const std::vector<ReviewDocument::Block>& blocks) {
    for (const auto& block : blocks) {
        std::visit([&out](auto item) { out.emplace_back(std::move(item)); }, planBlock(block));
    }
}

FindingItem planFinding(const ReviewDocument::Finding& finding) {
    FindingItem item;
    item.severity = planSeverity(finding.severity);
    item.title = finding.title;
    for (const auto& block : finding.blocks) item.blocks.push_back(planBlock(block));
    // The prefix is added only when there is a suggestion; otherwise the item's suggestion stays
    // unset.
    if (finding.suggestion) item.suggestion = std::string(ReviewTexts::suggestionPrefix) + *finding.suggestion;
    return item;
}

} // namespace

// Markers run parallel to the items, one for each: three ordered items get "1.", "2.", "3.", three
// unordered ones a bullet each.
ListItem planList(const std::vector<std::string>& items, bool ordered) {
    ListItem list;
    list.ordered = ordered;
    list.items = items;
    list.markers.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) list.markers.push_back(ordered ? decimal(i + 1) + "." : "•");
    return list;
}

BlockItem planBlock(const ReviewDocument::Block& block) {
    if (const auto* paragraph = std::get_if<ReviewDocument::Paragraph>(&block)) return ParagraphItem{paragraph->text};
    if (const auto* list = std::get_if<ReviewDocument::List>(&block)) return planList(list->items, list->ordered);
    // Whatever is neither a paragraph nor a list must be code: std::get throws on another kind, so
    // a new kind of block needs its own branch above.
    const auto& code = std::get<ReviewDocument::Code>(block);
    std::string text = code.text;
    // Drops just one line break, the one that ends the last line, so the block shows no empty line
    // below it. "a\n\n" becomes "a\n": blank lines of the code itself stay.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return CodeItem{std::move(text)};
}

SeverityPlan planSeverity(const ReviewDocument::Severity& severity) {
    SeverityPlan plan;
    plan.label = Labels::severity(severity);
    switch (severity.kind()) {
    case ReviewDocument::Severity::Kind::p1: plan.look = SeverityLook::p1; break;
    case ReviewDocument::Severity::Kind::p2: plan.look = SeverityLook::p2; break;
    case ReviewDocument::Severity::Kind::p3: plan.look = SeverityLook::p3; break;
    // Every other kind looks neutral but keeps its own label, so the text still tells it apart.
    default: plan.look = SeverityLook::neutral; break;
    }
    plan.accessibleName = std::string(ReviewTexts::severityPrefix) + plan.label;
    return plan;
}

// Verdict chips carry the dot, unlike the state chip in the header.
ChipPlan verdictChip(const Labels::VerdictBadge& badge) {
    PlanTone tone = PlanTone::neutral;
    switch (badge.kind) {
    case Labels::VerdictBadge::Kind::approve: tone = PlanTone::good; break;
    case Labels::VerdictBadge::Kind::hold: tone = PlanTone::hold; break;
    case Labels::VerdictBadge::Kind::neutral: tone = PlanTone::neutral; break;
    }
    return ChipPlan{badge.text, tone, true};
}

std::optional<VerdictPlan> planVerdict(const ReviewDocument::Verdict& verdict,
                                       const std::optional<Labels::VerdictBadge>& badge) {
    // The document decides whether there is a verdict, not the badge: a recommendation without
    // text still gets a plan, while a badge alone does not.
    if (!verdict.recommendation && verdict.text.empty()) return std::nullopt;
    VerdictPlan plan;
    if (badge) plan.chip = verdictChip(*badge);
    plan.text = verdict.text;
    return plan;
}

PublishNoticePlan planNotice(const PublishNotice& notice) {
    return PublishNoticePlan{toneOf(notice.tone), notice.text, notice.detail};
}

PublishButtonPlan planPublishButton(const PublishOffer& offer) {
    PublishButtonPlan button;
    button.title = offer.title;
    button.help = offer.help;
    button.enabled = offer.isEnabled();
    button.spinner = offer.block == PublishOffer::Block::publishing;
    // Only a running review puts its reason in a visible caption as well as in the help; a running
    // publish shows the spinner instead.
    if (offer.block == PublishOffer::Block::reviewRunning) button.caption = offer.help;
    return button;
}

std::optional<PublishPlan> planPublish(const std::optional<PublishOffer>& offer,
                                       const std::optional<PublishNotice>& notice) {
    // Either part may stand alone: a notice can remain when nothing is offered any more, and an
    // offer needs no notice.
    if (!offer && !notice) return std::nullopt;
    PublishPlan plan;
    if (notice) plan.notice = planNotice(*notice);
    if (offer) plan.button = planPublishButton(*offer);
    return plan;
}

// The order of the blocks below is the order on screen. Empty sections add no heading, so no
// heading from the fixed lists stands over nothing.
std::vector<ReviewItem> planReviewBody(const ReviewDocument& review) {
    std::vector<ReviewItem> body;
    appendBlocks(body, review.intro);
    for (const auto& finding : review.findings) body.emplace_back(planFinding(finding));
    if (!review.remaining.empty()) {
        body.emplace_back(HeadingItem{std::string(Labels::remainingHeading)});
        for (const auto& finding : review.remaining) body.emplace_back(planFinding(finding));
    }
    // Tested for presence, not for items: a closed section with an empty list still gets its
    // heading, followed by an empty list.
    if (review.closed) {
        body.emplace_back(HeadingItem{Labels::closedHeading(*review.closed)});
        body.emplace_back(planList(review.closed->items, false));
    }
    if (!review.nits.empty()) {
        body.emplace_back(HeadingItem{std::string(Labels::nitsHeading)});
        body.emplace_back(planList(review.nits, false));
    }
    if (!review.good.empty()) {
        body.emplace_back(HeadingItem{std::string(Labels::goodHeading)});
        body.emplace_back(planList(review.good, false));
    }
    // Sections the document keeps under their own titles come last, and each gets its heading even
    // without blocks.
    for (const auto& section : review.other) {
        body.emplace_back(HeadingItem{section.title});
        appendBlocks(body, section.blocks);
    }
    return body;
}

PanePlan planPane(const PaneInputs& in) {
    PanePlan plan;
    if (const auto* shown = in.pane.review()) {
        const MergeRequestRun& run = shown->run;
        if (!run.review) return plan; // a review pane without review: nothing at all
        const ReviewDocument& review = *run.review;
        ReviewCardPlan card;
        card.runId = run.id;
        card.heading = Labels::reviewHeading(review);
        card.runLine = Labels::runHeading(run, in.now, in.calendar) + " · " +
                       Labels::runOutcome(run, in.now, in.calendar);
        card.notes = shown->notes;
        // The offer depends on the jobs, the scope and a running publish, the notice on the run
        // alone, so they are asked for separately and joined by planPublish.
        card.publish = planPublish(in.state.publishOffer(run, in.jobs, in.scope, in.publishing),
                                   in.state.publishNoticeFor(run));
        card.body = planReviewBody(review);
        card.verdict = planVerdict(review.verdict, Labels::verdictBadge(run));
        card.rawText = review.text;
        plan.value = std::move(card);
    } else if (const auto* without = in.pane.runWithoutReview()) {
        RunWithoutReviewPlan card;
        card.runId = without->run.id;
        card.text = Labels::runWithoutReview(without->run, in.now, in.calendar);
        plan.value = std::move(card);
    } else {
        NoReviewYetPlan card;
        card.title = std::string(Labels::noReviewYet);
        card.hint = Labels::noReviewYetHint(in.forge);
        // The same blocker disables the header's review button, so both agree. Here the reason is
        // worded without a name, where the header passes the project and number.
        card.enabled = !in.blocker;
        card.help = in.blocker ? Labels::startBlocked(*in.blocker, std::nullopt)
                               : std::string(ReviewTexts::reviewNowHelp);
        plan.value = std::move(card);
    }
    return plan;
}

} // namespace tessaline
