/*
 * Builds the texts for finished runs, from one model name up to a run row's second line. Overloads
 * that take a vector of optionals or one catalog convert it to a CatalogList and forward, so the
 * lookup rules live in the CatalogList versions alone. There control runs from runRowSummary
 * through runModels and passModel to modelName. No state is kept between calls.
 */
#include "core/labels_runs.h"

#include "core/labels.h"
#include "core/labels_codes.h"
#include "core/labels_run_error.h"
#include "core/text.h"

namespace tessaline::Labels {

namespace {

// Keeps one slot per catalog, null for an absent one, so the search order stays that of the
// vector. The pointers lead into the caller's optionals, so the list must not outlive them.
CatalogList pointers(const std::vector<std::optional<ModelCatalog>>& catalogs) {
    CatalogList list;
    list.reserve(catalogs.size());
    for (const std::optional<ModelCatalog>& catalog : catalogs)
        list.push_back(catalog ? &*catalog : nullptr);
    return list;
}

CatalogList single(const ModelCatalog* catalog) {
    return CatalogList{catalog};
}

CatalogList single(const std::optional<ModelCatalog>& catalog) {
    return CatalogList{catalog ? &*catalog : nullptr};
}

} // namespace

std::string modelName(std::string_view model, const CatalogList& catalogs) {
    for (const ModelCatalog* catalog : catalogs) {
        if (catalog == nullptr) continue;
        if (const ModelCatalog::Entry* entry = catalog->find(model)) return entry->displayName;
    }
    return std::string(model);
}

std::string modelName(std::string_view model, const std::vector<std::optional<ModelCatalog>>& catalogs) {
    return modelName(model, pointers(catalogs));
}

std::string modelName(std::string_view model, const ModelCatalog* catalog) {
    return modelName(model, single(catalog));
}

std::string modelName(std::string_view model, const std::optional<ModelCatalog>& catalog) {
    return modelName(model, single(catalog));
}

std::optional<std::string> passModel(const RunRecord::Pass& pass, const CatalogList& catalogs) {
    if (pass.resolvedModel) return modelName(*pass.resolvedModel, catalogs);
    return pass.model;
}

std::optional<std::string> passModel(const RunRecord::Pass& pass,
                                     const std::vector<std::optional<ModelCatalog>>& catalogs) {
    return passModel(pass, pointers(catalogs));
}

std::optional<std::string> passModel(const RunRecord::Pass& pass, const ModelCatalog* catalog) {
    return passModel(pass, single(catalog));
}

std::optional<std::string> passModel(const RunRecord::Pass& pass,
                                     const std::optional<ModelCatalog>& catalog) {
    return passModel(pass, single(catalog));
}

std::optional<std::string> runModels(const RunRecord& run, const CatalogList& catalogs) {
    std::vector<std::string> names;
    // Iterates over the addresses of the two optionals, so no pass is copied. Pass 1 comes first,
    // which puts its name left of the arrow.
    for (const std::optional<RunRecord::Pass>* pass : {&run.pass1, &run.pass2}) {
        if (!*pass) continue;
        if (auto name = passModel(**pass, catalogs)) names.push_back(std::move(*name));
    }
    if (names.empty()) return std::nullopt;
    // Display names are compared, not model ids: two ids that a catalog gives the same name show
    // as one name without an arrow.
    if (names.size() == 2 && names[0] != names[1]) return names[0] + " → " + names[1];
    return names[0];
}

std::optional<std::string> runModels(const RunRecord& run,
                                     const std::vector<std::optional<ModelCatalog>>& catalogs) {
    return runModels(run, pointers(catalogs));
}

std::optional<std::string> runModels(const RunRecord& run, const ModelCatalog* catalog) {
    return runModels(run, single(catalog));
}

std::optional<std::string> runModels(const RunRecord& run, const std::optional<ModelCatalog>& catalog) {
    return runModels(run, single(catalog));
}

std::string runSummary(const RunRecord& run) {
    std::string text = outcome(run.outcome);
    if (run.recommendation) text += " · " + *run.recommendation;
    text += ", " + duration(run.duration());
    if (run.error) text += " — " + runError(*run.error);
    return text;
}

std::string_view runFilterKind(RunFilterKind kind) {
    switch (kind) {
    case RunFilterKind::hold: return "HOLD";
    case RunFilterKind::approve: return "APPROVE";
    case RunFilterKind::problem: return "Chyby";
    }
    // Reached only by a value outside the enumerators. As the switch has no default, compilers can
    // warn when a new enumerator is not handled.
    return "";
}

std::string runDay(Date day, Date now, const Calendar& calendar) {
    if (calendar.isSameDay(day, now)) return "Dnes";
    // Yesterday comes from the calendar, not from now less 86400 seconds, which can miss the day
    // around a change of time.
    if (calendar.isSameDay(day, calendar.addingDays(now, -1))) return "Včera";
    // Czech weekday names are written in lower case, so the heading needs its first letter raised.
    return uppercasedFirst(formatDate(day, "EEEE d. M.", calendar));
}

std::string runRowSummary(const RunRecord& run, const CatalogList& catalogs) {
    std::vector<std::string> parts;
    // A missing kind counts as a plain review and adds nothing; a kind other than "rereview" is
    // shown as recorded.
    if (run.kind && *run.kind != "review") parts.push_back(*run.kind == "rereview" ? "re-review" : *run.kind);
    // Such a run has the runFailedChip chip in its row, so the outcome would say the failure
    // twice.
    if (!run.failedWithoutVerdict()) parts.push_back(outcome(run.outcome));
    parts.push_back(duration(run.duration()));
    if (std::optional<std::string> models = runModels(run, catalogs)) parts.push_back(std::move(*models));
    return joinedTexts(parts, " · ");
}

std::string runRowSummary(const RunRecord& run, const std::vector<std::optional<ModelCatalog>>& catalogs) {
    return runRowSummary(run, pointers(catalogs));
}

} // namespace tessaline::Labels
