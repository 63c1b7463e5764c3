/*
 * Plans the manual start of reviews: a menu of the queue's decisions, a menu of the user's own
 * merge requests when there are any, a number field with its button, and the output of finished
 * runs. The gate decides what may start: asked without a merge request it governs both menus as a
 * whole, asked with one it governs a single item or the button. The finished reviews are settled
 * once, up front, and both menus read them. Each menu has its own memo, told the scope before its
 * first item.
 */
#include "model/popover/review_plan.h"

#include "core/isolated_text.h"
#include "core/labels_queue.h"
#include "core/labels_refusals.h"
#include "core/text.h"

#include <charconv>

namespace tessaline {

namespace {

// Counted in characters, not bytes, with the ellipsis included.
constexpr std::size_t titleLimit = 60;

constexpr std::string_view ownHelpTail =
    " spustíš review hned (shadow nebo live podle režimu projektu), komentář přijde pod tvým jménem a approve bot "
    "nedá. Všechny spustí každé MR, které ještě nemá review aktuálního commitu, kolik se jich vejde pod strop "
    "souběhu.";

} // namespace

std::string ReviewMenuItemPlan::cutTitle(std::string_view title) {
    // A cluster takes at least a byte (an invalid byte becomes one).
    if (title.size() <= titleLimit || characterCount(title) <= titleLimit) return std::string(title);
    // One character is given up for the ellipsis: a title of 75 characters becomes 59 and "…", 60
    // in all.
    return prefixCharacters(title, titleLimit - 1) + "…";
}

ReviewMenuItemPlan ReviewMenuItemPlan::make(const DryRunReport::Decision& decision, const ManualStart::Gate& gate,
                                            const std::optional<std::string>& detail) {
    ReviewMenuItemPlan item;
    item.key = decision.id();
    item.iid = decision.iid;
    item.project = decision.project;
    // The title is cut first and isolated afterwards, so the cut cannot take away anything the
    // isolation adds.
    item.label =
        gate.scope.isolatedMr(decision.iid, decision.project) + "  " + isolatedLine(cutTitle(decision.title));
    if (detail) item.label += " · " + *detail;
    item.enabled = !gate.blocker(decision.ref());
    return item;
}

// Reads the number field leniently: " !123 " gives 123 and "+5" gives 5. Blanks are trimmed only
// at the ends and before the "!" is dropped, so "! 12" gives none, as do "", "0", "-5" and "12a".
std::optional<std::int64_t> ReviewPlan::parseIid(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    std::string digits;
    digits.reserve(text.size());
    for (const char c : text) {
        if (c != '!') digits += c;
    }
    std::string_view rest = digits;
    bool negative = false;
    // The sign is taken off by hand because std::from_chars does not accept a leading "+".
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty()) return std::nullopt;
    // Checked here since from_chars would take a "-" itself, letting "+-5" through as far as the
    // conversion, and would stop quietly at a letter.
    for (const char c : rest) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    // A number too large for 64 bits, such as 9223372036854775808, fails here with an out-of-range
    // error and gives none.
    if (error != std::errc() || end != rest.data() + rest.size()) return std::nullopt;
    if (negative || value <= 0) return std::nullopt;
    return value;
}

ReviewPlan ReviewPlan::make(const Input& in) {
    ReviewPlan plan;
    const auto& scope = in.gate.scope;
    // What blocks a start whichever merge request is chosen.
    const auto gateBlocker = in.gate.blocker(std::nullopt);
    const DryRunReport* report = in.queue ? in.queue->first : nullptr;
    // Stands in for a missing report, so the finished reviews can be built without a special case.
    // It is declared before them, as is found, so both outlive the reference.
    const DryRunReport none;
    std::optional<FinishedReviews> found;
    const FinishedReviews& finishedReviews =
        report && in.finished ? *in.finished : found.emplace(report ? *report : none, in.runs, scope);

    // The open merge requests of the newest queue.
    auto& open = plan.openMenu;
    open.title = std::string(openMenuTitle);
    if (in.memos) {
        in.memos->open.begin(scope);
        in.memos->own.begin(scope);
    }
    if (report) {
        UniqueKeys keys;
        // Takes the decisions as they come, including those with the action "skip", which the
        // queue's rows leave out; any of them may be started by hand.
        const std::size_t limit = std::min(report->decisions.size(), popoverRowLimit);
        for (std::size_t i = 0; i < limit; ++i) {
            const auto& decision = report->decisions[i];
            const bool running = scope.holds(in.gate.jobs, decision.iid, decision.project);
            // Not reduced by running, unlike in queueEntries: both flags go to the label, which
            // tells the state from the two.
            const bool finished = finishedReviews.contains(decision.iid, decision.project);
            const auto make = [&] {
                const auto state = Labels::openMergeRequestState(decision, running, finished);
                const std::string detail =
                    decision.author.empty() ? state : isolatedLine(decision.author) + " · " + state;
                return ReviewMenuItemPlan::make(decision, in.gate, detail);
            };
            if (in.memos) {
                // The gate's answer is part of what the memo compares, because the item's enabled
                // flag comes from it and can change while the decision stays the same.
                const ReviewMenuSeen seen{decision, running, finished, !in.gate.blocker(decision.ref())};
                open.items.push_back(in.memos->open.plan(decision.id(), seen, make));
            } else {
                open.items.push_back(make());
            }
            open.items.back().key = keys(open.items.back().key);
        }
        if (report->decisions.size() > limit) open.more = moreRowsNote(report->decisions.size() - limit);
    }
    const bool anyDecision = report && !report->decisions.empty();
    open.enabled = !gateBlocker && anyDecision;
    if (gateBlocker)
        open.help = Labels::startBlocked(*gateBlocker, std::nullopt);
    else
        open.help = std::string(anyDecision ? openHelp : openEmptyHelp);

    // The user's own merge requests.
    if (report) {
        const auto own = ownMergeRequests(*report, in.gate, finishedReviews, popoverRowLimit);
        if (own.count > 0) {
            ReviewMenuPlan menu;
            menu.title = std::string(ownMenuTitle);
            // Uses the number wanting a review among all own merge requests, so it also covers
            // those past the row limit.
            menu.allLabel = Labels::ownReviewAll(own.wanting, in.gate.room());
            menu.allEnabled = own.wanting > 0;
            UniqueKeys keys;
            for (const auto& request : own.first) {
                const auto make = [&] {
                    return ReviewMenuItemPlan::make(request.decision, in.gate, Labels::ownReview(request));
                };
                if (in.memos) {
                    const ReviewMenuSeen seen{request.decision, request.running, request.finished,
                                              !in.gate.blocker(request.decision.ref())};
                    menu.items.push_back(in.memos->own.plan(request.id(), seen, make));
                } else {
                    menu.items.push_back(make());
                }
                menu.items.back().key = keys(menu.items.back().key);
            }
            if (own.count > own.first.size()) menu.more = moreRowsNote(own.count - own.first.size());
            menu.enabled = !gateBlocker;
            if (gateBlocker) {
                menu.help = Labels::startBlocked(*gateBlocker, std::nullopt);
            } else {
                // Without a report of the settings the bot is taken not to review own merge
                // requests by itself.
                const bool automatic = in.report && in.report->settings.reviewOwnMrs;
                menu.help = std::string(automatic
                                            ? "Tvoje MR bot recenzuje sám (Recenzovat i moje MR v nastavení); odsud"
                                            : "Tvoje MR bot sám nerecenzuje. Odsud") +
                            std::string(ownHelpTail);
            }
            plan.ownMenu = std::move(menu);
        }
    }

    // The number field and its project.
    if (scope.isMultiple()) {
        for (const auto& key : scope.reviewed) plan.projects.push_back({key, scope.listName(key)});
        plan.project = scope.initialChoice(in.chosenProject);
    }
    plan.iid = parseIid(in.iidText);
    std::optional<ManualStart::Blocker> blocker;
    if (plan.iid) {
        // Needs plan.project chosen above, as the same number may exist in several projects.
        blocker = in.gate.blocker(MergeRequestRef{plan.project, *plan.iid});
        if (blocker) plan.blocked = Labels::startBlocked(*blocker, scope.isolatedMr(*plan.iid, plan.project));
    } else {
        // Without a valid number only the general blocker can be told; the button stays disabled
        // either way.
        blocker = gateBlocker;
        if (blocker) plan.blocked = Labels::startBlocked(*blocker, std::nullopt);
    }
    plan.buttonEnabled = plan.iid.has_value() && !blocker;
    plan.buttonHelp = plan.blocked ? *plan.blocked
                                   : std::string("Spustí `review <iid>` na pozadí (shadow nebo live podle režimu "
                                                 "projektu); víc review může běžet najednou");

    for (const auto& review : in.reviews.finished()) {
        ReviewOutcomePlan outcome;
        outcome.key = review.run.string();
        outcome.run = review.run;
        outcome.heading = "Review " + scope.isolatedMr(review.iid, review.project) + " skončilo";
        // Keeps the last lines: were keptLines 5, a run of 8 lines would start at 3. The
        // comparison comes first because the unsigned difference would wrap for a shorter run.
        const std::size_t from = review.lines.size() > ManualReview::keptLines
                                     ? review.lines.size() - ManualReview::keptLines
                                     : 0;
        outcome.lines.assign(review.lines.begin() + static_cast<std::ptrdiff_t>(from), review.lines.end());
        outcome.summary = review.summary;
        plan.outcomes.push_back(std::move(outcome));
    }
    return plan;
}

} // namespace tessaline
