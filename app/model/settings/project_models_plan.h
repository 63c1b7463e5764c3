// What the models section of a watched project's row shows: the one-line
// summary, the provider, post-mode and models choices, and the rows of the
// editor of the effective provider's own models, each with the value an empty
// field inherits and the costs of the project's past passes.
#pragma once

#include "core/cap_costs.h"
#include "core/model_override.h"
#include "core/project_models_editing.h"
#include "core/run_record.h"
#include "core/status_report.h"
#include "core/watched_project.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// A model field of a project: its own value ("" when it inherits) and the
// value it inherits.
struct ProjectModelField {
    std::string value;
    std::string inherited;
    bool operator==(const ProjectModelField&) const = default;
};

// An effort field of a project and the models whose efforts count.
struct ProjectEffortField {
    std::string value;
    std::string inherited;
    std::vector<std::string> models;
    bool operator==(const ProjectEffortField&) const = default;
};

// One cost cap of a project's Claude models.
struct ProjectCapRow {
    std::string key; // the pass-2 budget key; "" for the pass-1 cap
    std::string title;
    ModelOverride::ShownCap cap;
    std::optional<PassCosts> costs;
    bool operator==(const ProjectCapRow&) const = default;
};

struct ProjectClaudeEditorPlan {
    ProjectModelField pass1Model;
    ProjectEffortField pass1Effort;
    ProjectCapRow pass1Cap;
    ProjectModelField pass2Model;
    ProjectModelField pass2ModelOnP2;
    ProjectModelField pass2ModelDelta;
    ProjectEffortField pass2Effort;
    std::vector<ProjectCapRow> pass2Caps; // by pass2CapKeys of the effective settings

    static constexpr std::string_view note =
        "Prázdné pole a strop označený „výchozí“ berou hodnotu z uložené záložky Modely. "
        "Timeouty se tu nenastavují.";

    bool operator==(const ProjectClaudeEditorPlan&) const = default;
};

struct ProjectCodexEditorPlan {
    ProjectModelField pass1Model;
    ProjectEffortField pass1Effort;
    ProjectModelField pass2Model;
    ProjectEffortField pass2Effort;

    static constexpr std::string_view note =
        "Prázdné pole bere hodnotu z uložené záložky Modely (Codex). Codex nemá strop ceny ani počet tahů; "
        "timeouty se tu nenastavují.";

    bool operator==(const ProjectCodexEditorPlan&) const = default;
};

struct ProjectModelsPlan {
    template <class Value> struct Option {
        std::optional<Value> value; // none: the project inherits
        std::string title;
        bool operator==(const Option&) const = default;
    };

    std::string summary;
    Provider globalProvider = Provider::claude;
    Provider effectiveProvider = Provider::claude;

    std::vector<Option<Provider>> providerOptions;
    std::optional<Provider> provider;
    std::optional<std::string> codexWarning; // under the provider row, only for Codex

    std::vector<Option<PostMode>> postModeOptions;
    std::optional<PostMode> postMode;
    std::string postModeHint;

    ProjectModelsMode mode = ProjectModelsMode::inherited;
    std::optional<std::string> inheritedHint; // while the project inherits the models

    std::optional<ProjectClaudeEditorPlan> claude;
    std::optional<ProjectCodexEditorPlan> codex;

    bool operator==(const ProjectModelsPlan&) const = default;

    struct Inputs {
        const StatusReport* report = nullptr; // none: the defaults apply
        const std::vector<RunRecord>* runs = nullptr;
        std::string defaultPath;                 // the project of runs that name none
        std::optional<std::string> codexWarning; // the model's one-line Codex warning
    };

    static ProjectModelsPlan make(const WatchedProject& project, const Inputs& inputs);

    // The runs of the project.
    static std::vector<RunRecord> runsOf(const std::string& key, const std::vector<RunRecord>& runs,
                                         const std::string& defaultPath);
};

} // namespace tessaline
