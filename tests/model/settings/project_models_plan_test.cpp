// The models section of a project row without widgets: its summary and
// choices, which provider's editor it shows, what each field inherits and the
// costs of the project's own passes.
#include "model/settings/project_models_plan.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

// Builds ProjectModelsPlan values straight from a WatchedProject and an Inputs bundle and compares
// the finished plan, so the tests need neither widgets nor an event loop. Reports come from JSON
// text through reportWith and finished runs from run; Inputs holds plain pointers to them, so they
// have to be locals that outlive the call to make. A test fills in only the inputs it is about,
// and a null report makes the plan fall back to default values. The project's own settings are set
// on the WatchedProject, the global ones in the report.
StatusReport reportWith(const std::string& config) {
    return StatusReport::parse(R"({"config":)" + config + R"(,"projects":[]})");
}

// A run without a project leaves record.project empty, which is how a run of the default project
// is told apart from one that names its project. The passes get separate costs so that a check on
// one pass cannot succeed with the other's number.
RunRecord run(std::optional<std::string> project, std::string pass1Model, double cost1, std::string pass2Model,
              double cost2) {
    RunRecord record;
    record.outcome = "posted";
    if (project) record.project = SharedText(*project);
    record.pass1 = RunRecord::Pass{SharedText(pass1Model), std::nullopt, cost1, {}, {}};
    record.pass2 = RunRecord::Pass{SharedText(pass2Model), std::nullopt, cost2, {}, {}};
    return record;
}

TEST(ProjectModelsPlan, SummaryChoicesAndHints) {
    struct Case {
        const char* name;
        std::optional<Provider> provider;
        std::optional<PostMode> postMode;
        bool ownClaude;
        bool ownCodex;
        // The value of the report's "config" member. Null means that no report is passed at all.
        const char* config;
        std::string summary;
        ProjectModelsMode mode;
        // Empty when the project has models of its own, because nothing is then inherited as a
        // whole.
        std::optional<std::string> hint;
        bool claudeEditor;
        bool codexEditor;
    };
    // The effective provider decides which override counts. In the third row the project runs on
    // Codex but has only a Claude override, so the mode is inherited and neither editor appears.
    // The summary names a provider set on the project or a global Codex, and a post mode only
    // where it differs from the bot's: live against shadow is named, live against live is not.
    const std::vector<Case> cases{
        {"defaults, no report", std::nullopt, std::nullopt, false, false, nullptr, "Modely: jako výchozí",
         ProjectModelsMode::inherited, "Projekt jede podle záložky Modely.", false, false},
        {"own Claude models", std::nullopt, std::nullopt, true, false, nullptr, "Modely: vlastní",
         ProjectModelsMode::own, std::nullopt, true, false},
        {"Codex of its own with a Claude override", Provider::codex, std::nullopt, true, false, nullptr,
         "Codex · modely: jako výchozí", ProjectModelsMode::inherited,
         "Projekt jede podle záložky Modely (modely Codexu).", false, false},
        {"global Codex, own Codex models", std::nullopt, std::nullopt, false, true, R"({"provider":"codex"})",
         "Codex · modely: vlastní", ProjectModelsMode::own, std::nullopt, false, true},
        {"Claude set on the project, live against shadow", Provider::claude, PostMode::live, false, false,
         R"({"post":{"mode":"shadow"}})", "Claude · live · modely: jako výchozí", ProjectModelsMode::inherited,
         "Projekt jede podle záložky Modely.", false, false},
        {"own post mode equal to the bot's", std::nullopt, PostMode::live, false, false, R"({"post":{"mode":"live"}})",
         "Modely: jako výchozí", ProjectModelsMode::inherited, "Projekt jede podle záložky Modely.", false, false},
    };
    for (const auto& c : cases) {
        WatchedProject project = WatchedProject::make("web/app");
        project.provider = c.provider;
        project.postMode = c.postMode;
        // An empty override is enough: its presence makes the models the project's own, even with
        // no field filled in.
        if (c.ownClaude) project.models = ModelOverride{};
        if (c.ownCodex) project.codexModels = CodexOverride{};
        // Declared outside the condition so that the pointer placed in the inputs stays valid
        // while the plan is made.
        std::optional<StatusReport> report;
        if (c.config) report = reportWith(c.config);
        ProjectModelsPlan::Inputs inputs;
        inputs.report = report ? &*report : nullptr;
        const ProjectModelsPlan plan = ProjectModelsPlan::make(project, inputs);
        EXPECT_EQ(plan.summary, c.summary) << c.name;
        EXPECT_EQ(plan.mode, c.mode) << c.name;
        EXPECT_EQ(plan.inheritedHint, c.hint) << c.name;
        EXPECT_EQ(plan.claude.has_value(), c.claudeEditor) << c.name;
        EXPECT_EQ(plan.codex.has_value(), c.codexEditor) << c.name;
        // The plan carries the project's own choice, not the effective one. With a global Codex
        // and nothing set on the project it stays empty.
        EXPECT_EQ(plan.provider, c.provider) << c.name;
        EXPECT_EQ(plan.postMode, c.postMode) << c.name;
    }
}

TEST(ProjectModelsPlan, OptionTitlesNameTheGlobalValues) {
    const WatchedProject project = WatchedProject::make("web/app");
    // Empty inputs carry no report, so the inherit options name the defaults, Claude and shadow.
    ProjectModelsPlan plan = ProjectModelsPlan::make(project, {});
    std::vector<std::string> providers, modes;
    for (const auto& option : plan.providerOptions) providers.push_back(option.title);
    for (const auto& option : plan.postModeOptions) modes.push_back(option.title);
    EXPECT_EQ(providers, (std::vector<std::string>{"podle globálního nastavení (Claude)", "Claude", "Codex"}));
    EXPECT_EQ(modes, (std::vector<std::string>{"podle bota (shadow)", "shadow", "live"}));
    // The first option has no value: picking it means the project sets no provider and follows the
    // global one.
    EXPECT_FALSE(plan.providerOptions[0].value);
    EXPECT_EQ(plan.postModeHint, Labels::projectPostModeHint());

    // The project is the same; only the global values change. Its effective provider becomes
    // Codex, which is why the warning now passes through.
    const StatusReport report = reportWith(R"({"provider":"codex","post":{"mode":"live"}})");
    ProjectModelsPlan::Inputs inputs;
    inputs.report = &report;
    inputs.codexWarning = "Codex není přihlášený.";
    plan = ProjectModelsPlan::make(project, inputs);
    EXPECT_EQ(plan.providerOptions[0].title, "podle globálního nastavení (Codex)");
    EXPECT_EQ(plan.postModeOptions[0].title, "podle bota (live)");
    EXPECT_EQ(plan.codexWarning, "Codex není přihlášený.");

    // The Codex warning belongs to projects that run on Codex only.
    WatchedProject onClaude = project;
    onClaude.provider = Provider::claude;
    EXPECT_FALSE(ProjectModelsPlan::make(onClaude, inputs).codexWarning);
}

TEST(ProjectModelsPlan, ClaudeFieldsInheritTheGlobalValues) {
    const StatusReport report = reportWith(
        R"({"claude":{"pass1":{"model":"sonnet","effort":"high","budgetUsd":5},)"
        R"("pass2":{"modelDefault":"sonnet","modelOnP2":"opus","effort":"xhigh","budgetUsd":{"opus":12,"sonnet":8}}}})");
    WatchedProject project = WatchedProject::make("web/app");
    ModelOverride own;
    // Three overrides, each hitting a different rule: a plain model, a full model name that must
    // find its budget, and a budget for just one of the two global entries.
    own.pass1Model = "haiku";
    own.pass2ModelOnP2 = "claude-opus-4-1";
    own.pass2BudgetsUsd = {{"sonnet", 3}};
    project.models = own;
    ProjectModelsPlan::Inputs inputs;
    inputs.report = &report;
    const ProjectModelsPlan plan = ProjectModelsPlan::make(project, inputs);
    ASSERT_TRUE(plan.claude);
    const ProjectClaudeEditorPlan& editor = *plan.claude;
    // The first value is the project's own and the second the inherited one. An empty first value
    // means the field is not overridden.
    EXPECT_EQ(editor.pass1Model, (ProjectModelField{"haiku", "sonnet"}));
    // The list holds the models the effort will run with. It is haiku and not the inherited
    // sonnet, because the project's own model wins.
    EXPECT_EQ(editor.pass1Effort, (ProjectEffortField{"", "high", {"haiku"}}));
    EXPECT_EQ(editor.pass1Cap.title, "Strop průchodu");
    // The amount shown, its origin and the inherited amount. Without an own cap the first and the
    // last are the same 5.
    EXPECT_EQ(editor.pass1Cap.cap, (ModelOverride::ShownCap{5, ModelOverride::CapOrigin::inherited, 5}));
    EXPECT_EQ(editor.pass2Model, (ProjectModelField{"", "sonnet"}));
    EXPECT_EQ(editor.pass2ModelOnP2, (ProjectModelField{"claude-opus-4-1", "opus"}));
    // No global delta model: the project's effective model for serious findings.
    EXPECT_EQ(editor.pass2ModelDelta, (ProjectModelField{"", "claude-opus-4-1"}));
    // The effective models for the default, P2 and delta cases, in that order. The repeat is kept,
    // so the list has three entries although two are equal.
    EXPECT_EQ(editor.pass2Effort.models,
              (std::vector<std::string>{"sonnet", "claude-opus-4-1", "claude-opus-4-1"}));
    std::vector<std::string> keys;
    for (const auto& cap : editor.pass2Caps) keys.push_back(cap.key);
    // Caps go by budget key, not by full model name. claude-opus-4-1 falls under opus and serves
    // two cases, so three models give two caps.
    EXPECT_EQ(keys, (std::vector<std::string>{"sonnet", "opus"}));
    EXPECT_EQ(editor.pass2Caps[0].title, "Strop průchodu s modelem Sonnet");
    // The own 3 is shown, while the global 8 is kept beside it as the inherited amount.
    EXPECT_EQ(editor.pass2Caps[0].cap, (ModelOverride::ShownCap{3, ModelOverride::CapOrigin::own, 8}));
    EXPECT_EQ(editor.pass2Caps[1].cap, (ModelOverride::ShownCap{12, ModelOverride::CapOrigin::inherited, 12}));
}

// With neither a report nor an own budget there is no amount to take over for this model, so the
// plan works one out. Such a cap offers no reset, since the project has set nothing that could be
// dropped.
TEST(ProjectModelsPlan, APass2ModelWithoutAGlobalBudgetIsDerived) {
    WatchedProject project = WatchedProject::make("web/app");
    ModelOverride own;
    own.pass2ModelDefault = "gpt-oss";
    project.models = own;
    const ProjectModelsPlan plan = ProjectModelsPlan::make(project, {});
    ASSERT_TRUE(plan.claude);
    ASSERT_FALSE(plan.claude->pass2Caps.empty());
    EXPECT_EQ(plan.claude->pass2Caps[0].key, "gpt-oss");
    EXPECT_EQ(plan.claude->pass2Caps[0].cap.origin, ModelOverride::CapOrigin::derived);
    EXPECT_FALSE(plan.claude->pass2Caps[0].cap.canReset());
}

TEST(ProjectModelsPlan, CodexFieldsInheritTheGlobalCodexValues) {
    const StatusReport report = reportWith(
        R"({"provider":"codex","codex":{"pass1":{"model":"sol","effort":"high"},"pass2":{"model":"sol-max","effort":"xhigh"}}})");
    WatchedProject project = WatchedProject::make("web/app");
    CodexOverride own;
    own.pass2Model = "gpt-5-codex";
    project.codexModels = own;
    project.models = ModelOverride{}; // not shown while the project runs on Codex
    ProjectModelsPlan::Inputs inputs;
    inputs.report = &report;
    const ProjectModelsPlan plan = ProjectModelsPlan::make(project, inputs);
    EXPECT_FALSE(plan.claude);
    ASSERT_TRUE(plan.codex);
    EXPECT_EQ(plan.codex->pass1Model, (ProjectModelField{"", "sol"}));
    EXPECT_EQ(plan.codex->pass1Effort, (ProjectEffortField{"", "high", {"sol"}}));
    EXPECT_EQ(plan.codex->pass2Model, (ProjectModelField{"gpt-5-codex", "sol-max"}));
    // Each Codex pass has a single model, so the effort lists one entry: the project's own
    // gpt-5-codex, not the inherited sol-max.
    EXPECT_EQ(plan.codex->pass2Effort, (ProjectEffortField{"", "xhigh", {"gpt-5-codex"}}));
}

TEST(ProjectModelsPlan, CostsCountOnlyTheProjectsRuns) {
    const std::vector<RunRecord> runs{
        run("web/app", "sonnet", 0.5, "opus", 2),
        run(std::nullopt, "sonnet", 0.7, "opus", 3), // the default project's
        run("other", "sonnet", 9, "opus", 9),
    };
    // The last argument is the default project's path. A run without a project counts for web/app
    // only when that is the default, giving 2 runs here and 1 below.
    EXPECT_EQ(ProjectModelsPlan::runsOf("web/app", runs, "web/app").size(), 2u);
    EXPECT_EQ(ProjectModelsPlan::runsOf("web/app", runs, "main/repo").size(), 1u);

    WatchedProject project = WatchedProject::make("web/app");
    project.models = ModelOverride{};
    ProjectModelsPlan::Inputs inputs;
    inputs.runs = &runs;
    inputs.defaultPath = "main/repo";
    ProjectModelsPlan plan = ProjectModelsPlan::make(project, inputs);
    ASSERT_TRUE(plan.claude);
    ASSERT_TRUE(plan.claude->pass1Cap.costs);
    // The unnamed run belongs to main/repo and the 9 dollar run to other, which leaves the one run
    // that cost 0.5 in pass 1.
    EXPECT_EQ(plan.claude->pass1Cap.costs->count, 1);
    EXPECT_EQ(plan.claude->pass1Cap.costs->maxUsd, 0.5);

    // A project without runs has no costs under any cap.
    project.key = project.path = "quiet/app";
    plan = ProjectModelsPlan::make(project, inputs);
    EXPECT_FALSE(plan.claude->pass1Cap.costs);
    for (const auto& cap : plan.claude->pass2Caps) EXPECT_FALSE(cap.costs) << cap.key;
}

} // namespace
} // namespace tessaline
