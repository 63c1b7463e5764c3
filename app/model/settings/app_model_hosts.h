// The settings window's hosts answered by the application's model.
#pragma once

#include "model/app_model.h"
#include "model/settings/settings_hosts.h"

namespace tessaline {

// One object stands behind five host interfaces, so whoever holds any of them sees the same model.
// Plain forwards are written inline, while answers that await, join paths or convert types are
// defined in the source file. It has no state of its own besides the reference to the model.
class AppModelHosts final : public SettingsHost, public LoginItemHost, public BriefsHost, public AppSettingsHost,
                            public ProjectsHost {
public:
    explicit AppModelHosts(AppModel& model) : model_(model) {}
    AppModel& model() const { return model_; }

    // SettingsHost
    std::optional<BotSettings> reportedSettings() const override;
    // Asks the model for a load, unlike reportedSettings(), which makes do with the report at
    // hand.
    QCoro::Task<std::optional<BotSettings>> loadSettings() override;
    std::optional<std::string> reportError() const override { return model_.reportError(); }
    ProfileLibrary profiles() const override { return model_.profiles(); }
    QCoro::Task<std::vector<std::string>> saveSettings(BotSettings settings, BotSettings original) override;

    // LoginItemHost
    bool launchAtLogin() const override { return model_.launchAtLogin(); }
    std::optional<std::string> setLaunchAtLogin(bool on) override { return model_.setLaunchAtLogin(on); }

    // BriefsHost
    std::string briefsDir() const override { return model_.briefsDir(); }
    // BriefsDraft::load() asks for this one first and turns to defaultBrief() when it brings no
    // text.
    BriefRead customBrief(const BriefTemplate::Brief& brief) const override;
    BriefRead defaultBrief(const BriefTemplate::Brief& brief) const override;
    // A returned text is an error: BriefsDraft::save() shows it and skips the reload, which keeps
    // the user's edits.
    std::optional<std::string> saveBrief(const BriefTemplate::Brief& brief, const std::string& text) override {
        return model_.saveBrief(brief, text);
    }
    // Follows the same convention; after success BriefsDraft::reset() loads again to show the
    // default.
    std::optional<std::string> resetBrief(const BriefTemplate::Brief& brief) override {
        return model_.resetBrief(brief);
    }

    // AppSettingsHost
    std::optional<std::string> storedText(std::string_view key) const override;
    void applyAppSettings(const std::string& repoPath, const std::string& nodePath,
                          const std::string& label) override {
        model_.applyAppSettings(repoPath, nodePath, label);
    }
    // This and the next two give the values in force in the model's environment. storedText()
    // gives the stored overrides instead, so the two need not agree.
    std::string repoPath() const override { return model_.environment().repoPath; }
    std::string nodePath() const override { return model_.environment().nodePath; }
    std::string plistPath() const override { return model_.environment().plistPath; }
    std::string version() const override { return model_.version(); }
    QCoro::Task<Notifications::AuthorizationStatus> notificationStatus() override;
    QCoro::Task<TestResult> sendTestNotification() override;
    std::optional<std::string> findProgram(const std::string& name) const override;
    // True means the program was started; how it fares afterwards is not reported.
    bool startProgram(const std::string& program, const std::vector<std::string>& arguments) override;

    // ProjectsHost (reportError above answers both)
    std::optional<StatusReport> currentReport() const override { return model_.report(); }
    // Loads through the model, while currentReport() copies what is already there.
    QCoro::Task<std::optional<StatusReport>> loadStatusReport() override;
    JSONValue configDocument() const override { return model_.configDocument(); }
    std::string configFile() const override { return model_.environment().paths.configFile(); }
    QCoro::Task<ProjectChoices> loadProjectChoices(bool fresh) override;
    QCoro::Task<std::vector<std::string>> saveProjects(std::vector<WatchedProject> projects) override;

private:
    // Not owned: the model must outlive this object, and this object must outlive its running
    // coroutines, which reach the model through it.
    AppModel& model_;
};

} // namespace tessaline
