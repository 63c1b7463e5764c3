// Texts of finished runs: the models a run used, named by the display names
// of the model catalogs, and the one-line summary after a manual review.
//
// Catalogs are searched in the order given and an absent one is skipped; pass
// pointers (nullptr: none) or optionals.
#pragma once

#include "core/model_catalog.h"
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

} // namespace tessaline::Labels
