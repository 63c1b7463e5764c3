// The runs tab's filter: a period of local days, one project or all, and the
// kinds of runs shown. Between uses it lives in a stored form of three texts.
#pragma once

#include "core/date.h"
#include "core/project_scope.h"
#include "core/raw_value.h"
#include "core/run_filter_kind.h"
#include "core/run_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// A half-open span of time: `lower` included, `upper` excluded.
struct DateSpan {
    Date lower;
    Date upper;

    bool contains(Date date) const { return date >= lower && date < upper; }
    bool operator==(const DateSpan&) const = default;
};

struct RunFilter {
    enum class Period { twoDays, week };
    using Kind = RunFilterKind;

    Period period = Period::twoDays;
    std::optional<std::string> project; // absent: all projects
    std::set<Kind> kinds;               // empty: all runs

    bool operator==(const RunFilter&) const = default;

    // A project is chosen or kinds are.
    bool isNarrowed() const { return project.has_value() || !kinds.empty(); }

    // From the stored form: the project only when it is reviewed (so the empty
    // text and a project no longer reviewed mean all projects); the kinds
    // text split at "," with empty and unknown pieces dropped.
    static RunFilter fromStored(Period period, std::string_view storedProject, std::string_view storedKinds,
                                const std::vector<std::string>& reviewed);
    // The raw values in the order hold, approve, problem, joined by ",".
    static std::string storedKinds(const std::set<Kind>& kinds);

    // Today and yesterday ("dnes a včera") or the last seven days ("7 dní").
    static std::string_view title(Period period);
    // From the start of the earliest covered day to the start of tomorrow, by
    // the calendar's day arithmetic; absent when the calendar cannot say.
    static std::optional<DateSpan> bounds(Period period, Date now, const Calendar& calendar);

    // The runs of the period that pass the project and kind tests, newest
    // first (equal moments keep their order).
    std::vector<RunRecord> apply(const std::vector<RunRecord>& runs, const ProjectScope& scope, Date now,
                                 const Calendar& calendar) const;
    // How many runs `apply` keeps (nothing copied).
    std::int64_t keptCount(const std::vector<RunRecord>& runs, const ProjectScope& scope, Date now,
                           const Calendar& calendar) const;
    // How many runs of the period and project have the kind; the filter's own
    // kinds do not matter.
    std::int64_t count(Kind kind, const std::vector<RunRecord>& runs, const ProjectScope& scope, Date now,
                       const Calendar& calendar) const;
};

inline constexpr std::array<RunFilter::Period, 2> allRunFilterPeriods{RunFilter::Period::twoDays,
                                                                      RunFilter::Period::week};

// "twoDays", "week".
std::string_view rawValue(RunFilter::Period period);
template <> std::optional<RunFilter::Period> fromRaw<RunFilter::Period>(std::string_view raw);

} // namespace tessaline
