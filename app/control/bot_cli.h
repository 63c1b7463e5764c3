// The typed face of the bot's command line: each member runs one bot command
// through Subprocess with the bot's Node, script, checkout and environment,
// with the command's own time-out, and turns the outcome into a report, a raw
// result, a short answer or an error.
#pragma once

#include "control/bot_environment.h"
#include "control/process_result.h"
#include "control/subprocess.h"
#include "core/account_request.h"
#include "core/accounts_report.h"
#include "core/cli_reports.h"
#include "core/dry_run_report.h"
#include "core/forge.h"
#include "core/jira_token.h"
#include "core/model_catalog.h"
#include "core/project_choices.h"
#include "core/provider_status.h"
#include "core/publish_outcome.h"
#include "core/status_report.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

class BotCLI {
public:
    // A command that ended otherwise than it must, or whose answer could not
    // be read. what() is "tessaline <command> <ending>[: <stderr tail>]".
    class Failure : public std::runtime_error {
    public:
        Failure(std::string command, ProcessResult result);
        std::string command; // the arguments as shown to the user, without the script
        ProcessResult result;
        std::string description() const { return what(); }
    };

    // A plain command of the model: its arguments after the script and its
    // time-out; run with run().
    struct PlainCommand {
        std::vector<std::string> arguments;
        double timeout = 60;
        bool operator==(const PlainCommand&) const = default;
    };

    // The time-outs, in seconds.
    static constexpr double statusTimeout = 60;
    static constexpr double dryRunTimeout = 300;
    static constexpr double providerStatusTimeout = 90;
    static constexpr double projectsTimeout = 300;
    static constexpr double accountsTimeout = 120;
    static constexpr double discoverAccountsTimeout = 180;
    static constexpr double modelsTimeout = 60;
    static constexpr double notifyTestTimeout = 60;
    static constexpr double pauseTimeout = 60;
    static constexpr double humanReviewDoneTimeout = 60;
    static constexpr double reviewTimeout = 7200;
    static constexpr double publishTimeout = 180;
    static constexpr double validateTimeout = 60;
    static constexpr double addAccountTimeout = 120;
    static constexpr double storeJiraTokenTimeout = 120;

    explicit BotCLI(BotEnvironment environment) : environment(std::move(environment)) {}

    BotEnvironment environment;

    // Every member copies what it needs before it starts, so the BotCLI value
    // may go away while a command runs. Every command runs in the checkout
    // (repoPath): when that folder is missing, none is started and each
    // throws SubprocessError "Složka bota <repoPath> neexistuje.".

    // "status" "--json", 60 s, exit 0.
    QCoro::Task<StatusReport> status() const;
    // "tick" "--dry-run" "--json", 300 s, exit 0.
    QCoro::Task<DryRunReport> dryRun() const;
    // The same command as a plain run: the ProcessResult of a successful run.
    QCoro::Task<ProcessResult> dryRunResult() const;
    // "provider" "status" "--json", 90 s, exit 0.
    QCoro::Task<ProviderStatusReport> providerStatus() const;
    // "projects" "--json", 300 s, exit 0.
    QCoro::Task<ProjectChoices> projects() const;
    // "accounts" "--json", 120 s, exit 0.
    QCoro::Task<AccountsReport> accounts() const;
    // "accounts" "--discover" "--json", 180 s, exit 0.
    QCoro::Task<AccountsReport> discoverAccounts() const;
    // "models" "--json", and "--provider" "codex" for Codex; 60 s, exit 0.
    QCoro::Task<ModelCatalog> models(Provider provider) const;
    // "notify" "test" "--json", 60 s, any ending; an unreadable answer is a
    // Failure named "notify test".
    QCoro::Task<NotificationTestReport> notifyTest() const;
    // "pause" "<minutes>m", the minutes raised to at least 1; 60 s, exit 0.
    QCoro::Task<void> pause(std::int64_t minutes) const;
    // "human-review" "done" iid ["--project" p]; 60 s, exit 0.
    QCoro::Task<void> humanReviewDone(std::int64_t iid, std::optional<std::string> project) const;
    // "review" iid ["--project" p] ["--rereview"]; two hours, log level info,
    // any ending. Every standard-error line goes to onLogLine as it comes.
    QCoro::Task<ProcessResult> review(std::int64_t iid, std::optional<std::string> project, bool rereview,
                                      Subprocess::LineCallback onLogLine = {}, CancelToken cancel = {}) const;
    // "publish" iid ["--project" p] "--json"; 180 s. The answer is read with the
    // ending; an unreadable one is a Failure carrying the reader's reason.
    QCoro::Task<PublishOutcome> publish(std::int64_t iid, std::optional<std::string> project) const;
    // "config" "validate" "--json" "--config" path; 60 s, any ending (the
    // bot's rejection is in the report); an unreadable answer is a Failure
    // named "config validate".
    QCoro::Task<ConfigValidation> validate(std::string configPath) const;
    // The request's arguments, 120 s, exit 0. A pasted token must not be
    // blank ("token účtu je prázdný"); it goes trimmed, with a line feed, on
    // standard input. Failure texts show "***" in its place. Answers the last
    // word of the last non-empty output line: the new account's id.
    QCoro::Task<std::optional<std::string>> addAccount(AccountRequest request,
                                                       std::optional<std::string> token) const;
    // The request's arguments, 120 s, any ending; the token must not be blank
    // ("token je prázdný") and goes trimmed, with a line feed, on standard
    // input. Never throws for a run that ended badly: the result says why.
    QCoro::Task<JiraTokenResult> storeJiraToken(JiraTokenRequest request, std::string token) const;
    // Any arguments after the script, the given time-out, exit 0.
    QCoro::Task<ProcessResult> run(std::vector<std::string> arguments, double timeout) const;
    QCoro::Task<ProcessResult> run(PlainCommand command) const;

    // The plain commands of the model.
    static PlainCommand resumeCommand();
    static PlainCommand stopCommand();
    static PlainCommand startCommand();
    static PlainCommand dryRunCommand();
    // "mr" iid "--json" ["--project" p] ["--refresh"]: 30 s, 90 s with a refresh.
    static PlainCommand mergeRequestCommand(std::int64_t iid, const std::optional<std::string>& project,
                                            bool refresh);
    static PlainCommand migrateCommand();
    static PlainCommand removeAccountCommand(const std::string& id, bool withProjects);

    // "pause" and the minutes followed by "m", at least 1.
    static std::vector<std::string> pauseArguments(std::int64_t minutes);
    static std::vector<std::string> humanReviewDoneArguments(std::int64_t iid,
                                                             const std::optional<std::string>& project);
    static std::vector<std::string> reviewArguments(std::int64_t iid,
                                                    const std::optional<std::string>& project, bool rereview);
    static std::vector<std::string> publishArguments(std::int64_t iid,
                                                     const std::optional<std::string>& project);
    static std::vector<std::string> modelsArguments(Provider provider);
    // The words joined with single spaces, as a Failure shows them.
    static std::string commandText(const std::vector<std::string>& arguments);
    // The last word of the last non-empty line.
    static std::optional<std::string> lastWord(std::string_view output);
};

} // namespace tessaline
