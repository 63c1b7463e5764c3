// The runs tab grouped by local day, the mark of a problem run not seen yet,
// and the open problems listed above the popover's tabs.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/project_scope.h"
#include "core/run_record.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaline {

// The runs of one local day under its heading.
struct RunDay {
    Date id; // the start of the local day
    std::string title;
    std::vector<RunRecord> runs;

    bool operator==(const RunDay&) const = default;
};

namespace RunsLog {

// Neighbouring runs of the same local day (by finish, else start) form one
// group; runs placed at no moment are left out. Pass the runs sorted newest
// first: an unsorted list can give two groups for one day.
std::vector<RunDay> byDay(const std::vector<RunRecord>& runs, Date now, const Calendar& calendar);

// A problem run of today or yesterday placed strictly after `seenAt` (absent:
// the most distant past).
bool hasUnseenProblem(const std::vector<RunRecord>& runs, const std::optional<Date>& seenAt, Date now,
                      const Calendar& calendar);

// For every merge request with runs in the last seven days (of the reviewed
// projects; all when none is listed), its latest run when that is a problem
// run, not dismissed, and no job reviews the merge request again. Newest
// first.
std::vector<RunRecord> openProblems(const std::vector<RunRecord>& runs,
                                    const std::set<std::string>& dismissed,
                                    const std::vector<BotState::InProgressJob>& jobs,
                                    const ProjectScope& scope, Date now, const Calendar& calendar);

} // namespace RunsLog

} // namespace tessaline
