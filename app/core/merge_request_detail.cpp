/*
 * Turns the bot's JSON answer about one merge request into a MergeRequestDetail and reconciles a
 * new answer with the one before it. parse reads the text, requires an iid and hands the nested
 * objects to the `from` readers, which report unusable input by returning nothing. A detail
 * without its merge request is an error, while an unreadable run or running review is just left
 * out. keepingRefresh combines two parsed answers and relies on hasActivity to choose between
 * their head commits. It returns a new value and changes neither answer.
 */
#include "core/merge_request_detail.h"

#include "core/json_members.h"
#include "core/text.h"

namespace tessaline {

namespace {

// The comparison is strict: a time equal to the date is not later, and neither is an absent one.
bool laterThan(const std::optional<Date>& time, Date date) { return time.has_value() && *time > date; }

} // namespace

std::string_view rawValue(MergeRequestState state) {
    switch (state) {
    case MergeRequestState::opened: return "opened";
    case MergeRequestState::merged: return "merged";
    case MergeRequestState::closed: return "closed";
    case MergeRequestState::locked: return "locked";
    }
    // Reached only by a value outside the four enumerators; without a default case, compilers can
    // warn when a new enumerator is left out of the switch.
    return "opened";
}

// Goes through rawValue so that the spellings stand in one place. A new state must also join this
// list, or its text reads as unknown. The match is exact: "Merged" gives no state.
template <> std::optional<MergeRequestState> fromRaw<MergeRequestState>(std::string_view raw) {
    for (MergeRequestState state : {MergeRequestState::opened, MergeRequestState::merged, MergeRequestState::closed,
                                    MergeRequestState::locked}) {
        if (rawValue(state) == raw) return state;
    }
    return std::nullopt;
}

std::optional<MergeRequestRun::Published> MergeRequestRun::Published::from(const JSONValue* json) {
    if (json == nullptr) return std::nullopt;
    std::optional<std::string> outcome = stringMember(*json, "outcome");
    if (!outcome) return std::nullopt;
    Published published;
    published.outcome = std::move(*outcome);
    published.by = stringMember(*json, "by");
    published.error = stringMember(*json, "error");
    published.at = dateMember(*json, "at");
    published.noteId = intMember(*json, "noteId");
    // A missing flag counts as false here, while the run's own `approved` stays absent when it is
    // missing.
    published.approved = boolMember(*json, "approved").value_or(false);
    return published;
}

std::optional<MergeRequestRun> MergeRequestRun::from(const JSONValue& json) {
    // The record's members and the extra ones sit in the same object, so it is read twice; when
    // the record can't be read, the whole run is dropped.
    std::optional<RunRecord> record = RunRecord::from(json);
    if (!record) return std::nullopt;
    MergeRequestRun run;
    // Has to precede the move of the record below, since the fallback id is taken from it.
    run.id = stringMember(json, "id").value_or(record->id);
    run.record = std::move(*record);
    run.trigger = stringMember(json, "trigger");
    run.previousHead = stringMember(json, "previousHead");
    run.mode = stringMember(json, "mode");
    run.provider = stringMember(json, "provider");
    run.warning = stringMember(json, "warning");
    run.durationMs = intMember(json, "durationMs");
    run.noteId = intMember(json, "noteId");
    run.archiveExists = boolMember(json, "archiveExists").value_or(false);
    run.publishable = boolMember(json, "publishable").value_or(false);
    run.wouldApprove = boolMember(json, "wouldApprove").value_or(false);
    run.full = boolMember(json, "full").value_or(false);
    // These two stay optional so that "not stated" can be told from false, unlike the flags above.
    run.publishApproves = boolMember(json, "publishApproves");
    run.approved = boolMember(json, "approved");
    run.published = Published::from(json.find("published"));
    run.review = ReviewDocument::from(json.find("review"));
    const JSONValue* humanReview = json.find("humanReview");
    run.approveWithheld = humanReview != nullptr && humanReview->isObject()
                              ? boolMember(*humanReview, "approveWithheld").value_or(false)
                              : false;
    return run;
}

std::optional<std::string> MergeRequestRun::recommendation() const {
    // A review that carries no recommendation also falls through to the record.
    if (review && review->verdict.recommendation) return review->verdict.recommendation;
    return record.recommendation;
}

std::optional<double> MergeRequestRun::duration() const {
    // Dividing by 1000.0 keeps the fraction: 1500 ms gives 1.5 s. A measured 0 counts as present
    // and does not fall back to the record.
    if (durationMs) return static_cast<double>(*durationMs) / 1000.0;
    return record.duration();
}

std::optional<MergeRequestDetail::InProgress> MergeRequestDetail::InProgress::from(const JSONValue* json) {
    if (json == nullptr || !json->isObject()) return std::nullopt;
    InProgress progress;
    progress.headSha = stringMember(*json, "headSha");
    progress.stage = stringMember(*json, "stage");
    progress.model = stringMember(*json, "model");
    progress.startedAt = dateMember(*json, "startedAt");
    progress.stageAt = dateMember(*json, "stageAt");
    progress.trigger = stringMember(*json, "trigger").value_or("tick");
    return progress;
}

// The base class is initialised before reason_, so the message is composed from the text before
// the text is moved into the member.
MergeRequestDetail::ParseError::ParseError(std::string reason)
    : std::runtime_error("Odpověď bota o MR nejde přečíst: " + reason), reason_(std::move(reason)) {}

MergeRequestDetail MergeRequestDetail::parse(std::string_view text) {
    JSONValue root;
    try {
        root = JSONValue::parse(text);
    } catch (const JSONParseError& error) {
        throw ParseError("není JSON (" + error.description() + ")");
    }
    const JSONValue* mr = root.find("mr");
    const std::optional<std::int64_t> iid =
        mr != nullptr && mr->isObject() ? intMember(*mr, "iid") : std::nullopt;
    // Covers a missing "mr", one that is not an object and one without a usable iid. Past this
    // line `mr` can be dereferenced without another check.
    if (!iid) throw ParseError("chybí MR s číslem");

    MergeRequestDetail detail;
    Header& header = detail.mr;
    header.project = stringMember(*mr, "project");
    header.forge = stringMember(*mr, "forge").value_or("gitlab");
    header.host = stringMember(*mr, "host").value_or("");
    header.iid = *iid;
    header.title = stringMember(*mr, "title");
    header.author = stringMember(*mr, "author");
    // An unknown state text leaves the state absent instead of failing the whole answer.
    if (auto state = stringMember(*mr, "state")) header.state = fromRaw<MergeRequestState>(*state);
    header.stateAt = dateMember(*mr, "stateAt");
    header.webUrl = nonBlankMember(*mr, "webUrl");
    header.headSha = stringMember(*mr, "headSha");
    header.refreshed = boolMember(*mr, "refreshed").value_or(false);
    header.refreshError = nonBlankMember(*mr, "refreshError");
    header.own = boolMember(*mr, "own").value_or(false);

    detail.generatedAt = dateMember(root, "generatedAt");
    detail.inProgress = InProgress::from(root.find("inProgress"));
    // A missing or non-array "runs" leaves the list empty. Readable entries keep their order.
    if (const JSONValue* runs = root.find("runs"); runs != nullptr && runs->items() != nullptr) {
        for (const JSONValue& entry : *runs->items()) {
            if (auto run = MergeRequestRun::from(entry)) detail.runs.push_back(std::move(*run));
        }
    }
    return detail;
}

MergeRequestDetail MergeRequestDetail::keepingRefresh(const std::optional<MergeRequestDetail>& previous) const {
    // Project and iid are compared together because an iid is unique only within its project. An
    // absent project equals only another absent one.
    if (mr.refreshed || !previous || previous->mr.iid != mr.iid || previous->mr.project != mr.project) return *this;
    MergeRequestDetail shown = *this;
    const Header& old = previous->mr;
    // With neither answer refreshed, the earlier refresh error is all there is to carry over, and
    // an error in the new answer takes precedence.
    if (!old.refreshed) {
        if (!shown.mr.refreshError) shown.mr.refreshError = old.refreshError;
        return shown;
    }
    // Title and author are replaced only when the old answer has them; state, its time and the URL
    // are taken over even when absent.
    if (old.title) shown.mr.title = old.title;
    if (old.author) shown.mr.author = old.author;
    shown.mr.state = old.state;
    shown.mr.stateAt = old.stateAt;
    shown.mr.webUrl = old.webUrl;
    // Asks the new answer's runs about the old state time. With an old time of 10:00, a run
    // started at 10:05 keeps the new head, while one started at 9:50 lets the old head stand. An
    // absent time counts as no activity, so the old head is used.
    if (old.headSha && !hasActivity(old.stateAt)) shown.mr.headSha = old.headSha;
    // Lets the next call treat this result as refreshed, so the forge's data survives a series of
    // answers without a refresh.
    shown.mr.refreshed = true;
    return shown;
}

bool MergeRequestDetail::hasActivity(const std::optional<Date>& after) const {
    if (!after) return false;
    if (inProgress && inProgress->startedAt) {
        if (laterThan(inProgress->startedAt, *after)) return true;
    }
    for (const MergeRequestRun& run : runs) {
        // The finish time counts only when the start is unknown: a run started at 9:50 and
        // finished at 10:10 is no activity after 10:00.
        const std::optional<Date> time = run.record.startedAt ? run.record.startedAt : run.record.finishedAt;
        if (!time) continue;
        if (laterThan(time, *after)) return true;
    }
    return false;
}

} // namespace tessaline
