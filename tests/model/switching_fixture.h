// A model driving the real stand-in bot and the real tessaline-launchctl in a
// temporary home, with a stop dialog answered by a script, a desktop that
// records what it was asked to open, and the quit hand-shake counted.
#pragma once

#include "model_fixture.h"
#include "recording_workspace.h"

#include "control/launch_agent_controller.h"
#include "model/login_item.h"

#include <QCoroTask>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::testing {

// The system's launchctl seams in place of the test's own answers.
inline void useSystemLaunchctl(ModelServices& services) {
    const ModelServices system = ModelServices::desktop();
    services.agentLoaded = system.agentLoaded;
    services.launchctl = system.launchctl;
    services.agentRunning = system.agentRunning;
    services.kickstartAgent = system.kickstartAgent;
    services.ensureAgent = system.ensureAgent;
}

// The real tessaline-launchctl with its state in a private folder of the
// temporary home, and no notification program for the bot.
inline void useLaunchctlIn(const std::string& home, ScopedEnvironment& environment) {
    const std::string runtime = home + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment.set("XDG_RUNTIME_DIR", runtime);
    environment.set("TESSA_LAUNCHCTL", TESSA_LAUNCHCTL_TOOL);
    environment.unset("TESSA_NOTIFY_APP");
}

// Unloads the agent of the model's environment when launchctl has it loaded,
// so that no supervisor outlives the test.
inline void unloadAgent(const AppModel& model) {
    const std::string label = model.environment().label;
    const std::string plist = model.environment().plistPath;
    if (await(LaunchAgentController::isLoaded(label)) != std::optional<bool>(true)) return;
    try {
        std::vector<std::string> unload{"unload", "-w", plist};
        await(LaunchAgentController::run(std::move(unload)));
    } catch (const std::exception&) {
    }
}

class SwitchingTest : public ModelTest {
protected:
    SwitchingTest() { useLaunchctlIn(home(), environment_); }

    ~SwitchingTest() override {
        // Leave no supervisor behind: unload whatever a test loaded.
        if (model_) {
            unloadAgent(*model_);
            // Reviews still running end with the model's own SIGTERM.
            waitUntil([&] { return model_->reviews().running().empty(); }, 60);
        }
    }

    // The base services with the real launchctl, the scripted dialog, the
    // recording desktop and the login item in the temporary home.
    ModelServices services() {
        ModelServices services = ModelTest::services();
        useSystemLaunchctl(services);
        services.askStop = [this](const StopDialog::Content& content) {
            questions_.push_back(content);
            if (onQuestion_) onQuestion_(content);
            if (answers_.empty()) return StopDialog::Choice::cancel;
            const auto answer = answers_.front();
            answers_.pop_front();
            return answer;
        };
        services.proceedWithQuit = [this] {
            ++goAheads_;
            if (onGoAhead_) onGoAhead_();
        };
        services.refuseQuit = [this] { ++refusals_; };
        services.notify = [this](const std::string& title, const std::string& body) {
            notifications_.push_back(title + "\n" + body);
        };
        const std::string entry = loginEntry();
        services.loginItemEnabled = [entry] { return LoginItem::isEnabled(entry); };
        services.setLoginItem = [entry, this](bool on) {
            if (on)
                LoginItem::enable(entry, executable_);
            else
                LoginItem::disable(entry);
        };
        services.workspace = workspace_;
        services.requestNotificationPermission = [this]() -> QCoro::Task<void> {
            ++permissionRequests_;
            co_return;
        };
        return services;
    }

    AppModel& makeSwitchingModel() {
        model_ = std::make_unique<AppModel>(services());
        settle();
        return *model_;
    }

    // Writes a scenario for the stand-in bot and names it in the environment
    // (also for the agent's jobs, which inherit it).
    void scenario(const std::string& json) {
        const std::string path = home() + "/scenario.json";
        writeFile(path, json);
        environment_.set("TESSA_STANDIN_SCENARIO", path);
    }

    std::string loginEntry() const { return home() + "/.config/autostart/tessaline.desktop"; }
    std::string plistPath() const { return home() + "/Library/LaunchAgents/cz.test.tessaline.plist"; }

    std::optional<bool> agentLoadedNow() {
        return await(LaunchAgentController::isLoaded(std::string("cz.test.tessaline")));
    }

    // The bot's state.json as a document ({} when missing).
    JSONValue stateDocument() const {
        const auto text = fileText(statePath("state.json"));
        return text ? JSONValue::parse(*text) : JSONValue::parse("{}");
    }

    bool stateHas(const char* key) const { return stateDocument().find(key) != nullptr; }

    // The pid of the bot's job for a merge request of the default project, 0
    // when there is none.
    std::int64_t jobPid(const char* iid) const {
        const auto state = stateDocument();
        const auto* jobs = state.find("inProgress");
        const auto* job = jobs ? jobs->find(iid) : nullptr;
        const auto* pid = job ? job->find("pid") : nullptr;
        return pid && pid->intValue() ? *pid->intValue() : 0;
    }

    // Switches the bot on (our agent, loaded, its first tick done) and starts
    // a manual review of !42, a draft that the ticks leave alone, which runs
    // for `seconds`; returns once the bot has taken the job.
    void loadAgentAndStartSlowReview(int seconds = 4) {
        scenario(R"({"reviewSeconds": )" + std::to_string(seconds) +
                 R"(, "mergeRequests": [{"iid": 42, "title": "Pomalé MR", "author": "jana", "draft": true}]})");
        makeSwitchingModel();
        await(model_->switchBot(true));
        ASSERT_EQ(model_->agentLoaded(), std::optional<bool>(true));
        ASSERT_TRUE(waitUntil([&] { return stateHas("lastTickAt"); }));
        model_->startReview(42, std::nullopt, false);
        ASSERT_EQ(model_->reviews().running().size(), 1u);
        ASSERT_TRUE(waitUntil([&] { return jobPid("42") > 0; }));
        model_->reload();
        ASSERT_EQ(model_->busyMergeRequests(), (std::vector<std::string>{"!42"}));
    }

    // Whether the agent's job runs, as launchctl tells.
    static std::optional<bool> agentRunning() {
        return await(LaunchAgentController::isRunning(std::string("cz.test.tessaline")));
    }

    // Switches the bot on with ticks that take 3 s, kick-starts one and,
    // while it runs, asks for another: remembered, to be asked for once the
    // tick has ended.
    void askForATickWhileOneRuns() {
        scenario(R"({"commands": {"tick": {"delay": 3}}})");
        makeSwitchingModel();
        await(model_->switchBot(true));
        ASSERT_TRUE(waitUntil([&] { return countCalls({"tick"}) == 1 && agentRunning() == false; }));
        await(model_->resume()); // kick-starts a tick
        ASSERT_TRUE(waitUntil([&] { return countCalls({"tick"}) == 2; }));
        ASSERT_EQ(agentRunning(), std::optional<bool>(true));
        await(model_->resume()); // one runs: remembered
    }

    // Reads of state.json fail with `error` until readFaults_ is cleared.
    void failState(int error) {
        readFaults_->fail(statePath("state.json"), error);
        watches_->deliver({statePath("state.json")});
        spin();
    }

    // A new model (the one before, if any, gone with its agent) that has
    // switched the bot on and seen its first tick end, in a world with no
    // merge request to review: nothing runs unless a test starts it.
    void freshModelSwitchedOn() {
        if (model_) testing::unloadAgent(*model_);
        readFaults_->clear();
        model_.reset();
        scenario(R"({"mergeRequests": []})");
        makeSwitchingModel();
        await(model_->switchBot(true));
        ASSERT_TRUE(waitUntil(
            [&] { return !model_->toggling() && stateHas("lastTickAt") && agentRunning() == false; }));
        model_->reload();
    }

    // Runs while a question is open, before it is answered.
    std::function<void(const StopDialog::Content&)> onQuestion_;
    std::deque<StopDialog::Choice> answers_;
    std::vector<StopDialog::Content> questions_;
    int goAheads_ = 0;
    int refusals_ = 0;
    std::vector<std::string> notifications_;
    std::function<void()> onGoAhead_;
    int permissionRequests_ = 0;
    std::string executable_ = "/opt/Tessaline Apps/tessaline";
    std::shared_ptr<RecordingWorkspace> workspace_ = std::make_shared<RecordingWorkspace>();
};

} // namespace tessaline::testing
