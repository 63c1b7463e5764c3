// What the problems section and the runs tab show: each run as a row with its
// verdict or failure chip, time, summary and error line; the runs tab's filter
// bar, its empty caption and its days.
#pragma once

#include "core/date.h"
#include "core/model_catalog.h"
#include "core/mr_search.h"
#include "core/project_scope.h"
#include "core/run_filter.h"
#include "core/run_record.h"
#include "model/popover/row_plan.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct RunRowPlan {
    static constexpr std::string_view dismissHelp = "Vyřízeno: skrýt, dokud se u MR neobjeví nový problém";
    static constexpr std::string_view archiveHelp = "Otevřít archivní složku běhu";

    struct ErrorLine {
        std::string text; // explained
        RunRecord::ErrorTone tone = RunRecord::ErrorTone::note;
        std::string help; // the raw error
        bool operator==(const ErrorLine&) const = default;
    };

    MRRowPlan row;
    PlanTone tone = PlanTone::neutral;
    std::optional<ErrorLine> error;
    bool dismissible = false;
    bool archiveEnabled = false;
    RunRecord run;

    bool operator==(const RunRowPlan&) const = default;

    static RunRowPlan make(RunRecord run, PlanTone tone, bool dismissible, const ProjectScope& scope,
                           const std::vector<std::optional<ModelCatalog>>& catalogs, Date now,
                           const Calendar& calendar);
};

// What a run's row depends on besides the run and its tone: the scope, the
// catalogs, the calendar and the day its time is told from.
struct RunRowContext {
    ProjectScope scope;
    std::vector<std::optional<ModelCatalog>> catalogs;
    Date today;
    Calendar calendar;
    bool operator==(const RunRowContext&) const = default;

    static RunRowContext of(const ProjectScope& scope, const std::vector<std::optional<ModelCatalog>>& catalogs,
                            Date now, const Calendar& calendar);
};
// A run's row as it is asked for, without copying the run.
struct RunRowSeen {
    const RunRecord& run;
    PlanTone tone;
    bool dismissible;
};
struct RunRowSource {
    RunRecord run;
    PlanTone tone = PlanTone::neutral;
    bool dismissible = false;
    RunRowSource() = default;
    explicit RunRowSource(const RunRowSeen& seen) : run(seen.run), tone(seen.tone), dismissible(seen.dismissible) {}
    bool operator==(const RunRowSeen& seen) const {
        return tone == seen.tone && dismissible == seen.dismissible && run == seen.run;
    }
};
// The run rows a list keeps between its drawings.
using RunRowMemo = RowPlanMemo<RunRowContext, RunRowSource, RunRowPlan>;

struct ProblemsPlan {
    std::string count;
    std::vector<RunRowPlan> rows;
    std::optional<std::string> more;

    bool visible() const { return !rows.empty(); }
    bool operator==(const ProblemsPlan&) const = default;

    // `problems` is the model's list of open problems, newest first.
    // `memo`, when given, keeps the rows between drawings.
    static ProblemsPlan make(const std::vector<RunRecord>& problems, const MRSearch& search,
                             const ProjectScope& scope, const std::vector<std::optional<ModelCatalog>>& catalogs,
                             Date now, const Calendar& calendar, RunRowMemo* memo = nullptr);
};

// The three texts of the runs filter as the user defaults keep them.
struct StoredRunFilterValues {
    std::string period = "twoDays";
    std::string project;
    std::string kinds;
    bool operator==(const StoredRunFilterValues&) const = default;

    RunFilter filter(const ProjectScope& scope) const;
};

struct RunFilterBarPlan {
    static constexpr std::string_view projectHelp = "Ukázat běhy jednoho projektu";
    static constexpr std::string_view periodHelp = "Za jak dlouho běhy ukázat";
    static constexpr std::string_view allProjects = "Všechny projekty";
    // Between the controls, and the least room the flexible space keeps.
    static constexpr int spacing = 6;
    static constexpr int minimumGap = 4;

    struct MenuItem {
        std::string title;
        std::string stored; // what the item writes
        bool operator==(const MenuItem&) const = default;
    };
    struct Pill {
        RunFilter::Kind kind = RunFilter::Kind::hold;
        std::string text;
        std::string help;
        bool on = false;
        std::string storedWhenToggled; // "runsKinds" after pressing it
        bool operator==(const Pill&) const = default;
    };
    struct ProjectMenu {
        std::string text;
        PlanTone tone = PlanTone::neutral;
        std::vector<MenuItem> items; // "Všechny projekty" first; a divider follows it
        bool operator==(const ProjectMenu&) const = default;
    };

    std::optional<ProjectMenu> projectMenu;
    std::vector<Pill> pills;
    std::string periodText;
    std::vector<MenuItem> periods;

    bool operator==(const RunFilterBarPlan&) const = default;

    static RunFilterBarPlan make(const RunFilter& filter, const std::vector<RunRecord>& runs,
                                 const ProjectScope& scope, Date now, const Calendar& calendar);

    // Whether the project menu (0: not shown), the pills and the period menu
    // fit on one line of `available` pixels.
    static bool fitsOneRow(int projectWidth, const std::vector<int>& pillWidths, int periodWidth, int available);
};

struct RunDayPlan {
    std::string key;
    std::string title;
    std::vector<RunRowPlan> rows;
    bool operator==(const RunDayPlan&) const = default;
};

struct RunsPlan {
    RunFilterBarPlan bar;
    std::optional<std::string> empty; // "Žádné běhy." / "Filtru neodpovídá žádný běh."
    std::vector<RunDayPlan> days;
    std::optional<std::string> more;

    bool operator==(const RunsPlan&) const = default;

    // `kept`, when given, is what the stored filter keeps of `runs` at `now`
    // (the popover's plan has it already); `memo`, when given, keeps the
    // rows between drawings.
    static RunsPlan make(const std::vector<RunRecord>& runs, const StoredRunFilterValues& stored,
                         const MRSearch& search, const ProjectScope& scope,
                         const std::vector<std::optional<ModelCatalog>>& catalogs, Date now,
                         const Calendar& calendar, const std::vector<RunRecord>* kept = nullptr,
                         RunRowMemo* memo = nullptr);
};

} // namespace tessaline
