// What the overview tab's three lists show: the reviews running now ("Právě
// recenzuje"), the merge requests that also want a human review ("Chce i
// lidské review") and the health of the watched projects ("Hlídané projekty").
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/dry_run_report.h"
#include "core/model_catalog.h"
#include "core/mr_search.h"
#include "core/project_scope.h"
#include "core/project_watch.h"
#include "core/status_report.h"
#include "model/popover/queue_plan.h"
#include "model/popover/row_plan.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// Visibility follows from the rows, so a search that matches no job hides the whole list. The note
// is set only when make had more matches than it laid out.
struct JobsPlan {
    static constexpr std::string_view manualHelp = "Spuštěno ručně (Zrecenzovat MR)";

    std::vector<MRRowPlan> rows;
    std::optional<std::string> more;

    bool visible() const { return !rows.empty(); }
    // Compares member by member, so two plans are equal only when every row and the note are.
    bool operator==(const JobsPlan&) const = default;

    static JobsPlan make(const std::vector<BotState::InProgressJob>& jobs, const MRSearch& search,
                         const ProjectScope& scope, const std::vector<std::optional<ModelCatalog>>& catalogs,
                         Date now, const Calendar& calendar);
};

// The item takes part in the comparison, so a change in it makes the rows differ even where the
// shown texts stay the same.
struct HumanReviewRowPlan {
    MRRowPlan row;
    DryRunReport::HumanReviewItem item;
    bool operator==(const HumanReviewRowPlan&) const = default;
};

struct HumanReviewPlan {
    static constexpr std::string_view doneHelp = "Vyřízeno: skrýt, dokud nové review MR znovu neoznačí";

    // The number of all matches, as text; it can exceed the size of rows. make writes "0" for no
    // matches, while a default plan holds an empty text.
    std::string count;
    std::vector<HumanReviewRowPlan> rows;
    std::optional<std::string> more;

    bool visible() const { return !rows.empty(); }
    bool operator==(const HumanReviewPlan&) const = default;

    static HumanReviewPlan make(const std::vector<DryRunReport::HumanReviewItem>& items, const MRSearch& search,
                                const ProjectScope& scope, Date now, const Calendar& calendar);
};

// One watched project, already worded and coloured. The trailing colour has a meaning only when
// the trailing text is present.
struct WatchRowPlan {
    struct Problem {
        std::string text;
        // The default is the colour of a problem that has not failed; make picks the other one for
        // a failed problem.
        PlanColor color = PlanColor::holdInk;
        bool operator==(const Problem&) const = default;
    };

    std::string key;
    std::string name;
    std::string detail;
    std::string help;
    DotPlan dot;
    std::optional<std::string> trailing; // the count, or "čeká na tick"
    PlanColor trailingColor = PlanColor::ink2;
    std::vector<Problem> problems;

    bool operator==(const WatchRowPlan&) const = default;
};

// Visibility is a stored field here, unlike in the two lists above, so code that fills rows by
// hand must set it as well. make sets it, and asks for the stamp, only once there is at least one
// row.
struct WatchPlan {
    bool visible = false;
    std::optional<std::string> stamp;
    std::vector<WatchRowPlan> rows;

    bool operator==(const WatchPlan&) const = default;

    static WatchPlan make(const std::optional<StatusReport>& report, const NewestQueue& queue,
                          const ProjectScope& scope, Date wallNow, const Calendar& calendar);
};

} // namespace tessaline
