/*
 * Computes all that the set-up window draws as plain values, from a snapshot of the model and the
 * window's own choices. OnboardingFacts::of takes the snapshot, planOnboarding goes through its
 * checks in order, and row() builds each row from the check's outcome plus the flags for running
 * work. Nothing here keeps state or changes the model, so equal inputs give equal plans, which can
 * be compared with ==.
 */
#include "model/onboarding/onboarding_plan.h"

#include "core/forge.h"
#include "core/isolated_text.h"
#include "core/labels.h"
#include "core/text.h"
#include "model/app_model.h"

namespace tessaline {

namespace {

using Kind = CheckResult::Action::Kind;

// Each row carries the whole login, so that a press can hand it back without a lookup by id.
std::vector<FoundLoginPlan> foundLogins(const std::vector<AccountsReport::Login>& logins, bool busy) {
    std::vector<FoundLoginPlan> rows;
    rows.reserve(logins.size());
    for (const auto& login : logins)
        rows.push_back({login.id(), forgeLabel(login.forge), isolated(login.displayName()) + " · " + isolated(login.host), login,
                        !busy});
    return rows;
}

// Selection is by comparison with the current choices: a mode other than "live" or "shadow" leaves
// both options unselected.
ConfigChoicesPlan configChoices(const OnboardingChoices& choices) {
    ConfigChoicesPlan plan;
    plan.modes = {{"live", "live: komentář a approve jdou do MR", "", choices.mode == "live"},
                  {"shadow", "shadow: komentář se jen archivuje", "", choices.mode == "shadow"}};
    for (const SubscriptionProfile profile : allSubscriptionProfiles)
        plan.profiles.push_back({std::string(rawValue(profile)), std::string(title(profile)),
                                 std::string(summary(profile)), profile == choices.profile});
    return plan;
}

CheckRowPlan row(const CheckResult& check, const OnboardingFacts& facts, const OnboardingChoices& choices) {
    const auto& outcome = check.outcome;
    CheckRowPlan plan;
    plan.id = check.id;
    plan.title = check.title;
    plan.state = outcome.state;
    plan.symbol = stateSymbol(outcome.state);
    plan.tone = stateTone(outcome.state);
    plan.detail = outcome.detail;
    if (!outcome.hint.empty()) plan.hint = outcome.hint;
    // Set before the buttons and found logins below, since both read it to decide whether they are
    // enabled.
    plan.busy = facts.checksRunning || facts.toggling;

    for (const auto* action : {&outcome.action, &outcome.secondaryAction}) {
        if (!*action) continue;
        // A running Codex login blocks only its own button. With no pass and no switching,
        // "Přihlásit Codex" is disabled while a copy button beside it stays usable.
        const bool waiting = (*action)->kind() == Kind::loginCodex && facts.codexLoginRunning;
        plan.buttons.push_back({**action, actionTitle(**action, facts.codexLoginRunning), !plan.busy && !waiting});
    }
    plan.logins = foundLogins(outcome.logins, plan.busy);

    // The waiting line wins over a message left by an earlier login, so an old failure is not
    // shown during a new try.
    if (check.id == "codex") {
        if (facts.codexLoginRunning) plan.codexLine = ToneLine{codexWaitingText(), PlanTone::neutral};
        else if (facts.codexLoginMessage) plan.codexLine = ToneLine{*facts.codexLoginMessage, PlanTone::bad};
    }

    // Only the primary fix decides the choices and the token field.
    const std::optional<Kind> primary = outcome.action ? std::optional(outcome.action->kind()) : std::nullopt;
    // An empty `primary` equals no kind, so a row without a fix gets neither picker nor token
    // field. The picker follows the fix, but the settings hint follows the id "config", which must
    // match the id given by OnboardingChecks::run.
    if (primary == Kind::createConfig) plan.configChoices = configChoices(choices);
    else if (check.id == "config") plan.profileHint = std::string(OnboardingTexts::profileInSettings);
    if (primary == Kind::setupClaudeToken)
        plan.tokenField = TokenFieldPlan{*primary, std::string(OnboardingTexts::claudeTokenLabel)};
    else if (primary == Kind::openGitlabTokenPage)
        plan.tokenField = TokenFieldPlan{*primary, std::string(OnboardingTexts::gitlabTokenLabel)};
    return plan;
}

} // namespace

OnboardingFacts OnboardingFacts::of(const AppModel& model) {
    // The values are matched to the fields by position. Several fields are bool, so a swapped pair
    // would still compile; keep this order the same as in the struct.
    return {model.checks(),           model.checksRunning(),    model.toggling(),
            model.notice(),           model.codexLoginRunning(), model.codexLoginMessage()};
}

OnboardingPlan planOnboarding(const OnboardingFacts& facts, const OnboardingChoices& choices) {
    OnboardingPlan plan;
    // Shown in the first pass only. In a later pass the old rows stay visible with their buttons
    // disabled, because `checks` is no longer empty.
    plan.spinner = facts.checks.empty() && facts.checksRunning;
    plan.rows.reserve(facts.checks.size());
    for (const auto& check : facts.checks) plan.rows.push_back(row(check, facts, choices));
    plan.notice = facts.notice;
    plan.recheckTitle = std::string(facts.checksRunning ? OnboardingTexts::checking : OnboardingTexts::recheck);
    plan.recheckEnabled = !facts.checksRunning;
    return plan;
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added.
std::string actionTitle(const CheckResult::Action& action, bool codexLoginRunning) {
    switch (action.kind()) {
    case Kind::createConfig: return "Vytvořit konfiguraci";
    case Kind::installAgent: return "Nainstalovat a načíst agenta";
    case Kind::installClaude: return "Nainstalovat v Terminálu";
    case Kind::setupClaudeToken: return "Otevřít Terminál s claude setup-token";
    case Kind::openGitlabTokenPage: return "Vytvořit token na GitLabu";
    case Kind::loginCodex: return codexLoginRunning ? "Čekám na přihlášení…" : "Přihlásit Codex";
    case Kind::copyCodexHostCommand: return "Zkopírovat příkaz";
    }
    return {};
}

std::string stateSymbol(CheckResult::State state) {
    switch (state) {
    case CheckResult::State::ok: return "checkmark.circle.fill";
    case CheckResult::State::warning: return "exclamationmark.triangle.fill";
    case CheckResult::State::failed: return "xmark.circle.fill";
    case CheckResult::State::notUsed: return "minus.circle";
    }
    return {};
}

PlanTone stateTone(CheckResult::State state) {
    switch (state) {
    case CheckResult::State::ok: return PlanTone::good;
    case CheckResult::State::warning: return PlanTone::hold;
    case CheckResult::State::failed: return PlanTone::bad;
    case CheckResult::State::notUsed: return PlanTone::neutral;
    }
    return PlanTone::neutral;
}

// The limit in the text is taken from the model's own timeout constant, so the two cannot drift
// apart.
std::string codexWaitingText() {
    return "Čekám na přihlášení: dokonči ho v prohlížeči, nejvýš " + Labels::duration(AppModel::codexLoginTimeout) +
           ".";
}

std::optional<std::string> typedToken(std::string_view secret) { return nonBlank(secret); }

// Uses the same blank test as OnboardingActions::save, so an enabled button is not refused there
// for a blank token.
bool canSaveToken(std::string_view secret, bool busy) { return !busy && typedToken(secret).has_value(); }

} // namespace tessaline
