/*
 * Turns one snapshot of the model into the plan of the detail window. DetailInputs::of takes the
 * snapshot, and planDetail works from that alone, so the header, progress tile, pane and history
 * agree on the same moment, jobs and blocker. detailStateKind decides first whether there is
 * content; without it planDetail stops early. With content, the run chosen by the pane steers the
 * rest: its archive goes to the header and its id to the history.
 */
#include "model/detail/detail_plan.h"

#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/labels_detail.h"
#include "core/labels_refusals.h"
#include "core/labels_status.h"
#include "core/text.h"
#include "model/app_model.h"

namespace tessaline {

// The scope has to be filled in before the jobs, because the running jobs are looked up with it.
DetailInputs DetailInputs::of(const AppModel& model) {
    DetailInputs inputs;
    inputs.detail = model.detail();
    inputs.scope = model.projectScope();
    inputs.jobs = model.reviews().runningJobs(model.state(), inputs.scope);
    inputs.publishing = model.detailPublishing();
    inputs.blocker = model.detailStartBlocker();
    for (auto& catalog : model.modelCatalogs()) inputs.catalogs.emplace_back(std::move(catalog));
    inputs.now = model.now();
    inputs.calendar = model.calendar();
    return inputs;
}

// Loaded data wins over an error: after a failed reload the old content stays up and planHeader
// reports the error as reloadFailure. An error becomes the failure state only when there is no
// data; with neither, the window is loading.
DetailStateKind detailStateKind(const std::optional<MergeRequestDetailState>& detail) {
    if (!detail) return DetailStateKind::nothing;
    if (detail->data) return DetailStateKind::content;
    return detail->error ? DetailStateKind::failure : DetailStateKind::loading;
}

namespace {

// Gives no chip for a missing state, nor for one that Labels has no text for.
std::optional<ChipPlan> stateChip(const std::optional<MergeRequestState>& state) {
    if (!state) return std::nullopt;
    const auto text = Labels::mrState(state);
    if (!text) return std::nullopt;
    PlanTone tone = PlanTone::neutral;
    switch (*state) {
    case MergeRequestState::opened: tone = PlanTone::brand; break;
    case MergeRequestState::merged: tone = PlanTone::good; break;
    case MergeRequestState::closed: tone = PlanTone::bad; break;
    case MergeRequestState::locked: tone = PlanTone::neutral; break;
    }
    return ChipPlan{*text, tone, false};
}

} // namespace

DetailHeaderPlan planHeader(const DetailInputs& in, const MergeRequestDetail& data, const MergeRequestRun* archiveRun,
                      bool reviewPrimary) {
    const MergeRequestDetail::Header& mr = data.mr;
    const std::optional<std::string> forge = mr.forge;
    DetailHeaderPlan plan;
    plan.number = Labels::requestNumber(mr.iid, forge);
    // A title that reads as nothing (only blanks, controls and line breaks)
    // is no title.
    plan.title = mr.title && nonBlank(plainLine(*mr.title)) ? *mr.title : std::string(DetailTexts::untitled);
    plan.stateChip = stateChip(mr.state);
    plan.stateHelp = Labels::mrStateHelp(mr, in.now, in.calendar);
    // The author and the project come from outside: each in an isolate of its own.
    std::string author;
    // A missing part leaves no stray separator: author "ann" and project "g/p" give "ann · g/p"
    // (isolation marks aside), the project alone just "g/p".
    for (const auto* part : {&mr.author, &mr.project}) {
        if (!*part) continue;
        if (!author.empty()) author += " · ";
        author += isolatedLine(**part);
    }
    plan.authorLine = author;
    plan.forge = mr.forge;
    plan.openHelp = Labels::openInBrowserHelp(forge);
    plan.refreshing = in.detail && in.detail->refreshing;
    plan.refreshTitle = std::string(plan.refreshing ? DetailTexts::refreshing : DetailTexts::refresh);
    plan.refreshEnabled = !plan.refreshing;
    plan.refreshHelp = Labels::refreshHelp(forge);

    std::optional<std::string> project = mr.project;
    // When the loaded header names no project, the one the window was opened with stands in, so
    // that a blocked start can still be told with a project name.
    if (!project && in.detail) project = in.detail->ref.project;
    const std::string name =
        isolated(in.scope.label(project).value_or("")) + Labels::requestNumber(mr.iid, forge);
    std::optional<std::string> blockedText;
    // Set exactly when there is a blocker, so the disabled button always has the reason as its
    // help.
    if (in.blocker) blockedText = Labels::startBlocked(*in.blocker, name);
    plan.reviewPrimary = reviewPrimary;
    plan.reviewEnabled = !in.blocker;
    plan.reviewHelp = blockedText ? *blockedText : std::string(DetailTexts::reviewAgainHelp);
    // Needs both a run and its archive on disk. The record below is filled in for any run, even
    // one whose archive is missing, so this flag decides whether the button may act.
    plan.archiveEnabled = archiveRun && archiveRun->archiveExists;
    plan.archiveHelp = std::string(plan.archiveEnabled ? DetailTexts::archiveHelp : DetailTexts::archiveMissingHelp);
    if (archiveRun) plan.archiveRecord = archiveRun->record;
    // An already running review is told by the progress tile instead.
    if (blockedText && !std::holds_alternative<ManualStart::Blocker::Running>(in.blocker->value))
        plan.blockerNote = blockedText;
    // Two separate failures that may show together: this one comes with the merge request's own
    // data, the next from loading the detail.
    if (mr.refreshError) plan.refreshFailure = Labels::refreshFailed(*mr.refreshError, forge);
    if (in.detail && in.detail->error) plan.reloadFailure = Labels::detailReloadFailed(*in.detail->error);
    return plan;
}

ProgressPlan planProgress(const BotState::InProgressJob& job, const DetailInputs& in) {
    ProgressPlan plan;
    plan.stageLine = Labels::jobStageLine(job, in.catalogs, in.now);
    plan.manual = job.isManual();
    plan.since = Labels::jobSince(job, in.now, in.calendar);
    return plan;
}

DetailPlan planDetail(const DetailInputs& in) {
    DetailPlan plan;
    plan.kind = detailStateKind(in.detail);
    // The failure kind is returned only for a detail that holds an error, so both dereferences
    // hold; likewise the content kind below guarantees data.
    if (plan.kind == DetailStateKind::failure) plan.failureMessage = *in.detail->error;
    if (plan.kind != DetailStateKind::content) return plan;

    const MergeRequestDetailState& state = *in.detail;
    const MergeRequestDetail& data = *state.data;
    const ReviewPane pane = data.pane(state.selectedRun, in.now, in.calendar);
    const MergeRequestRun* shown = pane.run();
    // With no run in the pane the archive button falls back to the first run, the newest; with no
    // runs it gets null and stays disabled.
    const MergeRequestRun* archiveRun = shown ? shown : (data.runs.empty() ? nullptr : &data.runs.front());
    const bool primary = state.reviewButtonIsPrimary(pane, in.jobs, in.scope, in.publishing);

    ContentPlan content;
    content.header = planHeader(in, data, archiveRun, primary);
    if (const auto job = DetailProgress::job(state.ref, in.jobs, in.scope, state.data))
        content.progress = planProgress(*job, in);
    content.pane = planPane(PaneInputs{pane, state, in.jobs, in.scope, in.publishing, in.blocker, data.mr.forge,
                                       in.now, in.calendar});
    // Only the run in the pane is marked in the history. The archive fallback above is not passed
    // on, so a pane without a run leaves every row unselected.
    std::optional<std::string> shownId;
    if (shown) shownId = shown->id;
    content.history = planHistory(data.runs, shownId, data.mr.forge, in.catalogs, in.now, in.calendar);
    plan.content = std::move(content);
    return plan;
}

} // namespace tessaline
