/*
 * Prepares what the editor of a project's models displays: menus and effort offers for fields that
 * may be left blank, the default-or-own mode of a project, and Czech texts about both. A blank
 * field is resolved by asking the ordinary menu or offer a second time with the inherited value
 * and taking just the title or note from that answer. The mode is derived from the presence of an
 * override, and the row summary puts it behind the provider and post mode. The functions keep no
 * state between calls.
 */
#include "core/project_models_editing.h"

#include "core/labels.h"
#include "core/labels_costs.h"
#include "core/text.h"

namespace tessaline {

namespace ModelChoices {

InheritingMenu inheritingMenu(const ModelCatalog* catalog, std::string_view current,
                              std::string_view inherited,
                              const std::function<std::string(std::string_view)>& title) {
    InheritingMenu result;
    result.menu = menu(catalog, current);
    // The second menu is built just for its title. A blank inherited value skips it and passes an
    // empty string to `title`, which then decides how to word an entry without a value.
    const std::string inheritedMenuTitle =
        nonBlank(inherited) ? menu(catalog, inherited).selectedTitle : std::string();
    result.inheritedTitle = title(inheritedMenuTitle);
    // A value of blanks alone counts as inherited, the same as an empty one.
    result.isInherited = !nonBlank(current).has_value();
    result.selectedTitle = result.isInherited ? result.inheritedTitle : result.menu.selectedTitle;
    return result;
}

} // namespace ModelChoices

namespace EffortChoices {

InheritingOffer inheritingOffer(const std::vector<std::string>& models, std::string_view selected,
                                std::string_view inherited, const ModelCatalog* catalog, Provider provider) {
    const std::string own = trimmed(selected);
    // The options and support come from the field's own value even while it is empty; the
    // inherited effort affects the note and the title, not the options.
    const Offer base = offer(models, own, catalog, provider);
    InheritingOffer result;
    result.offer.options = base.options;
    result.offer.supported = base.supported;
    // While the field inherits, the warning about an effort the models do not
    // take concerns the inherited effort.
    result.offer.note = !own.empty() ? base.note : offer(models, inherited, catalog, provider).note;
    // An own effort keeps the picker usable even when the models support none, so the user can
    // still clear it.
    result.selectable = !own.empty() || base.supported;
    result.inheritedTitle = Labels::inheritedTitle(inherited);
    return result;
}

} // namespace EffortChoices

ProjectModelsMode::ProjectModelsMode(const std::optional<ModelOverride>& models)
    : value_(models ? own : inherited) {}

ProjectModelsMode::ProjectModelsMode(const std::optional<CodexOverride>& codexModels)
    : value_(codexModels ? own : inherited) {}

// Only the override of the effective provider is looked at: a project running on Codex with just a
// Claude override counts as inherited.
ProjectModelsMode::ProjectModelsMode(const WatchedProject& project, Provider effective)
    : value_(effective == Provider::codex ? ProjectModelsMode(project.codexModels).value_
                                          : ProjectModelsMode(project.models).value_) {}

std::optional<ProjectModelsMode> ProjectModelsMode::fromRaw(std::string_view raw) {
    for (Case mode : allCases) {
        // The comparison is exact, so "Own" or an empty text gives no mode rather than a default
        // one.
        if (ProjectModelsMode(mode).rawValue() == raw) return ProjectModelsMode(mode);
    }
    return std::nullopt;
}

std::string_view ProjectModelsMode::title() const {
    return value_ == own ? "vlastní" : "jako výchozí";
}

std::string ProjectModelsMode::summary(const std::optional<ModelOverride>& models) {
    return "Modely: " + std::string(ProjectModelsMode(models).title());
}

// Example: effective provider Codex, post mode "live" against a global "shadow" and a Codex
// override give "Codex · live · modely: vlastní". With post mode "shadow" the middle part drops
// out.
std::string ProjectModelsMode::summary(const WatchedProject& project, Provider global,
                                       std::string_view globalPostMode) {
    const Provider provider = project.effectiveProvider(global);
    const ProjectModelsMode mode(project, provider);
    std::vector<std::string> parts;
    // Codex is named even when it comes from the global setting, while Claude is named only when
    // the project sets a provider itself.
    if (provider == Provider::codex) {
        parts.emplace_back("Codex");
    } else if (project.provider) {
        parts.emplace_back("Claude");
    }
    if (project.postMode && tessaline::rawValue(*project.postMode) != globalPostMode) {
        parts.emplace_back(tessaline::rawValue(*project.postMode));
    }
    // The mode stands alone here and opens the line, hence the capital letter; behind other parts
    // it is written in lower case.
    if (parts.empty()) return "Modely: " + std::string(mode.title());
    parts.push_back("modely: " + std::string(mode.title()));
    return joinedTexts(parts, " · ");
}

namespace Labels {

namespace {

// Starts with a full stop because it is appended straight to the last project key and has to end
// that sentence first.
constexpr std::string_view emptyFieldsNote = ". Pole, která mají prázdná, berou hodnotu z této záložky.";

} // namespace

std::string inheritedTitle(std::string_view title) {
    if (auto text = nonBlank(title)) return leadIn("výchozí", *text);
    return "výchozí";
}

std::string asSeriousFindingTitle(std::string_view title) {
    if (auto text = nonBlank(title)) return bracketed("Jako při vážném nálezu", *text);
    return "Jako při vážném nálezu";
}

std::string_view capOrigin(ModelOverride::CapOrigin origin) {
    // There is no default branch, so compilers that check enum switches can report an unhandled
    // origin. The return below covers a value that matches no case.
    switch (origin) {
    case ModelOverride::CapOrigin::own:
        return "";
    case ModelOverride::CapOrigin::inherited:
        return " (výchozí)";
    case ModelOverride::CapOrigin::derived:
        return " (doplní se při uložení)";
    }
    return "";
}

std::string projectPassCosts(const std::optional<PassCosts>& costs) {
    // Absent costs are answered here, so passCosts() is called only with a value present.
    if (!costs) return "V tomto projektu zatím žádný průchod s tímto modelem.";
    return "V tomto projektu: " + passCosts(costs);
}

std::optional<std::string> projectsWithOwnModels(const std::vector<StatusReport::ReviewedProject>& projects) {
    std::vector<std::string> keys;
    for (const StatusReport::ReviewedProject& project : projects) {
        if (project.models && project.models->overridden) keys.push_back(project.key);
    }
    // No keys means no text at all, so the caller can leave the note out instead of showing a list
    // without names.
    if (keys.empty()) return std::nullopt;
    return "Vlastní modely má: " + joinedTexts(keys, ", ") + std::string(emptyFieldsNote);
}

std::optional<std::string> projectsWithOwnCodexModels(const std::vector<std::string>& keys) {
    if (keys.empty()) return std::nullopt;
    return "Vlastní modely Codexu má: " + joinedTexts(keys, ", ") + std::string(emptyFieldsNote);
}

} // namespace Labels

} // namespace tessaline
