/*
 * Keeps the detail window's state in step with its loads and derives what the window shows from
 * it. A finished load goes through finishLoad, which hands the result to apply or fail; a failure
 * leaves the earlier data in place. The title and the forge come from that data, with ref and the
 * project scope as fallbacks. The remaining functions keep no state: they pick out the runs and
 * jobs of one merge request and decide whether a refresh is due.
 */
#include "core/detail_window_state.h"

#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/text.h"

namespace tessaline {

void MergeRequestDetailState::apply(const MergeRequestDetail& detail) {
    // The old data goes in as an argument before the assignment replaces it, so keepingRefresh
    // still sees the earlier detail.
    data = detail.keepingRefresh(data);
    error.reset();
}

void MergeRequestDetailState::fail(std::string text) {
    error = std::move(text);
}

void MergeRequestDetailState::finishLoad(const LoadResult& result, bool refresh) {
    if (const MergeRequestDetail* detail = std::get_if<MergeRequestDetail>(&result))
        apply(*detail);
    else
        fail(std::get<std::string>(result));
    // A plain load may end while a forge refresh is still running; it must leave the flag set.
    if (refresh) refreshing = false;
}

std::optional<std::string> MergeRequestDetailState::forge(const ProjectScope& scope) const {
    if (data) return data->mr.forge;
    if (const ProjectPlace* place = scope.place(ref.project)) return place->forge;
    return std::nullopt;
}

std::string MergeRequestDetailState::windowTitle(const ProjectScope& scope) const {
    const std::optional<std::string> project = data && data->mr.project ? data->mr.project : ref.project;
    std::string title = scope.label(project).value_or("") + Labels::requestNumber(ref.iid, forge(scope));
    if (data) {
        // A title is read as one plain line: one made only of controls and
        // line breaks is no title, and the number stands alone.
        if (std::optional<std::string> name = nonBlank(plainLine(data->mr.title.value_or(""))))
            title += " " + *name;
    }
    return title;
}

DetailWatch DetailWatch::of(const MergeRequestRef& ref, const std::vector<RunRecord>& runs,
                            const std::optional<BotState>& state, const ProjectScope& scope) {
    DetailWatch watch;
    for (const RunRecord& run : runs) {
        if (scope.isSame(run.iid, run.project, ref.iid, ref.project)) watch.runs.push_back(run);
    }
    if (state) {
        for (const BotState::InProgressJob& job : state->inProgress) {
            if (!scope.isSame(job.iid, job.project, ref.iid, ref.project)) continue;
            watch.running = true;
            watch.runningSince = job.startedAt;
            // The first matching job sets the start time; later jobs of the same merge request are
            // not looked at.
            break;
        }
    }
    return watch;
}

namespace DetailRefresh {

bool isDue(const std::optional<Date>& lastAttempt, Date now) {
    if (!lastAttempt) return true;
    const double elapsed = secondsBetween(*lastAttempt, now);
    // After 299 seconds the answer is no, after 300 yes. An attempt stamped 600 seconds ahead
    // gives -600 and is due at once; without that case refreshes would stop until the clock had
    // caught up.
    return elapsed >= interval || elapsed < 0;
}

bool wantsRefresh(const MergeRequestDetail& after, bool opening, const std::optional<Date>& lastAttempt,
                  Date now) {
    // This check comes before the one for opening, so reopening the window within the interval
    // starts no second refresh.
    if (lastAttempt && !isDue(lastAttempt, now)) return false;
    if (opening) return true;
    return after.refreshIsBehindRuns();
}

} // namespace DetailRefresh

namespace DetailProgress {

std::optional<BotState::InProgressJob> job(const MergeRequestRef& ref,
                                           const std::vector<BotState::InProgressJob>& jobs,
                                           const ProjectScope& scope,
                                           const std::optional<MergeRequestDetail>& fallback) {
    for (const BotState::InProgressJob& job : jobs) {
        if (scope.isSame(job.iid, job.project, ref.iid, ref.project)) return job;
    }
    if (!fallback || !fallback->inProgress) return std::nullopt;
    const MergeRequestDetail::InProgress& running = *fallback->inProgress;
    BotState::InProgressJob built;
    // The identity comes from the reference asked for, the rest from the detail.
    built.iid = ref.iid;
    built.project = ref.project;
    built.startedAt = running.startedAt;
    built.trigger = running.trigger;
    built.stage = running.stage;
    built.model = running.model;
    built.stageAt = running.stageAt;
    built.title = fallback->mr.title;
    built.author = fallback->mr.author;
    return built;
}

} // namespace DetailProgress

} // namespace tessaline
