// The problem runs the popover lists, and their dismissal (dismissProblem,
// with the rest of the model's state).
#include "model/app_model.h"

#include "core/run_days.h"
#include "core/run_filter.h"

namespace tessaline {

std::vector<RunRecord> AppModel::reviewProblems() const {
    ProjectScope scope = projectScope();
    auto jobs = reviews_.runningJobs(state_, scope);
    const Calendar calendar = services_.calendar();
    auto span = RunFilter::bounds(RunFilter::Period::week, clock_, calendar);
    // Found again only when the runs, the dismissed ones, the running jobs,
    // the projects or the week changed.
    auto& kept = openProblems_;
    if (!kept || kept->runsVersion != runsVersion_ || kept->dismissed != dismissedProblems_ || kept->jobs != jobs ||
        kept->scope != scope || kept->span != span) {
        auto problems = RunsLog::openProblems(runs_, dismissedProblems_, jobs, scope, clock_, calendar);
        kept = OpenProblems{runsVersion_, dismissedProblems_, std::move(jobs), std::move(scope), span,
                            std::move(problems)};
    }
    return kept->runs;
}

} // namespace tessaline
