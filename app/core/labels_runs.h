// Texts of finished runs: the models a run used, named by the display names
// of the model catalogs, and the one-line summary after a manual review.
//
// Catalogs are searched in the order given and an absent one is skipped; pass
// pointers (nullptr: none) or optionals.
#pragma once

#include "core/date.h"
#include "core/model_catalog.h"
#include "core/run_filter_kind.h"
#include "core/run_record.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::Labels {

using CatalogList = std::vector<const ModelCatalog*>;

// The display name of the first catalog that knows the model (by value, then
// by resolved model, trimmed and lower-cased); else the model unchanged, also
// when it is blank.
std::string modelName(std::string_view model, const CatalogList& catalogs);
std::string modelName(std::string_view model, const std::vector<std::optional<ModelCatalog>>& catalogs);
std::string modelName(std::string_view model, const ModelCatalog* catalog);
std::string modelName(std::string_view model, const std::optional<ModelCatalog>& catalog);

// The model of one pass: the display name of its resolved model, else its
// model as written; none when the pass names neither.
std::optional<std::string> passModel(const RunRecord::Pass& pass, const CatalogList& catalogs);
std::optional<std::string> passModel(const RunRecord::Pass& pass,
                                     const std::vector<std::optional<ModelCatalog>>& catalogs);
std::optional<std::string> passModel(const RunRecord::Pass& pass, const ModelCatalog* catalog);
std::optional<std::string> passModel(const RunRecord::Pass& pass, const std::optional<ModelCatalog>& catalog);

// The models of a run: pass 1 and pass 2 by passModel, "A → B" when they
// differ, one name when they are equal or only one pass names a model; none
// when no pass does.
std::optional<std::string> runModels(const RunRecord& run, const CatalogList& catalogs);
std::optional<std::string> runModels(const RunRecord& run,
                                     const std::vector<std::optional<ModelCatalog>>& catalogs);
std::optional<std::string> runModels(const RunRecord& run, const ModelCatalog* catalog);
std::optional<std::string> runModels(const RunRecord& run, const std::optional<ModelCatalog>& catalog);

// "odesláno · APPROVE, 4 min", with " — " and the explained error when the run
// has one: "selhalo, 2 min — …".
std::string runSummary(const RunRecord& run);

// The title of a filter pill of the runs tab: "HOLD", "APPROVE", "Chyby".
// (Not to be confused with the kind of a run of a merge request, runKind.)
std::string_view runFilterKind(RunFilterKind kind);

// The chip a run row shows in the verdict's place when the run failed
// without a recommendation.
inline constexpr std::string_view runFailedChip = "SELHALO";

// The heading of a day of the runs tab (`day` is its start): "Dnes", "Včera",
// else the weekday, the day and the month: "Pondělí 3. 3.".
std::string runDay(Date day, Date now, const Calendar& calendar);

// A run row's second line: its kind (not for plain reviews), its outcome (not
// when it failed before a verdict), its duration and its models, joined by
// " · ".
std::string runRowSummary(const RunRecord& run, const CatalogList& catalogs);
std::string runRowSummary(const RunRecord& run, const std::vector<std::optional<ModelCatalog>>& catalogs);

} // namespace tessaline::Labels
