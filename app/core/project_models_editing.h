// Editing a watched project's own models: the model menu and effort offer of
// a field that can take the global value, whether the project uses the
// default or its own models and the one-line summary of its row, and the texts
// of this area. The cap editors' values live on ModelOverride
// (model_override.h); switching own models on and off and preparing projects
// for saving on WatchedProject (watched_project.h).
#pragma once

#include "core/forge.h"
#include "core/model_catalog.h"
#include "core/model_choices.h"
#include "core/model_override.h"
#include "core/run_record.h"
#include "core/status_report.h"
#include "core/watched_project.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

namespace ModelChoices {

// The menu of a model field whose blank value takes an inherited one.
struct InheritingMenu {
    Menu menu;                  // for the field's own value
    std::string inheritedTitle; // the entry that clears the own value
    bool isInherited = false;   // the own value is blank
    std::string selectedTitle;  // what the menu button shows

    bool operator==(const InheritingMenu&) const = default;
};

// `current` is the field's own value ("" when the project does not set it);
// `title` makes the inherited entry's title from the inherited value's menu
// title ("" for a blank inherited value), for example Labels::inheritedTitle.
InheritingMenu inheritingMenu(const ModelCatalog* catalog, std::string_view current,
                              std::string_view inherited,
                              const std::function<std::string(std::string_view)>& title);
inline InheritingMenu inheritingMenu(const std::optional<ModelCatalog>& catalog, std::string_view current,
                                     std::string_view inherited,
                                     const std::function<std::string(std::string_view)>& title) {
    return inheritingMenu(catalog ? &*catalog : nullptr, current, inherited, title);
}

} // namespace ModelChoices

namespace EffortChoices {

// The effort picker of a field whose blank value takes an inherited one.
struct InheritingOffer {
    Offer offer;
    std::string inheritedTitle; // "výchozí: xhigh", or "výchozí"
    bool selectable = true;     // the picker can be used at all

    bool operator==(const InheritingOffer&) const = default;
};

// While the field inherits, the note warns about the inherited effort.
InheritingOffer inheritingOffer(const std::vector<std::string>& models, std::string_view selected,
                                std::string_view inherited, const ModelCatalog* catalog, Provider provider);
inline InheritingOffer inheritingOffer(const std::vector<std::string>& models, std::string_view selected,
                                       std::string_view inherited, const std::optional<ModelCatalog>& catalog,
                                       Provider provider) {
    return inheritingOffer(models, selected, inherited, catalog ? &*catalog : nullptr, provider);
}

} // namespace EffortChoices

// Whether a project uses the default models or its own. Reads like an
// enumeration: ProjectModelsMode::own.
class ProjectModelsMode {
public:
    enum Case { inherited, own };

    static constexpr std::array<Case, 2> allCases{inherited, own};

    constexpr ProjectModelsMode(Case value) : value_(value) {}
    // Own when the override is present, even with every field empty.
    explicit ProjectModelsMode(const std::optional<ModelOverride>& models);
    explicit ProjectModelsMode(const std::optional<CodexOverride>& codexModels);
    // From the Codex override when the project's effective provider is Codex,
    // else from the Claude one.
    ProjectModelsMode(const WatchedProject& project, Provider effective);

    // Exactly "inherited" or "own".
    static std::optional<ProjectModelsMode> fromRaw(std::string_view raw);

    constexpr operator Case() const { return value_; }
    std::string_view rawValue() const { return value_ == own ? "own" : "inherited"; }
    std::string_view id() const { return rawValue(); }
    // "jako výchozí", "vlastní"
    std::string_view title() const;

    // "Modely: vlastní", "Modely: jako výchozí".
    static std::string summary(const std::optional<ModelOverride>& models);
    // The line of a project row: the project's provider when it matters, its
    // post mode when it differs from the global one, then the mode
    // ("Codex · live · modely: vlastní"); "Modely: jako výchozí" when nothing
    // differs.
    static std::string summary(const WatchedProject& project, Provider global,
                               std::string_view globalPostMode);

private:
    Case value_;
};

namespace Labels {

// "výchozí: <title trimmed>", or "výchozí" for a blank title.
std::string inheritedTitle(std::string_view title);
// "Jako při vážném nálezu (<title trimmed>)", or without the parentheses for a
// blank title.
std::string asSeriousFindingTitle(std::string_view title);
// Behind a cap amount: "", " (výchozí)", " (doplní se při uložení)".
std::string_view capOrigin(ModelOverride::CapOrigin origin);
// The cost note of a project's cap: "V tomto projektu: <costs>", or that no
// pass with the model ran there yet.
std::string projectPassCosts(const std::optional<PassCosts>& costs);
// "Vlastní modely má: a, b. Pole, která mají prázdná, berou hodnotu z této
// záložky." over the projects whose effective models are their own; none
// without such a project.
std::optional<std::string> projectsWithOwnModels(const std::vector<StatusReport::ReviewedProject>& projects);
// The same for Codex, over the keys of those projects.
std::optional<std::string> projectsWithOwnCodexModels(const std::vector<std::string>& keys);

} // namespace Labels

} // namespace tessaline
