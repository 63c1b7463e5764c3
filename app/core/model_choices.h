// What the model and effort controls of the settings offer and say, computed
// from the provider's model catalog: the model menu with its sections, the
// note under a model field, and the effort levels offered for the models an
// effort setting applies to.
//
// A catalog is optional everywhere: pass a pointer (nullptr: none) or an
// optional.
#pragma once

#include "core/forge.h"
#include "core/model_catalog.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// A one-line note under a control.
struct ChoiceNote {
    enum class Tone { info, warning };

    std::string text;
    Tone tone = Tone::info;

    bool operator==(const ChoiceNote&) const = default;
};

namespace ModelChoices {

inline constexpr std::string_view latestTitle = "Vždy nejnovější";
inline constexpr std::string_view versionsTitle = "Konkrétní verze";
inline constexpr std::string_view customTitle = "Vlastní…";
inline constexpr std::string_view nothingChosenTitle = "Vybrat model";

struct Option {
    std::string value; // what the configuration stores
    std::string title;

    const std::string& id() const { return value; }
    // The name and the value are equal once trimmed and lower-cased.
    bool matches(std::string_view name) const;

    bool operator==(const Option&) const = default;
};

struct Menu {
    std::vector<Option> latest;   // the aliases: "Opus · teď Opus 4.1"
    std::vector<Option> versions; // the concrete models, each once
    std::optional<Option> other;  // the current value when no option matches it
    std::string selectedTitle;

    bool operator==(const Menu&) const = default;
};

// The menu of a model field holding `current`. Aliases go to `latest`; every
// concrete model (an alias's resolved model when no concrete entry lists it)
// goes once to `versions`, titled "<display name> (<id>)" or just the id. The
// button shows the matching option's title, else the trimmed current text,
// else "Vybrat model".
Menu menu(const ModelCatalog* catalog, std::string_view current);
inline Menu menu(const std::optional<ModelCatalog>& catalog, std::string_view current) {
    return menu(catalog ? &*catalog : nullptr, current);
}

// The note under a model field: the catalog is loading or cannot be loaded
// (`error`, consulted only without a catalog), the model the name stands for
// now, or that the provider does not know the name. None for a blank name.
std::optional<ChoiceNote> note(std::string_view model, const ModelCatalog* catalog,
                               const std::optional<std::string>& error);
inline std::optional<ChoiceNote> note(std::string_view model, const std::optional<ModelCatalog>& catalog,
                                      const std::optional<std::string>& error) {
    return note(model, catalog ? &*catalog : nullptr, error);
}

// The warning of a provider's model section when a refresh failed while an
// older catalog is still in use; none otherwise.
std::optional<ChoiceNote> refreshNote(const ModelCatalog* catalog, const std::optional<std::string>& error);
inline std::optional<ChoiceNote> refreshNote(const std::optional<ModelCatalog>& catalog,
                                             const std::optional<std::string>& error) {
    return refreshNote(catalog ? &*catalog : nullptr, error);
}

// The first line of an error that is not blank once trimmed of spaces and
// tabs (the whole text when there is none), cut to `limit` characters with
// "…" appended when longer.
std::string summary(std::string_view error, std::size_t limit);

} // namespace ModelChoices

namespace EffortChoices {

struct Offer {
    std::vector<std::string> options; // in the order to show
    bool supported = true;            // the models accept an effort level at all
    std::optional<ChoiceNote> note;

    bool operator==(const Offer&) const = default;
};

// The effort levels to offer for one effort setting that applies to `models`
// (for pass 2: the default model, the model for serious findings and the
// delta model) with `selected` chosen. The provider's levels that some model
// accepts (all when a model is unknown), for Codex also the catalog's own
// efforts beyond them, and the chosen effort always, last when nothing else
// lists it. The note names the known models that do not accept the chosen
// effort.
Offer offer(const std::vector<std::string>& models, std::string_view selected, const ModelCatalog* catalog,
            Provider provider);
inline Offer offer(const std::vector<std::string>& models, std::string_view selected,
                   const std::optional<ModelCatalog>& catalog, Provider provider) {
    return offer(models, selected, catalog ? &*catalog : nullptr, provider);
}

} // namespace EffortChoices

} // namespace tessaline
