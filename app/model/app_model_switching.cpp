// Switching the bot on and off, pausing, the pending stop, ticks on demand,
// launch at login and quitting.
#include "model/app_model.h"

#include "control/subprocess.h"

#include "control/launch_agent_controller.h"
#include "core/labels.h"
#include "core/labels_status.h"
#include "core/lifecycle.h"
#include "model/pause_length.h"

#include <QCoroSignal>
#include <QPointer>
#include <QVariant>

#include <exception>
#include <stdexcept>

namespace tessaline {

namespace {

const QString botWantedKey = QStringLiteral("botWanted");
const QString launchAtLoginOfferedKey = QStringLiteral("launchAtLoginOffered");
const QString onboardingDoneKey = QStringLiteral("onboardingDone");

// A stored flag; the settings file keeps flags as the words "true" and "false".
bool storedFlag(const QSettings& defaults, const QString& key) {
    const QVariant value = defaults.value(key);
    return value.isValid() && value.toBool();
}

std::string failureNotice(const std::string& action, const std::exception& error) {
    return Labels::leadIn(action + " se nepovedlo", error.what());
}

} // namespace

// ---- Simple bot actions ----

QCoro::Task<bool> AppModel::runBotAction(std::string action, BotCLI::PlainCommand command) {
    QPointer<AppModel> self(this);
    const BotCLI cli(environment_);
    std::optional<std::string> failure;
    try {
        co_await cli.run(std::move(command));
    } catch (const std::exception& error) {
        failure = failureNotice(action, error);
    }
    if (!self) co_return false;
    const bool succeeded = !failure;
    assign(notice_, std::move(failure), &AppModel::noticeChanged);
    reload();
    co_return succeeded;
}

QCoro::Task<> AppModel::pause(double hours) {
    BotCLI::PlainCommand command{BotCLI::pauseArguments(PauseLength::minutes(hours)), BotCLI::pauseTimeout};
    std::string action = pauseAction;
    co_await runBotAction(std::move(action), std::move(command));
}

QCoro::Task<> AppModel::pauseUntilTomorrow() {
    const auto minutes = PauseLength::minutesUntilTomorrowMorning(services_.now(), services_.calendar());
    if (!minutes) co_return;
    BotCLI::PlainCommand command{BotCLI::pauseArguments(*minutes), BotCLI::pauseTimeout};
    std::string action = pauseAction;
    co_await runBotAction(std::move(action), std::move(command));
}

QCoro::Task<> AppModel::resume() {
    QPointer<AppModel> self(this);
    std::string action = resumeAction;
    BotCLI::PlainCommand command = BotCLI::resumeCommand();
    const bool resumed = co_await runBotAction(std::move(action), std::move(command));
    if (self && resumed) requestTick();
}

QCoro::Task<> AppModel::markHumanReviewDone(DryRunReport::HumanReviewItem item) {
    BotCLI::PlainCommand command{BotCLI::humanReviewDoneArguments(item.iid, item.project),
                                 BotCLI::humanReviewDoneTimeout};
    std::string action = humanReviewDoneAction;
    co_await runBotAction(std::move(action), std::move(command));
}

// ---- The user's choice and the steps that wait for it ----

void AppModel::choose(BotPlan::Intent intent) {
    // Not told by itself: the step that follows (a load, an unload, a stop
    // that waits) is recorded first, so that the switch shows the choice and
    // not, for a moment, what is still there.
    plan_.choose(intent);
    launchEnded_.finish(false);
    if (intent == BotPlan::Intent::on) setPendingStop(std::nullopt);
}

void AppModel::setPendingStop(std::optional<PendingStop> stop) {
    // A stop that no longer waits has nothing more to tell the bot.
    if (!stop) plan_.stopWord = BotPlan::StopWord::unsent;
    assign(plan_.pendingStop, stop, &AppModel::pendingStopChanged);
}

void AppModel::beginAgentChange() {
    if (plan_.agentChanges++ == 0) publish(&AppModel::togglingChanged);
}

void AppModel::endAgentChange() {
    if (--plan_.agentChanges == 0) publish(&AppModel::togglingChanged);
}

void AppModel::advancePlan() {
    finishStopIfIdle();
    if (!stateReadFailed_) {
        if (plan_.startAfterRead == BotPlan::StartStep::waitsForState) startAfterStateReads();
        if (plan_.startWithApp == BotPlan::LaunchStep::waitsForState) continueStartWithApp();
        // A stop the bot refused while its state could not be read is asked
        // again, once, now that it reads.
        if (plan_.pendingStop && plan_.stopWord == BotPlan::StopWord::waitsForState) sendStop();
    }
    requestPendingTick();
}

void AppModel::relaunchIfIdle() {
    if (!plan_.relaunch || botBusy()) return;
    auto relaunch = std::move(plan_.relaunch);
    plan_.relaunch = nullptr;
    relaunch();
}

void AppModel::relaunchWhenIdle(std::function<void()> relaunch) {
    plan_.relaunch = std::move(relaunch);
    relaunchIfIdle();
}

void AppModel::dropRelaunch() { plan_.relaunch = nullptr; }

void AppModel::finishStopIfIdle() {
    if (!plan_.pendingStop || botBusy()) return;
    const PendingStop stop = *plan_.pendingStop;
    // The choice (off or quit) stays, so the switch stays off through the
    // unload that follows.
    setPendingStop(std::nullopt);
    completePendingStop(stop);
}

QCoro::Task<> AppModel::completePendingStop(PendingStop stop) {
    QPointer<AppModel> self(this);
    const StopOutcome outcome = co_await stopNow(true);
    if (!self || stop != PendingStop::quit) co_return;
    if (outcome == StopOutcome::done) {
        plan_.quitSettled = true;
        if (services_.quit) services_.quit();
    } else if (outcome == StopOutcome::failed) {
        co_await askAfterFailedUnload();
    }
}

QCoro::Task<> AppModel::stopAfterRunning(PendingStop kind) {
    // The bot was told already, or is being told, or waits to be told again
    // once its state reads: not again now.
    const bool told = plan_.pendingStop.has_value() && plan_.stopWord != BotPlan::StopWord::unsent &&
                      plan_.stopWord != BotPlan::StopWord::refused;
    // A pending quit stays a quit. Recorded before the stop is sent, so that
    // a pass in between sees it.
    if (plan_.pendingStop != PendingStop::quit) setPendingStop(kind);
    if (told) co_return;
    co_await sendStop();
}

QCoro::Task<> AppModel::sendStop() {
    QPointer<AppModel> self(this);
    plan_.stopWord = BotPlan::StopWord::sending;
    TurnQueue::Turn turn = co_await agentLine_.next();
    if (!self) co_return;
    // The user kept the bot on, or the stop went ahead, meanwhile.
    if (!plan_.pendingStop) co_return;
    std::string action = stopAction;
    BotCLI::PlainCommand command = BotCLI::stopCommand();
    const bool stopped = co_await runBotAction(std::move(action), std::move(command));
    if (!self || !plan_.pendingStop) co_return;
    if (stopped)
        plan_.stopWord = BotPlan::StopWord::taken;
    else
        plan_.stopWord = stateReadFailed_ ? BotPlan::StopWord::waitsForState : BotPlan::StopWord::refused;
}

// ---- The agent ----

bool AppModel::agentRunsOurBot() const {
    return LaunchAgentController::runsOurBot(environment_);
}

QCoro::Task<std::optional<std::string>> AppModel::changeAgent(std::string action,
                                                               std::function<QCoro::Task<>()> body, bool done) {
    QPointer<AppModel> self(this);
    std::optional<std::string> failure;
    try {
        co_await body();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self) co_return failure;
    std::optional<std::string> notice;
    if (failure) notice = Labels::leadIn(action + " se nepovedlo", *failure);
    assign(notice_, std::move(notice), &AppModel::noticeChanged);
    reload();
    AgentAnswer answer = co_await agentAnswerNow(environment_.label);
    if (!self) co_return failure;
    // What the tool did and confirmed stands when it cannot tell just after.
    if (!failure && answer.problem) answer.loaded = done;
    // A failure already says what went wrong; after a success, a tool that
    // cannot tell where the agent stands says why.
    takeAgentAnswer(answer, !failure);
    co_return failure;
}

QCoro::Task<> AppModel::enableBot() {
    QPointer<AppModel> self(this);
    beginAgentChange();
    setPendingStop(std::nullopt);
    TurnQueue::Turn turn = co_await agentLine_.next();
    if (!self) co_return;
    // A later choice of the user's overtook this one.
    if (!plan_.wantsOn()) {
        endAgentChange();
        co_return;
    }
    // Decided on the state as it is at this turn. Whether the bot is
    // stopped is not known while its state cannot be read: the agent is
    // loaded now, the stop lifted once the state reads.
    reload();
    const bool stateUnknown = stateReadFailed_;
    const bool wasStopped = !stateUnknown && state_ && state_->isStopped();
    const std::optional<bool> loadedBefore = agentLoaded_;
    const BotEnvironment environment = environment_;
    const auto ensureAgent = services_.ensureAgent;
    std::function<QCoro::Task<>()> body = [environment, wasStopped, ensureAgent]() -> QCoro::Task<> {
        if (wasStopped) {
            const BotCLI cli(environment);
            BotCLI::PlainCommand start = BotCLI::startCommand();
            co_await cli.run(std::move(start));
        }
        if (!ensureAgent) throw std::runtime_error("launchctl není k dispozici");
        BotEnvironment copy = environment;
        co_await ensureAgent(std::move(copy));
    };
    std::string action = switchOnAction;
    const std::optional<std::string> failure = co_await changeAgent(std::move(action), std::move(body), true);
    if (!self) co_return;
    // Set before the change ends, so that the switch does not spring back.
    if (stateUnknown && !failure && plan_.wantsOn()) plan_.startAfterRead = BotPlan::StartStep::waitsForState;
    endAgentChange();
    turn.end();
    if (wasStopped && loadedBefore == std::optional<bool>(true)) requestTick();
    advancePlan();
}

QCoro::Task<> AppModel::startAfterStateReads() {
    QPointer<AppModel> self(this);
    plan_.startAfterRead = BotPlan::StartStep::starting;
    TurnQueue::Turn turn = co_await agentLine_.next();
    if (!self) co_return;
    // The user chose otherwise meanwhile.
    if (plan_.startAfterRead != BotPlan::StartStep::starting) co_return;
    reload();
    if (stateReadFailed_) {
        plan_.startAfterRead = BotPlan::StartStep::waitsForState;
        emit changed();
        co_return;
    }
    bool started = false;
    if (plan_.wantsOn() && agentLoaded_ == std::optional<bool>(true) && state_ && state_->isStopped() &&
        !plan_.pendingStop) {
        std::string action = switchOnAction;
        BotCLI::PlainCommand command = BotCLI::startCommand();
        const bool ran = co_await runBotAction(std::move(action), std::move(command));
        if (!self) co_return;
        started = ran;
    }
    if (plan_.startAfterRead == BotPlan::StartStep::starting) plan_.startAfterRead = BotPlan::StartStep::none;
    emit changed();
    turn.end();
    if (started) requestTick();
}

QCoro::Task<AppModel::StopOutcome> AppModel::stopNow(bool liftingStop) {
    QPointer<AppModel> self(this);
    beginAgentChange();
    setPendingStop(std::nullopt);
    cancelReviews();
    TurnQueue::Turn turn = co_await agentLine_.next();
    if (!self) co_return StopOutcome::failed;
    // The user switched the bot on meanwhile: nothing is to be stopped.
    if (plan_.wantsOn()) {
        endAgentChange();
        co_return StopOutcome::overtaken;
    }
    const BotEnvironment environment = environment_;
    const auto agentLoaded = services_.agentLoaded;
    const auto launchctl = services_.launchctl;
    // Whether the agent is off: a stop mark that then could not be lifted
    // is told, but the bot is off all the same.
    auto unloaded = std::make_shared<bool>(false);
    std::function<QCoro::Task<>()> body = [environment, liftingStop, agentLoaded, launchctl, self,
                                           unloaded]() -> QCoro::Task<> {
        std::optional<bool> loaded;
        if (agentLoaded) {
            std::string label = environment.label;
            try {
                loaded = co_await agentLoaded(std::move(label));
            } catch (const std::exception&) {
                loaded = std::nullopt;
            }
            // A model gone while launchctl answered asks for nothing more.
            if (!self) co_return;
        }
        // When launchctl cannot tell, the unload is tried all the same: it
        // works, finds nothing loaded, or says why it could not.
        if (loaded != std::optional<bool>(false)) {
            if (!launchctl) throw std::runtime_error("launchctl není k dispozici");
            std::vector<std::string> unload{"unload", "-w", environment.plistPath};
            try {
                co_await launchctl(std::move(unload));
            } catch (const LaunchAgentController::NotLoaded&) {
                if (loaded == std::optional<bool>(true)) throw;
            }
        }
        *unloaded = true;
        if (liftingStop) {
            const BotCLI cli(environment);
            BotCLI::PlainCommand start = BotCLI::startCommand();
            co_await cli.run(std::move(start));
        }
    };
    std::string action = switchOffAction;
    const std::optional<std::string> failure = co_await changeAgent(std::move(action), std::move(body), false);
    if (!self) co_return StopOutcome::failed;
    const bool off = !failure || *unloaded;
    plan_.unloadFailure = off ? std::nullopt : failure;
    if (off) plan_.unloadFailureTold = false;
    endAgentChange();
    co_return off ? StopOutcome::done : StopOutcome::failed;
}

void AppModel::cancelReviews() {
    std::vector<CancelToken> tokens;
    for (const auto& [run, token] : reviewTasks_) tokens.push_back(token);
    for (const auto& token : tokens) token.cancel();
}

QCoro::Task<> AppModel::switchBot(bool on) {
    QPointer<AppModel> self(this);
    if (on) {
        choose(BotPlan::Intent::on);
        services_.defaults->setValue(botWantedKey, true);
        co_await enableBot();
        co_return;
    }
    forgetGoneJobs();
    const auto running = busyMergeRequests();
    StopDialog::Choice answer = StopDialog::Choice::stopNow;
    // With a state that could not be read, whether anything runs is not
    // known: the user is asked as when reviews run.
    if (!running.empty() || stateReadFailed_) {
        const auto content = running.empty() ? StopDialog::unreadState(false, stateReadProblem(), stateRemedy())
                                             : StopDialog::content(false, running, startedElsewhere());
        answer = services_.askStop ? services_.askStop(content) : StopDialog::Choice::cancel;
        if (!self) co_return;
        if (answer == StopDialog::Choice::cancel) {
            // Nothing changes; the switch reads the model again and shows on.
            emit changed();
            co_return;
        }
    }
    choose(BotPlan::Intent::off);
    services_.defaults->setValue(botWantedKey, false);
    if (answer == StopDialog::Choice::stopNow)
        co_await stopNow(false);
    else
        co_await stopAfterRunning(PendingStop::switchOff);
}

QCoro::Task<> AppModel::stopPendingNow() {
    QPointer<AppModel> self(this);
    const auto noted = plan_.pendingStop;
    if (!noted) co_return;
    // Stopping at once ends what the application was about to do on its own.
    choose(*noted == PendingStop::quit ? BotPlan::Intent::quit : BotPlan::Intent::off);
    const StopOutcome outcome = co_await stopNow(true);
    if (!self || *noted != PendingStop::quit) co_return;
    if (outcome == StopOutcome::failed) {
        co_await askAfterFailedUnload();
        co_return;
    }
    if (outcome != StopOutcome::done) co_return;
    // Children still running end before the application does.
    co_await Subprocess::endAll();
    if (!self) co_return;
    plan_.quitSettled = true;
    if (services_.quit) services_.quit();
}

// ---- Ticks on demand ----

void AppModel::requestTick() {
    if (!BotLifecycle::kicksTick(agentRunsOurBot(), agentLoaded_)) {
        plan_.tickPending = false;
        return;
    }
    if (plan_.tickQueued) return;
    plan_.tickQueued = true;
    kickTick(environment_.label);
}

void AppModel::requestPendingTick() {
    // Not on a state that could not be read: the tick may be running yet.
    if (plan_.tickPending && !tickRunning_ && !stateReadFailed_) requestTick();
}

QCoro::Task<> AppModel::kickTick(std::string label) {
    QPointer<AppModel> self(this);
    TurnQueue::Turn turn = co_await agentLine_.next();
    if (!self) co_return;
    plan_.tickQueued = false;
    std::optional<bool> running;
    if (services_.agentRunning) {
        std::string asked = label;
        running = co_await services_.agentRunning(std::move(asked));
    }
    if (!self) co_return;
    if (!running) {
        plan_.tickPending = false;
        co_return;
    }
    if (*running) {
        plan_.tickPending = true;
        co_return;
    }
    plan_.tickPending = tickLockHeld();
    if (plan_.tickPending) co_return;
    std::optional<std::string> failure;
    try {
        if (!services_.kickstartAgent) throw std::runtime_error("launchctl není k dispozici");
        std::string kicked = label;
        co_await services_.kickstartAgent(std::move(kicked));
    } catch (const std::exception& error) {
        failure = Labels::leadIn("Spuštění ticku se nepovedlo, změna platí od příštího", error.what());
    }
    if (!self || !failure) co_return;
    assign(notice_, std::move(failure), &AppModel::noticeChanged);
}

// ---- Starting with the application; launch at login ----

QCoro::Task<> AppModel::startBotWithApp() {
    if (!storedFlag(*services_.defaults, onboardingDoneKey)) co_return;
    if (!agentRunsOurBot()) co_return;
    offerLaunchAtLogin();
    // Whether the bot is stopped is known once its state reads: the rest
    // waits for that, and gives way once the user chooses. Meanwhile the
    // switch shows the user's stored choice.
    if (const auto wanted = botWanted(); wanted && !plan_.intent)
        plan_.intent = *wanted ? BotPlan::Intent::on : BotPlan::Intent::off;
    plan_.startWithApp = BotPlan::LaunchStep::waitsForState;
    launchEnded_ = SharedResult<bool>();
    emit changed();
    advancePlan();
    // Returns once the decision is taken and carried out, or has given way.
    if (plan_.startWithApp == BotPlan::LaunchStep::none) co_return;
    const SharedResult<bool> ended = launchEnded_;
    co_await ended;
}

QCoro::Task<> AppModel::continueStartWithApp() {
    QPointer<AppModel> self(this);
    plan_.startWithApp = BotPlan::LaunchStep::asksAgent;
    TurnQueue::Turn turn = co_await agentLine_.next();
    if (!self || plan_.startWithApp != BotPlan::LaunchStep::asksAgent) co_return;
    const std::optional<bool> loaded = co_await agentLoadedNow(environment_.label);
    if (!self || plan_.startWithApp != BotPlan::LaunchStep::asksAgent) co_return;
    turn.end();
    // A state that failed again while the agent was asked is waited for
    // afresh: what is decided here is decided on what is.
    if (stateReadFailed_) {
        plan_.startWithApp = BotPlan::LaunchStep::waitsForState;
        emit changed();
        co_return;
    }
    const bool wanted = BotLifecycle::wanted(botWanted(), loaded);
    services_.defaults->setValue(botWantedKey, wanted);
    plan_.intent = wanted ? BotPlan::Intent::on : BotPlan::Intent::off;
    const bool stopped = state_ && state_->isStopped();
    switch (BotLifecycle::launchAction(wanted, loaded, stopped)) {
    case BotLifecycle::LaunchAction::enable:
        co_await enableBot();
        if (!self) co_return;
        break;
    case BotLifecycle::LaunchAction::finishStop:
        setPendingStop(PendingStop::switchOff);
        finishStopIfIdle();
        break;
    case BotLifecycle::LaunchAction::none:
        break;
    }
    // The step ends here, unless the user's choice ended it already.
    if (plan_.startWithApp == BotPlan::LaunchStep::asksAgent) plan_.startWithApp = BotPlan::LaunchStep::none;
    launchEnded_.finish(true);
    emit changed();
}

void AppModel::offerLaunchAtLogin() {
    if (storedFlag(*services_.defaults, launchAtLoginOfferedKey)) return;
    services_.defaults->setValue(launchAtLoginOfferedKey, true);
    if (launchAtLogin()) return;
    if (auto error = setLaunchAtLogin(true)) assign(notice_, std::move(error), &AppModel::noticeChanged);
}

std::optional<std::string> AppModel::setLaunchAtLogin(bool on) {
    if (!services_.setLoginItem) return std::nullopt;
    try {
        services_.setLoginItem(on);
    } catch (const std::exception& error) {
        return Labels::leadIn("Spouštění po přihlášení se nepovedlo změnit", error.what());
    }
    return std::nullopt;
}

bool AppModel::launchAtLogin() const { return services_.loginItemEnabled && services_.loginItemEnabled(); }

// ---- Quitting ----

AppModel::TerminateReply AppModel::terminateReply() {
    forgetGoneJobs();
    const auto running = busyMergeRequests();
    auto step = BotLifecycle::quitStep(sessionEnding_, plan_.quitSettled, agentRunsOurBot(), !running.empty());
    // With a state that could not be read, whether anything runs is not
    // known: the user is asked as when reviews run.
    const bool unknown = step == BotLifecycle::QuitStep::unloadAndQuit && stateReadFailed_;
    if (unknown) step = BotLifecycle::QuitStep::ask;
    switch (step) {
    case BotLifecycle::QuitStep::quit:
        cancelReviews();
        // At power-off nothing is waited for; every child is asked to end.
        if (sessionEnding_) {
            Subprocess::terminateAll();
            return TerminateReply::terminateNow;
        }
        if (Subprocess::runningCount() == 0) return TerminateReply::terminateNow;
        // No child (a queue fetch, a status load, a login) outlives the app.
        endChildrenAndProceed();
        return TerminateReply::terminateLater;
    case BotLifecycle::QuitStep::unloadAndQuit:
        choose(BotPlan::Intent::quit);
        return stopThenQuit();
    case BotLifecycle::QuitStep::ask:
        break;
    }
    const auto content = unknown ? StopDialog::unreadState(true, stateReadProblem(), stateRemedy())
                                 : StopDialog::content(true, running, startedElsewhere());
    const auto answer = services_.askStop ? services_.askStop(content) : StopDialog::Choice::cancel;
    switch (answer) {
    case StopDialog::Choice::stopNow:
        choose(BotPlan::Intent::quit);
        return stopThenQuit();
    case StopDialog::Choice::finishFirst:
        choose(BotPlan::Intent::quit);
        stopAfterRunning(PendingStop::quit);
        return TerminateReply::terminateCancel;
    default:
        return TerminateReply::terminateCancel;
    }
}

AppModel::TerminateReply AppModel::stopThenQuit() {
    stopAndProceed();
    return TerminateReply::terminateLater;
}

QCoro::Task<> AppModel::stopAndProceed() {
    QPointer<AppModel> self(this);
    const StopOutcome outcome = co_await stopNow(false);
    if (!self) co_return;
    if (outcome != StopOutcome::done) {
        // The bot was not switched off: the application does not quit as if
        // it had been.
        if (services_.refuseQuit) services_.refuseQuit();
        if (outcome == StopOutcome::failed) co_await askAfterFailedUnload();
        co_return;
    }
    // The reviews' processes are gone before the application is.
    co_await reviewTasksEnded();
    if (!self) co_return;
    co_await endChildrenAndProceed();
}

QCoro::Task<> AppModel::askAfterFailedUnload() {
    QPointer<AppModel> self(this);
    // At the session's end nothing is asked: the application quits, and the
    // failure is told once by a notification.
    if (sessionEnding_ || !plan_.unloadFailure) co_return;
    const auto content = StopDialog::unloadFailed(*plan_.unloadFailure, botStopMarked());
    const auto answer = services_.askStop ? services_.askStop(content) : StopDialog::Choice::cancel;
    if (!self || sessionEnding_) co_return;
    switch (answer) {
    case StopDialog::Choice::retry:
        // A new request, decided afresh: what runs is asked about again.
        if (services_.quit) services_.quit();
        break;
    case StopDialog::Choice::quitAlone:
        // The user knows the bot goes on: the application alone quits.
        plan_.unloadFailure.reset();
        plan_.quitSettled = true;
        if (services_.quit) services_.quit();
        break;
    default:
        // The application stays, and so does what the user wanted of the
        // bot: a stop the quit had asked of it is lifted again.
        if (botWanted().value_or(true)) {
            choose(BotPlan::Intent::on);
            if (botStopMarked()) enableBot();
        } else {
            choose(BotPlan::Intent::off);
        }
        emit changed();
        break;
    }
}

bool AppModel::botStopMarked() const { return state_ && state_->isStopped(); }

void AppModel::setSessionEnding() {
    sessionEnding_ = true;
    if (!plan_.unloadFailure || plan_.unloadFailureTold || plan_.intent != BotPlan::Intent::quit) return;
    plan_.unloadFailureTold = true;
    if (services_.notify)
        services_.notify("Bot zůstal zapnutý",
                         Labels::leadIn("Tessaline se ukončila, ale bota se nepovedlo vypnout",
                                        *plan_.unloadFailure) +
                             (botStopMarked() ? ". Bot je zastavený a nic nového nespustí, dokud ho nezapneš."
                                              : ". Bot dál běží a recenzuje sám."));
}

QCoro::Task<> AppModel::endChildrenAndProceed() {
    QPointer<AppModel> self(this);
    co_await Subprocess::endAll();
    if (!self) co_return;
    if (services_.proceedWithQuit) services_.proceedWithQuit();
}

QCoro::Task<> AppModel::reviewTasksEnded() {
    QPointer<AppModel> self(this);
    while (self && !reviewTasks_.empty()) co_await qCoro(this, &AppModel::reviewTasksDrained);
}

} // namespace tessaline
