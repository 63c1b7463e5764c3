// What the popover shows: the update screen, or the sections top to bottom
// for the selected tab, the tab bar's segments, the note of a search that
// found nothing here, and the lists the sections draw from, all computed
// from the model's state once per drawing.
#pragma once

#include "core/bot_state.h"
#include "core/date.h"
#include "core/dry_run_report.h"
#include "core/kept_value.h"
#include "core/mr_search.h"
#include "core/popover_tab.h"
#include "core/project_scope.h"
#include "core/rereview_candidate.h"
#include "core/run_filter.h"
#include "core/run_record.h"
#include "core/update_requirement.h"
#include "model/popover/pause_plan.h"
#include "model/popover/queue_plan.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace tessaline {

class AppModel;
class StoredRunFilter;

// The sections of the popover's body.
enum class PopoverSection {
    header,
    pendingStop,
    search,
    problems,
    tabBar,
    searchEmptyNote,
    jobs,
    humanReview,
    watch,
    usage,
    pause,
    review,
    runs,
    queue,
    rereview,
    updateRequired,
};

// "header", "pendingStop" … (for tests and logs).
std::string_view sectionName(PopoverSection section);

struct SearchNotePlan {
    struct Button {
        PopoverTab tab = PopoverTab::overview;
        std::string title; // "Běhy 2"
        bool operator==(const Button&) const = default;
    };
    std::string text;
    std::vector<Button> buttons;

    bool operator==(const SearchNotePlan&) const = default;
};

struct TabSegmentPlan {
    PopoverTab tab = PopoverTab::overview;
    std::string title;
    std::optional<std::int64_t> count;
    bool dot = false;

    bool operator==(const TabSegmentPlan&) const = default;
};

// The lists several sections draw from, derived once per drawing.
struct PopoverLists {
    ProjectScope scope;
    std::vector<BotState::InProgressJob> jobs;
    std::vector<DryRunReport::HumanReviewItem> humanReview;
    RunFilter runFilter;
    std::vector<RunRecord> runs; // the runs filter's runs (on the runs tab and while searching)
    // The newest queue report with whether it is the manual one, and its
    // re-review candidates (listed on the queue tab and while searching;
    // elsewhere only counted).
    NewestQueue queue;
    std::vector<RereviewCandidate> rereviews;

    bool operator==(const PopoverLists&) const = default;
};

struct PopoverPlan {
    // While set, the update screen replaces everything else.
    std::optional<UpdateRequirement> updateRequired;
    PopoverTab tab = PopoverTab::overview;
    MRSearch search;
    PopoverTabCounts counts;
    bool runsDot = false;
    std::vector<TabSegmentPlan> segments;
    std::optional<SearchNotePlan> searchNote;
    std::optional<PauseHold> pause;
    std::vector<PopoverSection> sections;
    PopoverLists lists;

    bool operator==(const PopoverPlan&) const = default;

    // The sections top to bottom. The search note only when `searchNote`;
    // watched projects and usage only while not searching; the pause tile
    // only with a hold.
    static std::vector<PopoverSection> sectionsFor(PopoverTab tab, bool searchActive, bool pendingStop,
                                                   bool pauseShown, bool searchNote);

    // Shown while searching when the tab found nothing: its count present and
    // 0 (an absent count never shows it). The text and one button per other
    // tab with hits, in tab order ("<title> <count>").
    static std::optional<SearchNotePlan> searchNoteFor(const MRSearch& search, PopoverTab tab,
                                                       const PopoverTabCounts& counts);

    // The tab bar: titles, counts and the runs dot.
    static std::vector<TabSegmentPlan> segmentsFor(const PopoverTabCounts& counts, bool runsDot);

    // False while the runs tab is selected; else an unseen problem run of
    // today or yesterday after `seenAt`.
    static bool runsDotFor(PopoverTab tab, const std::vector<RunRecord>& runs, const std::optional<Date>& seenAt,
                           Date now, const Calendar& calendar);

    // What the tabs other than the runs tab tell of the runs, kept between
    // drawings while the runs, the filter and the days it counts stay: the
    // runs tab's count and its dot.
    struct RunTallies {
        // By the runs' version, the filter, the scope and the filter's span.
        KeptValue<std::tuple<std::uint64_t, RunFilter, ProjectScope, std::optional<DateSpan>>, std::int64_t> count;
        // By the runs' version, the last visit and the span of two days.
        KeptValue<std::tuple<std::uint64_t, std::optional<Date>, std::optional<DateSpan>>, bool> dot;
    };

    // Everything from the model. `searchText` is the search field's text;
    // `wallNow` the wall clock (the pause tile); the runs use the model's clock.
    // `searchMemory` is what the field's earlier searches kept (see MRSearch);
    // `tallies`, when given, what earlier drawings told of the runs;
    // `earlierRereviews` the re-review candidates of the drawing before, whose
    // unchanged candidates are taken over.
    static PopoverPlan make(const AppModel& model, PopoverTab tab, std::string_view searchText,
                            const StoredRunFilter& stored, Date wallNow, const Calendar& calendar,
                            std::shared_ptr<MRSearch::Memory> searchMemory = nullptr, RunTallies* tallies = nullptr,
                            std::vector<RereviewCandidate> earlierRereviews = {});
};

} // namespace tessaline
