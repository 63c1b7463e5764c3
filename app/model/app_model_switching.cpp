// Switching the bot on and off, pausing, the pending stop, ticks on demand,
// launch at login and quitting.
#include "model/app_model.h"

#include "control/subprocess.h"

#include "control/launch_agent_controller.h"
#include "core/labels.h"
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

QCoro::Task<> AppModel::stopAfterRunning(PendingStop kind) {
    QPointer<AppModel> self(this);
    ++userSwitches_;
    // A stop that waits already and that the bot took, or is taking, is not
    // asked again; one the bot refused is.
    const bool told = pendingStop_.has_value() && stopTold_;
    // A pending quit stays a quit.
    if (pendingStop_ != PendingStop::quit)
        assign(pendingStop_, std::optional<PendingStop>(kind), &AppModel::pendingStopChanged);
    if (told) co_return;
    // Asked: not again while the bot answers.
    stopTold_ = true;
    std::string action = stopAction;
    BotCLI::PlainCommand command = BotCLI::stopCommand();
    const bool stopped = co_await runBotAction(std::move(action), std::move(command));
    if (self) stopTold_ = stopped;
}

// ---- The agent ----

bool AppModel::agentRunsOurBot() const {
    return LaunchAgentController::runsOurBot(environment_);
}

QCoro::Task<bool> AppModel::changeAgent(std::string action, std::function<QCoro::Task<>()> body, bool done) {
    QPointer<AppModel> self(this);
    assign(toggling_, true, &AppModel::togglingChanged);
    std::optional<std::string> failure;
    try {
        co_await body();
    } catch (const std::exception& error) {
        failure = failureNotice(action, error);
    }
    if (!self) co_return false;
    const bool failed = failure.has_value();
    assign(notice_, std::move(failure), &AppModel::noticeChanged);
    reload();
    AgentAnswer answer = co_await agentAnswerNow(environment_.label);
    if (!self) co_return false;
    // What the tool did and confirmed stands when it cannot tell just after.
    if (!failed && answer.problem) answer.loaded = done;
    // A failure already says what went wrong; after a success, a tool that
    // cannot tell where the agent stands says why.
    takeAgentAnswer(answer, !failed);
    assign(toggling_, false, &AppModel::togglingChanged);
    co_return !failed;
}

QCoro::Task<> AppModel::enableBot() {
    QPointer<AppModel> self(this);
    assign(pendingStop_, std::optional<PendingStop>(), &AppModel::pendingStopChanged);
    // Whether the bot is stopped is not known while its state cannot be
    // read: the agent is loaded now, the stop lifted once the state reads.
    const bool stateUnknown = stateReadFailed_;
    const int switches = userSwitches_;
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
    const bool loaded = co_await changeAgent(std::move(action), std::move(body), true);
    if (!self) co_return;
    if (wasStopped && loadedBefore == std::optional<bool>(true)) requestTick();
    if (stateUnknown && loaded) startOnceStateReads(switches);
}

QCoro::Task<> AppModel::startOnceStateReads(int switches) {
    QPointer<AppModel> self(this);
    while (stateReadFailed_) {
        co_await qCoro(this, &AppModel::stateReadFailedChanged);
        if (!self || userSwitches_ != switches) co_return;
    }
    if (userSwitches_ != switches || agentLoaded_ != std::optional<bool>(true)) co_return;
    if (!state_ || !state_->isStopped() || pendingStop_) co_return;
    std::string action = switchOnAction;
    BotCLI::PlainCommand command = BotCLI::startCommand();
    const bool started = co_await runBotAction(std::move(action), std::move(command));
    if (self && started) requestTick();
}

QCoro::Task<> AppModel::stopNow(bool liftingStop) {
    ++userSwitches_;
    assign(pendingStop_, std::optional<PendingStop>(), &AppModel::pendingStopChanged);
    cancelReviews();
    co_await switchAgentOff(liftingStop);
}

QCoro::Task<> AppModel::switchAgentOff(bool liftingStop) {
    const BotEnvironment environment = environment_;
    const auto agentLoaded = services_.agentLoaded;
    const auto launchctl = services_.launchctl;
    QPointer<AppModel> self(this);
    std::function<QCoro::Task<>()> body = [environment, liftingStop, agentLoaded, launchctl,
                                           self]() -> QCoro::Task<> {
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
        if (liftingStop) {
            const BotCLI cli(environment);
            BotCLI::PlainCommand start = BotCLI::startCommand();
            co_await cli.run(std::move(start));
        }
    };
    std::string action = switchOffAction;
    co_await changeAgent(std::move(action), std::move(body), false);
}

void AppModel::cancelReviews() {
    std::vector<CancelToken> tokens;
    for (const auto& [run, token] : reviewTasks_) tokens.push_back(token);
    for (const auto& token : tokens) token.cancel();
}

QCoro::Task<> AppModel::switchBot(bool on) {
    QPointer<AppModel> self(this);
    if (on) {
        // Starting with the application gives way to what the user chose.
        ++userSwitches_;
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
        const auto content = running.empty() ? StopDialog::unreadState(false, stateReadProblem())
                                             : StopDialog::content(false, running, startedElsewhere());
        answer = services_.askStop ? services_.askStop(content) : StopDialog::Choice::cancel;
        if (!self) co_return;
        if (answer == StopDialog::Choice::cancel) {
            // Nothing changes; the switch reads the model again and shows on.
            emit changed();
            co_return;
        }
    }
    ++userSwitches_;
    services_.defaults->setValue(botWantedKey, false);
    if (answer == StopDialog::Choice::stopNow)
        co_await stopNow(false);
    else
        co_await stopAfterRunning(PendingStop::switchOff);
}

QCoro::Task<> AppModel::stopPendingNow() {
    QPointer<AppModel> self(this);
    const auto noted = pendingStop_;
    if (!noted) co_return;
    co_await stopNow(true);
    if (!self) co_return;
    if (*noted == PendingStop::quit) {
        // Children still running end before the application does.
        co_await Subprocess::endAll();
        if (!self) co_return;
        quitSettled_ = true;
        if (services_.quit) services_.quit();
    }
}

// ---- Ticks on demand ----

void AppModel::requestTick() {
    if (!BotLifecycle::kicksTick(agentRunsOurBot(), agentLoaded_)) {
        tickPending_ = false;
        return;
    }
    kickTick(environment_.label);
}

QCoro::Task<> AppModel::kickTick(std::string label) {
    QPointer<AppModel> self(this);
    std::optional<bool> running;
    if (services_.agentRunning) {
        std::string asked = label;
        running = co_await services_.agentRunning(std::move(asked));
    }
    if (!self) co_return;
    if (!running) {
        tickPending_ = false;
        co_return;
    }
    if (*running) {
        tickPending_ = true;
        co_return;
    }
    tickPending_ = tickLockHeld();
    if (tickPending_) co_return;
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
    QPointer<AppModel> self(this);
    if (!storedFlag(*services_.defaults, onboardingDoneKey)) co_return;
    if (!agentRunsOurBot()) co_return;
    offerLaunchAtLogin();
    // Once the user switches the bot, this step has nothing more to do:
    // what is decided here is decided on what is, after every wait.
    const int switches = userSwitches_;
    const auto overtaken = [&] { return !self || userSwitches_ != switches; };
    // Whether the bot is stopped is known once its state reads; a state
    // that fails again while the agent is asked is waited for afresh.
    std::optional<bool> loaded;
    for (;;) {
        while (stateReadFailed_) {
            co_await qCoro(this, &AppModel::stateReadFailedChanged);
            if (overtaken()) co_return;
        }
        loaded = co_await agentLoadedNow(environment_.label);
        if (overtaken()) co_return;
        if (!stateReadFailed_) break;
    }
    const bool wanted = BotLifecycle::wanted(botWanted(), loaded);
    services_.defaults->setValue(botWantedKey, wanted);
    const bool stopped = state_ && state_->isStopped();
    switch (BotLifecycle::launchAction(wanted, loaded, stopped)) {
    case BotLifecycle::LaunchAction::enable:
        co_await enableBot();
        break;
    case BotLifecycle::LaunchAction::finishStop:
        assign(pendingStop_, std::optional<PendingStop>(PendingStop::switchOff), &AppModel::pendingStopChanged);
        finishStopIfIdle();
        break;
    case BotLifecycle::LaunchAction::none:
        break;
    }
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
    auto step = BotLifecycle::quitStep(sessionEnding_, quitSettled_, agentRunsOurBot(), !running.empty());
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
        return stopThenQuit();
    case BotLifecycle::QuitStep::ask:
        break;
    }
    const auto content = unknown ? StopDialog::unreadState(true, stateReadProblem())
                                 : StopDialog::content(true, running, startedElsewhere());
    const auto answer = services_.askStop ? services_.askStop(content) : StopDialog::Choice::cancel;
    switch (answer) {
    case StopDialog::Choice::cancel:
        return TerminateReply::terminateCancel;
    case StopDialog::Choice::stopNow:
        return stopThenQuit();
    case StopDialog::Choice::finishFirst:
        break;
    }
    stopAfterRunning(PendingStop::quit);
    return TerminateReply::terminateCancel;
}

AppModel::TerminateReply AppModel::stopThenQuit() {
    stopAndProceed();
    return TerminateReply::terminateLater;
}

QCoro::Task<> AppModel::stopAndProceed() {
    QPointer<AppModel> self(this);
    co_await stopNow(false);
    if (!self) co_return;
    // The reviews' processes are gone before the application is.
    co_await reviewTasksEnded();
    if (!self) co_return;
    co_await endChildrenAndProceed();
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
