/*
 * Builds the plan of a project's model settings by laying the project's overrides over the global
 * settings. ProjectModelsPlan::make first settles the provider in effect, fills the provider and
 * post mode choices, and then builds at most one editor, Claude's or Codex's, if the project has
 * overrides for that provider. In the editors, global values serve as what an empty field
 * inherits, while the combined settings tell which models and caps apply.
 */
#include "model/settings/project_models_plan.h"

#include "core/labels_costs.h"
#include "core/labels_providers.h"
#include "core/post_mode.h"

namespace tessaline {

namespace {

// An absent override becomes "", which the field reads as inheriting; the inherited value travels
// beside it.
ProjectModelField modelField(const std::optional<std::string>& own, std::string inherited) {
    return {own.value_or(""), std::move(inherited)};
}

ProjectEffortField effortField(const std::optional<std::string>& own, std::string inherited,
                               std::vector<std::string> models) {
    return {own.value_or(""), std::move(inherited), std::move(models)};
}

std::optional<PassCosts> costsOf(const std::map<std::string, PassCosts>& costs, const std::string& key) {
    if (auto found = costs.find(key); found != costs.end()) return found->second;
    return std::nullopt;
}

ProjectClaudeEditorPlan claudeEditor(const ModelOverride& models, const BotSettings& global,
                                     const std::vector<RunRecord>& runs) {
    // Both settings are needed: taking inherited values from the combined one would show the
    // project's own model as the inherited one.
    const BotSettings effective = global.applying(models);
    const CapCosts costs = CapCosts::make(runs, effective);
    ProjectClaudeEditorPlan plan;
    plan.pass1Model = modelField(models.pass1Model, global.pass1Model);
    // The effort goes with the model that will run, so a project's own model replaces the global
    // one in this list.
    plan.pass1Effort = effortField(models.pass1Effort, global.pass1Effort, {effective.pass1Model});
    plan.pass1Cap = {"", "Strop průchodu", models.pass1Cap(global), costs.pass1};
    plan.pass2Model = modelField(models.pass2ModelDefault, global.pass2ModelDefault);
    plan.pass2ModelOnP2 = modelField(models.pass2ModelOnP2, global.pass2ModelOnP2);
    // What an empty re-review field inherits depends on the project's other choices too, so the
    // combined settings are passed along with the global ones.
    plan.pass2ModelDelta =
        modelField(models.pass2ModelDelta, ModelOverride::inheritedPass2ModelDelta(global, effective));
    plan.pass2Effort = effortField(models.pass2Effort, global.pass2Effort, effective.pass2Models());
    // The keys come from the combined settings, so the rows follow the project's own pass 2
    // models. A key with no past costs keeps its row.
    for (const std::string& key : effective.pass2CapKeys())
        plan.pass2Caps.push_back(
            {key, Labels::passCapTitle(key), models.pass2Cap(key, global, effective), costsOf(costs.pass2, key)});
    return plan;
}

ProjectCodexEditorPlan codexEditor(const CodexOverride& models, const BotSettings& global) {
    const BotSettings effective = global.applying(models);
    ProjectCodexEditorPlan plan;
    plan.pass1Model = modelField(models.pass1Model, global.codexPass1Model);
    plan.pass1Effort = effortField(models.pass1Effort, global.codexPass1Effort, {effective.codexPass1Model});
    plan.pass2Model = modelField(models.pass2Model, global.codexPass2Model);
    plan.pass2Effort = effortField(models.pass2Effort, global.codexPass2Effort, {effective.codexPass2Model});
    return plan;
}

} // namespace

std::vector<RunRecord> ProjectModelsPlan::runsOf(const std::string& key, const std::vector<RunRecord>& runs,
                                                 const std::string& defaultPath) {
    std::vector<RunRecord> found;
    for (const RunRecord& run : runs) {
        // A run without a project counts as one of defaultPath: with defaultPath "a/b", such a run
        // is found under the key "a/b" and under no other.
        const std::string_view project = run.project ? std::string_view(*run.project) : std::string_view(defaultPath);
        if (project == key) found.push_back(run);
    }
    return found;
}

ProjectModelsPlan ProjectModelsPlan::make(const WatchedProject& project, const Inputs& inputs) {
    // Without a report the built-in defaults stand in for the global settings, so the plan can
    // still be made.
    const BotSettings global = inputs.report ? inputs.report->settings : BotSettings::defaults();
    const std::string globalMode = inputs.report ? global.mode : BotSettings::defaults().mode;

    ProjectModelsPlan plan;
    plan.globalProvider = global.provider;
    plan.effectiveProvider = project.effectiveProvider(global.provider);
    plan.summary = ProjectModelsMode::summary(project, global.provider, globalMode);

    // The empty option comes first and means following the global provider; a project without its
    // own provider has this same empty value as its selection.
    plan.providerOptions.push_back({std::nullopt, Labels::projectProvider(std::nullopt, global.provider)});
    for (Provider provider : allProviders)
        plan.providerOptions.push_back({provider, Labels::projectProvider(provider, global.provider)});
    plan.provider = project.provider;
    if (plan.effectiveProvider == Provider::codex) plan.codexWarning = inputs.codexWarning;

    plan.postModeOptions.push_back({std::nullopt, Labels::projectPostMode(std::nullopt, globalMode)});
    for (PostMode mode : allPostModes) plan.postModeOptions.push_back({mode, Labels::projectPostMode(mode, globalMode)});
    plan.postMode = project.postMode;
    plan.postModeHint = Labels::projectPostModeHint();

    plan.mode = ProjectModelsMode(project, plan.effectiveProvider);
    if (plan.mode == ProjectModelsMode::inherited)
        plan.inheritedHint = plan.effectiveProvider == Provider::codex
                                 ? "Projekt jede podle záložky Modely (modely Codexu)."
                                 : "Projekt jede podle záložky Modely.";

    // The provider in effect picks the editor, so overrides kept for the other provider are not
    // shown here.
    if (plan.effectiveProvider == Provider::codex) {
        if (project.codexModels) plan.codex = codexEditor(*project.codexModels, global);
    } else if (project.models) {
        // An empty list stands in when no runs are given. The runs are narrowed to this project
        // first, so the costs beside the caps are its own.
        static const std::vector<RunRecord> noRuns;
        plan.claude = claudeEditor(*project.models, global,
                                   runsOf(project.key, inputs.runs ? *inputs.runs : noRuns, inputs.defaultPath));
    }
    return plan;
}

} // namespace tessaline
