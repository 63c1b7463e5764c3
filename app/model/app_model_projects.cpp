// The projects the bot can see and watches, and its forge accounts: all
// changed through the bot's CLI or a validated config.json write.
#include "model/app_model.h"

#include "core/labels.h"

#include "control/bot_cli.h"
#include "core/projects_config.h"

#include <QPointer>

#include <chrono>
#include <exception>
#include <utility>

namespace tessaline {

QCoro::Task<ProjectChoices> AppModel::loadProjectChoices(bool fresh) {
    QPointer<AppModel> self(this);
    if (!fresh && projectChoices_) {
        const auto age = std::chrono::duration<double>(services_.now() - projectChoices_->at).count();
        // A date ahead of the clock counts as recent too.
        if (age < projectChoicesMaxAge) co_return projectChoices_->choices;
    }
    ProjectChoices choices = co_await BotCLI(environment_).projects();
    if (self) projectChoices_ = StoredProjectChoices{choices, services_.now()};
    co_return choices;
}

QCoro::Task<std::vector<std::string>> AppModel::saveProjects(std::vector<WatchedProject> watched) {
    QPointer<AppModel> self(this);
    // The migration and the write that builds on it are one turn.
    TurnQueue::Turn turn = co_await configWrites_.next();
    if (!self) co_return std::vector<std::string>{};

    const std::string defaultPath = defaultProjectPath();
    try {
        const JSONValue document = configDocument();
        if (ProjectsConfig::needsMigration(watched, defaultPath, document)) {
            co_await BotCLI(environment_).run(BotCLI::migrateCommand());
        }
    } catch (const std::exception& error) {
        std::vector<std::string> problems{
            std::string("Převod konfigurace na účty a projekty se nepovedl: ") + error.what()};
        co_return problems;
    }
    if (!self) co_return std::vector<std::string>{};

    // Nothing to change: the file is not written at all, so that it keeps
    // every byte as it was (hand-edited text and repeated keys included).
    try {
        if (ProjectsConfig::changes(watched, defaultPath, configDocument()).empty()) co_return std::vector<std::string>{};
    } catch (const std::exception&) {
        // Reported by the write below, as any failure to build it.
    }

    // Read afresh inside the write: after a migration it is the migrated file.
    auto transform = [watched = std::move(watched), defaultPath](const JSONValue& document) {
        return ProjectsConfig::apply(watched, defaultPath, document);
    };
    co_return co_await writeConfigInTurn(std::move(transform));
}

QCoro::Task<std::optional<std::string>> AppModel::addAccount(AccountRequest request,
                                                             std::optional<std::string> token) {
    QPointer<AppModel> self(this);
    // The bot rewrites config.json itself: never while a write of ours runs.
    TurnQueue::Turn turn = co_await configWrites_.next();
    if (!self) co_return std::nullopt;
    try {
        co_await BotCLI(environment_).addAccount(std::move(request), std::move(token));
    } catch (const std::exception& error) {
        // BotCLI shows "***" wherever the token was.
        co_return std::optional<std::string>(error.what());
    }
    turn.end();
    if (self) accountsDidChange();
    co_return std::nullopt;
}

QCoro::Task<std::optional<std::string>> AppModel::removeAccount(std::string id, bool withProjects) {
    QPointer<AppModel> self(this);
    TurnQueue::Turn turn = co_await configWrites_.next();
    if (!self) co_return std::nullopt;
    try {
        co_await BotCLI(environment_).run(BotCLI::removeAccountCommand(id, withProjects));
    } catch (const std::exception& error) {
        co_return std::optional<std::string>(error.what());
    }
    turn.end();
    if (self) accountsDidChange();
    co_return std::nullopt;
}

QCoro::Task<> AppModel::addLogin(AccountsReport::Login login) {
    QPointer<AppModel> self(this);
    const std::optional<std::string> error = co_await addAccount(AccountRequest::adding(login), std::nullopt);
    if (!self) co_return;
    std::optional<std::string> notice;
    if (error) notice = Labels::leadIn("Přidání účtu se nepovedlo", *error);
    assign(notice_, std::move(notice), &AppModel::noticeChanged);
    co_await runChecks();
}

void AppModel::accountsDidChange() {
    projectChoices_.reset();
    assign(accountsRevision_, accountsRevision_ + 1, &AppModel::accountsRevisionChanged);
    loadReport();
    requestTick();
}

} // namespace tessaline
