// A model for the set-up actions and the onboarding checks: the stand-in
// bot, the fake git, claude and codex on the bot's search path
// (~/.local/bin), and a desktop that records the pages and terminal scripts
// it is asked to open instead of showing them.
#pragma once

#include "model_fixture.h"

#include "control/workspace.h"
#include "core/codex_login.h"
#include "core/launch_agent_plist.h"
#include "model/onboarding_checks.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tessaline {

// The set-up state that only the model's own actions write.
struct SetupTestAccess {
    AppModel& model;
    std::set<Provider> refreshingModels() const { return model.refreshingModels_; }
    bool providerStatusTask() const { return model.providerStatusTask_; }
};

} // namespace tessaline

namespace tessaline::testing {

class RecordingDesktop : public Workspace {
public:
    std::vector<std::string> opened;
    std::vector<std::string> scripts;
    std::vector<std::string> scriptTexts;
    std::optional<std::string> terminalProblem;

    QCoro::Task<bool> open(std::string location, std::optional<std::string>) override {
        opened.push_back(location);
        co_return true;
    }
    QCoro::Task<bool> reveal(std::string) override { co_return true; }
    QCoro::Task<std::optional<std::string>> applicationFor(std::string) override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> plainTextApplication() override { co_return std::nullopt; }
    QCoro::Task<std::optional<std::string>> runInTerminal(std::string script) override {
        scripts.push_back(script);
        scriptTexts.push_back(fileText(script).value_or("<missing>"));
        co_return terminalProblem;
    }
};

class SetupTest : public ModelTest {
protected:
    SetupTest() {
        std::filesystem::create_directories(binDir());
        for (const char* tool : {"git", "claude", "codex"})
            linkTool(tool);
        std::filesystem::create_directories(home() + "/run");
        ::chmod((home() + "/run").c_str(), 0700);
        environment_.set("XDG_RUNTIME_DIR", home() + "/run");
        environment_.unset("TESSA_STANDIN_CLAUDE");
        environment_.unset("TESSA_STANDIN_CODEX");
        environment_.set("TESSA_STANDIN_SCENARIO", scenarioPath());
        scenario("{}");
    }

    std::string binDir() const { return home() + "/.local/bin"; }
    std::string scenarioPath() const { return home() + "/scenario.json"; }
    void scenario(const std::string& commands) {
        writeFile(scenarioPath(), R"({"commands":)" + commands + "}");
    }

    void linkTool(const std::string& tool) {
        std::filesystem::remove(binDir() + "/" + tool);
        std::filesystem::create_symlink(sourcePath("testing/bin/" + tool), binDir() + "/" + tool);
    }
    // An executable shell script in ~/.local/bin (or elsewhere).
    void script(const std::string& path, const std::string& body) {
        std::filesystem::remove(path);
        writeFile(path, "#!/bin/sh\n" + body);
        ::chmod(path.c_str(), 0755);
    }

    AppModel& makeSetupModel() {
        auto services = this->services();
        services.workspace = desktop_;
        model_ = std::make_unique<AppModel>(std::move(services));
        return *model_;
    }

    // The agent's plist as the application writes it for its own bot.
    void writeAgentPlist(const std::string& node, const std::string& repo) {
        const auto plist = home() + "/Library/LaunchAgents/cz.test.tessaline.plist";
        std::filesystem::create_directories(home() + "/Library/LaunchAgents");
        const auto templateText = fileText(sourcePath("testing/bot/contrib/launchd/tessaline.plist.example"));
        writeFile(plist, LaunchAgentPlist::render(*templateText, "cz.test.tessaline", home(), node, repo));
    }

    // A machine on which every check passes.
    void everythingReady() {
        writeAgentPlist(sourcePath("testing/bin/node"), sourcePath("testing/bot"));
        agentAnswer_ = true;
        writeFile(configDir() + "/config.json", *fileText(sourcePath("testing/bot/config.example.json")));
        writeFile(configDir() + "/gitlab-token", "glpat-stand-in\n");
        ::chmod((configDir() + "/gitlab-token").c_str(), 0600);
        std::filesystem::create_directories(home() + "/.codex-tessa");
        writeFile(home() + "/.codex-tessa/auth.json", "{}");
    }

    std::shared_ptr<RecordingDesktop> desktop_ = std::make_shared<RecordingDesktop>();
};

} // namespace tessaline::testing
