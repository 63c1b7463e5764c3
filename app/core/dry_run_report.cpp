/*
 * Reads the queue report from JSON and answers the queue tab's questions about it. parse builds
 * the report through the from functions of the nested types, which drop or default malformed items
 * one by one, so a single bad item does not lose the rest. entries then sets the decisions against
 * the running jobs and the runs, and summary counts over those rows. newest picks between two
 * reports, and pending filters the human-review items by the user's marks. Nothing here changes a
 * report once it is parsed.
 */
#include "core/dry_run_report.h"

#include "core/json_members.h"
#include "core/labels_codes.h"
#include "core/labels_queue.h"
#include "core/project_identity.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include <algorithm>

namespace tessaline {

namespace {

// Missing text becomes empty, so callers cannot tell the two apart afterwards. Members where
// absence matters are read with stringMember directly.
std::string textMember(const JSONValue& json, std::string_view key) {
    return stringMember(json, key).value_or(std::string());
}

bool isEligibleAction(const std::string& action) {
    return action == "go" || action == "delta";
}

} // namespace

// Takes a pointer so that the result of a key lookup can be passed straight in, null when the key
// is missing.
std::optional<DryRunReport::Rereview> DryRunReport::Rereview::from(const JSONValue* json) {
    if (!json || !json->isObject()) return std::nullopt;
    auto previousHead = stringMember(*json, "previousHead");
    if (!previousHead) return std::nullopt;
    Rereview rereview;
    rereview.previousHead = std::move(*previousHead);
    rereview.verdict = stringMember(*json, "verdict");
    rereview.reviewedAt = dateMember(*json, "reviewedAt");
    rereview.head = stringMember(*json, "head");
    rereview.changedAt = dateMember(*json, "changedAt");
    return rereview;
}

std::string DryRunReport::Decision::id() const {
    return MergeRequestKey::string(project, iid);
}

bool DryRunReport::Decision::isEligible() const {
    return isEligibleAction(action);
}

// The presence of the own-review state is what counts, not its text: even an empty string marks
// the decision as own.
bool DryRunReport::Decision::isOwn() const {
    return reason == "own-mr" || ownReview.has_value();
}

// Only the iid is required. A decision without an action keeps an empty one, which is neither
// eligible nor "skip", so it still shows up in the queue.
std::optional<DryRunReport::Decision> DryRunReport::Decision::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto iid = intMember(json, "iid");
    if (!iid) return std::nullopt;
    Decision decision;
    decision.project = stringMember(json, "project");
    decision.iid = *iid;
    decision.author = textMember(json, "author");
    decision.title = textMember(json, "title");
    decision.action = textMember(json, "action");
    decision.reason = textMember(json, "reason");
    decision.ownReview = stringMember(json, "ownReview");
    decision.rereview = Rereview::from(json.find("rereview"));
    return decision;
}

std::string DryRunReport::Failure::id() const {
    // An error of project "group/app" gets "group/app!", and one without a project just "!".
    // Several project-level errors of one project therefore share an id.
    if (!iid) return project.value_or(std::string()) + "!";
    return MergeRequestKey::string(project, *iid);
}

// Unlike a decision, a malformed error is kept as an empty entry, so the list is as long as the
// array in the JSON.
DryRunReport::Failure DryRunReport::Failure::from(const JSONValue& json) {
    Failure failure;
    if (!json.isObject()) return failure;
    failure.project = stringMember(json, "project");
    failure.iid = intMember(json, "iid");
    failure.title = stringMember(json, "title");
    failure.message = textMember(json, "message");
    return failure;
}

DryRunReport::HumanReviewItem::Reason DryRunReport::HumanReviewItem::Reason::from(const JSONValue& json) {
    Reason reason;
    if (!json.isObject()) return reason;
    reason.category = stringMember(json, "category").value_or("other");
    // The category must be settled first, because the label falls back to it: with only the
    // category "size" the label is "size" too, and with neither both are "other".
    reason.label = stringMember(json, "label").value_or(reason.category);
    reason.detail = textMember(json, "detail");
    return reason;
}

std::string DryRunReport::HumanReviewItem::id() const {
    return MergeRequestKey::string(project, iid);
}

std::optional<DryRunReport::HumanReviewItem> DryRunReport::HumanReviewItem::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    const auto iid = intMember(json, "iid");
    if (!iid) return std::nullopt;
    HumanReviewItem item;
    item.project = stringMember(json, "project");
    item.iid = *iid;
    item.author = textMember(json, "author");
    item.title = textMember(json, "title");
    item.reviewedAt = dateMember(json, "reviewedAt");
    item.recommendation = stringMember(json, "recommendation");
    const JSONValue* withheld = json.find("approveWithheld");
    // A missing member and one that yields no boolean both count as not withheld.
    item.approveWithheld = withheld && withheld->boolValue().value_or(false);
    if (JSONItemRange reasons = arrayMember(json, "reasons")) {
        // Each element adds one reason, even one that is not an object, so the number of reasons
        // matches the array.
        for (const JSONValue& reason : *reasons) item.reasons.push_back(Reason::from(reason));
    }
    return item;
}

// Only the project is required. The branch lists and the open count stay optional, so a value that
// was not reported remains distinct from an empty list or zero.
std::optional<DryRunReport::ProjectCheck> DryRunReport::ProjectCheck::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto project = stringMember(json, "project");
    if (!project) return std::nullopt;
    ProjectCheck check;
    check.project = std::move(*project);
    check.targetBranches = stringsMember(json, "targetBranches");
    check.open = intMember(json, "open");
    check.error = stringMember(json, "error");
    check.missingBranches = stringsMember(json, "missingBranches");
    check.defaultBranch = stringMember(json, "defaultBranch");
    check.fetchError = stringMember(json, "fetchError");
    return check;
}

DryRunReport DryRunReport::parse(std::string_view text) {
    const JSONValue root = JSONValue::parse(text);
    JSONItemRange decisions = arrayMember(root, "decisions");
    // The decisions are the one mandatory part and are checked before anything is built; the other
    // arrays may be missing and then leave their lists empty.
    if (!decisions) throw JSONParseError("dry-run report without decisions", 0);

    DryRunReport report;
    report.generatedAt = dateMember(root, "generatedAt");
    for (const JSONValue& item : *decisions) {
        // An item without a usable iid is left out here and so is missing from the later counts as
        // well.
        if (auto decision = Decision::from(item)) report.decisions.push_back(std::move(*decision));
    }
    if (JSONItemRange errors = arrayMember(root, "errors")) {
        for (const JSONValue& item : *errors) report.errors.push_back(Failure::from(item));
    }
    if (JSONItemRange items = arrayMember(root, "humanReview")) {
        for (const JSONValue& item : *items) {
            if (auto review = HumanReviewItem::from(item)) report.humanReview.push_back(std::move(*review));
        }
    }
    if (JSONItemRange checks = arrayMember(root, "projects")) {
        for (const JSONValue& item : *checks) {
            if (auto check = ProjectCheck::from(item)) report.projects.push_back(std::move(*check));
        }
    }
    return report;
}

std::vector<DryRunReport::Decision> DryRunReport::visible() const {
    std::vector<Decision> shown;
    for (const Decision& decision : decisions) {
        if (decision.action != "skip") shown.push_back(decision);
    }
    return shown;
}

std::size_t DryRunReport::eligible() const {
    std::size_t count = 0;
    for (const Decision& decision : decisions) count += decision.isEligible() ? 1 : 0;
    return count;
}

std::size_t DryRunReport::skippedCount() const {
    std::size_t skipped = 0;
    for (const Decision& decision : decisions) skipped += decision.action == "skip" ? 1 : 0;
    return skipped;
}

std::size_t DryRunReport::openCount() const {
    std::size_t open = decisions.size();
    // Errors without an iid concern a whole project and are not counted. With 12 decisions and 3
    // errors, one of them project-level, the result is 14.
    for (const Failure& failure : errors) open += failure.iid ? 1 : 0;
    return open;
}

std::string DryRunReport::Entry::actionLabel() const {
    // The running state is tested first, then the finished one; the decision's own action is shown
    // only for a current row.
    if (running) return std::string(Labels::queueRunning);
    if (finished) return std::string(Labels::queueFinished);
    return Labels::action(decision.action);
}

const DryRunReport* DryRunReport::newestOf(const std::optional<DryRunReport>& manual,
                                           const std::optional<DryRunReport>& tick, bool* isManual) {
    // Set before any return, so the caller's flag is defined even when there is no report at all.
    if (isManual) *isManual = false;
    if (manual) {
        const Date distantPast = Date::min();
        const Date manualTime = manual->generatedAt.value_or(distantPast);
        const Date tickTime = tick ? tick->generatedAt.value_or(distantPast) : distantPast;
        // A report without a time counts as the earliest date. A manual one without a time thus
        // loses to a tick with any later time, but wins when the tick has none or is missing.
        if (manualTime >= tickTime) {
            if (isManual) *isManual = true;
            // The pointer leads into the caller's optional and is valid only while that optional
            // lives and keeps its value.
            return &*manual;
        }
    }
    return tick ? &*tick : nullptr;
}

std::optional<std::pair<DryRunReport, bool>> DryRunReport::newest(const std::optional<DryRunReport>& manual,
                                                                  const std::optional<DryRunReport>& tick) {
    bool isManual = false;
    const DryRunReport* report = newestOf(manual, tick, &isManual);
    if (!report) return std::nullopt;
    return std::pair{*report, isManual};
}

bool DryRunReport::hasFinishedReview(std::int64_t iid, const std::optional<std::string>& project,
                                     const std::vector<RunRecord>& runs, const ProjectScope& scope) const {
    if (!generatedAt) return false;
    return std::any_of(runs.begin(), runs.end(), [&](const RunRecord& run) {
        const std::optional<Date> time = run.listedAt();
        // The comparison is strict: a run listed at exactly the report's time does not count, and
        // neither does one without a time.
        return time && *time > *generatedAt && scope.isSame(run.iid, run.project, iid, project);
    });
}

std::vector<DryRunReport::Entry> DryRunReport::entries(const std::vector<BotState::InProgressJob>& running,
                                                       const std::vector<RunRecord>& runs,
                                                       const ProjectScope& scope) const {
    std::vector<Entry> rows;
    for (const Decision& decision : decisions) {
        if (decision.action == "skip") continue;
        Entry entry{decision};
        entry.running = scope.holds(running, decision.iid, decision.project);
        // A running review takes precedence, so a row is never both running and finished, and the
        // runs are not searched for a running one.
        entry.finished = !entry.running && hasFinishedReview(decision.iid, decision.project, runs, scope);
        rows.push_back(std::move(entry));
    }
    return rows;
}

std::string DryRunReport::summary(const std::vector<Entry>& entries) const {
    std::int64_t running = 0;
    std::int64_t ready = 0;
    for (const Entry& entry : entries) {
        if (entry.running) ++running;
        // With a running "go", a finished "go", a current "delta" and a current "wait", running is
        // 1 and ready is 1; the finished row adds to neither.
        if (entry.isCurrent() && entry.decision.isEligible()) ++ready;
    }
    return summary(running, ready);
}

std::string DryRunReport::summary(std::int64_t running, std::int64_t ready) const {
    // The open and skipped counts come from the whole report, not from the rows, since the rows
    // leave out skipped decisions.
    return Labels::queueSummary(static_cast<std::int64_t>(openCount()), running, ready,
                                static_cast<std::int64_t>(skippedCount()));
}

std::optional<DryRunReport::Decision> DryRunReport::decision(std::int64_t iid,
                                                             const std::optional<std::string>& project,
                                                             const ProjectScope& scope) const {
    // Skipped decisions are searched too, so a match may be one that has no row in the queue.
    for (const Decision& decision : decisions) {
        if (scope.isSame(decision.iid, decision.project, iid, project)) return decision;
    }
    return std::nullopt;
}

std::vector<DryRunReport::HumanReviewItem>
DryRunReport::pending(const std::vector<HumanReviewItem>& items, const std::map<std::string, Date>& done,
                      const std::optional<std::string>& defaultPath) {
    // Finds the latest mark of an item over the keys it may be stored under; absent when it was
    // never marked.
    const auto markedAt = [&](const HumanReviewItem& item) -> std::optional<Date> {
        std::optional<Date> latest;
        const auto look = [&](const std::string& key) {
            const auto found = done.find(key);
            if (found != done.end() && (!latest || found->second > *latest)) latest = found->second;
        };
        const std::optional<std::string>& project = item.project ? item.project : defaultPath;
        look(MergeRequestKey::string(project, item.iid));
        // The default project is marked under either form of its key.
        const bool ofDefaultProject = !item.project || (defaultPath && *item.project == *defaultPath);
        // With the default path "group/app", item 7 is looked up as "group/app!7" and as "7",
        // while an item of another project must not match the bare key. Without a project or a
        // default path the first lookup has already used the bare key.
        if (ofDefaultProject && project) look(MergeRequestKey::string(std::nullopt, item.iid));
        return latest;
    };

    std::vector<HumanReviewItem> waiting;
    for (const HumanReviewItem& item : items) {
        const std::optional<Date> marked = markedAt(item);
        // An item marked at 10:00 returns when it was reviewed at 10:05, but not at 10:00 sharp. A
        // marked item without a review time stays hidden, as nothing shows a newer review.
        if (!marked || (item.reviewedAt && *item.reviewedAt > *marked)) waiting.push_back(item);
    }
    return waiting;
}

} // namespace tessaline
