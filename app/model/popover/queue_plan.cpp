/*
 * Turns the newest queue, the running jobs and the search into plans of rows and texts that
 * compare by value. Both sections work alike: they filter their items by the search, return an
 * invisible plan when an active search finds nothing, and make at most popoverRowLimit rows,
 * telling the rest as a number. A memo, when given, is first told the context its rows are valid
 * for and then asked for each row. Row keys are made unique only after that, on the plan's own
 * rows.
 */
#include "model/popover/queue_plan.h"

#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/labels_codes.h"
#include "core/labels_detail.h"
#include "core/labels_queue.h"
#include "core/labels_refusals.h"
#include "core/labels_review_lists.h"

#include <cmath>
#include <limits>

namespace tessaline {

std::optional<std::string> queueStamp(const NewestQueue& queue, Date wallNow, const Calendar& calendar) {
    if (!queue || !queue->first->generatedAt) return std::nullopt;
    return std::string(queue->second ? "dry run " : "z ticku ") +
           Labels::time(*queue->first->generatedAt, wallNow, calendar);
}

PlanTone verdictTone(const std::optional<std::string>& recommendation) {
    const auto badge = Labels::verdictBadge(recommendation, false);
    if (!badge) return PlanTone::neutral;
    // The neutral kind leaves the switch and shares the return below with a missing badge.
    switch (badge->kind) {
    case Labels::VerdictBadge::Kind::approve: return PlanTone::good;
    case Labels::VerdictBadge::Kind::hold: return PlanTone::hold;
    case Labels::VerdictBadge::Kind::neutral: break;
    }
    return PlanTone::neutral;
}

// Copies each decision that is not skipped into an entry. QueuePlan::make uses it only while
// searching, because a match may lie past the row limit.
std::vector<DryRunReport::Entry> queueEntries(const DryRunReport& report,
                                              const std::vector<BotState::InProgressJob>& running,
                                              const FinishedReviews& finished, const ProjectScope& scope) {
    std::vector<DryRunReport::Entry> rows;
    for (const auto& decision : report.decisions) {
        if (decision.action == "skip") continue;
        DryRunReport::Entry entry{decision};
        entry.running = scope.holds(running, decision.iid, decision.project);
        // Running wins: a merge request reviewed since the queue and now under review again is
        // running, not finished, so the two flags are never both set.
        entry.finished = !entry.running && finished.contains(decision.iid, decision.project);
        rows.push_back(std::move(entry));
    }
    return rows;
}

OwnMergeRequests ownMergeRequests(const DryRunReport& report, const ManualStart::Gate& gate,
                                  const FinishedReviews& finished, std::size_t limit) {
    OwnMergeRequests own;
    for (const auto& decision : report.decisions) {
        // Unlike queueEntries, this keeps own decisions whose action is "skip"; they count here
        // too.
        if (!decision.isOwn()) continue;
        const bool running = gate.scope.holds(gate.jobs, decision.iid, decision.project);
        const bool done = !running && finished.contains(decision.iid, decision.project);
        ++own.count;
        own.wanting += OwnMergeRequest::wants(decision, running, done) ? 1 : 0;
        // The limit only bounds the copies. With 12 own merge requests and a limit of 5, count is
        // 12, wanting covers all 12 and first holds 5; a limit of 0 gives the counts alone.
        if (own.first.size() < limit) own.first.push_back(OwnMergeRequest{decision, running, done});
    }
    return own;
}

std::int64_t QueuePlan::cooldownMinutes(double seconds) {
    // Written as a negated comparison so that NaN also gives 0, along with zero and negative
    // values.
    if (!(seconds > 0)) return 0;
    // Rounding up keeps a started minute whole: 61 s is 1.02 minutes and gives 2, and 1 s gives 1
    // rather than 0.
    const double minutes = std::ceil(seconds / 60.0);
    // Clamped before the cast, since converting a double outside the integer's range is undefined;
    // infinity ends here as well.
    if (minutes >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int64_t>(minutes);
}

namespace {

// What a row of a decision starts from in every list: its key, number,
// title and link.
MRRowPlan decisionRow(const DryRunReport::Decision& decision, std::string key) {
    MRRowPlan row;
    row.key = std::move(key);
    row.iid = decision.iid;
    row.project = decision.project;
    row.number = Labels::mr(decision.iid);
    row.title = decision.title;
    row.linkHelp = std::string(Labels::mrLinkHint);
    return row;
}

// Makes the row of one entry from the entry and the scope alone. That is what lets QueueRowMemo
// keep rows by just these two: anything else read here would have to join the memo's context or
// source, or kept rows would go stale.
QueueRowPlan queueRow(const DryRunReport::Entry& entry, const ProjectScope& scope) {
    const auto& decision = entry.decision;
    MRRowPlan row = decisionRow(decision, entry.id());
    // The order of the branches matters: the state of the review comes before the queue's action.
    // A "go" entry that is already finished gets the grey ink3 dot, not the brand one. An action
    // not named below falls to the last branch and gets a grey ring.
    if (entry.running) {
        row.dot = DotPlan{DotPlan::Kind::status, PlanColor::brand};
        row.trailingColor = PlanColor::brandInk;
    } else if (entry.finished) {
        row.dot = DotPlan{DotPlan::Kind::filled, PlanColor::ink3};
        row.trailingColor = PlanColor::ink3;
    } else if (decision.action == "go" || decision.action == "delta") {
        row.dot = DotPlan{DotPlan::Kind::filled, PlanColor::brand};
        row.trailingColor = PlanColor::goodInk;
    } else if (decision.action == "wait") {
        row.dot = DotPlan{DotPlan::Kind::ring, PlanColor::warn};
        row.trailingColor = PlanColor::holdInk;
    } else {
        row.dot = DotPlan{DotPlan::Kind::ring, PlanColor::ink3};
        row.trailingColor = PlanColor::ink3;
    }
    row.trailing = entry.actionLabel();
    row.trailingIsAction = true;
    row.trailingHelp = entry.finished && !entry.running ? std::string(Labels::queueFinishedHelp) : std::string();
    setProjectChip(row, scope);
    if (!decision.author.empty()) row.author = decision.author;
    // An entry that is not current keeps no detail, so the queue's reason is not shown beside it.
    if (entry.isCurrent()) row.detail = "(" + Labels::reason(decision.reason) + ")";
    row.detailColor = PlanColor::ink3;
    row.detailLines = 1;
    return QueueRowPlan{std::move(row), entry};
}

// A failure with a number is named as its merge request. One without is named by its project's
// list, or by the scope's default path when it has no project either.
QueueFailurePlan failureRow(const DryRunReport::Failure& failure, std::size_t index, const ProjectScope& scope) {
    // The project's name and the message come from outside: each stands apart.
    std::string subject =
        failure.iid ? scope.isolatedMr(*failure.iid, failure.project)
                    : scope.isolatedListName(failure.project ? *failure.project : scope.defaultPath);
    // Two errors of one merge request are two rows: the index keeps the keys apart.
    return QueueFailurePlan{failure.id() + "#" + std::to_string(index),
                            subject + " chyba: " + isolatedLine(failure.message), failure.message};
}

} // namespace

QueuePlan QueuePlan::make(const Input& in) {
    QueuePlan plan;
    const bool searching = in.search.isActive();
    std::vector<DryRunReport::Entry> entries;
    std::vector<DryRunReport::Failure> failures;
    // Over all entries, made or not: how many, how many run, how many are
    // ready for review, whether any is current.
    std::size_t entryCount = 0;
    std::int64_t runningCount = 0;
    std::int64_t readyCount = 0;
    bool anyCurrent = false;
    if (in.queue) {
        // Holds the finished reviews when the caller passes none, so that the reference below has
        // something to refer to for the whole block.
        std::optional<FinishedReviews> found;
        const FinishedReviews& finished =
            in.finished ? *in.finished : found.emplace(*in.queue->first, in.runs, in.scope);
        if (searching) {
            entries = queueEntries(*in.queue->first, in.running, finished, in.scope);
        } else {
            // Without a search only the rows shown are made (a decision is
            // long to copy); the others are only counted.
            for (const auto& decision : in.queue->first->decisions) {
                if (decision.action == "skip") continue;
                const bool running = in.scope.holds(in.running, decision.iid, decision.project);
                const bool done = !running && finished.contains(decision.iid, decision.project);
                ++entryCount;
                runningCount += running ? 1 : 0;
                // Ready means eligible and neither running nor finished, so no entry counts in
                // both runningCount and readyCount.
                readyCount += !running && !done && decision.isEligible() ? 1 : 0;
                // Stays false when every entry is running or finished, which chooses the note
                // further down.
                anyCurrent = anyCurrent || (!running && !done);
                // The first entries in the report's order are kept; the loop goes on past the
                // limit because the counts need every decision.
                if (entries.size() < popoverRowLimit)
                    entries.push_back(DryRunReport::Entry{decision, running, done});
            }
        }
        failures = in.queue->first->errors;
    }
    const auto shownEntries = in.search.filter(entries, in.scope);
    const auto shownFailures = in.search.filter(failures, in.scope);
    // A search without a match hides the whole section, also when there is no queue at all. This
    // returns before anything is filled in.
    if (searching && shownEntries.empty() && shownFailures.empty()) return plan;

    plan.visible = true;
    plan.stamp = queueStamp(in.queue, in.wallNow, in.calendar);
    plan.refreshTitle = in.loading ? "Načítám…" : "Obnovit teď";
    // The button needs both: no fetch under way and the cooldown over.
    plan.refreshEnabled = !in.loading && !(in.cooldownRemaining > 0);
    if (in.cooldownRemaining > 0)
        plan.cooldown = "Znovu za " + std::to_string(cooldownMinutes(in.cooldownRemaining)) + " min";
    if (in.queueError)
        plan.error = in.queueError;
    else if (in.tickQueueError)
        plan.error = in.tickQueueError;

    // Without a queue the plan still shows the refresh button, the cooldown and the errors set
    // above. The note appears only when nothing is loading and the fetch did not fail, so it does
    // not contradict either of them.
    if (!in.queue) {
        if (!in.loading && !in.queueError) plan.note = "Bot zatím nezapsal žádný tick (queue.json).";
        return plan;
    }
    const auto& report = *in.queue->first;
    // An empty queue and one with nothing left to do read differently: no entries give the first
    // text, while two running and one finished give the second. Any error in the report suppresses
    // both.
    if (!searching && report.errors.empty() && !anyCurrent)
        plan.note = entryCount == 0 ? "Nic nečeká na review." : "Nic dalšího nečeká na review.";
    const std::size_t shown = std::min(shownEntries.size(), popoverRowLimit);
    plan.rows.reserve(shown);
    // Must come before the first row is asked for, since the rows depend on the scope as well as
    // on the entry.
    if (in.memo) in.memo->begin(in.scope);
    UniqueKeys keys;
    for (std::size_t i = 0; i < shown; ++i) {
        const auto& entry = shownEntries[i];
        const auto make = [&] { return queueRow(entry, in.scope); };
        plan.rows.push_back(in.memo ? in.memo->plan(entry.id(), entry, make) : make());
        // Done on the plan's own row after the memo, because whether a key repeats depends on the
        // rows before it in this plan, not on the entry.
        plan.rows.back().row.key = keys(plan.rows.back().row.key);
    }
    // Failures have a limit of their own, so many rows cannot push them out.
    const std::size_t failuresShown = std::min(shownFailures.size(), popoverRowLimit);
    for (std::size_t i = 0; i < failuresShown; ++i)
        plan.failures.push_back(failureRow(shownFailures[i], i, in.scope));
    // The counters above are filled only without a search; while searching entryCount is 0 and the
    // filtered list gives the total.
    const std::size_t entriesFound = searching ? shownEntries.size() : entryCount;
    // Neither difference can go below zero, as each shown number is capped by its total. With a
    // limit of 20, 25 entries and 3 failures give 25 - 20 + 3 - 3 = 5.
    const std::size_t hidden = entriesFound - shown + shownFailures.size() - failuresShown;
    if (hidden > 0) plan.more = moreRowsNote(hidden);
    // Left out while searching, when runningCount and readyCount are not counted.
    if (!searching) plan.summary = report.summary(runningCount, readyCount);
    return plan;
}

RereviewPlan RereviewPlan::make(const NewestQueue& queue, const ManualStart::Gate& gate,
                                const std::vector<RunRecord>& runs, const MRSearch& search, bool autoRereview,
                                Date now, Date wallNow, const Calendar& calendar) {
    if (!queue) return RereviewPlan();
    return fromCandidates(queue->first->rereviews(gate, runs), gate, search, autoRereview, now, wallNow,
                          calendar);
}

RereviewPlan RereviewPlan::fromCandidates(const std::vector<RereviewCandidate>& candidates,
                                          const ManualStart::Gate& gate, const MRSearch& search, bool autoRereview,
                                          Date now, Date wallNow, const Calendar& calendar, RereviewRowMemo* memo) {
    RereviewPlan plan;
    const auto shown = search.filter(candidates, gate.scope);
    if (search.isActive() && shown.empty()) return plan;
    plan.visible = true;
    // Counts every match, also those past the row limit; with none the count stays absent instead
    // of "0".
    if (!shown.empty()) plan.count = std::to_string(shown.size());
    const std::size_t limit = std::min(shown.size(), popoverRowLimit);
    // Only the start of each day goes into the context, so it stays equal between drawings of one
    // day. With the exact times it would differ at each drawing and no row could be kept.
    if (memo) memo->begin({gate.scope, calendar.startOfDay(now), calendar.startOfDay(wallNow), calendar});
    UniqueKeys keys;
    for (std::size_t i = 0; i < limit; ++i) {
        const auto& candidate = shown[i];
        const auto& decision = candidate.decision;
        // A running candidate is not asked about: its row carries the running flag and keeps the
        // plain start help.
        const auto blocker = candidate.running ? std::nullopt : gate.blocker(decision.ref());
        const auto make = [&] {
            MRRowPlan row = decisionRow(decision, candidate.id());
            // The bot's earlier verdict becomes a chip; without one a warning ring takes its
            // place.
            if (candidate.rereview.verdict) {
                row.chips.push_back(ChipPlan{*candidate.rereview.verdict, verdictTone(candidate.rereview.verdict),
                                             true, Labels::rereviewVerdictHelp(candidate.rereview, wallNow, calendar)});
            } else {
                row.dot = DotPlan{DotPlan::Kind::ring, PlanColor::warn};
            }
            setProjectChip(row, gate.scope);
            if (!decision.author.empty()) row.author = decision.author;
            if (candidate.rereview.changedAt)
                row.detail = Labels::rereviewChanged(*candidate.rereview.changedAt, now, calendar);
            row.detailColor = PlanColor::ink3;
            row.detailLines = 1;
            RereviewRowPlan rowPlan{std::move(row), candidate, candidate.running, true, std::string(startHelp)};
            if (blocker) {
                rowPlan.buttonEnabled = false;
                rowPlan.buttonHelp = Labels::startBlocked(*blocker, gate.scope.isolatedMr(decision.iid, decision.project));
            }
            return rowPlan;
        };
        // The blocker goes to the memo beside the candidate because it decides the button's state
        // and help. Were it left out, a row kept from before would go on offering a start the gate
        // now refuses.
        plan.rows.push_back(memo ? memo->plan(candidate.id(), RereviewRowSeen{candidate, blocker}, make) : make());
        plan.rows.back().row.key = keys(plan.rows.back().row.key);
    }
    if (shown.size() > limit) plan.more = moreRowsNote(shown.size() - limit);
    if (!search.isActive()) plan.note = Labels::rereviewNote(shown.empty(), autoRereview);
    return plan;
}

} // namespace tessaline
