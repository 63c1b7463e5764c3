// A model whose detail window and browser are recorded, over the real
// stand-in bot with a scenario the test writes.
#pragma once

#include "model_fixture.h"
#include "recording_workspace.h"

#include <ostream>
#include <string>
#include <vector>

namespace tessaline {

// The detail loader's private state, for waiting until it is idle.
struct DetailTestAccess {
    AppModel& model;
    bool loading() const { return model.detailLoading_; }
    std::optional<bool> pending() const { return model.detailPending_; }
    bool autoRefresh() const { return model.detailAutoRefresh_; }
    std::optional<Date> refreshAttempt(const std::string& key) const {
        const auto found = model.detailRefreshAttempts_.find(key);
        if (found == model.detailRefreshAttempts_.end()) return std::nullopt;
        return found->second;
    }
    bool reloadWaiting() const { return model.detailReloadTimer_ && model.detailReloadTimer_->isActive(); }
    void requestLoad(bool refresh) { model.requestDetailLoad(refresh); }
};

// Banners in test messages.
inline void PrintTo(const PublishNotice& notice, std::ostream* out) {
    *out << "{" << notice.runId << ", tone " << int(notice.tone) << ", \"" << notice.text << "\", "
         << (notice.detail ? "\"" + *notice.detail + "\"" : std::string("no detail")) << ", posted "
         << notice.posted << "}";
}

namespace testing {

class DetailTest : public ModelTest {
protected:
    struct Shown {
        std::string title;
        ModelServices::WindowResizing resizing;
        bool activate = false;
    };

    void SetUp() override {
        environment_.set("TESSA_STANDIN_SCENARIO", scenarioPath());
        scenario(R"({"reviewSeconds":0})");
    }
    void TearDown() override {
        // Let the loader and a publish end before the home goes away.
        if (model_) {
            waitUntil([&] { return idle(); }, 60);
            spin();
        }
    }

    std::string scenarioPath() const { return home() + "/scenario.json"; }
    void scenario(const std::string& json) { writeFile(scenarioPath(), json); }
    // A configuration that reviews two projects, the first the default.
    void reviewTwoProjects() {
        writeFile(configDir() + "/config.json",
                  R"({"gitlab":{"host":"gitlab.com","projectPath":"loomfield/loomfield"},)"
                  R"("projects":["loomfield/loomfield","loomfield/other"]})");
    }

    AppModel& makeDetailModel() {
        ModelServices seams = services();
        seams.showDetailWindow = [this](const std::string& title, ModelServices::WindowResizing resizing,
                                        bool activate) {
            shown_.push_back({title, resizing, activate});
            windowOpen_ = true;
        };
        seams.retitleDetailWindow = [this](const std::string& title) { titles_.push_back(title); };
        seams.detailWindowIsOpen = [this] { return windowOpen_; };
        seams.workspace = workspace_;
        model_ = std::make_unique<AppModel>(std::move(seams));
        return *model_;
    }

    bool idle() const {
        return !DetailTestAccess{*model_}.loading() && model_->publishingKeys().empty() &&
               !DetailTestAccess{*model_}.reloadWaiting();
    }
    // Waits until the loader and every publish have ended.
    void waitIdle() {
        ASSERT_TRUE(waitUntil([&] { return idle(); })) << "the detail loader did not end";
    }

    // The bot's calls whose first word is the given one.
    std::vector<std::vector<std::string>> callsOf(const std::string& word) const {
        std::vector<std::vector<std::string>> calls;
        for (auto& call : botCalls())
            if (!call.empty() && call.front() == word) calls.push_back(std::move(call));
        return calls;
    }

    std::vector<Shown> shown_;
    std::vector<std::string> titles_;
    // The pages opened in the browser, in order.
    std::vector<std::string> pages() const {
        std::vector<std::string> opened;
        for (const auto& call : workspace_->calls)
            if (call.rfind("open ", 0) == 0) opened.push_back(call.substr(5));
        return opened;
    }
    std::shared_ptr<RecordingWorkspace> workspace_ = std::make_shared<RecordingWorkspace>();
    bool windowOpen_ = false;
};

} // namespace testing
} // namespace tessaline
