/*
 * Reads the model's state and hands it to the plan builders, choosing for each list which clock it
 * goes by. The queue, the re-reviews and the review form come in two forms: one derives what it
 * needs from the model, the other takes what a drawing has already derived, so the work is not
 * done twice. The newest queue travels between them as a pointer to a report, not as a copy, so
 * that report has to stay alive while the plan is being made.
 */
#include "model/popover/lists_from_model.h"

namespace tessaline::ListPlans {

// Gives one entry for each catalog, in the model's order.
std::vector<std::optional<ModelCatalog>> catalogs(const AppModel& model) {
    std::vector<std::optional<ModelCatalog>> list;
    for (auto& catalog : model.modelCatalogs()) list.emplace_back(std::move(catalog));
    return list;
}

// newestOf answers twice: with the report, and through the flag with whether it is the manual one.
// A null report becomes an absent value, so a NewestQueue made here never holds a null pointer;
// the callers below check only the optional and then dereference.
NewestQueue newestQueue(const AppModel& model) {
    bool manual = false;
    const DryRunReport* report = DryRunReport::newestOf(model.queue(), model.tickQueue(), &manual);
    if (!report) return std::nullopt;
    return std::pair(report, manual);
}

// Takes the scope from the model, so its result belongs to the scope of the moment of the call.
std::vector<BotState::InProgressJob> runningJobs(const AppModel& model) {
    return model.reviews().runningJobs(model.state(), model.projectScope());
}

// The running and human-review rows tell their times at the current time of
// the model's time source (the wall clock outside tests), not by the clock the
// periodic pass publishes; the queue's stamp goes by the caller's wall clock.
JobsPlan jobs(const AppModel& model, const MRSearch& search, Date, const Calendar& calendar) {
    return JobsPlan::make(runningJobs(model), search, model.projectScope(), catalogs(model), model.now(), calendar);
}

HumanReviewPlan humanReview(const AppModel& model, const MRSearch& search, Date, const Calendar& calendar) {
    return HumanReviewPlan::make(model.humanReviewItems(), search, model.projectScope(), model.now(), calendar);
}

WatchPlan watch(const AppModel& model, Date wallNow, const Calendar& calendar) {
    return WatchPlan::make(model.report(), newestQueue(model), model.projectScope(), wallNow, calendar);
}

// Goes by the model's clock and therefore takes no time from the caller, as do the problems and
// the runs below.
UsagePlan usage(const AppModel& model, std::string_view revealedText, const Calendar& calendar) {
    return UsagePlan::make({model.report(), revealedText, model.usageByProvider(), model.lastUsage(),
                            model.reviewSpend(), model.clock(), calendar});
}

ProblemsPlan problems(const AppModel& model, const MRSearch& search, const Calendar& calendar, RunRowMemo* memo) {
    return ProblemsPlan::make(model.reviewProblems(), search, model.projectScope(), catalogs(model), model.clock(),
                              calendar, memo);
}

// Passes neither kept runs nor a memo, so the filter is applied to the model's runs anew.
RunsPlan runs(const AppModel& model, const StoredRunFilterValues& stored, const MRSearch& search,
              const Calendar& calendar) {
    return RunsPlan::make(model.runs(), stored, search, model.projectScope(), catalogs(model), model.clock(),
                          calendar);
}

RunsPlan runs(const AppModel& model, const PopoverLists& lists, const StoredRunFilterValues& stored,
              const MRSearch& search, const Calendar& calendar, RunRowMemo* memo) {
    // The stored filter is read for the scope of the drawing, not the model's present one, so both
    // sides of the comparison speak of the same scope. If the filter has changed since the
    // drawing, a null pointer goes in and the runs are filtered again. PopoverPlan::make fills
    // lists.runs only on the runs tab or during a search, so the lists should come from such a
    // drawing.
    const bool same = lists.runFilter == stored.filter(lists.scope);
    return RunsPlan::make(model.runs(), stored, search, lists.scope, catalogs(model), model.clock(), calendar,
                          same ? &lists.runs : nullptr, memo);
}

QueuePlan queue(const AppModel& model, const MRSearch& search, Date wallNow, const Calendar& calendar) {
    // Fills just the three lists the other overload reads: scope, jobs and queue. If that overload
    // starts to read another one, it has to be filled here too.
    PopoverLists lists;
    lists.scope = model.projectScope();
    lists.jobs = runningJobs(model);
    lists.queue = newestQueue(model);
    return queue(model, lists, search, wallNow, calendar);
}

QueuePlan queue(const AppModel& model, const PopoverLists& lists, const MRSearch& search, Date wallNow,
                const Calendar& calendar, QueueRowMemo* memo) {
    // Asked for only when there is a queue, as it is looked up by the report. The plan gets a
    // pointer to what the model returns, and null stands for no queue.
    const FinishedReviews* finished = lists.queue ? &model.finishedReviews(*lists.queue->first) : nullptr;
    return QueuePlan::make({lists.queue, lists.jobs, model.runs(), lists.scope, search, model.queueLoading(),
                            model.queueError(), model.tickQueueError(), model.queueCooldownRemaining(), wallNow,
                            calendar, memo, finished});
}

RereviewPlan rereview(const AppModel& model, const MRSearch& search, Date wallNow, const Calendar& calendar) {
    // Without a status report the setting is unknown and counts as off.
    const bool automatic = model.report() && model.report()->settings.autoRereview;
    return RereviewPlan::make(newestQueue(model), model.startGate(), model.runs(), search, automatic, model.clock(),
                              wallNow, calendar);
}

RereviewPlan rereview(const AppModel& model, const PopoverLists& lists, const MRSearch& search, Date wallNow,
                      const Calendar& calendar, RereviewRowMemo* memo) {
    // Without a queue there is nothing to re-review, so the default plan goes back. Otherwise the
    // candidates are taken from the lists, which PopoverPlan::make fills only on the queue tab or
    // during a search; elsewhere it just counts them.
    if (!lists.queue) return RereviewPlan();
    const bool automatic = model.report() && model.report()->settings.autoRereview;
    return RereviewPlan::fromCandidates(lists.rereviews, model.startGate(), search, automatic, model.clock(), wallNow,
                                        calendar, memo);
}

ReviewPlan review(const AppModel& model, std::string_view iidText, const std::optional<std::string>& chosenProject) {
    return review(model, newestQueue(model), iidText, chosenProject);
}

// Takes the newest queue from the caller, so a drawing that already has it need not look it up
// again. The finished reviews depend on it as in queue above.
ReviewPlan review(const AppModel& model, const NewestQueue& newest, std::string_view iidText,
                  const std::optional<std::string>& chosenProject, ReviewMenuMemos* memos) {
    const auto gate = model.startGate();
    const FinishedReviews* finished = newest ? &model.finishedReviews(*newest->first) : nullptr;
    return ReviewPlan::make(
        {gate, newest, model.runs(), model.report(), model.reviews(), iidText, chosenProject, memos, finished});
}

} // namespace tessaline::ListPlans
