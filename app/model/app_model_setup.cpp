// The set-up actions and the onboarding checks.
#include "model/app_model.h"

#include "core/labels.h"

#include "control/bot_cli.h"
#include "control/path_opener.h"
#include "core/config_document.h"
#include "core/safe_file.h"
#include "core/text.h"
#include "core/tickets.h"
#include "model/onboarding_checks.h"
#include "model/setup_files.h"
#include "model/token_page.h"

#include <QPointer>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace tessaline {

namespace {

// The system's description of a failed file operation.
std::string reason(const std::exception& error) {
    // The code's message alone leaves out the prefix, and for filesystem errors the paths, that
    // what() may add; the callers put their own lead-in before it.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return system->code().message();
    return error.what();
}

} // namespace

// ---- Paths ----

std::string AppModel::briefsDir() const {
    // A folder named by the bot's report wins over the default. The path can therefore change when
    // the report does, so it is asked for at each use and not stored.
    if (report_) {
        if (auto dir = report_->briefsDir()) return *dir;
    }
    return environment_.paths.briefsDir();
}

std::string AppModel::claudeTokenFile() const {
    if (report_) {
        if (auto file = report_->claudeOauthTokenFile()) return *file;
    }
    return environment_.paths.claudeTokenFile();
}

// ---- The onboarding checks ----

QCoro::Task<> AppModel::runChecks() {
    // A call made during a run returns at once and does not wait for that run's results. The flag
    // is set before the first wait, so two runs cannot overlap.
    if (checksRunning_) co_return;
    QPointer<AppModel> self(this);
    assign(checksRunning_, true, &AppModel::checksRunningChanged);

    // The report comes first because claudeTokenFile below reads its path from report_.
    const auto fresh = co_await loadReport();
    if (!self) co_return;

    const BotEnvironment environment = environment_;
    // The cached projects report while it is recent.
    OnboardingChecks::ProjectsSource projects = [self]() -> QCoro::Task<ProjectChoices> {
        // The sources may be called after the model is gone. They have no answer to give then, so
        // they throw instead of returning an empty report that would look like a real one.
        if (!self) throw std::runtime_error("aplikace končí");
        co_return co_await self->loadProjectChoices(false);
    };
    OnboardingChecks::ProviderStatusSource providerStatus = [self]() -> QCoro::Task<ProviderStatusReport> {
        if (!self) throw std::runtime_error("aplikace končí");
        co_return co_await self->fetchProviderStatus();
    };
    // Named first: the compiler mishandles temporaries in a co_await's arguments.
    BotCLI cli(environment);
    std::string tokenFile = claudeTokenFile();
    std::string host = gitlabHost();
    AppBundle bundle = services_.bundle;
    // The look at the agent takes its turn after the loads and unloads
    // asked for before it: the answer is theirs.
    OnboardingChecks::AgentProbe agentLoaded;
    // Without a probe in the services agentLoaded stays empty. The probe is copied into the
    // lambda, so calling it does not go through the model.
    if (const auto probe = services_.agentLoaded)
        agentLoaded = [self, probe](std::string label) -> QCoro::Task<std::optional<bool>> {
            if (!self) throw std::runtime_error("aplikace končí");
            const TurnQueue::Turn turn = co_await self->agentLine_.next();
            // The wait for the turn may outlast the model too, so the check is repeated. The turn
            // is held until the probe has answered, which keeps later work on agentLine_ from
            // changing the agent in between.
            if (!self) throw std::runtime_error("aplikace končí");
            const std::optional<bool> loaded = co_await probe(std::move(label));
            co_return loaded;
        };
    auto results = co_await OnboardingChecks::run(
        environment, std::move(cli), fresh, std::move(tokenFile), std::move(host), std::move(projects),
        std::move(providerStatus), std::move(bundle), std::move(agentLoaded));
    if (!self) co_return;
    assign(checks_, std::move(results), &AppModel::checksChanged);
    reload();
    // Cleared last, so whoever reacts to the end of the run already finds the new results in
    // checks_.
    assign(checksRunning_, false, &AppModel::checksRunningChanged);
}

// ---- Pages ----

void AppModel::openTokenPage(Forge forge, const std::string& host) {
    const auto address = TokenPage::address(forge, host);
    if (!address) {
        assign(notice_, std::optional<std::string>("Adresu stránky tokenu pro " + host + " nejde sestavit."),
               &AppModel::noticeChanged);
        return;
    }
    openPage(*address);
}

void AppModel::openJiraTokenPage() {
    openPage(std::string(JiraTickets::tokenPage));
}

QCoro::Task<> AppModel::openPage(std::string address) {
    // A desktop that will not open the page is not reported.
    std::optional<std::string> application;
    // Without a workspace nothing happens. The local copy means the wait does not reach back into
    // the model's services_.
    if (auto desktop = services_.workspace)
        co_await desktop->open(std::move(address), std::move(application));
}

// ---- Tokens and keys ----

QCoro::Task<JiraTokenResult> AppModel::storeJiraToken(JiraTokenRequest request, std::string token) {
    QPointer<AppModel> self(this);
    const BotEnvironment environment = environment_;
    JiraTokenResult result;
    try {
        const BotCLI cli(environment);
        result = co_await cli.storeJiraToken(std::move(request), std::move(token));
    } catch (const std::exception& error) {
        // Starts from a blank result, so that only the problem text set here differs from the
        // defaults.
        result = JiraTokenResult{};
        result.problem = error.what(); // the CLI shows "***" in place of the token
    }
    // Only a stored token calls for a new report. The load is started and not awaited, so the
    // caller gets its result without that delay.
    if (self && result.ok) self->loadReport();
    co_return result;
}

AppModel::LinearKeySave AppModel::saveLinearKey(const std::string& key, const std::string& project) {
    // The result pairs a path with a problem: an empty path when the project cannot serve as a
    // file name, the path with a problem when the write fails, and the path alone on success.
    const auto file = environment_.paths.linearKeyFile(project);
    if (!file)
        return {std::string(), "Uložení klíče se nepovedlo: klíč projektu „" + project +
                                   "“ nejde použít jako název souboru"};
    try {
        writePrivately(key + "\n", *file);
    } catch (const std::exception& error) {
        return {*file, Labels::leadIn("Uložení klíče se nepovedlo", reason(error))};
    }
    return {*file, std::nullopt};
}

QCoro::Task<> AppModel::saveToken(std::string token, std::string path) {
    QPointer<AppModel> self(this);
    std::optional<std::string> failure;
    try {
        writePrivately(token + "\n", path);
    } catch (const std::exception& error) {
        failure = Labels::leadIn("Uložení tokenu se nepovedlo", reason(error));
    }
    // Assigned after a success as well, when failure is empty, which clears an older notice. The
    // checks follow in both cases.
    assign(notice_, failure, &AppModel::noticeChanged);
    co_await runChecks();
}

// ---- Briefs and profiles ----

std::optional<std::string> AppModel::defaultBrief(const BriefTemplate::Brief& brief) const {
    // The shipped text comes from the repository and customBrief reads the same file name in
    // briefsDir(), so saving or resetting a custom brief leaves this one untouched as long as the
    // two folders differ.
    return SetupFiles::utf8Text(joinedPath(joinedPath(environment_.repoPath, "briefs"), brief.fileName()));
}

std::optional<std::string> AppModel::customBrief(const BriefTemplate::Brief& brief) const {
    return SetupFiles::utf8Text(joinedPath(briefsDir(), brief.fileName()));
}

std::optional<std::string> AppModel::saveBrief(const BriefTemplate::Brief& brief, const std::string& text) {
    const std::string folder = briefsDir();
    try {
        // Never through a link planted beside the brief: the temporary
        // file is new, made exclusively under a name nobody can guess.
        writeFileAtomically(joinedPath(folder, brief.fileName()), text, FileAccess::shared);
    } catch (const std::exception& error) {
        return Labels::leadIn("Uložení se nepovedlo", reason(error));
    }
    return std::nullopt;
}

std::optional<std::string> AppModel::resetBrief(const BriefTemplate::Brief& brief) {
    const std::string file = joinedPath(briefsDir(), brief.fileName());
    // unlink removes a symbolic link itself, not the file it points to. A brief that is already
    // missing counts as a failure (ENOENT). errno is read right away, before another call can
    // overwrite it.
    if (::unlink(file.c_str()) != 0)
        return "Smazání se nepovedlo: " + std::error_code(errno, std::generic_category()).message();
    return std::nullopt;
}

ProfileLibrary AppModel::profiles() const {
    const std::string repo = environment_.repoPath;
    // The reader captures a copy of the repository path, not the model, so the returned library
    // does not depend on the model's lifetime. A profile without a relative path gives no text.
    return ProfileLibrary([repo](SubscriptionProfile profile) -> std::optional<std::string> {
        const auto relative = relativePath(profile);
        if (!relative) return std::nullopt;
        return SetupFiles::utf8Text(joinedPath(repo, *relative));
    });
}

// ---- The first configuration ----

QCoro::Task<> AppModel::createConfig(std::string mode, SubscriptionProfile profile) {
    QPointer<AppModel> self(this);
    // An existing configuration is never replaced from here, nor one whose
    // presence cannot be told.
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing. If the lookup
    // fails, say for lack of permission, the type is none, which differs from not_found and also
    // counts as existing.
    const bool exists = std::filesystem::symlink_status(environment_.paths.configFile(), error).type() !=
                        std::filesystem::file_type::not_found;
    if (!exists) {
        const std::string example = joinedPath(environment_.repoPath, "config.example.json");
        std::optional<JSONValue> document;
        std::vector<std::string> problems;
        try {
            const std::string text = SetupFiles::bytes(example);
            // Thrown as a system error so that the handler below reports bad encoding like a
            // failed read, with the example's path and the system's message.
            if (!isValidUTF8(text)) throw std::system_error(EILSEQ, std::generic_category());
            document = profiles().newConfig(ConfigDocument::parse(text), mode, profile);
        } catch (const ProfileError& failure) {
            // A profile error is shown by its own text, without the example's path. This handler
            // has to stand before the general one, as handlers are tried in order.
            problems.push_back(failure.what());
        } catch (const std::exception& failure) {
            problems.push_back(example + ": " + reason(failure));
        }
        bool existing = false;
        if (document) {
            // Checked again in the write's turn: a configuration that came
            // meanwhile (an account the bot added) is kept as it is.
            std::optional<std::vector<std::string>> written = co_await writeFirstConfig(*document);
            if (!self) co_return;
            // No value means a configuration was already there, and nothing is announced. A list
            // means the write was tried: empty if it succeeded, otherwise holding its problems.
            existing = !written;
            if (written) problems = std::move(*written);
        }
        if (!existing) announce("Vytvoření konfigurace", problems);
    }
    co_await runChecks();
}

// ---- Terminal and launch agent ----

void AppModel::runInTerminal(const std::string& command) {
    openTerminal(environment_.searchPath, command);
}

QCoro::Task<> AppModel::openTerminal(std::string searchPath, std::string command) {
    QPointer<AppModel> self(this);
    auto desktop = services_.workspace;
    if (!desktop) co_return;
    const PathOpener opener(desktop);
    const auto problem = co_await opener.runInTerminal(std::move(searchPath), std::move(command));
    // Only a problem touches notice_; a terminal that opened leaves the earlier notice in place.
    if (self && problem) assign(notice_, problem, &AppModel::noticeChanged);
}

QCoro::Task<> AppModel::installLaunchAgent() {
    QPointer<AppModel> self(this);
    // The user asked for the agent: the bot is wanted on.
    choose(BotPlan::Intent::on);
    // Recorded before the wait in enableBot, so the wish stands even if the model is gone by the
    // time that ends. The checks run last, to look at the agent after the attempt to enable it.
    services_.defaults->setValue(QStringLiteral("botWanted"), true);
    co_await enableBot();
    if (!self) co_return;
    offerLaunchAtLogin();
    co_await runChecks();
}

} // namespace tessaline
