// What the onboarding window shows: the header and intro, the spinner of the
// first check pass, one row per environment check (keyed by its id) with its
// state mark, detail, hint, fix buttons, found logins, the Codex login state,
// the choices of a new configuration or the token field, then the notice and
// the button row. Computed from the model's published state and the
// window's own choices; the widgets only draw it.
#pragma once

#include "core/accounts_report.h"
#include "core/subscription_profile.h"
#include "model/check_result.h"
#include "model/plan_tone.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class AppModel;

// The model's state the window reads.
struct OnboardingFacts {
    std::vector<CheckResult> checks;
    bool checksRunning = false;
    bool toggling = false;
    std::optional<std::string> notice;
    bool codexLoginRunning = false;
    std::optional<std::string> codexLoginMessage;

    static OnboardingFacts of(const AppModel& model);
    bool operator==(const OnboardingFacts&) const = default;
};

// The window's own choices for a new configuration; they live as long as
// the window and start as the opener passes them.
struct OnboardingChoices {
    std::string mode = "live";
    SubscriptionProfile profile = SubscriptionProfile::frugal;
    bool operator==(const OnboardingChoices&) const = default;
};

namespace OnboardingTexts {
inline constexpr std::string_view appName = "Tessaline";
inline constexpr std::string_view heading = "Co bot potřebuje";
inline constexpr std::string_view intro =
    "Bot je součástí aplikace a běží pod launchd i bez ní. Recenzuje přes vaše účty na GitLabu, GitHubu nebo "
    "Bitbucketu a přihlášení ke Claude (případně i k Codexu); položky níže ověří, že je vše na místě.";
inline constexpr std::string_view checking = "Kontroluji…";
inline constexpr std::string_view recheck = "Zkontrolovat znovu";
inline constexpr std::string_view done = "Hotovo";
inline constexpr std::string_view save = "Uložit";
inline constexpr std::string_view add = "Přidat";
inline constexpr std::string_view loginsTitle = "Nalezená přihlášení";
inline constexpr std::string_view modeLabel = "Režim nové konfigurace";
inline constexpr std::string_view profileQuestion = "Kolik předplatného dát botovi?";
inline constexpr std::string_view profileLater = "Profil se dá kdykoli změnit v Nastavení → Bot.";
inline constexpr std::string_view profileInSettings =
    "Kolik předplatného bot dostane (Úsporný, Vyvážený, Plný), se mění v Nastavení → Bot, tlačítky profilů.";
inline constexpr std::string_view claudeTokenLabel = "Token z claude setup-token";
inline constexpr std::string_view gitlabTokenLabel = "GitLab token se scope api";
} // namespace OnboardingTexts

// One fix button.
struct FixButtonPlan {
    CheckResult::Action action;
    std::string title;
    bool enabled = true;
    bool operator==(const FixButtonPlan&) const = default;
};

// One login found on the machine.
struct FoundLoginPlan {
    std::string id;    // AccountsReport::Login::id
    std::string forge; // the forge's label for the chip
    std::string text;  // "<display name> · <host>"
    AccountsReport::Login login;
    bool enabled = true; // "Přidat"
    bool operator==(const FoundLoginPlan&) const = default;
};

// One option of a radio group.
struct ChoicePlan {
    std::string raw;
    std::string title;
    std::string summary; // empty for the mode options
    bool selected = false;
    bool operator==(const ChoicePlan&) const = default;
};

// The mode picker and the profile list of a new configuration.
struct ConfigChoicesPlan {
    std::vector<ChoicePlan> modes;
    std::vector<ChoicePlan> profiles;
    bool operator==(const ConfigChoicesPlan&) const = default;
};

// The token field of a row whose primary fix asks for a token.
struct TokenFieldPlan {
    CheckResult::Action::Kind kind = CheckResult::Action::Kind::setupClaudeToken;
    std::string label;
    bool operator==(const TokenFieldPlan&) const = default;
};

// A line in a tone under a row.
struct ToneLine {
    std::string text;
    PlanTone tone = PlanTone::neutral; // neutral: ink3, bad: red
    bool operator==(const ToneLine&) const = default;
};

struct CheckRowPlan {
    std::string id;
    std::string title;
    CheckResult::State state = CheckResult::State::failed;
    std::string symbol; // the state's mark
    PlanTone tone = PlanTone::neutral;
    std::string detail;
    std::optional<std::string> hint;
    std::vector<FixButtonPlan> buttons; // primary first
    std::vector<FoundLoginPlan> logins;
    std::optional<ToneLine> codexLine;
    std::optional<ConfigChoicesPlan> configChoices;
    std::optional<std::string> profileHint;
    std::optional<TokenFieldPlan> tokenField;
    // A pass runs or the bot is being switched: every button of the row waits.
    bool busy = false;
    bool operator==(const CheckRowPlan&) const = default;
};

struct OnboardingPlan {
    bool spinner = false;
    std::vector<CheckRowPlan> rows;
    std::optional<std::string> notice;
    std::string recheckTitle;
    bool recheckEnabled = true;
    bool operator==(const OnboardingPlan&) const = default;
};

OnboardingPlan planOnboarding(const OnboardingFacts& facts, const OnboardingChoices& choices);

// The button title of a fix.
std::string actionTitle(const CheckResult::Action& action, bool codexLoginRunning);

// The symbol and tone of a check's state.
std::string stateSymbol(CheckResult::State state);
PlanTone stateTone(CheckResult::State state);

// "Čekám na přihlášení: dokonči ho v prohlížeči, nejvýš 10 min."
std::string codexWaitingText();

// The typed token trimmed of white space and line breaks; none when blank.
std::optional<std::string> typedToken(std::string_view secret);
// "Uložit" may be pressed.
bool canSaveToken(std::string_view secret, bool busy);

} // namespace tessaline
