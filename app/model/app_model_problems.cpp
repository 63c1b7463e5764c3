// The problem runs the popover lists, and their dismissal (dismissProblem,
// with the rest of the model's state).
#include "model/app_model.h"

#include "core/run_days.h"

namespace tessaline {

std::vector<RunRecord> AppModel::reviewProblems() const {
    const ProjectScope scope = projectScope();
    return RunsLog::openProblems(runs_, dismissedProblems_, reviews_.runningJobs(state_, scope), scope,
                                 clock_, services_.calendar());
}

} // namespace tessaline
