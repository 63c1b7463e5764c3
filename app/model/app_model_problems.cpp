// The problem runs the popover lists, and their dismissal (dismissProblem,
// with the rest of the model's state).
#include "model/app_model.h"

#include "core/run_days.h"
#include "core/run_filter.h"

namespace tessaline {

std::vector<RunRecord> AppModel::reviewProblems() const {
    const ProjectScope scope = projectScope();
    const auto jobs = reviews_.runningJobs(state_, scope);
    const Calendar calendar = services_.calendar();
    // Found again only when the runs, the dismissed ones, the running jobs,
    // the projects or the week changed.
    return openProblems_.get(
        {runsVersion_, dismissedProblems_, jobs, scope, RunFilter::bounds(RunFilter::Period::week, clock_, calendar)},
        [&] { return RunsLog::openProblems(runs_, dismissedProblems_, jobs, scope, clock_, calendar); });
}

} // namespace tessaline
