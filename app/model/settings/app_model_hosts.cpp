/*
 * Answers the settings hosts' questions from the application's model, the brief files and the
 * desktop. Settings and status are both taken from the model's report, either the one it holds or
 * a newly loaded one. Custom briefs come from the model's briefs folder and default ones from the
 * checkout, both through the same checked file read.
 */
#include "model/settings/app_model_hosts.h"

#include "control/user_defaults.h"
#include "model/settings/brief_file.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

namespace tessaline {

namespace {

// Adds a slash only where one is missing: "/a" and "/a/" with "b" both give "/a/b".
std::string joined(const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

} // namespace

// Looks at the report the model already holds and starts no load; without a report there are no
// settings.
std::optional<BotSettings> AppModelHosts::reportedSettings() const {
    if (const auto& report = model_.report()) return report->settings;
    return std::nullopt;
}

QCoro::Task<std::optional<BotSettings>> AppModelHosts::loadSettings() {
    // Held in a local, so the awaited object stays in the coroutine frame until the load ends.
    const auto load = model_.loadReport();
    const std::optional<StatusReport> report = co_await load;
    if (!report) co_return std::nullopt;
    co_return report->settings;
}

QCoro::Task<std::vector<std::string>> AppModelHosts::saveSettings(BotSettings settings, BotSettings original) {
    co_return co_await model_.saveSettings(std::move(settings), std::move(original));
}

QCoro::Task<std::optional<StatusReport>> AppModelHosts::loadStatusReport() {
    const auto load = model_.loadReport();
    co_return co_await load;
}

QCoro::Task<ProjectChoices> AppModelHosts::loadProjectChoices(bool fresh) {
    co_return co_await model_.loadProjectChoices(fresh);
}

QCoro::Task<std::vector<std::string>> AppModelHosts::saveProjects(std::vector<WatchedProject> projects) {
    co_return co_await model_.saveProjects(std::move(projects));
}

BriefRead AppModelHosts::customBrief(const BriefTemplate::Brief& brief) const {
    return BriefFile::read(joined(model_.briefsDir(), brief.fileName()));
}

BriefRead AppModelHosts::defaultBrief(const BriefTemplate::Brief& brief) const {
    // Two joins: a repoPath of "/x" gives "/x/briefs/" followed by the brief's file name.
    return BriefFile::read(joined(joined(model_.environment().repoPath, "briefs"), brief.fileName()));
}

std::optional<std::string> AppModelHosts::storedText(std::string_view key) const {
    return UserDefaults::text(model_.defaults(), key);
}

QCoro::Task<Notifications::AuthorizationStatus> AppModelHosts::notificationStatus() {
    co_return co_await Notifications::authorizationStatus();
}

QCoro::Task<AppSettingsHost::TestResult> AppModelHosts::sendTestNotification() {
    const auto result = co_await model_.sendTestNotification();
    // Repacks the model's result as the type the host interface promises.
    co_return TestResult{result.text, result.isError};
}

std::optional<std::string> AppModelHosts::findProgram(const std::string& name) const {
    const QString found = QStandardPaths::findExecutable(QString::fromStdString(name));
    // Qt reports a program it cannot find as an empty string, which becomes no value here.
    if (found.isEmpty()) return std::nullopt;
    return found.toStdString();
}

bool AppModelHosts::startProgram(const std::string& program, const std::vector<std::string>& arguments) {
    QStringList list;
    for (const auto& argument : arguments) list << QString::fromStdString(argument);
    // Arguments go over as a list without a shell, so spaces need no quoting, and the started
    // program may outlive this one.
    return QProcess::startDetached(QString::fromStdString(program), list);
}

} // namespace tessaline
