/*
 * Builds the bot's command lines, runs them and turns what comes back into typed answers. The
 * members that run something hand a copy of the environment to a coroutine in the unnamed
 * namespace, and these all end in invoke, the one place where a process is started. succeed adds
 * the demand for exit status 0, and parsed adds the reading of standard output on top of that.
 * Commands whose failing exit can still carry an answer, such as notify test, config validate and
 * publish, go to invoke directly and judge the output instead.
 */
#include "control/bot_cli.h"

#include "core/bot_paths.h"
#include "core/text.h"
#include "core/token_mask.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

namespace tessaline {

namespace {

// The values of TESSA_LOG_LEVEL for the child. Only a review runs at info, as its standard error
// is passed on line by line to the caller; the other commands run at warn.
constexpr std::string_view quietLevel = "warn";
constexpr std::string_view reviewLevel = "info";

// Compares the whole ending, so anything but a normal exit with status 0 counts as a failure.
bool succeeded(const ProcessResult& result) {
    return result.ending == ProcessEnding::exited(0);
}

// The error_code overload does not throw: a missing path or one that cannot be examined simply
// answers false.
bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// How every command is run: Node, the checkout's script and the arguments,
// the bot environment with the log level, the checkout as working folder.
// Without the checkout nothing is started: the failure names the folder.
QCoro::Task<ProcessResult> invoke(BotEnvironment environment, std::vector<std::string> arguments,
                                  double timeout, std::string_view logLevel,
                                  std::optional<std::string> input = std::nullopt,
                                  Subprocess::LineCallback onLine = {}, CancelToken cancel = {},
                                  std::optional<std::string> secret = std::nullopt) {
    if (!isFolder(environment.repoPath))
        throw SubprocessError("Složka bota " + environment.repoPath + " neexistuje.");
    // Node takes its first argument as the script, so the script's path goes before the command's
    // own words. It is added only here, which keeps it out of the command texts that callers build
    // for a Failure.
    std::vector<std::string> full;
    full.reserve(arguments.size() + 1);
    full.push_back(joinedPath(environment.repoPath, "bin/tessaline"));
    std::move(arguments.begin(), arguments.end(), std::back_inserter(full));
    auto childEnvironment = environment.processEnvironment({{"TESSA_LOG_LEVEL", std::string(logLevel)}});
    co_return co_await Subprocess::run(environment.nodePath, std::move(full), std::move(childEnvironment),
                                       environment.repoPath, std::move(input), timeout, std::move(onLine),
                                       std::move(cancel), std::move(secret));
}

// A command that must exit with status 0.
QCoro::Task<ProcessResult> succeed(BotEnvironment environment, std::vector<std::string> arguments,
                                   double timeout) {
    // Taken before the arguments are moved into invoke; afterwards the words would be gone and a
    // Failure could not name its command.
    std::string command = BotCLI::commandText(arguments);
    ProcessResult result = co_await invoke(std::move(environment), std::move(arguments), timeout, quietLevel);
    if (!succeeded(result)) throw BotCLI::Failure(std::move(command), std::move(result));
    co_return result;
}

template <typename Report>
QCoro::Task<Report> parsed(BotEnvironment environment, std::vector<std::string> arguments, double timeout) {
    // The ending is checked first, so a parser sees only the output of a run that exited with 0.
    // What Report::parse throws is not turned into a Failure here but reaches the awaiting caller
    // as it is.
    ProcessResult result = co_await succeed(std::move(environment), std::move(arguments), timeout);
    co_return Report::parse(result.stdout);
}

// A reader's refusal of an answer that was not checked by its ending: the
// command's failure, its standard error followed by the reader's reason.
BotCLI::Failure unreadable(std::string command, ProcessResult result, std::string_view reason) {
    // Failure builds its text from the result, so the reason travels at the end of standard error.
    // "x" and the reason "y" become "x\ny"; with an empty standard error the reason stands alone,
    // without a blank first line.
    if (!result.stderr.empty()) result.stderr += "\n";
    result.stderr += reason;
    return BotCLI::Failure(std::move(command), std::move(result));
}

QCoro::Task<NotificationTestReport> notifyTestOf(BotEnvironment environment) {
    std::vector<std::string> arguments{"notify", "test", "--json"};
    // invoke and not succeed: a test that ends with a non-zero status may still print a readable
    // report, and that report is then the answer.
    ProcessResult result =
        co_await invoke(std::move(environment), std::move(arguments), BotCLI::notifyTestTimeout, quietLevel);
    try {
        co_return NotificationTestReport::parse(result.stdout);
    } catch (const JSONParseError&) {
        // Named by the command and told by how it ended, as the bot left it.
        throw BotCLI::Failure("notify test", std::move(result));
    }
}

QCoro::Task<ConfigValidation> validateOf(BotEnvironment environment, std::string configPath) {
    std::vector<std::string> arguments{"config", "validate", "--json", "--config", std::move(configPath)};
    ProcessResult result =
        co_await invoke(std::move(environment), std::move(arguments), BotCLI::validateTimeout, quietLevel);
    try {
        co_return ConfigValidation::parse(result.stdout);
    } catch (const JSONParseError&) {
        // Named by hand, which leaves the flags and the configuration path out of the text shown
        // to the user.
        throw BotCLI::Failure("config validate", std::move(result));
    }
}

QCoro::Task<PublishOutcome> publishOf(BotEnvironment environment, std::int64_t iid,
                                      std::optional<std::string> project) {
    std::vector<std::string> arguments = BotCLI::publishArguments(iid, project);
    std::string command = BotCLI::commandText(arguments);
    ProcessResult result =
        co_await invoke(std::move(environment), std::move(arguments), BotCLI::publishTimeout, quietLevel);
    try {
        // The ending goes to the parser together with the output, so a non-zero status alone is
        // not a Failure here.
        co_return PublishOutcome::parse(result.stdout, result.ending);
    } catch (const PublishOutcome::ParseError& error) {
        throw unreadable(std::move(command), std::move(result), error.description());
    }
}

QCoro::Task<ProcessResult> reviewOf(BotEnvironment environment, std::int64_t iid,
                                    std::optional<std::string> project, bool rereview,
                                    Subprocess::LineCallback onLogLine, CancelToken cancel) {
    // The result is returned whatever the ending, so the caller must look at result.ending to
    // learn whether the review succeeded. A missing checkout still throws.
    co_return co_await invoke(std::move(environment), BotCLI::reviewArguments(iid, project, rereview),
                              BotCLI::reviewTimeout, reviewLevel, std::nullopt, std::move(onLogLine),
                              std::move(cancel));
}

// For commands whose output nobody reads: the result is dropped and a bad ending still surfaces as
// the Failure that succeed throws.
QCoro::Task<void> quiet(BotEnvironment environment, std::vector<std::string> arguments, double timeout) {
    co_await succeed(std::move(environment), std::move(arguments), timeout);
}

// Covers both streams, because a Failure carries the whole result and not just its text.
ProcessResult masked(ProcessResult result, const std::optional<std::string>& token) {
    result.stdout = maskingToken(result.stdout, token);
    result.stderr = maskingToken(result.stderr, token);
    return result;
}

QCoro::Task<std::optional<std::string>> addAccountOf(BotEnvironment environment, AccountRequest request,
                                                     std::optional<std::string> token) {
    std::optional<std::string> input;
    // Only a pasted token is sent on standard input. For any other kind of request the token
    // argument is not sent and the command gets no input from here.
    if (request.token.isPasted()) {
        std::optional<std::string> trimmed = token ? nonBlank(*token) : std::nullopt;
        // Thrown before anything is started. It also guarantees that a pasted request has a token
        // from here on, which the dereference of token further down relies on.
        if (!trimmed) throw SubprocessError("token účtu je prázdný");
        input = *trimmed + "\n";
    }
    std::vector<std::string> arguments = request.arguments();
    std::string command = BotCLI::commandText(arguments);
    // Masked as it comes, before standard error is cut into lines.
    std::optional<std::string> secret = request.token.isPasted() ? nonBlank(*token) : std::nullopt;
    ProcessResult result = co_await invoke(std::move(environment), std::move(arguments),
                                           BotCLI::addAccountTimeout, quietLevel, std::move(input), {}, {},
                                           std::move(secret));
    // Masked before the Failure is built, since its text is composed in the constructor and would
    // not follow a later change to the result.
    if (!succeeded(result)) throw BotCLI::Failure(std::move(command), masked(std::move(result), token));
    co_return BotCLI::lastWord(result.stdout);
}

QCoro::Task<JiraTokenResult> storeJiraTokenOf(BotEnvironment environment, JiraTokenRequest request,
                                              std::string token) {
    std::optional<std::string> trimmed = nonBlank(token);
    if (!trimmed) throw SubprocessError("token je prázdný");
    // trimmed is copied, not moved, because the answer and the failure path below both still need
    // it for masking.
    ProcessResult result = co_await invoke(std::move(environment), request.arguments(),
                                           BotCLI::storeJiraTokenTimeout, quietLevel, *trimmed + "\n", {}, {},
                                           trimmed);
    try {
        // Tried for any ending, so a readable answer from a failed command wins over its exit
        // status. The answer itself is masked too.
        co_return JiraTokenResult::parse(result.stdout).maskingToken(*trimmed);
    } catch (const JSONParseError&) {
        // Not an answer: the problem comes from how the command ended.
    }
    // Reached only when the output was no answer. Masking comes before the line is picked, so the
    // problem text is taken from masked output.
    ProcessResult shown = masked(std::move(result), trimmed);
    std::optional<std::string> line;
    // A bot that exited by itself, with any status, is quoted by its first standard-error line.
    // After another ending, or when there is no such line, the general failure text is used, which
    // names the command and how it ended.
    if (std::holds_alternative<ProcessEnding::Exited>(shown.ending.value)) line = shown.firstStderrLine();
    JiraTokenResult failed;
    failed.problem = line ? *line : shown.failureText("tessaline tickets token");
    co_return failed;
}

} // namespace

// The base class is initialised before the members, so failureText still reads the parameters
// before they are moved from. Inside the list the bare names mean the parameters, not the members
// they hide.
BotCLI::Failure::Failure(std::string command, ProcessResult result)
    : std::runtime_error(result.failureText("tessaline " + command)), command(std::move(command)),
      result(std::move(result)) {}

// Like the other running members this is no coroutine itself: it copies environment into the
// parameters of one and returns its task. As a coroutine it would hold on to this and could read
// environment after the BotCLI value is gone.
QCoro::Task<StatusReport> BotCLI::status() const {
    return parsed<StatusReport>(environment, {"status", "--json"}, statusTimeout);
}

QCoro::Task<DryRunReport> BotCLI::dryRun() const {
    return parsed<DryRunReport>(environment, dryRunCommand().arguments, dryRunTimeout);
}

// Shares dryRunCommand with dryRun, so both run the same words with the same time-out and differ
// only in what they return.
QCoro::Task<ProcessResult> BotCLI::dryRunResult() const {
    return run(dryRunCommand());
}

QCoro::Task<ProviderStatusReport> BotCLI::providerStatus() const {
    return parsed<ProviderStatusReport>(environment, {"provider", "status", "--json"}, providerStatusTimeout);
}

QCoro::Task<ProjectChoices> BotCLI::projects() const {
    return parsed<ProjectChoices>(environment, {"projects", "--json"}, projectsTimeout);
}

QCoro::Task<AccountsReport> BotCLI::accounts() const {
    return parsed<AccountsReport>(environment, {"accounts", "--json"}, accountsTimeout);
}

QCoro::Task<AccountsReport> BotCLI::discoverAccounts() const {
    return parsed<AccountsReport>(environment, {"accounts", "--discover", "--json"}, discoverAccountsTimeout);
}

QCoro::Task<ModelCatalog> BotCLI::models(Provider provider) const {
    return parsed<ModelCatalog>(environment, modelsArguments(provider), modelsTimeout);
}

QCoro::Task<NotificationTestReport> BotCLI::notifyTest() const {
    return notifyTestOf(environment);
}

QCoro::Task<void> BotCLI::pause(std::int64_t minutes) const {
    return quiet(environment, pauseArguments(minutes), pauseTimeout);
}

QCoro::Task<void> BotCLI::humanReviewDone(std::int64_t iid, std::optional<std::string> project) const {
    return quiet(environment, humanReviewDoneArguments(iid, project), humanReviewDoneTimeout);
}

// Both callbacks are optional: by default no log lines are delivered and an empty cancel token is
// passed. The status is left unchecked, unlike in run().
QCoro::Task<ProcessResult> BotCLI::review(std::int64_t iid, std::optional<std::string> project, bool rereview,
                                          Subprocess::LineCallback onLogLine, CancelToken cancel) const {
    return reviewOf(environment, iid, std::move(project), rereview, std::move(onLogLine), std::move(cancel));
}

QCoro::Task<PublishOutcome> BotCLI::publish(std::int64_t iid, std::optional<std::string> project) const {
    return publishOf(environment, iid, std::move(project));
}

QCoro::Task<ConfigValidation> BotCLI::validate(std::string configPath) const {
    return validateOf(environment, std::move(configPath));
}

QCoro::Task<std::optional<std::string>> BotCLI::addAccount(AccountRequest request,
                                                           std::optional<std::string> token) const {
    return addAccountOf(environment, std::move(request), std::move(token));
}

QCoro::Task<JiraTokenResult> BotCLI::storeJiraToken(JiraTokenRequest request, std::string token) const {
    return storeJiraTokenOf(environment, std::move(request), std::move(token));
}

// Throws a Failure unless the command exits with 0, so the returned result is that of a successful
// run.
QCoro::Task<ProcessResult> BotCLI::run(std::vector<std::string> arguments, double timeout) const {
    return succeed(environment, std::move(arguments), timeout);
}

QCoro::Task<ProcessResult> BotCLI::run(PlainCommand command) const {
    return succeed(environment, std::move(command.arguments), command.timeout);
}

// This and the builders below only describe a command; nothing starts until the value is given to
// run().
BotCLI::PlainCommand BotCLI::resumeCommand() {
    return {{"resume"}, 60};
}

BotCLI::PlainCommand BotCLI::stopCommand() {
    return {{"stop"}, 60};
}

BotCLI::PlainCommand BotCLI::startCommand() {
    return {{"start"}, 60};
}

BotCLI::PlainCommand BotCLI::dryRunCommand() {
    return {{"tick", "--dry-run", "--json"}, dryRunTimeout};
}

// For iid 12, project "a/b" and a refresh the words are mr 12 --json --project a/b --refresh, with
// 90 seconds. Without a project the flag is left out altogether instead of being passed with an
// empty value.
BotCLI::PlainCommand BotCLI::mergeRequestCommand(std::int64_t iid, const std::optional<std::string>& project,
                                                 bool refresh) {
    PlainCommand command{{"mr", std::to_string(iid), "--json"}, refresh ? 90.0 : 30.0};
    if (project) {
        command.arguments.push_back("--project");
        command.arguments.push_back(*project);
    }
    if (refresh) command.arguments.push_back("--refresh");
    return command;
}

BotCLI::PlainCommand BotCLI::migrateCommand() {
    return {{"config", "migrate", "--explicit"}, 60};
}

BotCLI::PlainCommand BotCLI::removeAccountCommand(const std::string& id, bool withProjects) {
    return {AccountRequest::removalArguments(id, withProjects), 60};
}

// 90 gives "90m", while 0 and -5 both give "1m". The type is spelled out for std::max because the
// literal 1 is an int and the two arguments would otherwise not match.
std::vector<std::string> BotCLI::pauseArguments(std::int64_t minutes) {
    return {"pause", std::to_string(std::max<std::int64_t>(minutes, 1)) + "m"};
}

std::vector<std::string> BotCLI::humanReviewDoneArguments(std::int64_t iid,
                                                          const std::optional<std::string>& project) {
    std::vector<std::string> arguments{"human-review", "done", std::to_string(iid)};
    if (project) {
        arguments.push_back("--project");
        arguments.push_back(*project);
    }
    return arguments;
}

// The project flag and its value are two separate words, so a project name with spaces stays one
// argument. iid 12 with a rereview and no project gives review 12 --rereview.
std::vector<std::string> BotCLI::reviewArguments(std::int64_t iid, const std::optional<std::string>& project,
                                                 bool rereview) {
    std::vector<std::string> arguments{"review", std::to_string(iid)};
    if (project) {
        arguments.push_back("--project");
        arguments.push_back(*project);
    }
    if (rereview) arguments.push_back("--rereview");
    return arguments;
}

// publishOf also shows these words in its Failure, so a change here changes the message as well.
std::vector<std::string> BotCLI::publishArguments(std::int64_t iid,
                                                  const std::optional<std::string>& project) {
    std::vector<std::string> arguments{"publish", std::to_string(iid)};
    if (project) {
        arguments.push_back("--project");
        arguments.push_back(*project);
    }
    arguments.push_back("--json");
    return arguments;
}

// Any provider other than codex gets the plain command, without a --provider flag.
std::vector<std::string> BotCLI::modelsArguments(Provider provider) {
    if (provider == Provider::codex) return {"models", "--json", "--provider", "codex"};
    return {"models", "--json"};
}

// For display only: nothing is quoted, so an argument containing a space looks like two words and
// the text cannot be split back into arguments.
std::string BotCLI::commandText(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& word : arguments) {
        if (!text.empty()) text += ' ';
        text += word;
    }
    return text;
}

std::optional<std::string> BotCLI::lastWord(std::string_view output) {
    std::string_view line;
    // The bound is inclusive so that from may reach the end; there find gives npos, the line is
    // empty and from moves past the size, ending the loop. Empty lines are skipped: "Added\nid
    // acc1\n\n" leaves the line "id acc1".
    for (std::size_t from = 0; from <= output.size();) {
        std::size_t end = output.find('\n', from);
        if (end == std::string_view::npos) end = output.size();
        if (end > from) line = output.substr(from, end - from);
        from = end + 1;
    }
    std::string_view word;
    // The same walk over spaces: "id acc1" gives "id", then "acc1", and the later one stays.
    // Repeated or trailing spaces yield empty pieces and are passed over.
    for (std::size_t from = 0; from <= line.size();) {
        std::size_t end = line.find(' ', from);
        if (end == std::string_view::npos) end = line.size();
        if (end > from) word = line.substr(from, end - from);
        from = end + 1;
    }
    // Also the case when the last non-empty line holds nothing but spaces; earlier lines are not
    // tried then. A found word is copied, since the view points into the caller's output.
    if (word.empty()) return std::nullopt;
    return std::string(word);
}

} // namespace tessaline
