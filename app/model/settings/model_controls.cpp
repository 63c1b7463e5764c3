/*
 * Turns setting values, catalog data and past costs into plain plan structs that a view can draw
 * and compare. The model picker's plan is built from ModelChoices and the effort picker's from
 * EffortChoices, and both take another route when an inherited value is given. The two budget
 * plans share one helper, whose result the project variant partly overwrites. Nothing is kept
 * between calls, so a plan has to be made again once its inputs change.
 */
#include "model/settings/model_controls.h"

#include "core/labels.h"
#include "core/labels_costs.h"
#include "core/project_models_editing.h"
#include "core/text.h"

#include <algorithm>
#include <cmath>

namespace tessaline {

// With the budget's range of 1 to 100 and step 1, 99.5 goes up to 100 and a further press gives
// none; 0.4 goes up to 1, but down gives none because it is already below the range.
std::optional<double> steppedValue(double value, double lower, double upper, double step, bool up) {
    // NaN has to be caught first: it would fail both comparisons below, and std::min would then
    // return upper for a press up.
    if (!std::isfinite(value)) return up ? lower : upper;
    if (up) {
        if (value >= upper) return std::nullopt;
        if (value < lower) return lower;
        return std::min(upper, value + step);
    }
    if (value <= lower) return std::nullopt;
    if (value > upper) return upper;
    return std::max(lower, value - step);
}

namespace {

using Item = ModelPickerPlan::Item;
using ItemKind = ModelPickerPlan::ItemKind;

ModelPickerPlan::Section section(std::string_view heading, const std::vector<ModelChoices::Option>& options,
                                 ItemKind kind, std::string_view current) {
    ModelPickerPlan::Section result{std::string(heading), {}};
    for (const ModelChoices::Option& option : options)
        result.items.push_back(Item{kind, option.title, option.value, option.matches(current)});
    return result;
}

} // namespace

std::vector<ModelPickerPlan::Item> ModelPickerPlan::items() const {
    std::vector<Item> all;
    for (const Section& part : sections)
        all.insert(all.end(), part.items.begin(), part.items.end());
    return all;
}

ModelPickerPlan ModelPickerPlan::make(const ModelCatalog* catalog, const std::optional<std::string>& error,
                                      std::string_view value, const std::optional<std::string>& inherited,
                                      const InheritedTitle& inheritedTitle) {
    ModelPickerPlan plan;
    ModelChoices::Menu menu;
    // The test is on the optional, not on its text: a blank inherited value still makes an
    // inheriting menu.
    if (inherited) {
        const InheritedTitle title =
            inheritedTitle ? inheritedTitle : InheritedTitle(&Labels::inheritedTitle);
        ModelChoices::InheritingMenu inheriting =
            ModelChoices::inheritingMenu(catalog, value, *inherited, title);
        menu = std::move(inheriting.menu);
        // The inherited entry comes first and carries an empty value, so choosing it stores the
        // text that stands for inheriting.
        plan.sections.push_back(
            Section{"", {Item{ItemKind::inherited, inheriting.inheritedTitle, "", inheriting.isInherited}}});
        plan.label = inheriting.selectedTitle;
        plan.placeholder = inheriting.inheritedTitle;
    } else {
        menu = ModelChoices::menu(catalog, value);
        plan.label = menu.selectedTitle;
    }
    if (menu.other)
        plan.sections.push_back(Section{
            "", {Item{ItemKind::other, menu.other->title, menu.other->value, menu.other->matches(value)}}});
    if (!menu.latest.empty())
        plan.sections.push_back(section(ModelChoices::latestTitle, menu.latest, ItemKind::latest, value));
    if (!menu.versions.empty())
        plan.sections.push_back(
            section(ModelChoices::versionsTitle, menu.versions, ItemKind::version, value));

    std::string named = trimmed(value);
    // The note is about the model in effect: a field of two spaces with "opus" inherited gets the
    // note for "opus"; with nothing inherited the name stays empty.
    if (named.empty() && inherited) named = *inherited;
    plan.note = ModelChoices::note(named, catalog, error);
    return plan;
}

EffortPickerPlan EffortPickerPlan::make(const ModelCatalog* catalog, Provider provider,
                                        const std::vector<std::string>& models, std::string_view selection,
                                        const std::optional<std::string>& inherited) {
    EffortPickerPlan plan;
    EffortChoices::Offer offer;
    if (inherited) {
        EffortChoices::InheritingOffer inheriting =
            EffortChoices::inheritingOffer(models, selection, *inherited, catalog, provider);
        offer = std::move(inheriting.offer);
        plan.options.push_back(Option{inheriting.inheritedTitle, ""});
        plan.enabled = inheriting.selectable;
        // Trimmed so that a selection of spaces becomes "", the tag of the inherited entry, which
        // then shows as chosen.
        plan.selection = trimmed(selection);
    } else {
        offer = EffortChoices::offer(models, selection, catalog, provider);
        plan.enabled = offer.supported;
        plan.selection = std::string(selection);
    }
    for (const std::string& effort : offer.options)
        plan.options.push_back(Option{effort, effort});
    plan.note = std::move(offer.note);
    return plan;
}

namespace {

BudgetStepperPlan budgetPlan(std::string_view title, double value, const std::optional<PassCosts>& costs) {
    BudgetStepperPlan plan;
    plan.title = std::string(title) + ": " + Labels::money(value);
    plan.accessibleName = plan.title;
    plan.footer = Labels::passCosts(costs);
    // Without costs there is no warning; one pass stopped by the cap is enough for it.
    plan.footerWarns = costs && costs->stoppedByCap >= 1;
    return plan;
}

} // namespace

BudgetStepperPlan BudgetStepperPlan::make(std::string_view title, double value,
                                          const std::optional<PassCosts>& costs) {
    return budgetPlan(title, value, costs);
}

BudgetStepperPlan BudgetStepperPlan::make(std::string_view title, const ModelOverride::ShownCap& cap,
                                          const std::optional<PassCosts>& costs) {
    BudgetStepperPlan plan = budgetPlan(title, cap.value, costs);
    plan.title += Labels::capOrigin(cap.origin);
    // budgetPlan put the amount into the accessible name as well; the bare title replaces it here.
    // footerWarns stays as the helper set it, although the footer text is replaced below.
    plan.accessibleName = std::string(title);
    plan.showsReset = cap.canReset();
    // The tooltip dereferences the inherited cap, so canReset() must not be true without one.
    if (plan.showsReset)
        plan.resetTooltip = std::string(resetName) + " (" + Labels::money(*cap.inherited) + ")";
    plan.footer = Labels::projectPassCosts(costs);
    return plan;
}

} // namespace tessaline
