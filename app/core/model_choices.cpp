/*
 * Works out what the model and effort pickers offer and the short notes that go with them. menu
 * turns the catalog into aliases and concrete versions and locates the current choice; offer
 * merges the effort levels of several models and warns when some of them refuse the selected one.
 * Both keep a non-blank choice the catalog doesn't know, so that a stored setting stays visible. A
 * null catalog means that no list is available, and the functions handle it without failing.
 * Results own their texts and don't refer into the catalog.
 */
#include "core/model_choices.h"

#include "core/labels.h"
#include "core/text.h"

#include <algorithm>
#include <set>
#include <utility>

namespace tessaline {

namespace {

std::string normalized(std::string_view text) {
    return lowercased(trimmed(text));
}

bool contains(const std::vector<std::string>& list, std::string_view text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Splits at every line break (LF, CR, VT, FF, U+0085, U+2028, U+2029); the
// pieces may be empty.
std::vector<std::string_view> lines(std::string_view text) {
    // The pieces are views into the argument, so the text must outlive them.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        // Where char is signed, bytes from 0x80 up would be negative and never equal 0xC2 or 0xE2
        // without this cast.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            breakLength = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                  static_cast<unsigned char>(text[i + 2]) == 0xA9))
            breakLength = 3;
        if (breakLength == 0) {
            ++i;
            continue;
        }
        // Each break character ends a piece by itself, so "a\r\nb" gives "a", an empty piece and
        // "b".
        pieces.push_back(text.substr(start, i - start));
        i += breakLength;
        start = i;
    }
    // The rest is added even when empty, so the result has at least one piece.
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace

namespace ModelChoices {

bool Option::matches(std::string_view name) const {
    return ModelCatalog::matches(value, name);
}

Menu menu(const ModelCatalog* catalog, std::string_view current) {
    // Static, so that the reference below has a lasting empty list to bind to when there is no
    // catalog.
    static const std::vector<ModelCatalog::Entry> noModels;
    const std::vector<ModelCatalog::Entry>& models = catalog != nullptr ? catalog->models : noModels;

    Menu result;
    // Filled completely before the versions are built, because an alias may precede the concrete
    // entry it resolves to.
    std::set<std::string> concrete;
    for (const ModelCatalog::Entry& entry : models) {
        if (entry.alias)
            result.latest.push_back(
                {entry.value, uppercasedFirst(entry.value) + " · teď " + entry.displayName});
        else
            concrete.insert(normalized(entry.value));
    }

    std::set<std::string> listed;
    for (const ModelCatalog::Entry& entry : models) {
        const std::string& identifier = entry.alias ? entry.resolvedModel : entry.value;
        std::string key = normalized(identifier);
        // A concrete entry represents its model in preference to an alias. With alias "opus"
        // resolving to "m-2" and a concrete "m-2", the version line comes from the concrete entry;
        // without that entry, the alias supplies the line for "m-2".
        if (entry.alias && !concrete.empty() && concrete.contains(key)) continue;
        // insert reports whether the key was new, so ids that differ only in case or outer spaces
        // give one line, with the first spelling.
        if (!listed.insert(std::move(key)).second) continue;
        // Avoids a title such as "m-2 (m-2)" when the display name is the id itself.
        std::string title =
            entry.displayName == identifier ? identifier : entry.displayName + " (" + identifier + ")";
        result.versions.push_back({identifier, std::move(title)});
    }

    const std::string wanted = normalized(current);
    // Aliases are searched first, so a name present in both sections gets the alias title.
    for (const std::vector<Option>* section : {&result.latest, &result.versions}) {
        for (const Option& option : *section) {
            if (normalized(option.value) == wanted) {
                result.selectedTitle = option.title;
                return result;
            }
        }
    }
    if (std::string shown = trimmed(current); !shown.empty()) {
        // The value keeps the text exactly as configured; only the title is trimmed. `shown` is
        // copied here and may be moved from afterwards.
        result.other = Option{std::string(current), shown};
        result.selectedTitle = std::move(shown);
    } else {
        result.selectedTitle = std::string(nothingChosenTitle);
    }
    return result;
}

std::optional<ChoiceNote> note(std::string_view model, const ModelCatalog* catalog,
                               const std::optional<std::string>& error) {
    // Without a catalog the model can't be judged, so the note describes the list instead: still
    // loading when there is no error, failed otherwise.
    if (catalog == nullptr) {
        if (!error) return ChoiceNote{"Seznam modelů se načítá…", ChoiceNote::Tone::info};
        return ChoiceNote{Labels::leadIn("Seznam modelů nejde načíst", summary(*error, 200)),
                          ChoiceNote::Tone::info};
    }
    if (const ModelCatalog::Entry* entry = catalog->find(model)) {
        std::string text = "Teď: " + entry->resolvedModel;
        if (entry->isDefault) text += " (výchozí model)";
        return ChoiceNote{std::move(text), ChoiceNote::Tone::info};
    }
    // find also returns null for a blank name; this check keeps an empty field from being reported
    // as an unknown model.
    if (trimmed(model).empty()) return std::nullopt;
    return ChoiceNote{std::string(cliTitle(catalog->provider)) + " tento model nezná, ověř název",
                      ChoiceNote::Tone::warning};
}

std::optional<ChoiceNote> refreshNote(const ModelCatalog* catalog, const std::optional<std::string>& error) {
    // Without a catalog, note reports the error itself, so the two functions don't both show it.
    if (catalog == nullptr || !error) return std::nullopt;
    return ChoiceNote{
        Labels::leadIn("Seznam modelů nejde obnovit, platí naposledy uložený", summary(*error, 200)),
        ChoiceNote::Tone::warning};
}

// Takes the first line that isn't blank, or the whole text when there is none. The limit counts
// characters, not bytes, and the ellipsis comes on top: a limit of 200 gives at most 201
// characters.
std::string summary(std::string_view error, std::size_t limit) {
    std::string taken(error);
    for (std::string_view line : lines(error)) {
        const std::string_view kept = trimmedBlanks(line);
        if (!kept.empty()) {
            taken = std::string(kept);
            break;
        }
    }
    if (characterCount(taken) <= limit) return taken;
    return prefixCharacters(taken, limit) + "…";
}

} // namespace ModelChoices

namespace EffortChoices {

Offer offer(const std::vector<std::string>& models, std::string_view selected, const ModelCatalog* catalog,
            Provider provider) {
    const std::vector<std::string>& levels = effortLevels(provider);

    // The distinct models, first spelling kept, and their catalog entries.
    std::vector<std::string> distinct;
    // Holds lower-cased names, so "Opus" and " opus " count as one model. The wording of the
    // warning below depends on this count.
    std::set<std::string> seen;
    for (const std::string& model : models) {
        std::string kept = trimmed(model);
        if (kept.empty() || !seen.insert(lowercased(kept)).second) continue;
        distinct.push_back(std::move(kept));
    }
    std::vector<const ModelCatalog::Entry*> entries;
    bool anyUnknown = false;
    for (const std::string& model : distinct) {
        const ModelCatalog::Entry* entry = catalog != nullptr ? catalog->find(model) : nullptr;
        // Stays parallel to `distinct`, with null for an unknown model, so later loops have to
        // test for null.
        entries.push_back(entry);
        anyUnknown = anyUnknown || entry == nullptr;
    }

    // all_of is true for an empty range, hence the test for at least one model. The anyUnknown
    // test runs before the lambda and keeps it from dereferencing null.
    const bool noneAccepts =
        !distinct.empty() && !anyUnknown &&
        std::all_of(entries.begin(), entries.end(),
                    [](const ModelCatalog::Entry* entry) { return entry->efforts.empty(); });
    if (noneAccepts) {
        Offer result;
        // Keeps the stored effort in the list even though no model accepts it.
        if (!selected.empty()) result.options.emplace_back(selected);
        result.supported = false;
        result.note = ChoiceNote{"Model effort nepodporuje", ChoiceNote::Tone::info};
        return result;
    }

    // An unknown model may accept any level, so one such name is enough to offer the provider's
    // full list, as is having no model at all.
    const bool acceptsAll = distinct.empty() || anyUnknown;
    std::set<std::string, std::less<>> accepted;
    for (const ModelCatalog::Entry* entry : entries)
        if (entry != nullptr) accepted.insert(entry->efforts.begin(), entry->efforts.end());

    Offer result;
    // Goes through the provider's levels rather than the accepted set, which keeps their order.
    // Models accepting a, b and b, c together offer those of a, b and c that the provider lists. A
    // selected level stays in its usual place even when refused.
    for (const std::string& level : levels)
        if (acceptsAll || accepted.contains(level) || level == selected) result.options.push_back(level);
    // For Codex, levels that the catalog names beyond the fixed list are appended; for Claude they
    // are not offered unless selected.
    if (provider == Provider::codex) {
        for (const ModelCatalog::Entry* entry : entries) {
            if (entry == nullptr) continue;
            for (const std::string& effort : entry->efforts)
                if (!contains(result.options, effort)) result.options.push_back(effort);
        }
    }
    // Last resort for a selection found in neither source: it goes to the end, so a non-empty
    // selection is in the options.
    if (!selected.empty() && !contains(result.options, selected)) result.options.emplace_back(selected);
    result.supported = true;

    if (selected.empty()) return result;
    std::vector<const ModelCatalog::Entry*> refusing;
    for (const ModelCatalog::Entry* entry : entries) {
        // Unknown models are passed over, since nothing shows that they refuse the level.
        if (entry == nullptr || contains(entry->efforts, selected)) continue;
        // Different names can lead to one entry, such as an alias and the id it resolves to;
        // without this check the warning would name that model twice.
        const bool already =
            std::any_of(refusing.begin(), refusing.end(),
                        [&](const ModelCatalog::Entry* other) { return other->value == entry->value; });
        if (!already) refusing.push_back(entry);
    }
    if (refusing.empty()) return result;

    std::string subject;
    // Tests the models asked about, not the refusing ones: a lone model needs no name, but one
    // refusing model among several does.
    if (distinct.size() == 1) {
        subject = "Model";
    } else if (refusing.size() == 1) {
        subject = "Model " + refusing.front()->displayName;
    } else {
        std::vector<std::string> names;
        for (const ModelCatalog::Entry* entry : refusing)
            names.push_back(entry->displayName);
        subject = "Modely " + joinedTexts(names, " a ");
    }
    const std::string_view consequence =
        provider == Provider::claude ? "Claude Code ho ignoruje" : "Codex ho nemusí přijmout";
    // Only a warning: `supported` stays true and the refused level remains selectable.
    result.note =
        ChoiceNote{subject + " tento effort neumí, " + std::string(consequence), ChoiceNote::Tone::warning};
    return result;
}

} // namespace EffortChoices

} // namespace tessaline
