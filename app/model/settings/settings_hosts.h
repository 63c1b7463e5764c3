// The narrow views of the application's model that the settings window's
// drafts work through. AppModelHosts (app_model_hosts.h) answers them from
// the model; tests answer them with fakes.
#pragma once

#include "control/notifications.h"
#include "core/bot_settings.h"
#include "core/brief_template.h"
#include "core/json_value.h"
#include "core/project_choices.h"
#include "core/status_report.h"
#include "core/subscription_profile.h"
#include "core/watched_project.h"

#include <QCoroTask>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// What the settings draft needs: the bot's settings from its status report
// and the validated write of config.json.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // The settings of the status report the model holds, if it holds one.
    virtual std::optional<BotSettings> reportedSettings() const = 0;
    // Runs (or joins) a status load; its settings, none when it failed.
    virtual QCoro::Task<std::optional<BotSettings>> loadSettings() = 0;
    // The text of the last failed status load.
    virtual std::optional<std::string> reportError() const = 0;
    // The checkout's subscription profiles.
    virtual ProfileLibrary profiles() const = 0;
    // Writes the fields that differ from `original`; the problems, none when
    // config.json was replaced.
    virtual QCoro::Task<std::vector<std::string>> saveSettings(BotSettings settings, BotSettings original) = 0;
};

// What the projects draft needs: the status report, config.json as a
// document, the bot's projects report and the validated write of the
// watched projects.
class ProjectsHost {
public:
    virtual ~ProjectsHost() = default;
    // The status report the model holds, if it holds one.
    virtual std::optional<StatusReport> currentReport() const = 0;
    // Runs (or joins) the model's status load; none when it failed.
    virtual QCoro::Task<std::optional<StatusReport>> loadStatusReport() = 0;
    // The text of the last failed status load.
    virtual std::optional<std::string> reportError() const = 0;
    // config.json parsed ({} when missing); throws when it is not an object.
    virtual JSONValue configDocument() const = 0;
    // The path of config.json, for problem texts.
    virtual std::string configFile() const = 0;
    // The bot's `projects --json`; throws the command's or the reader's error.
    virtual QCoro::Task<ProjectChoices> loadProjectChoices(bool fresh) = 0;
    // Writes the watched projects; the problems, none when written.
    virtual QCoro::Task<std::vector<std::string>> saveProjects(std::vector<WatchedProject> projects) = 0;
};

// Starting the application at login.
class LoginItemHost {
public:
    virtual ~LoginItemHost() = default;
    virtual bool launchAtLogin() const = 0;
    // The failure text, none on success.
    virtual std::optional<std::string> setLaunchAtLogin(bool on) = 0;
};

// One brief file as read: its text, or why it cannot be shown. Neither for a
// file that does not exist.
struct BriefRead {
    std::optional<std::string> text;
    std::optional<std::string> problem;
    bool exists() const { return text || problem; }
    bool operator==(const BriefRead&) const = default;
};

// The prompt briefs: the checkout's defaults and the user's custom copies.
class BriefsHost {
public:
    virtual ~BriefsHost() = default;
    virtual std::string briefsDir() const = 0;
    virtual BriefRead customBrief(const BriefTemplate::Brief& brief) const = 0;
    virtual BriefRead defaultBrief(const BriefTemplate::Brief& brief) const = 0;
    // The failure line, none when written.
    virtual std::optional<std::string> saveBrief(const BriefTemplate::Brief& brief, const std::string& text) = 0;
    // The failure line, none when removed.
    virtual std::optional<std::string> resetBrief(const BriefTemplate::Brief& brief) = 0;
};

// The application's own settings, its version and the notifications.
class AppSettingsHost {
public:
    struct TestResult {
        std::string text;
        bool isError = false;
        bool operator==(const TestResult&) const = default;
    };

    virtual ~AppSettingsHost() = default;
    // The user default under the key, trimmed; none when missing or blank.
    virtual std::optional<std::string> storedText(std::string_view key) const = 0;
    // Stores the three overrides and starts the model again with them.
    virtual void applyAppSettings(const std::string& repoPath, const std::string& nodePath,
                                  const std::string& label) = 0;
    // The bot checkout, the Node and the agent's plist in use.
    virtual std::string repoPath() const = 0;
    virtual std::string nodePath() const = 0;
    virtual std::string plistPath() const = 0;
    virtual std::string version() const = 0;
    virtual QCoro::Task<Notifications::AuthorizationStatus> notificationStatus() = 0;
    virtual QCoro::Task<TestResult> sendTestNotification() = 0;
    // The executable of that name on the search path, none when not found.
    virtual std::optional<std::string> findProgram(const std::string& name) const = 0;
    // Starts a program detached, with an argument vector; false when it
    // could not be started.
    virtual bool startProgram(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

} // namespace tessaline
