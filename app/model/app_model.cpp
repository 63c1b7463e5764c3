#include "model/app_model.h"

#include "control/bot_cli.h"
#include "control/user_defaults.h"
#include "core/bot_defaults.h"
#include "core/json_value.h"
#include "core/isolated_text.h"
#include "core/labels_files.h"
#include "core/labels_status.h"
#include "core/text.h"
#include "core/tickets_summary.h"

#include <QPointer>
#include <sys/stat.h>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>

namespace tessaline {

namespace {

std::set<std::string> storedDismissals(const QSettings& defaults) {
    std::set<std::string> ids;
    const QVariant value = defaults.value(QStringLiteral("dismissedProblems"));
    if (!value.isValid()) return ids;
    const QStringList list = value.toStringList();
    for (const auto& id : list) ids.insert(id.toStdString());
    return ids;
}

const char* describe(const std::exception& error) { return error.what(); }

} // namespace

AppModel::AppModel(ModelServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)), clock_(services_.now()),
      pendingChanges_(std::make_shared<PendingChanges>()) {
    dismissedProblems_ = storedDismissals(*services_.defaults);
    environment_ = BotEnvironment::detect(*services_.defaults, services_.bundle);
    periodicTimer_.setInterval(periodicIntervalSeconds * 1000);
    periodicTimer_.setTimerType(Qt::CoarseTimer);
    connect(&periodicTimer_, &QTimer::timeout, this, &AppModel::periodicPass);
    rereadTimer_.setSingleShot(true);
    connect(&rereadTimer_, &QTimer::timeout, this, &AppModel::reload);
    // Whatever may end the bot's work lets a relaunch that waits for it go.
    for (auto signal : {&AppModel::stateChanged, &AppModel::stateReadFailedChanged, &AppModel::tickRunningChanged,
                        &AppModel::reviewsChanged})
        connect(this, signal, this, &AppModel::relaunchIfIdle);
    start();
}

AppModel::~AppModel() {
    // The watcher goes first, so that no change is handed over any more.
    watcher_.reset();
    reportCancel_.cancel();
    // Reviews the application started end with it.
    cancelReviews();
    // Whoever waits for the start with the application waits no longer.
    launchEnded_.finish(false);
}

namespace {
std::function<void(ModelServices&)>& sharedServicesCompletion() {
    static std::function<void(ModelServices&)> complete;
    return complete;
}
} // namespace

void AppModel::completeSharedServices(std::function<void(ModelServices&)> complete) {
    sharedServicesCompletion() = std::move(complete);
}

AppModel& AppModel::shared() {
    static AppModel* model = [] {
        ModelServices services = ModelServices::desktop();
        if (const auto& complete = sharedServicesCompletion()) complete(services);
        return new AppModel(std::move(services));
    }();
    return *model;
}

void AppModel::publish(Signal signal) {
    emit(this->*signal)();
    emit changed();
}

// ---- Published state with side effects ----

void AppModel::setRuns(std::vector<RunRecord> runs) {
    // What is worked out from the old runs goes with them.
    settledRunHeads_.reset();
    finishedReviews_.reset();
    ++runsVersion_;
    write(runs_, std::move(runs), &AppModel::runsChanged);
    updateLastTickets();
}

void AppModel::setReport(std::optional<StatusReport> report) {
    write(report_, std::move(report), &AppModel::reportChanged);
    updateLastTickets();
}

const SettledRunHeads& AppModel::settledRunHeads() const {
    if (!settledRunHeads_) settledRunHeads_.emplace(runs_);
    return *settledRunHeads_;
}

const FinishedReviews& AppModel::finishedReviews(const DryRunReport& report) const {
    const ProjectScope scope = projectScope();
    if (!finishedReviews_ || finishedReviews_->since() != report.generatedAt ||
        finishedReviews_->defaultPath() != scope.defaultPath)
        finishedReviews_.emplace(report, runs_, scope);
    return *finishedReviews_;
}

void AppModel::updateLastTickets() {
    assign(lastTicketByProject_, TicketsSummary::lastTickets(runs_, defaultProjectPath()),
           &AppModel::lastTicketByProjectChanged);
}

void AppModel::dismissProblem(const RunRecord& run) {
    std::set<std::string> kept;
    for (const auto& record : runs_) {
        if (dismissedProblems_.count(record.id)) kept.insert(record.id);
    }
    write(dismissedProblems_, std::move(kept), &AppModel::dismissedProblemsChanged);
    auto withRun = dismissedProblems_;
    withRun.insert(run.id);
    write(dismissedProblems_, std::move(withRun), &AppModel::dismissedProblemsChanged);
    QStringList list; // a std::set is already in ascending byte order
    for (const auto& id : dismissedProblems_) list.append(QString::fromStdString(id));
    services_.defaults->setValue(QStringLiteral("dismissedProblems"), list);
}

// ---- Derived values ----

ProjectScope AppModel::projectScope() const {
    ProjectScope scope;
    scope.defaultPath = defaultProjectPath();
    if (report_) {
        scope.reviewed = report_->reviewedProjectKeys();
        scope.places = report_->projectPlaces;
    }
    return scope;
}

std::string AppModel::gitlabHost() const {
    return report_ ? report_->gitlabHost() : std::string(BotDefaults::gitlabHost());
}

std::string AppModel::defaultProjectPath() const {
    return report_ ? report_->gitlabProjectPath() : std::string(BotDefaults::gitlabProjectPath);
}

BotStatus AppModel::status() const {
    // A start that waits for the state says so, rather than what the agent
    // or a state kept from before would tell.
    if (auto wait = botWait()) return BotStatus::error(*wait);
    // An agent the tool has never been able to tell about is not idle.
    if (!agentLoaded_ && agentProblem_) return BotStatus::error(*agentProblem_);
    // With no state read yet, nothing the state would tell is known: not
    // idle, not stopped, not paused; only an agent known to be off is.
    if (!state_ && stateReadFailed_ && agentLoaded_ != std::optional<bool>(false))
        return BotStatus::error(stateReadProblem());
    const auto scope = projectScope();
    std::optional<UpdateRequirement> update;
    if (state_) update = state_->activeUpdateRequirement(botVersion());
    return BotStatus::derive(agentLoaded_, state_, tickRunning_, limitNotice_, weeklyBudgetNotice_, recentErrors_,
                             clock_, update, reviews_.runningJobs(state_, scope));
}

double AppModel::queueCooldownRemaining() const {
    if (!queueFetchedAt_) return 0;
    const double remaining = queueCooldown - secondsBetween(*queueFetchedAt_, services_.now());
    return remaining < 0 ? 0 : remaining;
}

ManualStart::Gate AppModel::startGate() const {
    std::optional<std::int64_t> concurrency;
    if (report_) concurrency = report_->settings.concurrency;
    return ManualStart::Gate::make(state_, reviews_, concurrency, plan_.pendingStop.has_value(), projectScope());
}

std::optional<bool> AppModel::botWanted() const {
    const QVariant value = services_.defaults->value(QStringLiteral("botWanted"));
    if (!value.isValid()) return std::nullopt;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // The settings file keeps flags as the words "true" and "false".
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true")) return true;
        if (text == QLatin1String("false")) return false;
    }
    return std::nullopt;
}

bool AppModel::botSwitchKnown() const { return agentLoaded_ || !agentProblem_; }

bool AppModel::botSwitchOn() const {
    // While a step towards what the user chose runs or waits, the switch
    // shows the choice: never the opposite for a moment, never a stop the
    // state kept from before a switch-on.
    if (plan_.steering()) return plan_.wantsOn();
    if (plan_.pendingStop) return false;
    // An agent the tool has never been able to tell about: what the user
    // last asked for, so that switching asks for the other.
    if (!botSwitchKnown()) return botWanted().value_or(true);
    return agentLoaded_ != std::optional<bool>(false) && !(state_ && state_->isStopped());
}

std::optional<std::string> AppModel::botWait() const {
    if (plan_.startWaitsForState() && stateReadFailed_) return Labels::startWaitsForState(stateReadProblem());
    return std::nullopt;
}

std::vector<DryRunReport::HumanReviewItem> AppModel::humanReviewItems() const {
    const DryRunReport* newest = DryRunReport::newestOf(queue_, tickQueue_);
    if (!newest) return {};
    static const std::map<std::string, Date> none;
    return DryRunReport::pending(newest->humanReview, state_ ? state_->humanReviewDone : none,
                                 defaultProjectPath());
}

std::string AppModel::stateReadProblem() const {
    return unreadableFileText(lastPathComponent(environment_.paths.stateFile()), stateFile_.reason());
}

bool AppModel::botBusy() const {
    // A state that could not be read may list a job: nothing waiting for the
    // bot to be idle goes ahead on it.
    return stateReadFailed_ || reviews_.botBusy(state_, tickRunning_);
}

std::vector<std::string> AppModel::mergeRequestNames(const std::vector<BotState::InProgressJob>& jobs) const {
    const auto scope = projectScope();
    std::vector<std::string> names;
    names.reserve(jobs.size());
    for (const auto& job : jobs) names.push_back(scope.isolatedMr(job.iid, job.project));
    return names;
}

std::vector<std::string> AppModel::busyMergeRequests() const {
    return mergeRequestNames(reviews_.runningJobs(state_, projectScope()));
}

std::vector<std::string> AppModel::startedElsewhere() const {
    return mergeRequestNames(reviews_.startedElsewhere(state_, projectScope()));
}

std::string AppModel::botVersion() const {
    const std::string file = joinedPath(environment_.repoPath, "package.json");
    if (botVersionCache_ && botVersionCache_->file == file) return botVersionCache_->version;
    std::optional<std::string> version;
    if (const auto text = fileText(file)) version = BotDefaults::packageVersion(*text);
    botVersionCache_ = BotVersion{file, version.value_or(services_.appVersion)};
    return botVersionCache_->version;
}

// ---- Start-up and reading ----

void AppModel::start() {
    loadCachedCatalogs(false);
    forgetBotFiles();
    reload();
    startWatching();
    refreshAgent();
    loadReport();
    periodicTimer_.start();
}

void AppModel::loadCachedCatalogs(bool keeping) {
    for (const Provider provider : allProviders) {
        if (keeping && catalogByProvider_.count(provider)) continue;
        auto catalogs = catalogByProvider_;
        if (auto catalog = ModelCatalog::load(environment_.paths.modelsFile(provider)))
            catalogs[provider] = std::move(*catalog);
        else
            catalogs.erase(provider);
        assign(catalogByProvider_, std::move(catalogs), &AppModel::catalogByProviderChanged);
    }
}

std::optional<BotState> AppModel::withoutGoneJobs(std::optional<BotState> state) const {
    if (!state) return state;
    std::erase_if(state->inProgress, [this](const BotState::InProgressJob& job) {
        return job.pid && services_.probeProcess(*job.pid) == ProcessPresence::gone;
    });
    return state;
}

bool AppModel::tickLockHeld() const {
    return tessaline::tickLockHeld(environment_.paths.tickLock(), services_.probeProcess);
}

void AppModel::reload() {
    const BotPaths& paths = environment_.paths;
    const Date now = services_.now();
    const BotFile::Fault& fault = services_.readFault;
    const FileRead& reads = services_.fileRead;
    using Result = BotFile::Result;

    // Each file stands alone. A read that failed keeps what the last good
    // read of that file at this path gave (with none yet, its empty value);
    // a missing file gives its empty value.
    const auto keeps = [](Result read, const BotFile& file) { return read == Result::failed && file.everRead(); };

    // State. Bytes that are not the bot's state (the bot writes it whole, so
    // they are a file cut short or written by someone else) are a read that
    // failed: what the last good one gave stays, and nothing is decided on it.
    const Result stateRead = stateFile_.readWhole(paths.stateFile(), fault, reads);
    if (stateRead == Result::read) {
        const std::string bytes = stateFile_.takeBytes();
        if (bytes.empty()) {
            stateFile_.markBroken("soubor je prázdný");
        } else if (!isValidUTF8(bytes)) {
            stateFile_.markBroken("obsah není v UTF-8 (bajt " + std::to_string(validUTF8Length(bytes)) + ")");
        } else {
            try {
                const JSONValue json = JSONValue::parse(bytes);
                if (json.isObject())
                    assign(state_, withoutGoneJobs(BotState::parse(json)), &AppModel::stateChanged);
                else
                    stateFile_.markBroken("obsah není objekt JSON");
            } catch (const JSONParseError& error) {
                stateFile_.markBroken("obsah není platný JSON (bajt " + std::to_string(error.offset()) + ")");
            } catch (const std::bad_alloc&) {
                stateFile_.markBroken(Labels::readFailure(std::make_error_code(std::errc::not_enough_memory)));
            } catch (const std::exception& error) {
                stateFile_.markBroken(describe(error));
            }
        }
    }
    if (stateRead == Result::missing || (stateFile_.failed() && !stateFile_.everRead()))
        assign(state_, std::optional<BotState>(), &AppModel::stateChanged);

    // Runs, only when the file changed since its last good read.
    const Result runsRead = runsFile_.readTail(paths.runsFile(), runsTailBytes, fault, reads);
    if (runsRead != Result::unchanged && !keeps(runsRead, runsFile_)) {
        std::vector<RunRecord> runs;
        if (runsRead == Result::read) runs = RunsLog::parse(runsFile_.text());
        if (runs != runs_) setRuns(std::move(runs));
    }

    // Usage.
    const Result usageRead = usageFile_.readTail(paths.usageFile(), usageTailBytes, fault, reads);
    if (usageRead != Result::unchanged && !keeps(usageRead, usageFile_)) {
        std::vector<JSONValue> rows;
        if (usageRead == Result::read) rows = JSONValue::parseLines(usageFile_.text());
        const auto entries = UsageLedger::entries(rows, Provider::claude);
        assign(lastUsage_, entries.empty() ? std::nullopt : std::optional<UsageEntry>(entries.back()),
               &AppModel::lastUsageChanged);
        assign(reviewSpend_, UsageLedger::reviewSpend(entries), &AppModel::reviewSpendChanged);
        assign(usageByProvider_, UsageLedger::latestReadings(rows), &AppModel::usageByProviderChanged);
    }

    // Notices.
    const auto notice = [&](BotFile& file, const std::string& path, std::optional<LimitNotice>& member,
                            Signal signal) {
        const Result read = file.readWhole(path, fault, reads);
        if (keeps(read, file)) return;
        std::optional<LimitNotice> parsed;
        const std::string bytes = file.takeBytes();
        if (read == Result::read && isValidUTF8(bytes)) parsed = LimitNotice::parse(bytes);
        assign(member, std::move(parsed), signal);
    };
    notice(limitNoticeFile_, paths.limitNoticeFile(), limitNotice_, &AppModel::limitNoticeChanged);
    notice(weeklyBudgetNoticeFile_, paths.weeklyBudgetNoticeFile(), weeklyBudgetNotice_,
           &AppModel::weeklyBudgetNoticeChanged);

    // Tick lock.
    assign(tickRunning_, tickLockHeld(), &AppModel::tickRunningChanged);

    // The bot's log. While it cannot be read, the errors of its last good
    // read stay as long as they are recent. A log the agent sends to a
    // device (/dev/null) is no log.
    const Result logRead = logFile_.readTail(environment_.logFile, logTailBytes, fault, reads);
    std::vector<LogRecord> errors;
    if (logRead == Result::read) {
        errors = LogTail::recentErrors(logFile_.text(), now, recentErrorsMaxAge);
    } else if (keeps(logRead, logFile_)) {
        for (const auto& record : recentErrors_)
            if (LogTail::isRecent(record, now, recentErrorsMaxAge)) errors.push_back(record);
    }
    assign(recentErrors_, std::move(errors), &AppModel::recentErrorsChanged);

    // The queue of the bot's own ticks, only when the file changed (as the
    // runs). A broken file, JSON that does not parse or bytes that are not
    // UTF-8, keeps the last queue and says why; so does a read that failed
    // again at its retry.
    const Result queueRead = queueFile_.readWhole(paths.queueFile(), fault, reads);
    if (queueRead == Result::read) {
        const std::string bytes = queueFile_.takeBytes();
        try {
            if (!isValidUTF8(bytes))
                throw JSONParseError("invalid UTF-8", validUTF8Length(bytes));
            auto queue = DryRunReport::parse(bytes);
            assign(tickQueue_, std::optional<DryRunReport>(std::move(queue)), &AppModel::tickQueueChanged);
            assign(tickQueueError_, std::optional<std::string>(), &AppModel::tickQueueErrorChanged);
        } catch (const std::exception& error) {
            assign(tickQueueError_,
                   std::optional<std::string>("queue.json nejde přečíst: " + std::string(describe(error))),
                   &AppModel::tickQueueErrorChanged);
        }
    } else if (queueRead == Result::missing) {
        assign(tickQueue_, std::optional<DryRunReport>(), &AppModel::tickQueueChanged);
        assign(tickQueueError_, std::optional<std::string>(), &AppModel::tickQueueErrorChanged);
    } else if (queueRead == Result::failed) {
        if (!queueFile_.everRead()) {
            assign(tickQueue_, std::optional<DryRunReport>(), &AppModel::tickQueueChanged);
            assign(tickQueueError_, std::optional<std::string>(), &AppModel::tickQueueErrorChanged);
        }
        if (auto problem = queueFile_.problem())
            assign(tickQueueError_, std::optional<std::string>(std::move(problem)), &AppModel::tickQueueErrorChanged);
    }

    // What could not be read twice in a row, in the order read; the log's
    // name is the agent's, from outside.
    std::vector<std::string> problems;
    for (const BotFile* file : {&stateFile_, &runsFile_, &usageFile_, &limitNoticeFile_, &weeklyBudgetNoticeFile_,
                                &logFile_})
        if (file->failureLasts()) problems.push_back(unreadableFileText(isolated(shownFileName(file->name())), file->reason()));
    assign(readErrors_, std::move(problems), &AppModel::readErrorsChanged);

    write(clock_, now, &AppModel::clockChanged);
    // Last of what is read, so that whoever waits on it sees the tick lock
    // and the rest as they are now.
    assign(stateReadFailed_, stateFile_.failed(), &AppModel::stateReadFailedChanged);
    advancePlan();
    detailMayHaveChanged();
    scheduleReread();
}

std::array<BotFile*, 7> AppModel::botFiles() {
    return {&stateFile_, &runsFile_, &usageFile_, &limitNoticeFile_, &weeklyBudgetNoticeFile_, &logFile_,
            &queueFile_};
}

void AppModel::forgetBotFiles() {
    // What was read of the files at other paths says nothing of these.
    for (BotFile* file : botFiles()) {
        // The agent may send its log to a device (/dev/null): then there is no log.
        *file = BotFile(file == &runsFile_ || file == &queueFile_, fileClock_,
                        file == &logFile_ ? BotFile::Device::isNoFile : BotFile::Device::fails);
    }
    rereadTimer_.stop();
    rereadRound_ = 0;
}

void AppModel::scheduleReread() {
    bool failed = false, newlyFailed = false;
    for (const BotFile* file : botFiles()) {
        failed = failed || file->failed();
        newlyFailed = newlyFailed || file->failuresInARow() == 1;
    }
    if (!failed) {
        rereadTimer_.stop();
        rereadRound_ = 0;
        return;
    }
    if (newlyFailed) {
        // A file that has just failed is read again soon, whatever the
        // others have cost so far.
        rereadRound_ = 0;
        if (rereadTimer_.isActive() && rereadTimer_.remainingTime() > rereadFirstDelayMs) rereadTimer_.stop();
    }
    // A reload that comes first meanwhile (the bot wrote, an action) does not
    // put the planned one off.
    if (rereadTimer_.isActive()) return;
    const int delay = std::min(rereadFirstDelayMs << std::min(rereadRound_, 8), periodicIntervalSeconds * 1000);
    ++rereadRound_;
    rereadTimer_.start(delay);
}

// ---- Watching ----

void AppModel::startWatching() {
    watcher_.reset();
    std::vector<std::string> folders;
    for (const auto* folder : {&environment_.paths.stateDir, &environment_.paths.configDir,
                               &environment_.paths.launchAgentsDir}) {
        struct stat info {};
        if (::stat(folder->c_str(), &info) == 0 && S_ISDIR(info.st_mode)) folders.push_back(*folder);
    }
    ChangeFilter filter{environment_.paths, "/" + std::string(lastPathComponent(environment_.paths.configFile())),
                        "/" + std::string(lastPathComponent(environment_.plistPath))};
    pendingChanges_ = std::make_shared<PendingChanges>();
    if (folders.empty() || !services_.watchFolders) return;
    // The handler runs on the watcher's thread. The model outlives the
    // watcher (it destroys the watcher first), and a queued call to a model
    // that has gone is dropped by Qt. A drain scheduled before watching
    // started again still does the work its hand-over holds.
    auto pending = pendingChanges_;
    AppModel* model = this;
    watcher_ = services_.watchFolders(folders, [filter, pending, model](const std::vector<std::string>& paths) {
        const WatchedChanges changes = filter.changes(paths);
        if (changes.isEmpty() || !pending->merge(changes).isEmpty()) return;
        QMetaObject::invokeMethod(
            model, [model, pending] { model->drainChanges(*pending); }, Qt::QueuedConnection);
    });
}

void AppModel::drainChanges(PendingChanges& pending) {
    const WatchedChanges changes = pending.take();
    if (changes.contains(WatchedChanges::botFiles)) reload();
    if (changes.contains(WatchedChanges::config)) loadReport();
    if (changes.contains(WatchedChanges::agentPlist)) refreshAgent();
}

void AppModel::refreshAgent() { askAgent(environment_.label); }

void AppModel::refreshAgentIfUnknown() {
    if (agentProblem_) refreshAgent();
}

QCoro::Task<> AppModel::askAgent(std::string label) {
    QPointer<AppModel> self(this);
    // After the loads and unloads asked for before: the answer is theirs.
    TurnQueue::Turn turn = co_await agentLine_.next();
    if (!self) co_return;
    const AgentAnswer answer = co_await agentAnswerNow(std::move(label));
    if (!self) co_return;
    takeAgentAnswer(answer, true);
}

QCoro::Task<AppModel::AgentAnswer> AppModel::agentAnswerNow(std::string label) const {
    const auto ask = services_.agentLoaded;
    AgentAnswer answer;
    if (!ask) co_return answer;
    try {
        answer.loaded = co_await ask(std::move(label));
    } catch (const std::exception& error) {
        answer.loaded = std::nullopt;
        answer.problem = error.what();
    }
    co_return answer;
}

QCoro::Task<std::optional<bool>> AppModel::agentLoadedNow(std::string label) const {
    const AgentAnswer answer = co_await agentAnswerNow(std::move(label));
    co_return answer.loaded;
}

void AppModel::takeAgentAnswer(const AgentAnswer& answer, bool tell) {
    // A tool that cannot tell changes nothing of what it told before: the
    // switch never shows a state it did not confirm. What it has just done
    // and confirmed comes with the answer and stands.
    if (!answer.problem || answer.loaded) assign(agentLoaded_, answer.loaded, &AppModel::agentLoadedChanged);
    std::optional<std::string> problem;
    if (answer.problem) problem = Labels::agentUnknown(*answer.problem);
    const std::optional<std::string> before = agentProblem_;
    assign(agentProblem_, problem, &AppModel::agentLoadedChanged);
    // A problem that lasts is said again only where nothing else is said;
    // it goes with the first answer.
    if (problem && tell && (problem != before || !notice_))
        assign(notice_, problem, &AppModel::noticeChanged);
    else if (!problem && before && notice_ == before)
        assign(notice_, std::optional<std::string>(), &AppModel::noticeChanged);
}

void AppModel::applyAppSettings(const std::string& repoPath, const std::string& nodePath, const std::string& label) {
    auto& defaults = *services_.defaults;
    defaults.setValue(QString::fromUtf8(UserDefaults::repoPathKey.data()), QString::fromStdString(repoPath));
    defaults.setValue(QString::fromUtf8(UserDefaults::nodePathKey.data()), QString::fromStdString(nodePath));
    defaults.setValue(QString::fromUtf8(UserDefaults::agentLabelKey.data()), QString::fromStdString(label));
    write(environment_, BotEnvironment::detect(defaults, services_.bundle), &AppModel::environmentChanged);
    modelCatalogRefreshedAt_.clear();
    providerStatusLoadedAt_.reset();
    setReport(std::nullopt);
    if (reportTask_) {
        reportCancel_.cancel();
        reportTask_.reset();
        reportRequested_ = false;
    }
    start();
}

// ---- The periodic pass ----

void AppModel::forgetGoneJobs() {
    if (state_) assign(state_, withoutGoneJobs(state_), &AppModel::stateChanged);
}

void AppModel::periodicPass() {
    ++periodicPasses_;
    forgetGoneJobs();
    assign(tickRunning_, tickLockHeld(), &AppModel::tickRunningChanged);
    write(clock_, services_.now(), &AppModel::clockChanged);
    if (periodicPasses_ % agentEveryPasses == 0) refreshAgent();
    if (reportError_ && !reportTask_) loadReport();
    advancePlan();
}

// ---- The status report ----

AppModel::ReportLoad AppModel::loadReport() {
    if (reportTask_) {
        reportRequested_ = true;
        return *reportTask_;
    }
    ReportLoad load;
    reportTask_ = load;
    reportCancel_ = CancelToken();
    runReportLoad(environment_, load, reportCancel_);
    return load;
}

QCoro::Task<> AppModel::runReportLoad(BotEnvironment environment, ReportLoad load, CancelToken cancel) {
    QPointer<AppModel> self(this);
    std::optional<StatusReport> report;
    std::optional<std::string> failure;
    try {
        report = co_await BotCLI(environment).status();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self || cancel.isCancelled()) {
        load.finish(std::nullopt);
        co_return;
    }
    if (report) {
        setReport(report);
        assign(reportError_, std::optional<std::string>(), &AppModel::reportErrorChanged);
    } else {
        assign(reportError_, failure, &AppModel::reportErrorChanged);
    }
    reportTask_.reset();
    if (report) {
        const auto statePath = report->statePath();
        if (statePath && *statePath != environment_.paths.stateDir) {
            auto moved = environment_;
            moved.paths.stateDir = *statePath;
            write(environment_, std::move(moved), &AppModel::environmentChanged);
            startWatching();
            forgetBotFiles();
            reload();
            loadCachedCatalogs(true);
        }
    }
    if (reportRequested_) {
        reportRequested_ = false;
        loadReport();
    }
    load.finish(std::move(report));
}

} // namespace tessaline
