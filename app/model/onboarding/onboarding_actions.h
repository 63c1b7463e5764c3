// What the onboarding window's buttons do. Each action is the model's: the
// window only starts it and does not keep or cancel the task, so it ends
// even when the window closes. Typed tokens pass through here on their way
// to the model's owner-only file and are kept nowhere.
#pragma once

#include "core/accounts_report.h"
#include "core/subscription_profile.h"
#include "model/check_result.h"
#include "model/onboarding/onboarding_plan.h"

#include <QCoroTask>

#include <functional>
#include <string>
#include <string_view>

namespace tessaline {

// The narrow view of the model the window works through; AppModelOnboarding
// answers it from the application's model, tests answer it with a fake.
class OnboardingHost {
public:
    virtual ~OnboardingHost() = default;
    virtual OnboardingFacts facts() const = 0;
    virtual QCoro::Task<> runChecks() = 0;
    virtual QCoro::Task<> createConfig(std::string mode, SubscriptionProfile profile) = 0;
    virtual QCoro::Task<> installLaunchAgent() = 0;
    // A shell command run in a terminal window through a script; never here.
    virtual void runInTerminal(const std::string& command) = 0;
    // The home GitLab's token page in the web browser.
    virtual void openGitlabTokenPage() = 0;
    virtual QCoro::Task<> loginCodex() = 0;
    // Writes the token and a line break, owner-only, then checks again.
    virtual QCoro::Task<> saveToken(std::string token, std::string path) = 0;
    virtual std::string claudeTokenFile() const = 0;
    virtual std::string gitlabTokenFile() const = 0;
    virtual QCoro::Task<> addLogin(AccountsReport::Login login) = 0;
    // Stores "onboardingDone" as true in the application's user defaults.
    virtual void markOnboardingDone() = 0;
};

class AppModelOnboarding final : public OnboardingHost {
public:
    explicit AppModelOnboarding(AppModel& model) : model_(model) {}
    AppModel& model() const { return model_; }

    OnboardingFacts facts() const override;
    QCoro::Task<> runChecks() override;
    QCoro::Task<> createConfig(std::string mode, SubscriptionProfile profile) override;
    QCoro::Task<> installLaunchAgent() override;
    void runInTerminal(const std::string& command) override;
    void openGitlabTokenPage() override;
    QCoro::Task<> loginCodex() override;
    QCoro::Task<> saveToken(std::string token, std::string path) override;
    std::string claudeTokenFile() const override;
    std::string gitlabTokenFile() const override;
    QCoro::Task<> addLogin(AccountsReport::Login login) override;
    void markOnboardingDone() override;

private:
    AppModel& model_;
};

class OnboardingActions {
public:
    // `copy` puts a text on the clipboard (the window's own business).
    OnboardingActions(OnboardingHost& host, std::function<void(const std::string&)> copy);

    OnboardingHost& host() const { return host_; }

    // The window's content was shown: the first pass runs when there are no
    // checks yet; a window shown before starts none.
    void appear();
    // "Zkontrolovat znovu".
    void recheck();
    // A fix button, with the window's choices for a new configuration.
    void perform(const CheckResult::Action& action, const OnboardingChoices& choices);
    // "Uložit" of a token row: the trimmed token goes to the row's file.
    // False (and nothing done) for a blank token or a kind without a token.
    bool save(CheckResult::Action::Kind kind, std::string_view secret);
    // "Přidat" of a found login.
    void addLogin(const AccountsReport::Login& login);
    // "Hotovo": the first set-up is over. Closing the window is the caller's.
    void finish();

    // The installer of Claude Code is a script downloaded and piped into a
    // shell: the terminal only prints its command, for the user to read and
    // run there, and runs none of it itself.
    static std::string shownCommand(const std::string& command);

private:
    OnboardingHost& host_;
    std::function<void(const std::string&)> copy_;
};

} // namespace tessaline
