// What the manual review section shows: the open-MR and own-MR menus, the
// project picker, the number field's start button and why a start is blocked,
// and one outcome tile per finished manual review.
#pragma once

#include "core/dry_run_report.h"
#include "core/manual_review.h"
#include "core/own_merge_request.h"
#include "core/run_record.h"
#include "core/status_report.h"
#include "model/popover/queue_plan.h"
#include "model/popover/row_plan.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct ReviewMenuItemPlan {
    std::string key;
    std::string label; // "!12  title · detail"
    bool enabled = true;
    std::int64_t iid = 0;
    std::optional<std::string> project;
    bool operator==(const ReviewMenuItemPlan&) const = default;

    // Titles longer than 60 user-perceived characters keep the first 59 and "…".
    static std::string cutTitle(std::string_view title);
    static ReviewMenuItemPlan make(const DryRunReport::Decision& decision, const ManualStart::Gate& gate,
                                   const std::optional<std::string>& detail);
};

// What a menu item is made from besides the scope: the decision, whether a
// review of it runs or finished, and whether a start is allowed.
struct ReviewMenuSeen {
    const DryRunReport::Decision& decision;
    bool running;
    bool finished;
    bool enabled;
};
struct ReviewMenuSource {
    DryRunReport::Decision decision;
    bool running = false;
    bool finished = false;
    bool enabled = true;
    ReviewMenuSource() = default;
    explicit ReviewMenuSource(const ReviewMenuSeen& seen)
        : decision(seen.decision), running(seen.running), finished(seen.finished), enabled(seen.enabled) {}
    bool operator==(const ReviewMenuSeen& seen) const {
        return running == seen.running && finished == seen.finished && enabled == seen.enabled &&
               decision == seen.decision;
    }
};
// The items the two menus keep between drawings.
struct ReviewMenuMemos {
    RowPlanMemo<ProjectScope, ReviewMenuSource, ReviewMenuItemPlan> open;
    RowPlanMemo<ProjectScope, ReviewMenuSource, ReviewMenuItemPlan> own;
};

struct ReviewMenuPlan {
    std::string title;
    bool enabled = false;
    std::string help;
    std::optional<std::string> allLabel; // own menu: the first item
    bool allEnabled = false;
    std::vector<ReviewMenuItemPlan> items;
    std::optional<std::string> more;
    bool operator==(const ReviewMenuPlan&) const = default;
};

struct ReviewOutcomePlan {
    std::string key; // the run identifier
    UUID run;
    std::string heading; // "Review !12 skončilo"
    std::vector<std::string> lines;
    std::optional<std::string> summary;
    bool operator==(const ReviewOutcomePlan&) const = default;
};

struct ReviewPlan {
    static constexpr std::string_view title = "Zrecenzovat ručně";
    static constexpr std::string_view openMenuTitle = "Zrecenzovat otevřené MR";
    static constexpr std::string_view ownMenuTitle = "Zrecenzovat moje MR";
    static constexpr std::string_view openHelp =
        "Spustí review vybraného MR hned (shadow nebo live podle režimu projektu); víc review může běžet "
        "najednou. Bot sám pozná, jestli jde o první review, nebo re-review změn od jeho posledního komentáře.";
    static constexpr std::string_view openEmptyHelp =
        "Fronta zatím nemá žádné otevřené MR; obnov ji tlačítkem Obnovit teď.";
    static constexpr std::string_view projectHelp = "Projekt, ve kterém MR je";
    static constexpr std::string_view fieldTitle = "číslo MR";
    static constexpr std::string_view buttonTitle = "Zrecenzovat MR";

    struct ProjectEntry {
        std::string path;
        std::string label;
        bool operator==(const ProjectEntry&) const = default;
    };

    ReviewMenuPlan openMenu;
    std::optional<ReviewMenuPlan> ownMenu;
    std::vector<ProjectEntry> projects; // empty: no picker
    std::optional<std::string> project; // the project a start uses
    std::optional<std::int64_t> iid;
    bool buttonEnabled = false;
    std::string buttonHelp;
    std::optional<std::string> blocked;
    std::vector<ReviewOutcomePlan> outcomes;

    bool operator==(const ReviewPlan&) const = default;

    struct Input {
        const ManualStart::Gate& gate;
        const NewestQueue& queue;
        const std::vector<RunRecord>& runs;
        const std::optional<StatusReport>& report;
        const ManualReviews& reviews;
        std::string_view iidText;
        const std::optional<std::string>& chosenProject;
        // Keeps the menus' items between drawings, when given.
        ReviewMenuMemos* memos = nullptr;
        // The finished reviews since the queue, when at hand (else found here).
        const FinishedReviews* finished = nullptr;
    };
    static ReviewPlan make(const Input& input);

    // The typed number: blanks and tabs trimmed at both ends, every "!"
    // removed, then an optional sign and ASCII digits within 64 bits. Only a
    // positive whole number counts; anything else gives none.
    static std::optional<std::int64_t> parseIid(std::string_view text);
};

} // namespace tessaline
