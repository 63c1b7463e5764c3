/*
 * Turns presses in the set-up window into calls on the application's model. OnboardingActions
 * decides what a press means and speaks only to the OnboardingHost interface; AppModelOnboarding
 * implements that interface by forwarding to AppModel, filling in the GitLab host, a token path or
 * a settings key where needed. Presses that start a task drop the returned handle, so neither its
 * result nor its failure comes back here; the window learns what happened from the facts it reads
 * later.
 */
#include "model/onboarding/onboarding_actions.h"

#include "core/bot_defaults.h"
#include "core/forge.h"
#include "core/shell_quote.h"
#include "model/app_model.h"

namespace tessaline {

// ---- The model's side ----

OnboardingFacts AppModelOnboarding::facts() const { return OnboardingFacts::of(model_); }

QCoro::Task<> AppModelOnboarding::runChecks() { return model_.runChecks(); }

QCoro::Task<> AppModelOnboarding::createConfig(std::string mode, SubscriptionProfile profile) {
    return model_.createConfig(std::move(mode), profile);
}

QCoro::Task<> AppModelOnboarding::installLaunchAgent() { return model_.installLaunchAgent(); }

void AppModelOnboarding::runInTerminal(const std::string& command) { model_.runInTerminal(command); }

void AppModelOnboarding::openGitlabTokenPage() { model_.openTokenPage(Forge::gitlab, model_.gitlabHost()); }

QCoro::Task<> AppModelOnboarding::loginCodex() { return model_.loginCodex(); }

QCoro::Task<> AppModelOnboarding::saveToken(std::string token, std::string path) {
    return model_.saveToken(std::move(token), std::move(path));
}

std::string AppModelOnboarding::claudeTokenFile() const { return model_.claudeTokenFile(); }

std::string AppModelOnboarding::gitlabTokenFile() const { return model_.environment().paths.gitlabTokenFile(); }

QCoro::Task<> AppModelOnboarding::addLogin(AccountsReport::Login login) { return model_.addLogin(std::move(login)); }

// QSettings writes changes back in its own time; sync() pushes the flag to storage at once, so it
// survives a process that ends abruptly right after.
void AppModelOnboarding::markOnboardingDone() {
    model_.defaults().setValue(QStringLiteral("onboardingDone"), true);
    model_.defaults().sync();
}

// ---- The buttons ----

std::string OnboardingActions::shownCommand(const std::string& command) {
    // The shell's printf repeats its format for every argument, so this one pattern prints any
    // number of lines, each with a line break.
    std::string script = "printf '%s\\n'";
    const std::string lines[] = {"Claude Code se instaluje tímto příkazem:", "", "    " + command, "",
                                 "Skript stahuje a spouští kód z internetu: až si ho prohlédnete, spusťte příkaz "
                                 "tady sami. Pak v aplikaci zkontrolujte znovu."};
    // Quoting makes the install command a plain argument of printf: a pipe inside it is printed
    // instead of being run.
    for (const std::string& line : lines) script += " " + ShellQuote::quote(line);
    return script;
}

// The host is kept by reference and must outlive this object. An empty `copy` is allowed;
// perform() tests it before use.
OnboardingActions::OnboardingActions(OnboardingHost& host, std::function<void(const std::string&)> copy)
    : host_(host), copy_(std::move(copy)) {}

void OnboardingActions::appear() {
    if (host_.facts().checks.empty()) host_.runChecks();
}

void OnboardingActions::recheck() { host_.runChecks(); }

void OnboardingActions::perform(const CheckResult::Action& action, const OnboardingChoices& choices) {
    using Kind = CheckResult::Action::Kind;
    switch (action.kind()) {
    case Kind::createConfig: host_.createConfig(choices.mode, choices.profile); return;
    case Kind::installAgent: host_.installLaunchAgent(); return;
    case Kind::installClaude: host_.runInTerminal(shownCommand(BotDefaults::claudeInstallCommand())); return;
    case Kind::setupClaudeToken: host_.runInTerminal(std::string(BotDefaults::claudeSetupTokenCommand)); return;
    case Kind::openGitlabTokenPage: host_.openGitlabTokenPage(); return;
    case Kind::loginCodex: host_.loginCodex(); return;
    case Kind::copyCodexHostCommand:
        if (copy_) copy_(action.command());
        return;
    }
}

// The kind both admits the call and picks the file. True means that the write was started, not
// that it succeeded. For example, " abc " for setupClaudeToken saves "abc" to the Claude file,
// while the same text for installAgent returns false.
bool OnboardingActions::save(CheckResult::Action::Kind kind, std::string_view secret) {
    using Kind = CheckResult::Action::Kind;
    if (kind != Kind::setupClaudeToken && kind != Kind::openGitlabTokenPage) return false;
    std::optional<std::string> token = typedToken(secret);
    if (!token) return false;
    std::string path = kind == Kind::setupClaudeToken ? host_.claudeTokenFile() : host_.gitlabTokenFile();
    host_.saveToken(std::move(*token), std::move(path));
    return true;
}

void OnboardingActions::addLogin(const AccountsReport::Login& login) { host_.addLogin(login); }

void OnboardingActions::finish() { host_.markOnboardingDone(); }

} // namespace tessaline
