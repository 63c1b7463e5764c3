// The application's one model: every piece of state the views show, read from
// the bot's files and CLI, kept current by watching the bot's folders and by
// a 30-second pass, with every value the views derive from it. Lives on the
// main thread; each published property has a getter, is assigned only when
// its value changes and then emits its own signal and the coarse changed().
#pragma once

#include "control/bot_cli.h"
#include "control/bot_environment.h"
#include "control/cancel_token.h"
#include "core/bot_state.h"
#include "core/bot_status.h"
#include "core/detail_window_state.h"
#include "core/json_value.h"
#include "core/kept_value.h"
#include "core/dry_run_report.h"
#include "core/log_record.h"
#include "core/manual_review.h"
#include "core/model_catalog.h"
#include "core/project_scope.h"
#include "core/provider_status.h"
#include "core/provider_usage.h"
#include "core/run_filter.h"
#include "core/run_record.h"
#include "core/settled_run_heads.h"
#include "core/finished_reviews.h"
#include "core/status_report.h"
#include "core/usage_ledger.h"
#include "model/bot_file.h"
#include "model/bot_plan.h"
#include "model/file_tail.h"
#include "model/model_services.h"
#include "model/shared_result.h"
#include "model/change_filter.h"
#include "model/check_result.h"
#include "core/brief_template.h"
#include "core/forge.h"
#include "core/jira_token.h"
#include "core/subscription_profile.h"
// configuration, projects and accounts
#include "core/account_request.h"
#include "core/accounts_report.h"
#include "core/bot_settings.h"
#include "core/project_choices.h"
#include "core/watched_project.h"
#include "model/turn_queue.h"

#include <QObject>
#include <QTimer>

#include <array>
#include <cstdint>
#include <tuple>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaline {

struct AppModelTestAccess;

class AppModel : public QObject {
    Q_OBJECT

public:
    // A stop that waits until the running reviews have finished.
    using PendingStop = BotPlan::PendingStop;

    using ReportLoad = SharedResult<std::optional<StatusReport>>;

    // Byte limits of the file tails.
    static constexpr std::uint64_t runsTailBytes = 1'048'576;
    static constexpr std::uint64_t usageTailBytes = 262'144;
    static constexpr std::uint64_t logTailBytes = 262'144;
    static constexpr double recentErrorsMaxAge = 900;
    static constexpr int periodicIntervalSeconds = 30;
    static constexpr int agentEveryPasses = 10;
    static constexpr double queueCooldown = 600;
    // The first reread after a failed read, in milliseconds; each next one
    // waits twice as long, up to the periodic pass's interval.
    static constexpr int rereadFirstDelayMs = 1000;

    // Builds the model and starts it: reads the bot's files, watches its
    // folders, asks launchctl, loads the status report and starts the
    // periodic pass. Tests build their own; the shell uses shared().
    explicit AppModel(ModelServices services, QObject* parent = nullptr);
    ~AppModel() override;

    // The shell's one model, made with the system's services on first use.
    static AppModel& shared();
    // What the shell adds to the system's services before the shared model is
    // made: the stop dialog, the quit go-ahead, quitting and the detail
    // window. Has effect only before the first call of shared().
    static void completeSharedServices(std::function<void(ModelServices&)> complete);

    // ---- Published state ----
    const BotEnvironment& environment() const { return environment_; }
    const std::optional<BotState>& state() const { return state_; }
    const std::vector<RunRecord>& runs() const { return runs_; }
    // Counts the changes of runs(): what is worked out from the runs is kept
    // while it stays.
    std::uint64_t runsVersion() const { return runsVersion_; }
    // The settled runs of runs() by the head they reviewed, made at the first
    // question after each change; whether they are made already.
    const SettledRunHeads& settledRunHeads() const;
    bool hasSettledRunHeads() const { return settledRunHeads_.has_value(); }
    // The merge requests with a run of runs() listed after `report` was made,
    // kept while the runs, the report's time and the default project stay.
    // One is kept: the answer holds until the next question about another
    // report or the next change of the runs.
    const FinishedReviews& finishedReviews(const DryRunReport& report) const;
    const std::set<std::string>& dismissedProblems() const { return dismissedProblems_; }
    const std::map<std::string, std::string>& lastTicketByProject() const { return lastTicketByProject_; }
    const std::optional<UsageEntry>& lastUsage() const { return lastUsage_; }
    const ReviewSpend& reviewSpend() const { return reviewSpend_; }
    const std::map<Provider, ProviderUsage>& usageByProvider() const { return usageByProvider_; }
    const std::optional<LimitNotice>& limitNotice() const { return limitNotice_; }
    const std::optional<LimitNotice>& weeklyBudgetNotice() const { return weeklyBudgetNotice_; }
    const std::vector<LogRecord>& recentErrors() const { return recentErrors_; }
    bool tickRunning() const { return tickRunning_; }
    std::optional<bool> agentLoaded() const { return agentLoaded_; }
    // "Stav agenta nejde zjistit: <reason>" while the last question to
    // launchctl got no answer; agentLoaded() keeps what it told before
    // (none when it never told anything).
    const std::optional<std::string>& agentProblem() const { return agentProblem_; }
    const std::optional<StatusReport>& report() const { return report_; }
    const std::optional<std::string>& reportError() const { return reportError_; }
    const std::map<Provider, ModelCatalog>& catalogByProvider() const { return catalogByProvider_; }
    const std::map<Provider, std::string>& catalogErrorByProvider() const { return catalogErrorByProvider_; }
    const std::optional<ProviderStatusReport>& providerStatus() const { return providerStatus_; }
    const std::optional<std::string>& providerStatusError() const { return providerStatusError_; }
    bool codexLoginRunning() const { return codexLoginRunning_; }
    const std::optional<std::string>& codexLoginMessage() const { return codexLoginMessage_; }
    const std::optional<DryRunReport>& queue() const { return queue_; }
    const std::optional<DryRunReport>& tickQueue() const { return tickQueue_; }
    const std::optional<std::string>& tickQueueError() const { return tickQueueError_; }
    // The last read of state.json failed: the state shown is the one read
    // before, and nothing waits on it to find the bot idle.
    bool stateReadFailed() const { return stateReadFailed_; }
    // While the state's last read failed: "state.json nejde přečíst: <reason>".
    std::string stateReadProblem() const;
    // What to do while the state's read fails in a way that does not heal by
    // itself (a folder in its place, no permission); none otherwise.
    std::optional<std::string> stateRemedy() const { return stateFile_.remedy(); }
    // "<file> nejde přečíst: <reason>" for each of the bot's files but the
    // queue whose read failed again at its retry, until a read succeeds; the
    // file's name as shownFileName shortens it, isolated.
    const std::vector<std::string>& readErrors() const { return readErrors_; }
    std::optional<Date> queueFetchedAt() const { return queueFetchedAt_; }
    bool queueLoading() const { return queueLoading_; }
    const std::optional<std::string>& queueError() const { return queueError_; }
    const ManualReviews& reviews() const { return reviews_; }
    std::optional<PendingStop> pendingStop() const { return plan_.pendingStop; }
    // A load or unload of the agent waits for its turn or runs.
    bool toggling() const { return plan_.agentChanges > 0; }
    // What the user asked of the bot and what still waits to get there.
    const BotPlan& plan() const { return plan_; }
    bool checksRunning() const { return checksRunning_; }
    const std::optional<std::string>& notice() const { return notice_; }
    Date clock() const { return clock_; }
    const std::set<std::string>& publishingKeys() const { return publishingKeys_; }
    std::int64_t accountsRevision() const { return accountsRevision_; }

    // ---- Derived values, computed on every read ----
    BotStatus status() const;
    // Seconds until the next manual queue fetch may run, by the wall clock.
    double queueCooldownRemaining() const;
    ManualStart::Gate startGate() const;
    ProjectScope projectScope() const;
    std::string gitlabHost() const;
    std::string defaultProjectPath() const;
    bool botSwitchOn() const;
    // What the bot waits for before it does what the user chose, said for
    // the switch and the status line; none when nothing waits that way.
    std::optional<std::string> botWait() const;
    // Whether the tool has told whether the agent is loaded, or nothing
    // says it cannot.
    bool botSwitchKnown() const;
    std::vector<DryRunReport::HumanReviewItem> humanReviewItems() const;
    bool botBusy() const;
    std::vector<std::string> busyMergeRequests() const;
    std::vector<std::string> startedElsewhere() const;
    // The application's own user defaults (the views' stored choices too).
    QSettings& defaults() const { return *services_.defaults; }
    // The application's own version.
    const std::string& version() const { return services_.appVersion; }
    // The bot's version from its package.json, read once per checkout path.
    std::string botVersion() const;

    // Remembers a problem run as dismissed (and forgets dismissed runs that
    // are no longer in `runs`).
    void dismissProblem(const RunRecord& run);

    // ---- Reading and watching ----
    // Reads the bot's files into the published state.
    void reload();
    // Asks launchctl whether the agent is loaded; the answer arrives later.
    void refreshAgent();
    // The same when the tool could not tell at its last answer: the user
    // looks at the switch (the popover opens) and may have mended the cause.
    void refreshAgentIfUnknown();
    // Stores the application's own paths and starts again with them.
    void applyAppSettings(const std::string& repoPath, const std::string& nodePath, const std::string& label);
    // The status load: the running one when there is one (and one more load
    // follows it), else a new one. Awaiting it gives the new report, or none
    // when the load failed or was cancelled.
    ReportLoad loadReport();

    // The text of the last bytes of a file (see fileTail).
    static std::optional<std::string> tail(const std::string& path, std::uint64_t bytes) {
        return fileTail(path, bytes);
    }

signals:
    void changed();
    void environmentChanged();
    void stateChanged();
    void runsChanged();
    void dismissedProblemsChanged();
    void lastTicketByProjectChanged();
    void lastUsageChanged();
    void reviewSpendChanged();
    void usageByProviderChanged();
    void limitNoticeChanged();
    void weeklyBudgetNoticeChanged();
    void recentErrorsChanged();
    void tickRunningChanged();
    void agentLoadedChanged();
    void reportChanged();
    void reportErrorChanged();
    void catalogByProviderChanged();
    void catalogErrorByProviderChanged();
    void providerStatusChanged();
    void providerStatusErrorChanged();
    void codexLoginRunningChanged();
    void codexLoginMessageChanged();
    void queueChanged();
    void tickQueueChanged();
    void tickQueueErrorChanged();
    void stateReadFailedChanged();
    void readErrorsChanged();
    void queueFetchedAtChanged();
    void queueLoadingChanged();
    void queueErrorChanged();
    void reviewsChanged();
    void pendingStopChanged();
    void togglingChanged();
    void checksRunningChanged();
    void noticeChanged();
    void clockChanged();
    void publishingKeysChanged();
    void accountsRevisionChanged();

private:
    friend struct AppModelTestAccess;
    using Signal = void (AppModel::*)();

    // Writes the value when it differs; then tells the observers.
    template <class T, class U> bool assign(T& member, U&& value, Signal signal) {
        if (member == value) return false;
        member = std::forward<U>(value);
        publish(signal);
        return true;
    }
    // Writes without comparing.
    template <class T, class U> void write(T& member, U&& value, Signal signal) {
        member = std::forward<U>(value);
        publish(signal);
    }
    void publish(Signal signal);

    void setRuns(std::vector<RunRecord> runs);
    void setReport(std::optional<StatusReport> report);
    void updateLastTickets();

    void start();
    void loadCachedCatalogs(bool keeping);
    void startWatching();
    void drainChanges(PendingChanges& pending);
    void periodicPass();
    // A tick asked for while one ran is asked for again once none runs.
    void requestPendingTick();
    // While a read of the bot's files fails, they are read again by
    // themselves: soon at first, then less often, at last once a pass.
    void scheduleReread();
    std::array<BotFile*, 7> botFiles();
    // Starts the files' reads afresh: their paths changed.
    void forgetBotFiles();
    bool tickLockHeld() const;
    void finishStopIfIdle();
    // Moves every step of the plan whose wait is over: a pending stop with
    // nothing running, a start or a stop that waited for the state to read,
    // a pending tick.
    void advancePlan();
    // Lets a relaunch that waits go ahead when the bot is idle; called on
    // every change of what makes the bot busy.
    void relaunchIfIdle();
    // Drops jobs whose process is gone.
    std::optional<BotState> withoutGoneJobs(std::optional<BotState> state) const;
    // The state shown without the jobs whose process has ended: asked before
    // a question names what runs, as the periodic pass does.
    void forgetGoneJobs();
    std::vector<std::string> mergeRequestNames(const std::vector<BotState::InProgressJob>& jobs) const;
    std::optional<bool> botWanted() const;

    QCoro::Task<> runReportLoad(BotEnvironment environment, ReportLoad load, CancelToken cancel);
    QCoro::Task<> askAgent(std::string label);
    // What launchctl told of the agent: loaded or not, or why it could not
    // tell (the reason: none when nothing is known of it).
    struct AgentAnswer {
        std::optional<bool> loaded;
        std::optional<std::string> problem;
    };
    // launchctl's answer whether the agent is loaded. Touches the model only
    // before it suspends.
    QCoro::Task<AgentAnswer> agentAnswerNow(std::string label) const;
    // The same, none when it cannot tell.
    QCoro::Task<std::optional<bool>> agentLoadedNow(std::string label) const;
    // Shows an answer: agentLoaded, or with a problem agentProblem and with
    // `tell` the problem as the notice (a lasting one only over no other
    // notice); an answer again ends both.
    void takeAgentAnswer(const AgentAnswer& answer, bool tell);
    QCoro::Task<> completePendingStop(PendingStop stop);
    // How a switch-off ended: done, failed (the notice and unloadFailure say
    // why), or given way to a switch-on the user chose meanwhile.
    enum class StopOutcome { done, failed, overtaken };
    QCoro::Task<StopOutcome> stopNow(bool liftingStop);
    QCoro::Task<> switchAgentOff(bool liftingStop);

    // ==== Switching, pausing, stopping and quitting; the queue and manual
    // ==== reviews; opening things (app_model_switching.cpp, app_model_reviews.cpp,
    // ==== app_model_opening.cpp)
public:
    // The application's answer to a request to quit: at once, not now, or
    // later (once the model calls ModelServices::proceedWithQuit).
    enum class TerminateReply { terminateNow, terminateCancel, terminateLater };

    // What the test notification gives back: the text to show and whether it
    // tells of a failure.
    struct TestNotificationResult {
        std::string text;
        bool isError = false;
        bool operator==(const TestNotificationResult&) const = default;
    };

    // The action words of the failure notices.
    static constexpr const char* pauseAction = "Pauza";
    static constexpr const char* resumeAction = "Pokračování";
    static constexpr const char* humanReviewDoneAction = "Označení za vyřízené";
    static constexpr const char* stopAction = "Zastavení";
    static constexpr const char* switchOnAction = "Zapnutí";
    static constexpr const char* switchOffAction = "Vypnutí";

    // Pauses the bot for so many hours (whole minutes, at least one).
    QCoro::Task<> pause(double hours);
    // Pauses the bot until 08:00 of the next calendar day.
    QCoro::Task<> pauseUntilTomorrow();
    QCoro::Task<> resume();
    QCoro::Task<> markHumanReviewDone(DryRunReport::HumanReviewItem item);
    // The header switch: on switches the bot on; off asks first while
    // reviews run.
    QCoro::Task<> switchBot(bool on);
    // Carries out a pending stop (or quit) at once.
    QCoro::Task<> stopPendingNow();
    // Brings the bot to the wanted state when the application has started.
    QCoro::Task<> startBotWithApp();
    // Adds the application to, or removes it from, the programs started at
    // login; the failure text, none on success.
    std::optional<std::string> setLaunchAtLogin(bool on);
    // Whether the application is started at login now.
    bool launchAtLogin() const;

    // Answers a request to quit; may ask the stop question (modal).
    TerminateReply terminateReply();
    // The computer is powering off: quitting waits for nothing. A quit
    // whose switch-off failed is told once by a desktop notification.
    void setSessionEnding();
    // Lets the update install once the bot is idle (at once when it is).
    void relaunchWhenIdle(std::function<void()> relaunch);
    // Drops a relaunch that waits.
    void dropRelaunch();

    // Fetches the bot's queue now; without `force` only once the cool-down
    // has passed.
    QCoro::Task<> fetchQueue(bool force);
    // Starts a manual review of a merge request when the start gate allows it.
    void startReview(std::int64_t iid, std::optional<std::string> project, bool rereview);
    // Starts reviews of the user's own merge requests that want one, as many
    // as there are free slots.
    void startOwnReviews();
    // Removes a finished manual review from the list.
    void dismissReview(const UUID& run);

    // Opens the merge request's page in the web browser.
    void openMergeRequest(std::int64_t iid, std::optional<std::string> project);
    // Shows the run's archive selected in the file manager.
    void openArchive(const RunRecord& run);
    // Opens the folder of run archives.
    void openArchiveRoot();
    // Opens the bot's log.
    void openLog();
    // Has the bot send a test notification.
    QCoro::Task<TestNotificationResult> sendTestNotification();

private:
    // Asks the bot for a tick now, or remembers to when one cannot start.
    void requestTick();
    // Loads the agent (and starts a stopped bot) at its turn, while the user
    // still wants the bot on.
    QCoro::Task<> enableBot();
    void offerLaunchAtLogin();
    QCoro::Task<> stopAfterRunning(PendingStop kind);
    // The bot's "stop" of the pending stop, at its turn.
    QCoro::Task<> sendStop();
    // The user's choice: recorded, and what the application was about to do
    // on its own gives way.
    void choose(BotPlan::Intent intent);
    void setPendingStop(std::optional<PendingStop> stop);
    void beginAgentChange();
    void endAgentChange();
    // The second half of starting with the application, once the state reads.
    QCoro::Task<> continueStartWithApp();
    // A quit whose switch-off failed: asks whether to try again, quit the
    // application alone or stay.
    QCoro::Task<> askAfterFailedUnload();
    // The bot carries a stop mark (as the state last read tells).
    bool botStopMarked() const;
    // Cancels every manual review the application runs.
    void cancelReviews();
    // `done`: whether the agent is loaded once the body succeeded. The
    // failure's text, none when the body succeeded. Runs in the caller's
    // turn of the command line.
    QCoro::Task<std::optional<std::string>> changeAgent(std::string action, std::function<QCoro::Task<>()> body,
                                                        bool done);
    // After a switch-on made while the state could not be read: once it
    // reads, a bot it shows stopped is started, unless the user chose
    // otherwise meanwhile.
    QCoro::Task<> startAfterStateReads();
    // Runs one simple bot command; true when it succeeded. Sets or clears the
    // notice and reloads either way.
    QCoro::Task<bool> runBotAction(std::string action, BotCLI::PlainCommand command);
    // The agent's property list runs this application's bot.
    bool agentRunsOurBot() const;
    QCoro::Task<> kickTick(std::string label);
    TerminateReply stopThenQuit();
    QCoro::Task<> stopAndProceed();
    // Ends every child process still running, then lets the quit go ahead.
    QCoro::Task<> endChildrenAndProceed();
    // Waits until every review task has ended.
    QCoro::Task<> reviewTasksEnded();
    QCoro::Task<> runReview(BotEnvironment environment, std::int64_t iid, std::optional<std::string> project,
                            bool rereview, UUID run, ProjectScope scope, CancelToken cancel);
    void appendReviewLine(const std::string& line, const UUID& run);
    void finishReview(const UUID& run, std::string summary);
    // Hands a path or address to the desktop; what goes wrong becomes the notice.
    enum class Opening { page, reveal, folder, log };
    QCoro::Task<> openOnDesktop(Opening what, std::string target);

    // One cancellation per running manual review.
    std::map<UUID, CancelToken> reviewTasks_;

signals:
    // Every manual review task has ended.
    void reviewTasksDrained();
    // ==== end of switching, reviews and opening

    // ==== The merge-request detail model, publishing and the run log
    // ==== (app_model_detail.cpp, app_model_publish.cpp, app_model_problems.cpp)
public:
    // The detail window's content size and the smallest it may be resized to.
    static constexpr ModelServices::WindowResizing detailWindowResizing{600, 760, 480, 420};
    // The detail window reads its merge request again this long (seconds)
    // after the last change of the bot's files that concerns it.
    static constexpr double detailReloadDelay = 0.7;

    // The detail window's state: the merge request shown, its last detail,
    // the last error, the selected run and the last publish banner. Closing
    // the window keeps it.
    const std::optional<MergeRequestDetailState>& detail() const { return detail_; }

    // The problem runs the problems section lists, newest first: failed or
    // held runs that nobody dismissed and that no running job reviews again.
    std::vector<RunRecord> reviewProblems() const;

    // Shows the merge request in the detail window (one window for all) and
    // reads it; the state stays when the same merge request is shown already.
    void openDetail(std::int64_t iid, std::optional<std::string> project, bool activate);
    // "Obnovit": asks the bot to read the merge request from the forge now.
    void refreshDetail();
    // "Zkusit znovu": clears the error and reads the merge request again.
    void retryDetail();
    // Picks a run of the history; none picks the pane's default run.
    void selectDetailRun(std::optional<std::string> runId);
    // Why the review button is disabled; none when a review may start.
    std::optional<ManualStart::Blocker> detailStartBlocker() const;
    // "Zrecenzovat" / "Zrecenzovat znovu": a manual review of the shown merge request.
    void reviewShownMergeRequest();

    // The publish button of a run of the shown merge request; none when the
    // run cannot be sent.
    std::optional<PublishOffer> publishOffer(const MergeRequestRun& run) const;
    // A publish of the shown merge request runs.
    bool detailPublishing() const;
    // The dialog before sending a run.
    std::optional<PublishConfirmation> publishConfirmation(const MergeRequestRun& run) const;
    // Sends the archived review of a run of the shown merge request; returns
    // at once, the banner arrives in the detail state.
    void publishShownRun(const std::string& runId);
    // Opens the shown merge request's page in the web browser.
    void openShownMergeRequestInBrowser();
    // The bot's log records of one run, oldest first, at most 1000; read off
    // the main thread from the last 8 MiB of the log. Cancelling the token
    // (the log sheet closed) ends the read before it scans. Never fails.
    QCoro::Task<std::vector<LogRecord>> runLog(const MergeRequestRun& run, CancelToken cancel = {});
    // Opens a link of a review text in the browser: http, https and mailto
    // addresses only; anything else is ignored.
    void openReviewLink(const std::string& address);
    // The wall clock and the user's calendar, for the windows' time texts.
    Date now() const { return services_.now(); }
    Calendar calendar() const { return services_.calendar(); }

signals:
    void detailChanged();

private:
    friend struct DetailTestAccess;
    // Refreshes the detail window when what it shows may have changed.
    void detailMayHaveChanged();
    bool isShownInDetail(std::int64_t iid, const std::optional<std::string>& project) const;
    void retitleDetailWindow();
    void requestDetailLoad(bool refresh);
    QCoro::Task<> runDetailLoads();
    // "<project>!<iid>", the default project's path standing in for none.
    std::string mergeRequestKey(const MergeRequestRef& ref) const;
    // The project passed to the bot: the default project's path when several
    // projects are reviewed, else the ref's own (none for the default one).
    std::optional<std::string> cliProject(const MergeRequestRef& ref) const;
    // Changes the detail state through a copy, assigned when it differs.
    template <class Change> void changeDetail(Change&& change) {
        if (!detail_) return;
        auto copy = *detail_;
        change(copy);
        assign(detail_, std::optional<MergeRequestDetailState>(std::move(copy)), &AppModel::detailChanged);
    }
    QCoro::Task<> runPublish(MergeRequestRef ref, std::optional<std::string> project, std::string runId,
                             std::string key, std::optional<std::string> forge, BotEnvironment environment);

    std::optional<MergeRequestDetailState> detail_;
    std::optional<DetailWatch> detailWatch_;
    std::map<std::string, Date> detailRefreshAttempts_;
    bool detailLoading_ = false;
    std::optional<bool> detailPending_;
    bool detailAutoRefresh_ = false;
    QTimer* detailReloadTimer_ = nullptr; // the debounce of detailMayHaveChanged, made on first use
    // ==== end of detail

    // ==== Writing the bot's configuration, projects and accounts
    // ==== (app_model_config.cpp, app_model_projects.cpp)
public:
    // How long the projects report is kept, in seconds.
    static constexpr double projectChoicesMaxAge = 600;

    // The current config.json as a document ({} when the file is missing).
    // Throws when the file exists but cannot be read, is not UTF-8, is not
    // JSON or is not an object; the error's text does not name the file.
    JSONValue configDocument() const;
    // Writes config.json through the bot's validation; the problems, none
    // when the new file is in place. Writes take turns, one after another.
    QCoro::Task<std::vector<std::string>> writeConfig(std::function<JSONValue(const JSONValue&)> transform);
    // Writes the settings that differ from `original`, nothing else.
    QCoro::Task<std::vector<std::string>> saveSettings(BotSettings settings, BotSettings original);
    // Changes the report's settings in place and saves what changed; a failure
    // goes to the notice.
    QCoro::Task<> updateSettings(std::function<void(BotSettings&)> change);

    // The projects the bot can see, from a cache of 600 s unless fresh;
    // throws the command's or the reader's error.
    QCoro::Task<ProjectChoices> loadProjectChoices(bool fresh);
    // Saves the watched projects, migrating an old-shape configuration first
    // when its set of projects changes; the problems, none when saved.
    QCoro::Task<std::vector<std::string>> saveProjects(std::vector<WatchedProject> watched);
    // Adds a forge account; a pasted token goes on the bot's standard input
    // only. The error text (the token masked), none when added.
    QCoro::Task<std::optional<std::string>> addAccount(AccountRequest request, std::optional<std::string> token);
    // Removes an account, with the projects that use it when asked; the error
    // text, none when removed.
    QCoro::Task<std::optional<std::string>> removeAccount(std::string id, bool withProjects);
    // Adds a login found on this machine, then runs the onboarding checks again.
    QCoro::Task<> addLogin(AccountsReport::Login login);

private:
    // Writes a text file readable by its owner only.
    static void writePrivately(const std::string& text, const std::string& path);
    // Turns a list of problems into the notice line.
    void announce(const std::string& action, const std::vector<std::string>& problems);
    // The write itself; the caller holds the turn of configWrites_.
    QCoro::Task<std::vector<std::string>> writeConfigInTurn(std::function<JSONValue(const JSONValue&)> transform);
    // How a write of config.json ended: its problems, or that it was to make
    // the first configuration and one was there already.
    struct ConfigWriteOutcome {
        std::vector<std::string> problems;
        bool foundExisting = false;
    };
    // The write in its turn. Unless `replacing`, an existing config.json is
    // never replaced: one there when the turn comes, or put there while the
    // bot validates, ends the write with foundExisting and nothing changed.
    QCoro::Task<ConfigWriteOutcome> writeConfigFile(std::function<JSONValue(const JSONValue&)> transform,
                                                    bool replacing);
    // Writes `document` as the first configuration, in its turn; absent when
    // a configuration exists already.
    QCoro::Task<std::optional<std::vector<std::string>>> writeFirstConfig(JSONValue document);
    // After an account was added or removed.
    void accountsDidChange();

    struct StoredProjectChoices {
        ProjectChoices choices;
        Date at;
    };
    // The last projects report and when it came; forgotten when accounts change.
    std::optional<StoredProjectChoices> projectChoices_;
    // Everything that writes config.json goes through this one queue.
    TurnQueue configWrites_;
    // ==== end of configuration

    // ==== Model catalogs, provider status, set-up actions and the
    // ==== onboarding checks (app_model_catalogs.cpp, app_model_setup.cpp)
public:
    // -- Model catalogs and provider status --
    // The provider's catalog (from the cache file or the last refresh).
    std::optional<ModelCatalog> catalog(Provider provider) const;
    // The failure of the provider's last catalog refresh.
    std::optional<std::string> catalogError(Provider provider) const;
    // The catalogs there are, Claude's first.
    std::vector<ModelCatalog> modelCatalogs() const;
    // Refreshes one provider's catalog unless it was refreshed well within
    // the last 300 s; one refresh per provider at a time.
    void refreshModelCatalogIfNeeded(Provider provider);
    // `provider status --json` now; throws the failure (also kept in
    // providerStatusError).
    QCoro::Task<ProviderStatusReport> fetchProviderStatus();
    // Fetches the provider status unless a fetch runs or one succeeded within
    // the last 120 s.
    void refreshProviderStatusIfNeeded();
    // The settings' one-line warning about Codex, if any.
    std::optional<std::string> codexWarning() const;
    // Runs `codex login` for the bot's Codex home, then checks Codex again.
    QCoro::Task<> loginCodex();
    // Runs the Codex check again and replaces its row of the checks.
    QCoro::Task<> refreshCodexCheck();

    // -- Set-up actions and the onboarding checks --
    static constexpr double modelCatalogMaxAge = 300;
    static constexpr double providerStatusMaxAge = 120;
    static constexpr double codexLoginTimeout = 600;

    // What saveLinearKey did: the key's file and the failure line, if any.
    struct LinearKeySave {
        std::string file;
        std::optional<std::string> problem;
        bool operator==(const LinearKeySave&) const = default;
    };

    const std::vector<CheckResult>& checks() const { return checks_; }
    // Runs the onboarding checks and publishes their results.
    QCoro::Task<> runChecks();
    // Opens the forge's token page for the host in the web browser.
    void openTokenPage(Forge forge, const std::string& host);
    // Opens Atlassian's API-token page.
    void openJiraTokenPage();
    // Hands a Jira token to the bot on standard input.
    QCoro::Task<JiraTokenResult> storeJiraToken(JiraTokenRequest request, std::string token);
    // Stores a project's Linear key in linear-keys/<project key>, owner-only.
    LinearKeySave saveLinearKey(const std::string& key, const std::string& project);
    // The bot's folder of custom briefs.
    std::string briefsDir() const;
    // The checkout's brief, the custom one; absent when it cannot be read.
    std::optional<std::string> defaultBrief(const BriefTemplate::Brief& brief) const;
    std::optional<std::string> customBrief(const BriefTemplate::Brief& brief) const;
    // Saves a custom brief; the failure line, none when saved.
    std::optional<std::string> saveBrief(const BriefTemplate::Brief& brief, const std::string& text);
    // Removes the custom brief; the failure line, none when removed.
    std::optional<std::string> resetBrief(const BriefTemplate::Brief& brief);
    // The checkout's subscription profiles.
    ProfileLibrary profiles() const;
    // Where the bot reads the Claude token.
    std::string claudeTokenFile() const;
    // Creates config.json from the checkout's example in the given mode with
    // the profile applied (never over an existing file), then checks again.
    QCoro::Task<> createConfig(std::string mode, SubscriptionProfile profile);
    // Stores a token in the file, owner-only, then checks again.
    QCoro::Task<> saveToken(std::string token, std::string path);
    // Runs the shell command in a terminal window with the bot's search path.
    void runInTerminal(const std::string& command);
    // Wants the bot on, switches it on, offers launch at login, checks again.
    QCoro::Task<> installLaunchAgent();

signals:
    void checksChanged();

private:
    friend struct SetupTestAccess;
    QCoro::Task<> refreshModelCatalog(Provider provider, BotEnvironment environment, std::string cachePath);
    QCoro::Task<> fetchProviderStatusQuietly();
    QCoro::Task<> openPage(std::string address);
    QCoro::Task<> openTerminal(std::string searchPath, std::string command);

    std::vector<CheckResult> checks_;
    std::set<Provider> refreshingModels_;
    bool providerStatusTask_ = false; // a throttled fetch runs
    // ==== end of catalogs, set-up and checks

private:
    ModelServices services_;

    BotEnvironment environment_;
    std::optional<BotState> state_;
    std::vector<RunRecord> runs_;
    std::uint64_t runsVersion_ = 0;
    mutable std::optional<SettledRunHeads> settledRunHeads_;
    mutable std::optional<FinishedReviews> finishedReviews_;
    // The open problems of runs_, by the runs' version, the dismissed runs,
    // the running jobs, the projects and the week's span.
    mutable KeptValue<std::tuple<std::uint64_t, std::set<std::string>, std::vector<BotState::InProgressJob>,
                                 ProjectScope, std::optional<DateSpan>>,
                      std::vector<RunRecord>>
        openProblems_;
    std::set<std::string> dismissedProblems_;
    std::map<std::string, std::string> lastTicketByProject_;
    std::optional<UsageEntry> lastUsage_;
    ReviewSpend reviewSpend_;
    std::map<Provider, ProviderUsage> usageByProvider_;
    std::optional<LimitNotice> limitNotice_;
    std::optional<LimitNotice> weeklyBudgetNotice_;
    std::vector<LogRecord> recentErrors_;
    bool tickRunning_ = false;
    std::optional<bool> agentLoaded_;
    std::optional<std::string> agentProblem_;
    std::optional<StatusReport> report_;
    std::optional<std::string> reportError_;
    std::map<Provider, ModelCatalog> catalogByProvider_;
    std::map<Provider, std::string> catalogErrorByProvider_;
    std::optional<ProviderStatusReport> providerStatus_;
    std::optional<std::string> providerStatusError_;
    bool codexLoginRunning_ = false;
    std::optional<std::string> codexLoginMessage_;
    std::optional<DryRunReport> queue_;
    std::optional<DryRunReport> tickQueue_;
    std::optional<std::string> tickQueueError_;
    bool stateReadFailed_ = false;
    std::vector<std::string> readErrors_;
    std::optional<Date> queueFetchedAt_;
    bool queueLoading_ = false;
    std::optional<std::string> queueError_;
    ManualReviews reviews_;
    // The user's choice and the steps that wait for it; the commands to the
    // agent and the bot's start and stop, one at a time.
    BotPlan plan_;
    TurnQueue agentLine_;
    // Finished when the start with the application has ended.
    SharedResult<bool> launchEnded_;
    bool checksRunning_ = false;
    std::optional<std::string> notice_;
    Date clock_;
    std::set<std::string> publishingKeys_;
    std::int64_t accountsRevision_ = 0;

    // Plain state: observers are not told of it.
    // The bot's files; runs.jsonl and queue.json are read only when they
    // changed since their last good read. The growing files' tails are read
    // into storage kept for the model's life.
    BotFile stateFile_;
    BotFile runsFile_{true};
    BotFile usageFile_;
    BotFile limitNoticeFile_;
    BotFile weeklyBudgetNoticeFile_;
    BotFile logFile_{false, realTimeNanoseconds, BotFile::Device::isNoFile};
    BotFile queueFile_{true};
    FileChangeCheck::Clock fileClock_ = realTimeNanoseconds; // what the stamps are checked with
    QTimer rereadTimer_;
    int rereadRound_ = 0;
    struct BotVersion {
        std::string file;
        std::string version;
    };
    mutable std::optional<BotVersion> botVersionCache_;
    std::unique_ptr<FolderWatch> watcher_;
    std::shared_ptr<PendingChanges> pendingChanges_;
    QTimer periodicTimer_;
    std::int64_t periodicPasses_ = 0;
    std::optional<ReportLoad> reportTask_;
    CancelToken reportCancel_;
    bool reportRequested_ = false;
    std::map<Provider, Date> modelCatalogRefreshedAt_;
    std::optional<Date> providerStatusLoadedAt_;
    bool sessionEnding_ = false;
};

} // namespace tessaline
