/*
 * Works out three views of one list of runs: groups by local day, whether a recent problem is
 * still unseen, and which merge requests stand on a problem run. Each run is placed by
 * `listedAt()`, and a run without a moment is skipped in all three. The two problem functions take
 * their window from `RunFilter::bounds`, so they cover the same local days as the filter's
 * periods. Nothing is kept between calls: the seen moment, the dismissed ids and the jobs come
 * from the caller.
 */
#include "core/run_days.h"

#include "core/labels_runs.h"
#include "core/numbers.h"
#include "core/run_filter.h"

#include <algorithm>
#include <map>

namespace tessaline::RunsLog {

std::vector<RunDay> byDay(const std::vector<RunRecord>& runs, Date now, const Calendar& calendar) {
    std::vector<RunDay> days;
    // The span of the last group's day, so that runs of the same day need no
    // calendar arithmetic.
    Date dayStart{};
    Date nextDayStart{};
    for (const RunRecord& run : runs) {
        const std::optional<Date> at = run.listedAt();
        if (!at) continue;
        if (!days.empty() && *at >= dayStart && *at < nextDayStart) {
            days.back().runs.push_back(run);
            continue;
        }
        const Date day = calendar.startOfDay(*at);
        if (!days.empty() && days.back().id == day) {
            days.back().runs.push_back(run);
            continue;
        }
        dayStart = day;
        nextDayStart = calendar.startOfDay(calendar.addingDays(day, 1));
        // With both ends equal, the half-open test above matches no moment, so each further run
        // takes the slower way and is compared by its start of day.
        if (nextDayStart <= dayStart) nextDayStart = dayStart; // no shortcut when the calendar cannot say
        days.push_back(RunDay{day, Labels::runDay(day, now, calendar), {run}});
    }
    return days;
}

bool hasUnseenProblem(const std::vector<RunRecord>& runs, const std::optional<Date>& seenAt, Date now,
                      const Calendar& calendar) {
    const std::optional<DateSpan> span = RunFilter::bounds(RunFilter::Period::twoDays, now, calendar);
    if (!span) return false;
    for (const RunRecord& run : runs) {
        if (!run.isProblem()) continue;
        const std::optional<Date> at = run.listedAt();
        if (!at || !span->contains(*at)) continue;
        // A run placed exactly at `seenAt` counts as seen.
        if (!seenAt || *at > *seenAt) return true;
    }
    return false;
}

std::vector<RunRecord> openProblems(const std::vector<RunRecord>& runs,
                                    const std::set<std::string>& dismissed,
                                    const std::vector<BotState::InProgressJob>& jobs,
                                    const ProjectScope& scope, Date now, const Calendar& calendar) {
    const std::optional<DateSpan> span = RunFilter::bounds(RunFilter::Period::week, now, calendar);
    if (!span) return {};
    struct Latest {
        Date at;
        const RunRecord* run;
    };
    // The latest run of every merge request, by "<project>!<iid>" with the
    // default project spelled out.
    std::map<std::string, Latest> latest;
    for (const RunRecord& run : runs) {
        const std::optional<Date> at = run.listedAt();
        if (!at || !span->contains(*at)) continue;
        const std::string project = scope.path(run.project);
        if (!scope.reviewed.empty() &&
            std::find(scope.reviewed.begin(), scope.reviewed.end(), project) == scope.reviewed.end())
            continue;
        const std::string key = project + "!" + formatInteger(run.iid);
        auto [it, inserted] = latest.try_emplace(key, Latest{*at, &run});
        // On equal moments the run later in the list wins, hence `>=`.
        if (!inserted && *at >= it->second.at) it->second = Latest{*at, &run};
    }
    std::vector<Latest> open;
    for (const auto& [key, entry] : latest) {
        const RunRecord& run = *entry.run;
        // The problem test comes after the latest run is chosen, not before. If a merge request
        // failed at 10:00 and a run at 11:00 went well, the later run hides the failure; filtering
        // first would bring it back.
        if (!run.isProblem() || dismissed.contains(run.id)) continue;
        if (scope.holds(jobs, run.iid, run.project)) continue;
        open.push_back(entry);
    }
    // Equal moments keep the order of the file.
    std::stable_sort(open.begin(), open.end(), [](const Latest& a, const Latest& b) {
        if (a.at != b.at) return a.at > b.at;
        // `open` was filled in the map's key order, so a stable sort alone would not give the
        // order of the list. The pointers point into the one vector `runs`, so comparing them
        // does.
        return a.run < b.run;
    });
    std::vector<RunRecord> result;
    result.reserve(open.size());
    for (const Latest& entry : open)
        result.push_back(*entry.run);
    return result;
}

} // namespace tessaline::RunsLog
