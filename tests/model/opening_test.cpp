// Opening merge requests, run archives, the archive folder and the log on a
// desktop that records what it was asked; the bot's test notification.
#include "switching_fixture.h"

#include "core/bot_defaults.h"
#include "core/labels_test_notification.h"

#include <gtest/gtest.h>

#include <QCoroTimer>

#include <array>
#include <chrono>
#include <filesystem>
#include <memory>

namespace tessaline {
namespace {

using testing::await;
using testing::SwitchingTest;
using testing::waitUntil;

// Drives the model's opening actions and its test notification against the fixture's recording
// workspace. Each test builds a model, triggers an action and then compares the recorded "open
// ..." or "reveal ..." strings, the model's notice or the returned result. Workspace calls can
// arrive after the action has returned, so tests wait for a call or a notice before comparing.
// Where nothing may happen, a test spins the event loop first, so that a late call would still be
// caught. The last test destroys the model in the middle of a notification to show that the
// coroutine finishes without it.
class Opening : public SwitchingTest {
protected:
    // The closing brace is added last, so optional keys can be appended in between. Both strings
    // go into the JSON unescaped and the parsed optional is dereferenced unchecked, so arguments
    // must not contain quotes or backslashes. An empty archive leaves the archivePath key out
    // altogether.
    RunRecord run(const std::string& archive, const char* project = nullptr) {
        std::string json = R"({"iid":42,"outcome":"shadow","startedAt":"2026-12-16T10:00:00.000Z")";
        if (project) json += R"(,"project":")" + std::string(project) + "\"";
        if (!archive.empty()) json += R"(,"archivePath":")" + archive + "\"";
        return *RunRecord::from(JSONValue::parse(json + "}"));
    }
};

TEST_F(Opening, AMergeRequestOpensOnTheDefaultHostWithoutAReport) {
    // A failing status command leaves the model without a report, so host and project can come
    // only from BotDefaults.
    scenario(R"({"commands": {"status": {"exit": 1, "stdout": "", "stderr": "down\n"}}})");
    makeSwitchingModel();
    ASSERT_FALSE(model_->report());
    model_->openMergeRequest(42, std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !workspace_->calls.empty(); }));
    EXPECT_EQ(workspace_->calls,
              (std::vector<std::string>{"open https://" + std::string(BotDefaults::gitlabHost()) + "/" +
                                        std::string(BotDefaults::gitlabProjectPath) + "/-/merge_requests/42"}));
    EXPECT_EQ(model_->notice(), std::nullopt);
}

TEST_F(Opening, APageThatCannotBeOpenedBecomesTheNotice) {
    makeSwitchingModel();
    workspace_->succeeds = false;
    model_->openMergeRequest(7, std::string("group/app"));
    ASSERT_TRUE(waitUntil([&] { return model_->notice().has_value(); }));
    // rfind with position 0 compares only the beginning of the text, so the address and the rest
    // of the sentence stay open.
    EXPECT_EQ(model_->notice()->rfind("Stránku https://", 0), 0u) << *model_->notice();
}

TEST_F(Opening, ARunsArchiveIsOnlyRevealed) {
    makeSwitchingModel();
    // The folder has to exist, because a missing one produces a notice instead of a reveal, as the
    // next test shows.
    const std::string archive = stateDir() + "/archive/42-abc";
    std::filesystem::create_directories(archive);
    model_->openArchive(run(archive));
    ASSERT_TRUE(waitUntil([&] { return !workspace_->calls.empty(); }));
    // Comparing the whole list also proves that no "open" call accompanies the reveal.
    EXPECT_EQ(workspace_->calls, (std::vector<std::string>{"reveal " + archive}));
    EXPECT_EQ(model_->notice(), std::nullopt);
}

TEST_F(Opening, AnArchiveNoLongerOnDiskSaysSo) {
    makeSwitchingModel();
    model_->openArchive(run(stateDir() + "/archive/gone"));
    // There is no wait here: the missing folder has to be reported before openArchive returns.
    EXPECT_EQ(model_->notice(), std::optional<std::string>("Archiv běhu !42 na disku není."));
    // This record has no archive path at all and still gets the same kind of notice, now naming
    // the project through isolatedMr.
    model_->openArchive(run("", "group/app"));
    EXPECT_EQ(model_->notice(), std::optional<std::string>("Archiv běhu " + model_->projectScope().isolatedMr(42, "group/app") +
                                                           " na disku není."));
    // Gives a wrongly queued workspace call 100 ms to show up; an immediate check could pass too
    // early.
    testing::spin(100);
    EXPECT_TRUE(workspace_->calls.empty());
}

TEST_F(Opening, TheArchiveFolderAndTheLog) {
    makeSwitchingModel();
    model_->openArchiveRoot();
    const std::string archiveDir = model_->environment().paths.archiveDir();
    ASSERT_TRUE(waitUntil([&] { return !workspace_->calls.empty(); }));
    EXPECT_EQ(workspace_->calls, (std::vector<std::string>{"open " + archiveDir}));
    EXPECT_TRUE(std::filesystem::is_directory(archiveDir));

    // A log that is not there yet.
    const std::string log = model_->environment().logFile;
    // Removing a file that does not exist is no error, so this works whether or not the fixture
    // wrote a log.
    std::filesystem::remove(log);
    model_->openLog();
    ASSERT_TRUE(waitUntil([&] { return model_->notice().has_value(); }));
    EXPECT_EQ(*model_->notice(), "Log " + log + " zatím neexistuje.");

    // An existing one opens with its application; the notice stays.
    testing::writeFile(log, "{}\n");
    // Drops the folder's call, so the count below covers only the second openLog.
    workspace_->calls.clear();
    model_->openLog();
    // One openLog is expected to make at least two workspace calls here, and only the last one is
    // compared.
    ASSERT_TRUE(waitUntil([&] { return workspace_->calls.size() >= 2; }));
    EXPECT_EQ(workspace_->calls.back().rfind("open " + log, 0), 0u) << workspace_->calls.back();
    EXPECT_EQ(*model_->notice(), "Log " + log + " zatím neexistuje.");
}

TEST_F(Opening, TheTestNotificationGivesItsOwnText) {
    makeSwitchingModel();
    // Nobody to post it: not delivered.
    auto result = await(model_->sendTestNotification());
    // The expected text is produced by Labels from the same report values, so rewording the label
    // does not break the test, while a different reason does.
    NotificationTestReport notDelivered{false, std::string("app"), std::string("TESSA_NOTIFY_APP is not set")};
    EXPECT_EQ(result.text, Labels::notificationTest(notDelivered));
    EXPECT_TRUE(result.isError);
    // Permission is asked for even though the delivery then fails.
    EXPECT_EQ(permissionRequests_, 1);

    // Set after the model was built, so the next call has to see the change without a new model.
    // The program exits with 0 and does nothing else, which counts as delivered.
    environment_.set("TESSA_NOTIFY_APP", "/bin/true");
    result = await(model_->sendTestNotification());
    EXPECT_EQ(result.text, Labels::notificationTest(NotificationTestReport{true, std::string("app"), std::nullopt}));
    EXPECT_FALSE(result.isError);

    // Output that is not JSON takes the failure path, with its own prefix. The error is carried by
    // the result alone, and the model's notice stays empty.
    scenario(R"({"commands": {"notify test": {"stdout": "not json\n", "exit": 1}}})");
    result = await(model_->sendTestNotification());
    EXPECT_EQ(result.text.rfind("Test se nepovedl: ", 0), 0u) << result.text;
    EXPECT_TRUE(result.isError);
    EXPECT_EQ(model_->notice(), std::nullopt);
}

TEST_F(Opening, TheTestNotificationNeedsNoModelOnceItHasStarted) {
    // The local variable hides the fixture method of the same name even in its own initializer,
    // hence this->.
    ModelServices services = this->services();
    // Holds the permission step open for 300 ms, long enough for the model to be destroyed inside
    // it.
    services.requestNotificationPermission = []() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(300));
    };
    model_ = std::make_unique<AppModel>(std::move(services));
    settle();
    // A QCoro task starts running at the call, so it is already waiting in the permission step
    // when the model is reset.
    auto test = model_->sendTestNotification();
    // The model goes while the permission is being asked for, and its memory
    // is taken by something else.
    model_.reset();
    // A block of the model's size is likely to land in the memory just freed, and the 0xa5 pattern
    // then makes a read through a stale pointer give wrong values instead of the old ones.
    auto filler = std::make_unique<std::array<unsigned char, sizeof(AppModel)>>();
    filler->fill(0xa5);
    const auto result = await(std::move(test));
    NotificationTestReport notDelivered{false, std::string("app"), std::string("TESSA_NOTIFY_APP is not set")};
    EXPECT_EQ(result.text, Labels::notificationTest(notDelivered));
    EXPECT_TRUE(result.isError);
    // The command still runs exactly once, so the work is carried on after the model has gone, not
    // dropped or repeated.
    EXPECT_EQ(countCalls({"notify", "test", "--json"}), 1);
}

} // namespace
} // namespace tessaline
