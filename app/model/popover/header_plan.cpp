/*
 * Turns the application model and the bot's status into plain values for the popover: finished
 * Czech texts, a dot colour and flags for what is usable. HeaderPlan::make gathers the model's
 * answers and hands them to small static helpers that see only their arguments, while the
 * pending-stop and update plans are built from arguments alone. Nothing is kept between calls, so
 * a plan is a snapshot that has to be made again when the model or the time changes.
 */
#include "model/popover/header_plan.h"

#include "core/bot_settings.h"
#include "core/labels.h"
#include "core/labels_costs.h"
#include "core/labels_status.h"
#include "core/manual_review.h"
#include "model/app_model.h"
#include "core/isolated_text.h"

namespace tessaline {

// The visitor has no catch-all overload, so a new kind of status does not compile until it gets an
// ink here.
StatusInk HeaderPlan::statusInk_(const BotStatus& status) {
    struct Ink {
        // Switched off is still green while reviews are listed as running; the dot turns to ink3
        // once that list is empty.
        StatusInk operator()(const BotStatus::Off& off) const {
            return off.running.empty() ? StatusInk::ink3 : StatusInk::good;
        }
        // Here `running` is a number: 1 gives warn, 0 gives ink3.
        StatusInk operator()(const BotStatus::Stopped& stopped) const {
            return stopped.running > 0 ? StatusInk::warn : StatusInk::ink3;
        }
        StatusInk operator()(const BotStatus::UpdateRequired&) const { return StatusInk::warn; }
        StatusInk operator()(const BotStatus::Error&) const { return StatusInk::bad; }
        StatusInk operator()(const BotStatus::Working&) const { return StatusInk::good; }
        StatusInk operator()(const BotStatus::Paused&) const { return StatusInk::warn; }
        StatusInk operator()(const BotStatus::WaitingForLimit&) const { return StatusInk::warn; }
        StatusInk operator()(const BotStatus::Idle&) const { return StatusInk::good; }
    };
    return std::visit(Ink{}, status.value);
}

// Tests whether an answer exists, not what it says: an agent known to be not loaded (false) leaves
// the switch usable, and only no answer together with no problem disables it.
bool HeaderPlan::switchUsable(std::optional<bool> agentLoaded, bool agentProblem) {
    return agentLoaded.has_value() || agentProblem;
}

std::string HeaderPlan::switchHelpFor(bool on, const std::optional<std::string>& agentProblem,
                                      const std::optional<std::string>& wait) {
    std::string help =
        on ? "Vypnout: bot nespustí žádné další automatické review, ručně jde MR zrecenzovat dál; když nějaké "
             "běží, zeptá se, jestli ho nechat doběhnout"
           : "Zapnout: bot zase recenzuje sám; ručně jde MR zrecenzovat i teď";
    if (agentProblem) help = *agentProblem + "\n" + help;
    // Both additions go in front, so the later one ends on top: with both set the lines read wait,
    // problem, help.
    if (wait) help = *wait + "\n" + help;
    return help;
}

std::string HeaderPlan::errorLineFor(const std::string& error) {
    return "CLI bota: " + isolated(error) + " (další pokus do 30 s)";
}

HeaderPlan HeaderPlan::make(const AppModel& model, Date now, const Calendar& calendar) {
    HeaderPlan plan;
    const auto& report = model.report();
    if (report) {
        const auto& summary = report->postModeSummary;
        plan.postMode = PostModeChip{summary.text(), summary.mode == "live", summary.tooltip()};
    }
    plan.switchOn = model.botSwitchOn();
    plan.switchKnown = model.botSwitchKnown();
    // While launchctl cannot tell, the switch shows what it told before,
    // says that and why the agent's state is not known now, and switching
    // asks the tool again.
    const auto& agentProblem = model.agentProblem();
    // A switch under way keeps the switch usable, so that the keyboard focus
    // stays on it; what it asks next takes its turn after.
    plan.switchEnabled = switchUsable(model.agentLoaded(), agentProblem.has_value());
    // Reads `plan.switchOn`, so it has to come after that field is filled.
    plan.switchHelp = switchHelpFor(plan.switchOn, agentProblem, model.botWait());
    // Taken once, so that the dot and the text describe the same status.
    const BotStatus status = model.status();
    plan.statusInk = statusInk_(status);
    plan.statusText = Labels::status(status, now, calendar);
    const auto& state = model.state();
    // Without a state the cap menu stays off even when a report exists; the week line needs the
    // state, the report and a weekly budget.
    if (state) {
        plan.dayLine = "Dnes " + std::to_string(state->today(now, calendar).reviews) + " review";
        plan.capMenu = report.has_value();
        if (report && report->settings.weeklyBudgetUsd)
            plan.weekLine = Labels::weekLine(state->week(now, calendar).costUsd, *report->settings.weeklyBudgetUsd);
    }
    if (const auto& error = model.reportError()) plan.errorLine = errorLineFor(*error);
    plan.readErrorLines = model.readErrors();
    return plan;
}

PendingStopPlan PendingStopPlan::make(bool quit, const std::vector<std::string>& busy,
                                      const std::vector<std::string>& startedElsewhere, bool toggling,
                                      bool stateUnread) {
    PendingStopPlan plan;
    plan.label = Labels::pendingStop(quit, busy, stateUnread);
    plan.stopTitle = quit ? "Zastavit a ukončit" : "Zastavit hned";
    plan.keepTitle = quit ? "Neukončovat" : "Nechat zapnutého";
    // The closing full stop differs between the branches because only this one has a sentence
    // following it.
    if (auto elsewhere = Labels::runsOnItsOwn(startedElsewhere, quit))
        plan.stopHelp = "Ukončí hned review bota a aplikace; rozpracovaná práce se zahodí. " + *elsewhere;
    else
        plan.stopHelp = "Ukončí běžící review hned; rozpracovaná práce se zahodí";
    plan.enabled = !toggling;
    return plan;
}

UpdateRequiredPlan UpdateRequiredPlan::make(const UpdateRequirement& requirement, const std::string& botVersion,
                                            bool jobsRunning) {
    UpdateRequiredPlan plan;
    // The status is a temporary that ends with this statement, so the plan keeps its own copy of
    // the symbol's name.
    plan.symbol = std::string(BotStatus::updateRequired(requirement).symbolName());
    plan.title = "Je potřeba aktualizovat";
    plan.text = "Bot nespustí žádné nové review, dokud nemá verzi " + isolated(requirement.minimumVersion) +
                " nebo novější. Nainstalovaná verze: " + isolated(botVersion) + ".";
    plan.message = requirement.message;
    plan.reviewsFinishNote = jobsRunning;
    return plan;
}

} // namespace tessaline
