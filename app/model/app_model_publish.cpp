// Sending a run's archived shadow review from the detail window, opening the
// shown merge request in the browser, and reading one run's log records.
#include "model/app_model.h"

#include "control/bot_cli.h"
#include "model/run_log_reader.h"

#include <QCoroFuture>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>

namespace tessaline {

namespace {

// An address the browser may open: it reads as a URL and its scheme is
// exactly "https" or "http".
bool isWebAddress(const std::string& text) {
    if (!text.starts_with("https:") && !text.starts_with("http:")) return false;
    const QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    return url.isValid();
}

QCoro::Task<std::vector<LogRecord>> awaitRunLog(RunLogRequest request, CancelToken cancel) {
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    // The log sheet closing cancels the read on the pool thread too.
    const CancelToken::Registration registration = cancel.onCancel([cancelled] { cancelled->store(true); });
    QFuture<std::vector<LogRecord>> future = readRunLogInBackground(std::move(request), cancelled);
    co_return co_await future;
}

} // namespace

// ---- The publish button ----

bool AppModel::detailPublishing() const {
    return detail_ && publishingKeys_.count(mergeRequestKey(detail_->ref)) > 0;
}

std::optional<PublishOffer> AppModel::publishOffer(const MergeRequestRun& run) const {
    if (!detail_) return std::nullopt;
    const ProjectScope scope = projectScope();
    return detail_->publishOffer(run, reviews_.runningJobs(state_, scope), scope, detailPublishing());
}

std::optional<PublishConfirmation> AppModel::publishConfirmation(const MergeRequestRun& run) const {
    if (!detail_) return std::nullopt;
    return detail_->publishConfirmation(run, projectScope(), services_.now(), services_.calendar());
}

// ---- Publishing ----

void AppModel::publishShownRun(const std::string& shownRunId) {
    if (!detail_ || !detail_->data) return;
    // The window passes the id as the detail state holds it, and clearing the
    // banner below replaces that state: keep a copy.
    const std::string runId = shownRunId;
    const auto& runs = detail_->data->runs;
    const auto run =
        std::find_if(runs.begin(), runs.end(), [&](const MergeRequestRun& r) { return r.id == runId; });
    if (run == runs.end()) return;
    const std::optional<PublishOffer> offer = publishOffer(*run);
    if (!offer || offer->block) return;
    const std::string key = mergeRequestKey(detail_->ref);
    // At most one publish runs per merge request.
    if (publishingKeys_.count(key)) return;
    auto keys = publishingKeys_;
    keys.insert(key);
    assign(publishingKeys_, std::move(keys), &AppModel::publishingKeysChanged);
    // The old banner goes while the new publish runs.
    changeDetail([](MergeRequestDetailState& state) { state.publishNotice.reset(); });
    const MergeRequestRef ref = detail_->ref;
    std::optional<std::string> forge = detail_->data->mr.forge;
    runPublish(ref, cliProject(ref), runId, key, std::move(forge), environment_);
}

QCoro::Task<> AppModel::runPublish(MergeRequestRef ref, std::optional<std::string> project, std::string runId,
                                   std::string key, std::optional<std::string> forge,
                                   BotEnvironment environment) {
    QPointer<AppModel> self(this);
    const BotCLI cli(std::move(environment));
    PublishNotice notice;
    try {
        const PublishOutcome outcome = co_await cli.publish(ref.iid, project);
        notice = PublishNotice::fromOutcome(outcome, runId, forge);
    } catch (const std::exception& error) {
        notice = PublishNotice::fromFailure(error.what(), runId);
    }
    if (!self) co_return;
    auto keys = publishingKeys_;
    keys.erase(key);
    assign(publishingKeys_, std::move(keys), &AppModel::publishingKeysChanged);
    // A window showing another merge request by now does not get the banner.
    if (isShownInDetail(ref.iid, ref.project)) {
        changeDetail([&notice](MergeRequestDetailState& state) { state.publishNotice = std::move(notice); });
        requestDetailLoad(false);
    }
    reload();
}

// ---- The browser ----

void AppModel::openShownMergeRequestInBrowser() {
    if (!detail_) return;
    if (detail_->data && detail_->data->mr.webUrl && isWebAddress(*detail_->data->mr.webUrl)) {
        openOnDesktop(Opening::page, *detail_->data->mr.webUrl);
        return;
    }
    // Any other address is not opened: the page is built from the project.
    openMergeRequest(detail_->ref.iid, detail_->ref.project);
}

void AppModel::openReviewLink(const std::string& address) {
    const bool allowed = address.starts_with("https:") || address.starts_with("http:") ||
                         address.starts_with("mailto:");
    if (!allowed) return;
    openOnDesktop(Opening::page, address);
}

// ---- A run's log ----

QCoro::Task<std::vector<LogRecord>> AppModel::runLog(const MergeRequestRun& run, CancelToken cancel) {
    // Everything the read needs is taken here, on the main thread; the read
    // itself touches no model state.
    RunLogRequest request;
    request.logFile = environment_.logFile;
    request.iid = run.record.iid;
    request.project = run.record.project ? run.record.project->str() : projectScope().defaultPath;
    if (run.record.headSha) request.headSha = run.record.headSha->str();
    request.startedAt = run.record.startedAt;
    request.finishedAt = run.record.finishedAt;
    if (run.published) request.publishedAt = run.published->at;
    return awaitRunLog(std::move(request), std::move(cancel));
}

} // namespace tessaline
