// Opening pages, folders and the log; the test notification.
#include "model/app_model.h"

#include "core/labels.h"

#include "control/path_opener.h"
#include "core/labels_test_notification.h"

#include <QPointer>

#include <exception>
#include <filesystem>
#include <system_error>

namespace tessaline {

// Hands pages, files and folders to the desktop through a PathOpener, and sends the bot's test
// notification. The other opening methods here work out a target and start openOnDesktop without
// waiting for it; a failure it gets back lands in notice_, as does word of a target that cannot be
// built or found. Targets are taken by value and the model is held by a QPointer, because an
// opening may outlast both its caller and the model. Without a workspace openOnDesktop ends
// silently.
QCoro::Task<> AppModel::openOnDesktop(Opening what, std::string target) {
    QPointer<AppModel> self(this);
    if (!services_.workspace) co_return;
    const PathOpener opener(services_.workspace);
    std::optional<std::string> failure;
    switch (what) {
    case Opening::page: failure = co_await opener.openPage(std::move(target)); break;
    case Opening::reveal: failure = co_await opener.reveal(std::move(target)); break;
    case Opening::folder: failure = co_await opener.openFolder(std::move(target)); break;
    case Opening::log: failure = co_await opener.openLog(std::move(target)); break;
    }
    if (self && failure) assign(notice_, std::move(failure), &AppModel::noticeChanged);
}

void AppModel::openMergeRequest(std::int64_t iid, std::optional<std::string> project) {
    const ProjectScope scope = projectScope();
    auto address = scope.mergeRequestURL(project, iid, gitlabHost());
    if (!address) {
        assign(notice_,
               std::optional<std::string>("Adresu MR " + scope.isolatedMr(iid, project) + " nejde sestavit."),
               &AppModel::noticeChanged);
        return;
    }
    openOnDesktop(Opening::page, std::move(*address));
}

void AppModel::openArchive(const RunRecord& run) {
    std::error_code error;
    // The error_code overload does not throw, so an archive whose presence cannot be checked gets
    // the same notice as a missing one or a record without a path.
    if (run.archivePath && std::filesystem::exists(std::string(*run.archivePath), error)) {
        // An archive is only ever shown, never opened.
        openOnDesktop(Opening::reveal, std::string(*run.archivePath));
        return;
    }
    std::optional<std::string> project;
    if (run.project) project = std::string(*run.project);
    assign(notice_,
           std::optional<std::string>("Archiv běhu " + projectScope().isolatedMr(run.iid, project) +
                                      " na disku není."),
           &AppModel::noticeChanged);
}

void AppModel::openArchiveRoot() { openOnDesktop(Opening::folder, environment_.paths.archiveDir()); }

void AppModel::openLog() { openOnDesktop(Opening::log, environment_.logFile); }

QCoro::Task<AppModel::TestNotificationResult> AppModel::sendTestNotification() {
    QPointer<AppModel> self(this);
    // Taken now: the model may be gone once the permission has been asked for.
    BotEnvironment environment = environment_;
    if (services_.requestNotificationPermission) {
        try {
            co_await services_.requestNotificationPermission();
        } catch (const std::exception&) {
            // The answer does not matter: the bot's test tells.
        }
    }
    // The environment may have changed while the permission was awaited, so a living model gives
    // its current one; otherwise the copy taken at the start serves.
    if (self) environment = environment_;
    const BotCLI cli(std::move(environment));
    std::optional<NotificationTestReport> report;
    std::string failure;
    try {
        report = co_await cli.notifyTest();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    // An empty report means notifyTest threw. The flag in the result marks a failure, so a report
    // with delivered false gives true here, just as the exception does.
    if (!report) co_return TestNotificationResult{Labels::leadIn("Test se nepovedl", failure), true};
    co_return TestNotificationResult{Labels::notificationTest(*report), !report->delivered};
}

} // namespace tessaline
