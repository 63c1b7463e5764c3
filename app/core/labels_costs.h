// Texts of what reviews cost: the title and statistics of a pass budget, the
// weekly cost line, and how much of the subscription windows the review
// batches used.
#pragma once

#include "core/run_record.h"
#include "core/usage_ledger.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessaline::Labels {

// "Strop průchodu s modelem <model>"; a model written as a bare family word
// starts with a capital ("Sonnet").
std::string passCapTitle(std::string_view model);

// The hint on the model of a delta re-review.
inline constexpr std::string_view modelDeltaHint =
    "Re-review po nových commitech. U velké změny se použije model pro závažné nálezy.";

// "3 průchody, nejdražší 1,20 $, medián 0,80 $, strop zasáhl 2×"; without
// costs "Zatím žádný průchod s tímto modelem."
std::string passCosts(const std::optional<PassCosts>& costs);

// "Týden: 12,30 / 40 USD"
std::string weekLine(double costUsd, double budgetUsd);

// "Z toho review: 5h ~12 %, týden ~3 %"; none when no window is known.
std::optional<std::string> reviewSpend(const ReviewSpend& spend);
// How the spend line is computed, with the jobs counted in each window.
std::string reviewSpendHelp(const ReviewSpend& spend);

// A usage-ledger batch label as shown: "tick" → "ticku", others unchanged.
std::string usageLabel(std::string_view label);

} // namespace tessaline::Labels
