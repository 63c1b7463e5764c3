/*
 * Backs the application settings page. load() fills the three override fields and looks up the
 * desktop's settings program; edits then stay in the draft until apply() hands the three texts to
 * the host together. The permission and the test notification are awaited in coroutines that store
 * their result and emit changed(). Titles and hints are put together on demand, partly from the
 * host's current values, so listeners must ask again after a signal.
 */
#include "model/settings/app_settings_draft.h"

#include "core/labels.h"

#include "control/user_defaults.h"
#include "core/bot_defaults.h"

#include <QPointer>

namespace tessaline {

const char* AppSettingsDraft::noNotificationSettingsHelp =
    "Nastavení oznámení otevírá GNOME (gnome-control-center) nebo KDE (systemsettings); ani jedno tu není.";

namespace {

// The first known notification settings program on PATH.
std::optional<AppSettingsDraft::Launch> findNotificationSettings(const AppSettingsHost& host) {
    // The order is the preference: with both desktops installed GNOME's program wins, and KDE's is
    // tried under two names.
    const std::vector<AppSettingsDraft::Launch> candidates{{"gnome-control-center", {"notifications"}},
                                                           {"systemsettings", {"kcm_notifications"}},
                                                           {"systemsettings5", {"kcm_notifications"}}};
    for (const auto& candidate : candidates) {
        // Keeps what the lookup returned instead of the bare name, so the later start runs the
        // program that was found.
        if (auto program = host.findProgram(candidate.program))
            return AppSettingsDraft::Launch{*program, candidate.arguments};
    }
    return std::nullopt;
}

} // namespace

AppSettingsDraft::AppSettingsDraft(AppSettingsHost& host, QObject* parent) : QObject(parent), host_(host) {}

void AppSettingsDraft::load() {
    repoPath_ = host_.storedText(UserDefaults::repoPathKey).value_or("");
    nodePath_ = host_.storedText(UserDefaults::nodePathKey).value_or("");
    label_ = host_.storedText(UserDefaults::agentLabelKey).value_or("");
    notificationSettings_ = findNotificationSettings(host_);
    emit changed();
}

// Shared by the three setters. An equal text ends here without a signal, so a field that writes
// its value back on changed() cannot start a loop.
void AppSettingsDraft::setText(std::string& field, const std::string& text) {
    if (field == text) return;
    field = text;
    emit changed();
}

void AppSettingsDraft::setRepoPath(const std::string& text) { setText(repoPath_, text); }
void AppSettingsDraft::setNodePath(const std::string& text) { setText(nodePath_, text); }
void AppSettingsDraft::setLabel(const std::string& text) { setText(label_, text); }

void AppSettingsDraft::apply() {
    host_.applyAppSettings(repoPath_, nodePath_, label_);
    // The fields are unchanged, but the hints read the host's paths, which applying may have
    // altered.
    emit changed();
}

std::vector<std::string> AppSettingsDraft::pathsHintPieces() const {
    std::string repo = host_.repoPath();
    // With "/opt/bot" or "/opt/bot/" the script is "/opt/bot/bin/tessaline".
    std::string script = (repo.empty() || repo.back() == '/') ? repo + "bin/tessaline" : repo + "/bin/tessaline";
    return {"Teď: ", std::move(script), " přes ", host_.nodePath(),
            ". Prázdné = bot z aplikace, bez něj cesty z nainstalovaného plistu."};
}

std::string AppSettingsDraft::plistText() const { return "plist: " + host_.plistPath(); }

std::string AppSettingsDraft::versionTitle() const { return "Verze " + host_.version(); }

std::string AppSettingsDraft::notificationsTitle() const { return "Oznámení: " + notificationsLabel(notifications_); }

std::string AppSettingsDraft::notificationsLabel(const std::optional<Status>& status) {
    // No value means that the permission has not been read yet, which differs from a status the
    // switch does not know.
    if (!status) return "zjišťuji…";
    switch (*status) {
    case Status::notDetermined: return "zatím nepovolená";
    case Status::denied: return "vypnutá v Nastavení systému";
    case Status::authorized: return "povolená";
    case Status::provisional: return "povolená potichu (jen v Centru oznámení)";
    default: return "neznámý stav";
    }
}

// The task may be dropped: a QCoro task starts at once and runs on without its handle.
void AppSettingsDraft::refreshNotifications() { runRefresh(); }

QCoro::Task<> AppSettingsDraft::runRefresh() {
    QPointer<AppSettingsDraft> self(this);
    const Status status = co_await host_.notificationStatus();
    // The draft may be gone after the await, so no member is touched before this check.
    if (!self) co_return;
    if (notifications_ == status) co_return;
    notifications_ = status;
    emit changed();
}

void AppSettingsDraft::testNotification() {
    // The flag stays set through both awaits of runTest(), so a new test has to wait for the
    // permission read too.
    if (testingNotification_) return;
    testingNotification_ = true;
    // Takes the previous outcome away, so it is not mistaken for that of the running test.
    notificationTest_.reset();
    emit changed();
    runTest();
}

QCoro::Task<> AppSettingsDraft::runTest() {
    QPointer<AppSettingsDraft> self(this);
    TestResult result;
    try {
        result = co_await host_.sendTestNotification();
    } catch (const std::exception& error) {
        // A thrown error becomes an error result, and the method goes on to read the permission
        // and clear the flag.
        result = TestResult{Labels::leadIn("Test se nepovedl", error.what()), true};
    }
    if (!self) co_return;
    notificationTest_ = std::move(result);
    // Shows the outcome at once instead of holding it back until the permission is read.
    emit changed();
    const Status status = co_await host_.notificationStatus();
    // Checked again because the second await is another chance for the draft to be destroyed.
    if (!self) co_return;
    notifications_ = status;
    testingNotification_ = false;
    emit changed();
}

std::optional<std::string> AppSettingsDraft::openNotificationSettings() {
    const auto& launch = notificationSettings_;
    if (!launch) return std::string(noNotificationSettingsHelp);
    if (!host_.startProgram(launch->program, launch->arguments))
        return "Nastavení oznámení se nepodařilo otevřít: " + launch->program + " nejde spustit.";
    return std::nullopt;
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_app_settings_draft.cpp"
