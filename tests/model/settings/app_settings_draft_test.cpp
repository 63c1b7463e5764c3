// The Aplikace tab's draft against a fake host.
#include "model/settings/app_settings_draft.h"
#include "model/shared_result.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <map>
#include <set>

namespace tessaline {
namespace {

// Runs a fixed five passes of the event loop instead of waiting for a condition, so a task that
// never finishes leads to a failed expectation and not to a hanging test.
void settleEvents() {
    for (int round = 0; round < 5; ++round) QCoreApplication::processEvents();
}

using Status = Notifications::AuthorizationStatus;

// Answers the draft from public fields and records what the draft asks for. The fields are read at
// each call, so a test can change `status` or `programs` between two calls and see whether the
// draft asks again.
class FakeAppHost : public AppSettingsHost {
public:
    std::map<std::string, std::string> stored;
    std::vector<std::vector<std::string>> applied;
    Status status = Status::authorized;
    // One entry per sendTestNotification() call, in call order. The entry shares its state with
    // the one the coroutine awaits, so finishing `tests[0]` resumes the first call.
    std::vector<SharedResult<TestResult>> tests;
    std::set<std::string> programs;
    std::vector<std::pair<std::string, std::vector<std::string>>> started;
    bool startWorks = true;

    std::optional<std::string> storedText(std::string_view key) const override {
        auto found = stored.find(std::string(key));
        if (found == stored.end()) return std::nullopt;
        // trimmed, none when blank, as the user defaults give it
        const auto& text = found->second;
        // For "  /src/tessaline \n" the first kept index is 2 and the last is 15, so substr takes
        // 15 - 2 + 1 = 14 characters.
        const auto first = text.find_first_not_of(" \t\n");
        // Must come before the substr, which throws when its start is npos. Empty text ends here
        // too.
        if (first == std::string::npos) return std::nullopt;
        return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
    }
    // Keeps each call as one row in the order repo, node, label, with the texts untouched, so a
    // comparison also covers the number of calls.
    void applyAppSettings(const std::string& repo, const std::string& node, const std::string& label) override {
        applied.push_back({repo, node, label});
    }
    std::string repoPath() const override { return "/opt/tessaline/share/tessaline/bot"; }
    std::string nodePath() const override { return "/usr/bin/node"; }
    std::string plistPath() const override { return "/home/u/Library/LaunchAgents/cz.u.tessaline.plist"; }
    std::string version() const override { return "1.4.0"; }
    QCoro::Task<Status> notificationStatus() override { co_return status; }
    // The handle is stored before the wait begins; otherwise a test would have nothing to finish
    // while the draft is waiting.
    QCoro::Task<TestResult> sendTestNotification() override {
        SharedResult<TestResult> result;
        tests.push_back(result);
        co_return co_await result;
    }
    // Counts misses as well as hits; mutable because findProgram() is const.
    mutable int lookups = 0;
    std::optional<std::string> findProgram(const std::string& name) const override {
        ++lookups;
        if (!programs.contains(name)) return std::nullopt;
        return "/usr/bin/" + name;
    }
    // The attempt is recorded even when `startWorks` is false; the flag changes only the answer.
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments) override {
        started.emplace_back(program, arguments);
        return startWorks;
    }
};

TEST(AppSettingsDraft, LoadsTheStoredOverridesTrimmedAndDropsTyping) {
    FakeAppHost host;
    host.stored = {{"repoPath", "  /src/tessaline \n"}, {"nodePath", "   "}, {"agentLabel", "cz.me.tessaline"}};
    AppSettingsDraft draft(host);
    draft.load();
    EXPECT_EQ(draft.repoPath(), "/src/tessaline");
    // The host gives nullopt for a blank value, and the draft turns that into an empty text.
    EXPECT_EQ(draft.nodePath(), "") << "only spaces load as empty";
    EXPECT_EQ(draft.label(), "cz.me.tessaline");
    draft.setNodePath("/typed");
    draft.load();
    EXPECT_EQ(draft.nodePath(), "") << "showing the page again drops the typing";
}

TEST(AppSettingsDraft, ApplyHandsOverTheTextsAsTyped) {
    FakeAppHost host;
    AppSettingsDraft draft(host);
    draft.load();
    draft.apply();
    draft.setRepoPath(" /x ");
    draft.apply();
    // Untouched fields go over as empty strings, and " /x " keeps its spaces: trimming belongs to
    // reading the stored value, not to apply().
    EXPECT_EQ(host.applied, (std::vector<std::vector<std::string>>{{"", "", ""}, {" /x ", "", ""}}));
}

TEST(AppSettingsDraft, TextsOfTheCards) {
    FakeAppHost host;
    AppSettingsDraft draft(host);
    // No load() is needed here, as these texts come from the host's current paths. The second
    // piece is repoPath() with "/bin/tessaline" added by the draft.
    EXPECT_EQ(draft.pathsHintPieces(),
              (std::vector<std::string>{"Teď: ", "/opt/tessaline/share/tessaline/bot/bin/tessaline", " přes ",
                                        "/usr/bin/node",
                                        ". Prázdné = bot z aplikace, bez něj cesty z nainstalovaného plistu."}));
    EXPECT_EQ(draft.plistText(), "plist: /home/u/Library/LaunchAgents/cz.u.tessaline.plist");
    EXPECT_EQ(draft.versionTitle(), "Verze 1.4.0");
    // The fake would answer authorized, but nobody has called refreshNotifications() yet, so the
    // status is still nullopt.
    EXPECT_EQ(draft.notificationsTitle(), "Oznámení: zjišťuji…");
}

TEST(AppSettingsDraft, NotificationLabels) {
    // nullopt means the status has not arrived yet and reads differently from Status::unknown,
    // which is an answer. Ephemeral shares the text of unknown.
    const std::vector<std::pair<std::optional<Status>, std::string>> cases{
        {std::nullopt, "zjišťuji…"},
        {Status::notDetermined, "zatím nepovolená"},
        {Status::denied, "vypnutá v Nastavení systému"},
        {Status::authorized, "povolená"},
        {Status::provisional, "povolená potichu (jen v Centru oznámení)"},
        {Status::ephemeral, "neznámý stav"},
        {Status::unknown, "neznámý stav"},
    };
    for (const auto& [status, text] : cases) EXPECT_EQ(AppSettingsDraft::notificationsLabel(status), text);
}

TEST(AppSettingsDraft, TheTestClearsTheLastResultAndRunsOneAtATime) {
    FakeAppHost host;
    // Starts from a value other than authorized, so the later change can only come from a second
    // read of the status.
    host.status = Status::unknown;
    AppSettingsDraft draft(host);
    draft.refreshNotifications();
    settleEvents();
    EXPECT_EQ(draft.notifications(), Status::unknown);

    draft.testNotification();
    EXPECT_TRUE(draft.testingNotification());
    // The call made during a running test is dropped, not queued: once the first result is in,
    // testingNotification() is false again.
    draft.testNotification();
    EXPECT_EQ(host.tests.size(), 1u) << "a second test waits for the first";
    // Set before the result is finished, because the draft reads the permission again right after
    // it.
    host.status = Status::authorized;
    host.tests[0].finish({"Notifikace odeslána.", false});
    settleEvents();
    EXPECT_FALSE(draft.testingNotification());
    EXPECT_EQ(draft.notificationTest(), (AppSettingsDraft::TestResult{"Notifikace odeslána.", false}));
    EXPECT_EQ(draft.notifications(), Status::authorized) << "the permission is read again after a test";

    draft.testNotification();
    // Checked before `tests[1]` is finished: the old result is cleared when a test starts, not
    // when the next result replaces it.
    EXPECT_EQ(draft.notificationTest(), std::nullopt) << "the previous result goes away";
    host.tests[1].finish({"Test se nepovedl: exit 1", true});
    settleEvents();
    EXPECT_TRUE(draft.notificationTest()->isError);
}

TEST(AppSettingsDraft, TheDesktopsNotificationSettings) {
    struct Case {
        std::set<std::string> programs;
        std::optional<AppSettingsDraft::Launch> launch;
    };
    // The last row has two programs installed and fixes the order of preference:
    // gnome-control-center wins over systemsettings.
    const std::vector<Case> cases{
        {{}, std::nullopt},
        {{"gnome-control-center"}, AppSettingsDraft::Launch{"/usr/bin/gnome-control-center", {"notifications"}}},
        {{"systemsettings"}, AppSettingsDraft::Launch{"/usr/bin/systemsettings", {"kcm_notifications"}}},
        {{"systemsettings5"}, AppSettingsDraft::Launch{"/usr/bin/systemsettings5", {"kcm_notifications"}}},
        {{"systemsettings", "gnome-control-center"},
         AppSettingsDraft::Launch{"/usr/bin/gnome-control-center", {"notifications"}}},
    };
    for (const Case& c : cases) {
        FakeAppHost host;
        host.programs = c.programs;
        AppSettingsDraft draft(host);
        // load() does the program search; notificationSettings() and the opening below work from
        // what it found.
        draft.load();
        EXPECT_EQ(draft.notificationSettings(), c.launch);
        // nullopt means the program was started; otherwise the value is the text to show to the
        // user.
        const auto failure = draft.openNotificationSettings();
        if (c.launch) {
            EXPECT_EQ(failure, std::nullopt);
            // An ASSERT, since the next two expectations index `started[0]`.
            ASSERT_EQ(host.started.size(), 1u);
            EXPECT_EQ(host.started[0].first, c.launch->program);
            EXPECT_EQ(host.started[0].second, c.launch->arguments);
        } else {
            EXPECT_EQ(failure, std::string(AppSettingsDraft::noNotificationSettingsHelp));
            EXPECT_TRUE(host.started.empty());
        }
    }
    // Here the program is found but does not start, which gives a different message from finding
    // none, naming the full path.
    FakeAppHost broken;
    broken.programs = {"gnome-control-center"};
    broken.startWorks = false;
    AppSettingsDraft draft(broken);
    draft.load();
    EXPECT_EQ(draft.openNotificationSettings(),
              "Nastavení oznámení se nepodařilo otevřít: /usr/bin/gnome-control-center nejde spustit.");
}

TEST(AppSettingsDraft, PathIsSearchedOncePerShowingNotOnEveryRedraw) {
    FakeAppHost host; // none of the three programs: each showing looks for all three
    AppSettingsDraft draft(host);
    EXPECT_EQ(host.lookups, 0) << "not before the page is shown";
    draft.load();
    EXPECT_EQ(host.lookups, 3);
    // Each round changes a text and reads the titles again, as a redraw would; none of it may
    // reach findProgram().
    for (const char* typed : {"/", "/s", "/sr", "/src"}) {
        draft.setRepoPath(typed);
        EXPECT_EQ(draft.notificationSettings(), std::nullopt);
        EXPECT_EQ(draft.notificationsTitle(), "Oznámení: zjišťuji…");
    }
    EXPECT_EQ(host.lookups, 3) << "typing redraws the page without searching PATH";
    host.programs = {"gnome-control-center"};
    draft.load();
    // 3 + 1: gnome-control-center is looked for first, and the search stops at the first hit.
    EXPECT_EQ(host.lookups, 4) << "the next showing looks again";
    EXPECT_EQ(draft.notificationSettings(),
              (AppSettingsDraft::Launch{"/usr/bin/gnome-control-center", {"notifications"}}));
}

} // namespace
} // namespace tessaline
