// The run history of the detail window: a label with the number of runs, or
// the note that the bot never reviewed the merge request, and one row per run
// (newest first), as many as the label counts. Rows are keyed by the run's id
// and how many runs before it carry the same id (the bot's file may repeat
// one).
#pragma once

#include "core/date.h"
#include "core/merge_request_detail.h"
#include "core/model_catalog.h"
#include "core/run_record.h"
#include "model/plan_tone.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

namespace HistoryTexts {
inline constexpr std::string_view title = "Historie";
inline constexpr std::string_view showReview = "Ukázat review tohoto běhu";
inline constexpr std::string_view showEnding = "Ukázat, jak běh skončil";
inline constexpr std::string_view archiveButton = "Otevřít archivní složku běhu";
inline constexpr std::string_view logButton = "Log běhu";
} // namespace HistoryTexts

// One part of a row's details line; the tone colours it.
struct DetailsPart {
    std::string text;
    std::optional<PlanTone> tone;
    bool operator==(const DetailsPart&) const = default;
};

struct HistoryRowPlan {
    std::string id;
    // The row's key: "<n>:<id>", n the runs before it with the same id.
    std::string key;
    // Where the run stands in the detail document's runs.
    std::size_t position = 0;
    std::string heading;
    std::optional<ChipPlan> publishable; // "lze odeslat"
    std::string publishableHelp;
    std::optional<ChipPlan> verdict;
    std::vector<DetailsPart> details; // joined by " · "
    std::optional<std::string> error;
    bool selected = false;
    std::string help;
    bool archiveEnabled = false;
    RunRecord record;

    bool operator==(const HistoryRowPlan&) const = default;
    // The details line as one text.
    std::string detailsText() const;
    // The key of the `repeat`-th row (from 0) of runs with the id.
    static std::string keyOf(const std::string& id, std::size_t repeat = 0);
};

struct HistoryPlan {
    std::optional<std::string> count;     // the count chip, when there are runs
    std::optional<std::string> emptyText; // when there are none
    std::vector<HistoryRowPlan> rows;

    bool operator==(const HistoryPlan&) const = default;
};

HistoryPlan planHistory(const std::vector<MergeRequestRun>& runs, const std::optional<std::string>& shown,
                        const std::string& forge, const std::vector<std::optional<ModelCatalog>>& catalogs,
                        Date now, const Calendar& calendar);

} // namespace tessaline
