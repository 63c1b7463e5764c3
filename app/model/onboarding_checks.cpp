/*
 * Examines the bot's surroundings and turns each finding into a state, a detail, a hint and, where
 * one applies, a fix to offer. run() starts eight independent checks together and then collects
 * them in a fixed order, so the list looks the same whichever finishes first. Errors thrown by the
 * tools and sources are caught close to the call and become part of an outcome, so one broken tool
 * does not cost the user the other results. The ids and the kinds of fix chosen here steer
 * planOnboarding, which picks the extra fields of a row by them. Beyond one constant hint text,
 * nothing is kept between passes.
 */
#include "model/onboarding_checks.h"

#include "control/subprocess.h"
#include "core/accounts_readiness.h"
#include "core/bot_defaults.h"
#include "core/bot_paths.h"
#include "core/labels_status.h"
#include "core/launch_agent_plist.h"
#include "core/text.h"
#include "model/setup_files.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <unistd.h>

namespace tessaline::OnboardingChecks {

namespace {

using State = CheckResult::State;
using Action = CheckResult::Action;
using Outcome = CheckResult::Outcome;

// Fills the parts common to every check. Found logins and the secondary action stay at their
// defaults; checkAccounts and checkCodex set them afterwards.
Outcome make(State state, std::string detail, std::string hint, std::optional<Action> action = std::nullopt) {
    Outcome outcome;
    outcome.state = state;
    outcome.detail = std::move(detail);
    outcome.hint = std::move(hint);
    outcome.action = std::move(action);
    return outcome;
}

// The error_code overload makes a missing path or a forbidden folder give false instead of an
// exception. Links are followed, and a folder does not count as a file.
bool isReadableFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), R_OK) == 0;
}

// The path lies at or below the folder.
bool isInside(std::string_view path, std::string_view folder) {
    // Trailing slashes would spoil the boundary test below; a lone "/" is kept, as it is the root
    // itself.
    while (folder.size() > 1 && folder.ends_with('/'))
        folder.remove_suffix(1);
    if (folder.empty() || !path.starts_with(folder)) return false;
    // A shared prefix is not enough: the next character must be a slash. With folder "/opt/app"
    // the path "/opt/app/bot" is inside, while "/opt/application" has an "l" at that place and is
    // not. The root needs its own test, because its slash is already part of the prefix. The
    // comparison is of text only; links and ".." are not resolved.
    return path.size() == folder.size() || path[folder.size()] == '/' || folder == "/";
}

// The lookup reports an error when the configured temporary folder does not exist or is not a
// folder; "/tmp" then stands in.
std::string temporaryFolder() {
    std::error_code error;
    auto folder = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : folder.string();
}

// Built at the first call and kept until the program ends, so the returned reference stays valid.
const std::string& claudeLoginHint() {
    static const std::string hint =
        "Spusťte `" + std::string(BotDefaults::claudeSetupTokenCommand) +
        "` (tlačítko otevře terminál), dokončete přihlášení k předplatnému v prohlížeči "
        "a vypsaný token vložte níže.";
    return hint;
}

// Gives the login failures of checkClaude the same hint and fix. The setupClaudeToken fix also
// makes planOnboarding show the token field, into which the hint tells the user to paste.
Outcome claudeLoginFailure(std::string detail) {
    return make(State::failed, std::move(detail), claudeLoginHint(), Action::setupClaudeToken());
}

} // namespace

// The ids are those that run() passes. An unknown id becomes its own title, so a check added
// without a title here is still visible.
std::string title(std::string_view id, const BotEnvironment& environment) {
    if (id == "bot") return "Bot a Node";
    if (id == "git") return "git";
    if (id == "claude") return "Claude Code s předplatným";
    if (id == "codex") return std::string(codexTitle);
    if (id == "accounts") return "Účty (GitLab, GitHub, Bitbucket)";
    if (id == "projects") return "Projekty";
    if (id == "config") return "Konfigurace";
    if (id == "agent") return "launchd agent " + environment.label;
    return std::string(id);
}

// Reads the first run of digits: "v26.1.0" has it at positions 1 to 2 and gives 26. Text without a
// digit, or a number too large for long long, gives none.
std::optional<long long> majorVersion(std::string_view version) {
    const auto start = version.find_first_of("0123456789");
    if (start == std::string_view::npos) return std::nullopt;
    auto end = version.find_first_not_of("0123456789", start);
    if (end == std::string_view::npos) end = version.size();
    long long major = 0;
    const char* first = version.data() + start;
    const char* last = version.data() + end;
    const auto [stop, error] = std::from_chars(first, last, major);
    if (error != std::errc() || stop != last) return std::nullopt;
    return major;
}

// Asks a program for its version. A program that cannot be started and one that ends in any way
// other than exit code 0 both give none, so callers cannot tell the two apart. The parameters are
// taken by value because the coroutine goes on using them after it has first been suspended.
QCoro::Task<std::optional<std::string>> version(std::string executable,
                                                std::map<std::string, std::string> environment) {
    std::vector<std::string> arguments{"--version"};
    std::optional<Subprocess::Environment> childEnvironment = std::move(environment);
    std::optional<std::string> folder;
    std::optional<std::string> input;
    try {
        const auto result =
            co_await Subprocess::run(std::move(executable), std::move(arguments), std::move(childEnvironment),
                                     std::move(folder), std::move(input), 15);
        if (result.ending != ProcessEnding::exited(0)) co_return std::nullopt;
        co_return trimmed(result.stdout);
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

// Sends one real request through `claude -p` and reports how it went, with a failure as a value
// and not as an exception. It runs in the temporary folder, so it does not depend on the folder
// the application was started in.
QCoro::Task<ClaudeLogin::RequestOutcome> tokenRequest(std::string executable,
                                                      std::map<std::string, std::string> environment) {
    std::vector<std::string> arguments(tokenRequestArguments.begin(), tokenRequestArguments.end());
    // Stays empty when the program could not be run. The case is handled after the try block,
    // which keeps it apart from a program that ran but printed something unreadable.
    std::optional<ProcessResult> result;
    std::optional<std::string> folder = temporaryFolder();
    std::optional<Subprocess::Environment> childEnvironment = std::move(environment);
    std::optional<std::string> input;
    try {
        result =
            co_await Subprocess::run(std::move(executable), std::move(arguments), std::move(childEnvironment),
                                     std::move(folder), std::move(input), 60);
    } catch (const std::exception&) {
    }
    ClaudeLogin::RequestOutcome outcome;
    if (!result) {
        outcome.value = ClaudeLogin::RequestOutcome::Failed{"`claude -p` nejde spustit"};
        co_return outcome;
    }
    try {
        // The exit code is not consulted first: a request that was refused but still printed JSON
        // is judged by what the JSON says.
        co_return ClaudeLogin::requestOutcome(result->stdout);
    } catch (const std::exception&) {
    }
    // Without readable JSON, the end of the error output is the best explanation; the way the
    // process ended is named only when that is empty.
    const std::string tail = result->stderrTail();
    outcome.value = ClaudeLogin::RequestOutcome::Failed{
        tail.empty() ? "`claude -p` nevrátil JSON (" + result->ending.description() + ")" : tail};
    co_return outcome;
}

// Needs both a readable script and a Node that is new enough. The script is tested first, so a
// wrong checkout path is reported as such and Node is not started at all.
QCoro::Task<Outcome> checkBot(BotEnvironment environment, AppBundle bundle) {
    const std::string script = joinedPath(environment.repoPath, "bin/tessaline");
    if (!isReadableFile(script)) {
        co_return make(State::failed, script + " neexistuje",
                       "Vymažte cestu k checkoutu v Nastavení → Aplikace, ať platí bot z aplikace, nebo tam "
                       "nastavte cestu ke klonu `loomfield/tessaline`.");
    }
    // A bot inside the installed bundle is named in words; any other is shown by its path, so the
    // user sees which checkout is in force.
    const std::string label = bundle.botDir && isInside(environment.repoPath, *bundle.botDir)
                                  ? "bot z aplikace"
                                  : environment.repoPath;
    auto nodeEnvironment = environment.processEnvironment();
    const auto found = co_await version(environment.nodePath, std::move(nodeEnvironment));
    if (!found) {
        co_return make(
            State::failed, label + "; " + environment.nodePath + " nejde spustit",
            "Nainstalujte Node 26 nebo novější (`sudo apt install nodejs`) a nastavte cestu k `node` v "
            "Nastavení → Aplikace, nebo cestu vymažte, ať platí node z aplikace.");
    }
    const auto major = majorVersion(*found);
    // A version without a readable number fails like one that is too old. With a minimum of 26,
    // "v24.3.0" gives 24 and fails, "v26.0.0" passes. The texts here spell out 26, so they must be
    // changed along with minimumNodeMajor.
    const bool ok = major && *major >= BotDefaults::minimumNodeMajor;
    std::string hint;
    if (!ok) hint = "Bot potřebuje Node 26 nebo novější.";
    co_return make(ok ? State::ok : State::failed,
                   label + "; node " + *found + " (" + environment.nodePath + ")", std::move(hint));
}

// A git that is found but does not answer `--version` properly ends in the same outcome as one
// that is not found.
QCoro::Task<Outcome> checkGit(BotEnvironment environment) {
    if (const auto git = BotEnvironment::locate("git", environment.searchPath)) {
        auto gitEnvironment = environment.processEnvironment();
        const auto found = co_await version(*git, std::move(gitEnvironment));
        if (found) co_return make(State::ok, *found, "");
    }
    co_return make(State::failed, "git není v PATH (" + environment.searchPath + ")",
                   "Nainstalujte git (`sudo apt install git`).");
}

// Works in steps: settle the config folder and the binary, ask `claude auth status`, and send a
// real request only when the status alone cannot settle the matter. The folder and binary named in
// the bot's report come first, so that the check looks at the login the bot uses and not at
// another one on the machine.
QCoro::Task<Outcome> checkClaude(BotEnvironment environment, std::optional<StatusReport> report,
                                 std::string tokenFile) {
    std::string configDir = BotDefaults::claudeConfigDir(environment.paths.home);
    if (report) {
        if (auto dir = report->claudeConfigDir()) configDir = *dir;
    }

    const auto locate = [&](const std::string& name) {
        return BotEnvironment::locate(name, environment.searchPath);
    };
    std::optional<std::string> claude;
    if (report) {
        if (auto bin = report->claudeBin()) claude = BotDefaults::executable(*bin, locate);
    }
    // The search path is tried when there is no report, when the report names no binary, or when
    // the named one did not resolve.
    if (!claude) claude = locate("claude");
    if (!claude) {
        co_return make(State::failed, "claude není v PATH (" + environment.searchPath + ")",
                       "Nainstalujte Claude Code: tlačítko vypíše v terminálu příkaz `" +
                           BotDefaults::claudeInstallCommand() +
                           "`; prohlédněte si ho a spusťte sami. Pak zkontrolujte znovu.",
                       Action::installClaude());
    }

    std::map<std::string, std::string> extra{{"CLAUDE_CONFIG_DIR", configDir}};
    // The saved file ends with a line break, which must not become part of the token, hence the
    // trimming. With a missing or blank file the variable is not added, and the login in the
    // config folder decides.
    if (const auto text = SetupFiles::utf8Text(tokenFile)) {
        if (auto token = nonBlank(*text)) extra["CLAUDE_CODE_OAUTH_TOKEN"] = trimmed(*token);
    }
    // Used for both the status call and the request further down, so both speak about the same
    // login.
    const auto childEnvironment = environment.processEnvironment(extra);

    std::optional<ClaudeLogin> login;
    try {
        std::vector<std::string> arguments{"auth", "status"};
        std::optional<Subprocess::Environment> runEnvironment = childEnvironment;
        std::optional<std::string> folder;
        std::optional<std::string> input;
        std::string executable = *claude;
        // Only the output counts, not the exit code, so a status that reports a missing login
        // through its exit code can still be read. A failed start leaves `login` empty, which is
        // handled after the try block.
        const auto result =
            co_await Subprocess::run(std::move(executable), std::move(arguments), std::move(runEnvironment),
                                     std::move(folder), std::move(input), 30);
        login = ClaudeLogin::parse(result.stdout);
    } catch (const std::exception&) {
    }
    if (!login) co_return claudeLoginFailure("`claude auth status` nevrátil JSON");

    const std::string folder = " (" + configDir + ")";
    if (const auto* subscription = std::get_if<ClaudeLogin::Subscription>(&login->value)) {
        // The address and the plan are both optional; joining a list avoids a stray comma when one
        // of them is missing.
        std::vector<std::string> items;
        if (subscription->email) items.push_back(*subscription->email);
        if (subscription->plan) items.push_back("předplatné " + *subscription->plan);
        co_return make(State::ok, joinedTexts(items, ", ") + folder, "");
    }
    // Being logged in is not enough: a login by another method fails the check, because the bot is
    // to run on a subscription.
    if (const auto* other = std::get_if<ClaudeLogin::Other>(&login->value))
        co_return claudeLoginFailure("přihlášeno přes " + other->method + ", ne přes předplatné");
    if (std::holds_alternative<ClaudeLogin::LoggedOut>(login->value))
        co_return claudeLoginFailure("nepřihlášeno" + folder);

    // What is left is a login by token, of which the status does not tell whether it still works.
    // Only a request shows that, so this is the one path that sends one.
    std::string executable = *claude;
    auto requestEnvironment = childEnvironment;
    const auto request = co_await tokenRequest(std::move(executable), std::move(requestEnvironment));
    if (std::holds_alternative<ClaudeLogin::RequestOutcome::Succeeded>(request.value))
        co_return make(State::ok, "token z claude setup-token, ověřený požadavkem" + folder, "");
    // A limit proves that the token was accepted. No fix is offered, since making a new token
    // would not bring the limit back sooner.
    if (const auto* limited = std::get_if<ClaudeLogin::RequestOutcome::Limited>(&request.value)) {
        co_return make(State::warning,
                       "token z claude setup-token funguje, předplatné ale vyčerpalo limit: " +
                           limited->message + folder,
                       "Token je v pořádku, neměňte ho. Bot začne recenzovat po resetu limitu.");
    }
    // Failed is taken to be the only alternative left. One added to RequestOutcome needs its own
    // branch above, or std::get throws out of the check.
    const auto& failed = std::get<ClaudeLogin::RequestOutcome::Failed>(request.value);
    co_return claudeLoginFailure("token z " + tokenFile + " nefunguje: " + failed.message);
}

// `inUse` tells whether the bot relies on Codex. It decides how serious a missing status is, and
// it is passed on to the evaluation of a status that did arrive.
QCoro::Task<Outcome> checkCodex(bool inUse, ProviderStatusSource providerStatus) {
    std::optional<ProviderStatusReport> report;
    std::string failure;
    try {
        report = co_await providerStatus();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!report) {
        co_return make(
            inUse ? State::failed : State::warning, failure,
            "Bot nedokázal zjistit stav Codexu (`tessaline provider status`). Zkontrolujte bota a Node "
            "výše; starší bot tenhle příkaz nezná.");
    }
    const auto verdict = CodexReadiness::evaluate(report->codex, inUse);
    State state = State::failed;
    switch (verdict.severity) {
    case CodexReadiness::Severity::ok:
        state = State::ok;
        break;
    case CodexReadiness::Severity::warning:
        state = State::warning;
        break;
    case CodexReadiness::Severity::blocked:
        state = State::failed;
        break;
    case CodexReadiness::Severity::notUsed:
        state = State::notUsed;
        break;
    }
    // The order is the priority: the first fix becomes the primary button, the second the
    // secondary one. When both a login and a host command are needed, login comes first; when only
    // the host command is, it moves up to primary. Login is offered only for an installed Codex,
    // as there is nothing to log in to otherwise.
    std::vector<Action> fixes;
    if (report->codex.installed && verdict.needsLogin) fixes.push_back(Action::loginCodex());
    if (verdict.hostCommand) fixes.push_back(Action::copyCodexHostCommand(*verdict.hostCommand));
    Outcome outcome = make(state, verdict.detail, verdict.hint);
    if (!fixes.empty()) outcome.action = fixes[0];
    if (fixes.size() > 1) outcome.secondaryAction = fixes[1];
    co_return outcome;
}

// Judges the accounts the bot already knows, and looks for other logins on the machine only when
// none of them works.
QCoro::Task<Outcome> checkAccounts(BotEnvironment environment, std::string homeHost, AccountsSource accounts,
                                   AccountsSource discover) {
    std::optional<AccountsReport> report;
    std::string failure;
    try {
        report = co_await accounts();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!report) {
        co_return make(State::failed, failure,
                       "Bot nedokázal načíst účty (`tessaline accounts`). Zkontrolujte bota a Node výše.");
    }
    std::optional<AccountsReport> discovered;
    // An empty list counts as no working account, so discovery runs on a fresh machine too. One
    // working account is enough to skip it.
    const bool anyWorks = std::any_of(report->accounts.begin(), report->accounts.end(),
                                      [](const AccountsReport::Account& account) { return account.ok; });
    if (!anyWorks) {
        try {
            // Discovery is an extra: when it fails, the verdict is still made, from the accounts
            // alone and without found logins.
            discovered = co_await discover();
        } catch (const std::exception&) {
            discovered.reset(); // nothing discovered
        }
    }
    const auto verdict = AccountsReadiness::evaluate(*report, discovered, homeHost);
    State state = State::ok;
    switch (verdict.severity) {
    case AccountsReadiness::Severity::ok:
        state = State::ok;
        break;
    case AccountsReadiness::Severity::warning:
        state = State::warning;
        break;
    case AccountsReadiness::Severity::blocked:
        state = State::failed;
        break;
    }
    Outcome outcome = make(state, verdict.detail, verdict.hint);
    outcome.logins = verdict.logins;
    // Adds the way to a token for the home GitLab to the hint. The fix set here is also what makes
    // planOnboarding show the GitLab token field, so the hint's "níže" depends on it.
    if (verdict.offersGitlabToken) {
        outcome.hint =
            verdict.hint + " Domácí GitLab (" + homeHost +
            "): vytvořte token se scope `api` (tlačítko otevře stránku s vyplněným názvem a scope) a "
            "vložte ho níže; uloží se do " +
            environment.paths.gitlabTokenFile() + ".";
        outcome.action = Action::openGitlabTokenPage();
    }
    co_return outcome;
}

// Watched projects without sufficient access decide first, and only they are listed then. Watching
// nothing is not an error: the state is ok and the detail says so in words.
Outcome outcome(const ProjectChoices& choices) {
    const auto keys = [](const std::vector<ProjectChoices::Choice>& list) {
        std::vector<std::string> names;
        for (const auto& choice : list)
            names.push_back(choice.key);
        return joinedTexts(names, ", ");
    };
    const auto withoutAccess = choices.watchedWithoutAccess();
    if (!withoutAccess.empty()) {
        return make(State::failed, "Bez role Developer nebo vyšší: " + keys(withoutAccess),
                    "V těchto projektech bot neumí klonovat ani schvalovat. Požádejte o přístup, nebo je v "
                    "Nastavení → Projekty přestaňte hlídat.");
    }
    const auto watched = choices.watched();
    return make(State::ok, watched.empty() ? std::string("žádný hlídaný projekt") : keys(watched), "");
}

// A list that cannot be loaded is only a warning, because the bot tries again at each tick;
// missing access, found by outcome(), is a failure.
QCoro::Task<Outcome> checkProjects(ProjectsSource projects) {
    std::optional<ProjectChoices> choices;
    std::string failure;
    try {
        choices = co_await projects();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!choices) {
        co_return make(
            State::warning, failure,
            "Projekty se nepodařilo načíst z GitLabu; bot je zkusí při každém ticku. Zkontrolujte token "
            "výše.");
    }
    co_return outcome(*choices);
}

// Leaves the judgement to the bot's own CLI, so the application needs no second copy of the rules
// for the file. A validation that could not be run says nothing about the file and is therefore a
// warning, not a failure.
QCoro::Task<Outcome> checkConfig(BotEnvironment environment, BotCLI cli) {
    const std::string file = environment.paths.configFile();
    std::optional<ConfigValidation> validation;
    try {
        validation = co_await cli.validate(file);
    } catch (const std::exception&) {
    }
    if (!validation)
        co_return make(State::warning, "CLI bota nedokázalo ověřit " + file,
                       "Zkontrolujte bota a Node výše.");
    // Tested before `ok`, so that a missing file leads to the offer to create one whatever the
    // validation says about the default values.
    if (!validation->configFound) {
        co_return make(State::warning, file + " neexistuje; platí výchozí hodnoty (stín)",
                       "Vytvořte soubor z `config.example.json` ve zvoleném režimu a s vybraným profilem "
                       "předplatného; ostatní hodnoty upravíte v Nastavení.",
                       Action::createConfig());
    }
    if (validation->ok) co_return make(State::ok, file, "");
    // One problem per line. No fix button is offered, as the user has to correct the values in the
    // file.
    co_return make(State::failed, joinedTexts(validation->problems, "\n"),
                   "Opravte uvedené klíče v " + file + ".");
}

// Goes from the plist on disk to the agent in launchd: is there a plist, does it start the bot and
// Node the application uses, and is it loaded. The first step that does not hold gives the
// outcome, so launchd is not asked about an agent that has to be rewritten anyway.
QCoro::Task<Outcome> checkAgent(BotEnvironment environment, AgentProbe agentLoaded) {
    std::optional<LaunchAgentPlist::Program> program;
    // An empty path, a missing file and one that cannot be read all leave `program` empty.
    // Installing the agent is the fix for each of them.
    try {
        if (!environment.plistPath.empty()) program = LaunchAgentPlist::read(environment.plistPath);
    } catch (const std::exception&) {
    }
    if (!program) {
        co_return make(State::warning, environment.plistPath + " neexistuje",
                       "Vygenerujte plist a načtěte ho; bot pak běží každých 10 minut.",
                       Action::installAgent());
    }
    const std::string expected = joinedPath(environment.repoPath, "bin/tessaline");
    // Both the script and Node must match, compared as text. A plist that names the same script
    // through a different path, for example through a link, counts as different.
    if (program->script != expected || program->node != environment.nodePath) {
        co_return make(
            State::warning,
            "agent spouští " + program->script + " přes " + program->node + ", aplikace používá " + expected,
            "Přepište plist na bota, který používá aplikace, a načtěte ho znovu; rozběhnuté review to "
            "ukončí.",
            Action::installAgent());
    }
    std::optional<bool> loaded;
    std::optional<std::string> unknown;
    try {
        std::string label = environment.label;
        // Without a probe `loaded` stays empty, just as when the probe knows nothing.
        if (agentLoaded) loaded = co_await agentLoaded(std::move(label));
    } catch (const std::exception& error) {
        unknown = error.what();
    }
    // The tool could not tell: whatever the agent is, it is not known to be
    // off, and loading it again would not help until what the tool said is
    // mended.
    if (unknown) {
        co_return make(State::warning, Labels::agentUnknown(*unknown),
                       "Napravte uvedenou příčinu a zkontrolujte znovu.");
    }
    // An empty answer does not equal true, so "nothing known" is treated as not loaded and loading
    // is offered. Only a probe that threw takes the branch above.
    if (loaded == std::optional<bool>(true))
        co_return make(State::ok, "načtený (" + environment.plistPath + ")", "");
    co_return make(State::warning, "plist existuje, agent není načtený",
                   "Načtěte agenta, nebo ho zapněte přepínačem v liště.", Action::installAgent());
}

// Runs one complete pass and returns the rows in display order. The list is handed over whole, so
// the caller sees nothing until the slowest check has ended.
QCoro::Task<std::vector<CheckResult>> run(BotEnvironment environment, BotCLI cli,
                                          std::optional<StatusReport> report, std::string claudeTokenFile,
                                          std::string host, ProjectsSource projects,
                                          ProviderStatusSource providerStatus, AppBundle bundle,
                                          AgentProbe agentLoaded) {
    // Without a status report Codex counts as not in use, so trouble in reading its state stays a
    // warning.
    const bool codexInUse = report && report->providersInUse.count(Provider::codex) > 0;
    // The captured cli lives in the lambda object, not in the coroutine it starts, so that object
    // has to outlive the task. checkAccounts holds its own copy of the source for as long as it
    // waits; passing the source by reference or calling a temporary lambda would put that at risk.
    AccountsSource accounts = [cli]() -> QCoro::Task<AccountsReport> { co_return co_await cli.accounts(); };
    AccountsSource discover = [cli]() -> QCoro::Task<AccountsReport> {
        co_return co_await cli.discoverAccounts();
    };

    // Each task starts as it is made and runs until it first waits; all
    // eight then run side by side.
    auto bot = checkBot(environment, bundle);
    auto git = checkGit(environment);
    auto claude = checkClaude(environment, report, claudeTokenFile);
    auto codex = checkCodex(codexInUse, providerStatus);
    auto accountsCheck = checkAccounts(environment, host, accounts, discover);
    auto projectsCheck = checkProjects(projects);
    auto config = checkConfig(environment, cli);
    auto agent = checkAgent(environment, agentLoaded);

    std::vector<CheckResult> results;
    // Takes the outcome by value and moves it into the list. The id doubles as the key for title()
    // and for the row's extras in planOnboarding.
    const auto add = [&](const char* id, Outcome outcome) {
        results.push_back(CheckResult{id, title(id, environment), std::move(outcome)});
    };
    // The order of these waits fixes the order of the rows, not the order of the work. A check
    // that ended early keeps its outcome in its task until its turn comes. A new check needs a
    // start above, a wait here and a title.
    auto botOutcome = co_await std::move(bot);
    add("bot", std::move(botOutcome));
    auto gitOutcome = co_await std::move(git);
    add("git", std::move(gitOutcome));
    auto claudeOutcome = co_await std::move(claude);
    add("claude", std::move(claudeOutcome));
    auto codexOutcome = co_await std::move(codex);
    add("codex", std::move(codexOutcome));
    auto accountsCheckOutcome = co_await std::move(accountsCheck);
    add("accounts", std::move(accountsCheckOutcome));
    auto projectsCheckOutcome = co_await std::move(projectsCheck);
    add("projects", std::move(projectsCheckOutcome));
    auto configOutcome = co_await std::move(config);
    add("config", std::move(configOutcome));
    auto agentOutcome = co_await std::move(agent);
    add("agent", std::move(agentOutcome));
    co_return results;
}

} // namespace tessaline::OnboardingChecks
