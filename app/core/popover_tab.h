// The popover's three tabs, the last one kept in the user defaults, and how
// many rows of each tab match the search.
#pragma once

#include "core/bot_state.h"
#include "core/dry_run_report.h"
#include "core/raw_value.h"
#include "core/rereview_candidate.h"
#include "core/run_record.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tessaline {

class MRSearch;
struct ProjectScope;

enum class PopoverTab { overview, runs, queue };

// The order of the tab bar.
inline constexpr std::array<PopoverTab, 3> allPopoverTabs{PopoverTab::overview, PopoverTab::runs,
                                                          PopoverTab::queue};

// The user-defaults key of the selected tab's raw value (overview when none is stored).
inline constexpr std::string_view popoverTabDefaultsKey = "popoverTab";

// "overview", "runs", "queue".
std::string_view rawValue(PopoverTab tab);
// Exactly one of the three raw values (case matters).
template <> std::optional<PopoverTab> fromRaw<PopoverTab>(std::string_view raw);
// "Přehled", "Běhy", "Fronta".
std::string_view title(PopoverTab tab);

struct PopoverTabCounts {
    // The queue report the popover shows, with its re-review candidates;
    // or, without a search, the queue tab's count found already.
    struct Queue {
        const DryRunReport& report;
        const std::vector<RereviewCandidate>& rereviews;
        std::optional<std::int64_t> count = std::nullopt;
    };

    std::optional<std::int64_t> overview; // only while a search is active
    std::int64_t runs = 0;
    std::optional<std::int64_t> queue; // absent without a queue report

    bool operator==(const PopoverTabCounts&) const = default;

    // Overview: matching jobs and human-review items (only while searching);
    // runs: matching runs; queue: the report's queue tab count. Without a
    // search, `runsCount`, when given, is the runs' count found already.
    static PopoverTabCounts make(const MRSearch& search, const ProjectScope& scope,
                                 const std::vector<BotState::InProgressJob>& jobs,
                                 const std::vector<DryRunReport::HumanReviewItem>& humanReview,
                                 const std::vector<RunRecord>& runs, const std::optional<Queue>& queue,
                                 std::optional<std::int64_t> runsCount = std::nullopt);

    // The count of a tab.
    std::optional<std::int64_t> operator[](PopoverTab tab) const;

    // The other tabs with a count above 0, in tab-bar order.
    std::vector<PopoverTab> elsewhere(PopoverTab than) const;
};

} // namespace tessaline
