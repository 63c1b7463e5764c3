// Asking the real launchctl tool about the bot's agent.
#include "model_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace tessaline {
namespace {

using testing::ModelTest;
using testing::waitUntil;

class Agent : public ModelTest {};

TEST_F(Agent, AnAgentThatWasNeverLoadedIsNotLoaded) {
    const std::string runtime = home() + "/run";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment_.set("XDG_RUNTIME_DIR", runtime);
    environment_.set("TESSA_LAUNCHCTL", TESSA_LAUNCHCTL_TOOL);
    makeModel();
    // The test's own answer first; then the tool's.
    ASSERT_TRUE(waitUntil([&] { return model_->agentLoaded() == std::optional<bool>(true); }));
    auto services = ModelTest::services();
    services.agentLoaded = ModelServices::system().agentLoaded;
    model_.reset();
    model_ = std::make_unique<AppModel>(std::move(services));
    ASSERT_TRUE(waitUntil([&] { return model_->agentLoaded() == std::optional<bool>(false); }));
    settle();
}

TEST_F(Agent, AToolThatCannotRunLeavesTheAnswerOpen) {
    environment_.set("TESSA_LAUNCHCTL", home() + "/no-such-tool");
    auto services = ModelTest::services();
    services.agentLoaded = ModelServices::system().agentLoaded;
    model_ = std::make_unique<AppModel>(std::move(services));
    settle();
    testing::spin(300);
    EXPECT_EQ(model_->agentLoaded(), std::nullopt);
}

// The system's seams carry the application's own version, so the model and
// the bot's version fallback never read "?" in the installed application.
TEST_F(Agent, TheSystemsSeamsKnowTheApplicationsVersion) {
    const auto version = ModelServices::system().appVersion;
    EXPECT_NE(version, "?");
    EXPECT_FALSE(version.empty());
}

} // namespace
} // namespace tessaline
