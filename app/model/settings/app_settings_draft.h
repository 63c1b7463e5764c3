// The Aplikace tab's state: the three overrides of where the bot, Node and
// the launch agent are (edited here, stored by "Použít"), the notification
// permission with its test, and how the desktop's notification settings open.
#pragma once

#include "control/notifications.h"
#include "model/settings/settings_hosts.h"

#include <QObject>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

class AppSettingsDraft : public QObject {
    Q_OBJECT

public:
    using Status = Notifications::AuthorizationStatus;
    using TestResult = AppSettingsHost::TestResult;

    // A program with its argument vector.
    struct Launch {
        std::string program;
        std::vector<std::string> arguments;
        bool operator==(const Launch&) const = default;
    };

    explicit AppSettingsDraft(AppSettingsHost& host, QObject* parent = nullptr);

    const std::string& repoPath() const { return repoPath_; }
    const std::string& nodePath() const { return nodePath_; }
    const std::string& label() const { return label_; }
    const std::optional<Status>& notifications() const { return notifications_; }
    bool testingNotification() const { return testingNotification_; }
    const std::optional<TestResult>& notificationTest() const { return notificationTest_; }

    // The stored overrides, dropping edits, and the desktop's notification
    // settings looked up on PATH (each time the page is shown).
    void load();
    // The user's typing or folder choice.
    void setRepoPath(const std::string& text);
    void setNodePath(const std::string& text);
    void setLabel(const std::string& text);
    // "Použít": stores the three texts as typed and restarts the model.
    void apply();

    // "Teď: <bot script> přes <node>. …" as its five pieces; the paths are
    // pieces 1 and 3.
    std::vector<std::string> pathsHintPieces() const;
    std::string plistText() const;
    std::string versionTitle() const;
    std::string notificationsTitle() const;
    static std::string notificationsLabel(const std::optional<Status>& status);

    // Reads the permission; of overlapping reads the last to finish decides.
    void refreshNotifications();
    // Sends the test notification (nothing while one runs).
    void testNotification();

    // The desktop's notification settings as the last load found them, none
    // when no known program is here.
    const std::optional<Launch>& notificationSettings() const { return notificationSettings_; }
    // Why the button is disabled when there is nothing to start.
    static const char* noNotificationSettingsHelp;
    // Starts it; the failure text, none when started.
    std::optional<std::string> openNotificationSettings();

signals:
    void changed();

private:
    QCoro::Task<> runRefresh();
    QCoro::Task<> runTest();
    void setText(std::string& field, const std::string& text);

    AppSettingsHost& host_;
    std::string repoPath_;
    std::string nodePath_;
    std::string label_;
    std::optional<Status> notifications_;
    bool testingNotification_ = false;
    std::optional<TestResult> notificationTest_;
    std::optional<Launch> notificationSettings_;
};

} // namespace tessaline
