/*
 * Decides what the Models tab shows and how some of its fields go back into BotSettings.
 * ModelsTabEditing settles which provider is shown, and the refresh request and the plan are
 * computed from a shown provider passed in. The plan gathers its hints in display order, then for
 * Claude adds costs and cap rows. Optional texts that are absent add no line.
 */
#include "model/settings/models_tab_plan.h"

#include "core/labels.h"
#include "core/labels_costs.h"
#include "core/labels_providers.h"
#include "core/project_models_editing.h"
#include "core/text.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace tessaline {

// The shown provider is read before the draft is replaced, as the result compares the two. If the
// draft was Claude and the user chose Codex, a draft change to Codex clears the choice but returns
// false, since Codex was already shown.
bool ModelsTabEditing::follow(Provider draftProvider) {
    if (draftProvider == draftProvider_) return false;
    const Provider before = shown();
    draftProvider_ = draftProvider;
    editing_.reset();
    return shown() != before;
}

ModelsTabRefresh ModelsTabRefresh::make(Provider shown, Provider draftProvider) {
    return {shown, shown == Provider::codex || draftProvider == Provider::codex};
}

namespace {

void addNote(std::vector<ChoiceNote>& notes, const std::optional<ChoiceNote>& note) {
    if (note) notes.push_back(*note);
}

void addText(std::vector<ChoiceNote>& notes, const std::optional<std::string>& text, ChoiceNote::Tone tone) {
    if (text) notes.push_back(ChoiceNote{*text, tone});
}

} // namespace

ModelsTabPlan ModelsTabPlan::make(const BotSettings& settings, Provider shown, const ModelCatalog* catalog,
                                  const std::optional<std::string>& catalogError,
                                  const std::optional<std::string>& codexWarning, const StatusReport* report,
                                  const std::vector<RunRecord>& runs) {
    using Tone = ChoiceNote::Tone;
    ModelsTabPlan plan;
    plan.shown = shown;
    const bool codexDefault = settings.provider == Provider::codex;

    // The Codex warning appears at most once: here when Codex is the default, otherwise among the
    // page hints while Codex is shown.
    if (codexDefault) addText(plan.providerHints, codexWarning, Tone::warning);
    plan.providerHints.push_back(ChoiceNote{std::string(ModelsTabTexts::providerHint), Tone::info});
    addText(plan.providerHints,
            report ? Labels::projectsWithOtherProvider(report->reviewedProjectKeys(),
                                                       report->projectProviders, report->settings.provider)
                   : Labels::projectsWithOtherProvider({}, {}, Provider::claude),
            Tone::info);

    addNote(plan.pageHints, ModelChoices::refreshNote(catalog, catalogError));
    if (shown == Provider::codex) {
        plan.pageHints.push_back(ChoiceNote{std::string(ModelsTabTexts::codexHint), Tone::info});
        if (!codexDefault) addText(plan.pageHints, codexWarning, Tone::warning);
        if (report)
            addText(plan.pageHints, Labels::projectsWithOwnCodexModels(report->projectsWithOwnCodexModels),
                    Tone::info);
        // Codex stops here, so its plan has no pass 1 costs and no cap rows.
        return plan;
    }
    plan.pageHints.push_back(ChoiceNote{std::string(ModelsTabTexts::claudeHint), Tone::info});
    if (report) addText(plan.pageHints, Labels::projectsWithOwnModels(report->reviewedProjects), Tone::info);

    const CapCosts costs = CapCosts::make(runs, settings);
    plan.pass1Costs = costs.pass1;
    // A key without recorded costs still gets its row, with the costs left empty.
    for (const std::string& key : settings.pass2CapKeys()) {
        const auto found = costs.pass2.find(key);
        plan.pass2Caps.push_back(
            Cap{key, Labels::passCapTitle(key), settings.pass2Budget(key),
                found == costs.pass2.end() ? std::nullopt : std::optional(found->second)});
    }
    return plan;
}

std::string timeoutTitle(std::string_view prefix, double minutes) {
    // 2^63: the first double beyond a 64-bit integer.
    constexpr double limit = 9223372036854775808.0;
    const double whole = std::trunc(minutes);
    std::string number;
    // The bounds differ on purpose: -2^63 fits a 64-bit integer but 2^63 does not, and converting
    // a value outside the range would be undefined. 12.9 is cut to 12 and gives "12 min".
    if (std::isfinite(whole) && whole < limit && whole >= -limit) {
        // The longest result, -2^63, takes 20 characters, so to_chars cannot run out of room; it
        // writes no terminator, hence the assign up to its end pointer.
        char buffer[24];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, std::int64_t(whole)).ptr;
        number.assign(buffer, end);
    } else {
        number = Labels::number(whole, {0, 0});
    }
    return std::string(prefix) + number + " min";
}

std::string reReviewModel(const BotSettings& settings) {
    return settings.pass2ModelDelta.value_or("");
}

void setReReviewModel(BotSettings& settings, std::string_view text) {
    // Text of spaces alone leaves the setting absent, and reReviewModel then reads it back as "".
    settings.pass2ModelDelta = nonBlank(trimmed(text));
}

void setPass2Cap(BotSettings& settings, const std::string& key, double usd) {
    settings.pass2BudgetsUsd[key] = usd;
}

} // namespace tessaline
