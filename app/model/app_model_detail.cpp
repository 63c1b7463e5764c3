// The merge-request detail window's model: which merge request the one
// window shows, its loads through the bot's "mr" command, when the bot is
// asked to read the merge request from the forge again, and the reload when
// the bot's files show new activity for it.
#include "model/app_model.h"

#include "control/bot_cli.h"
#include "core/project_identity.h"

#include <QPointer>
#include <QTimer>

#include <exception>
#include <variant>

namespace tessaline {

// ---- Naming the shown merge request ----

std::string AppModel::mergeRequestKey(const MergeRequestRef& ref) const {
    const std::optional<std::string> project =
        ref.project ? ref.project : std::optional(defaultProjectPath());
    return MergeRequestKey::string(project, ref.iid);
}

std::optional<std::string> AppModel::cliProject(const MergeRequestRef& ref) const {
    const ProjectScope scope = projectScope();
    if (scope.isMultiple()) return ref.project ? *ref.project : scope.defaultPath;
    return ref.project;
}

bool AppModel::isShownInDetail(std::int64_t iid, const std::optional<std::string>& project) const {
    if (!detail_ || detail_->ref.iid != iid) return false;
    const std::string defaultPath = defaultProjectPath();
    return detail_->ref.project.value_or(defaultPath) == project.value_or(defaultPath);
}

// ---- The window ----

void AppModel::openDetail(std::int64_t iid, std::optional<std::string> project, bool activate) {
    if (!isShownInDetail(iid, project)) {
        assign(detail_,
               std::optional(MergeRequestDetailState::opening(MergeRequestRef{std::move(project), iid})),
               &AppModel::detailChanged);
    }
    const ProjectScope scope = projectScope();
    // The first reload after opening is no change.
    detailWatch_ = DetailWatch::of(detail_->ref, runs_, state_, scope);
    const std::string title = detail_->windowTitle(scope);
    if (services_.showDetailWindow) services_.showDetailWindow(title, detailWindowResizing, activate);
    // A window that was open already keeps its title unless told.
    if (services_.retitleDetailWindow) services_.retitleDetailWindow(title);
    detailAutoRefresh_ = true;
    requestDetailLoad(false);
}

void AppModel::retitleDetailWindow() {
    if (!detail_ || !services_.retitleDetailWindow) return;
    services_.retitleDetailWindow(detail_->windowTitle(projectScope()));
}

void AppModel::refreshDetail() {
    if (!detail_) return;
    changeDetail([](MergeRequestDetailState& state) { state.refreshing = true; });
    requestDetailLoad(true);
}

void AppModel::retryDetail() {
    changeDetail([](MergeRequestDetailState& state) { state.error.reset(); });
    requestDetailLoad(false);
}

void AppModel::selectDetailRun(std::optional<std::string> runId) {
    changeDetail([&runId](MergeRequestDetailState& state) { state.selectedRun = std::move(runId); });
}

std::optional<ManualStart::Blocker> AppModel::detailStartBlocker() const {
    if (!detail_) return std::nullopt;
    return startGate().blocker(detail_->ref);
}

void AppModel::reviewShownMergeRequest() {
    if (!detail_) return;
    const MergeRequestRef ref = detail_->ref;
    // Neither the first review nor a repeated one asks for a re-review.
    startReview(ref.iid, cliProject(ref), false);
}

// ---- Loading ----

void AppModel::requestDetailLoad(bool refresh) {
    // A waiting refresh never turns into a plain load.
    detailPending_ = detailPending_ ? (*detailPending_ || refresh) : refresh;
    if (detailLoading_) return; // the running loader picks the request up
    detailLoading_ = true;
    runDetailLoads();
}

QCoro::Task<> AppModel::runDetailLoads() {
    QPointer<AppModel> self(this);
    for (;;) {
        if (!detail_ || !detailPending_) {
            detailLoading_ = false;
            co_return;
        }
        const MergeRequestRef ref = detail_->ref;
        const bool refresh = *detailPending_;
        detailPending_.reset();
        if (refresh) {
            // Counted before the command runs, so a failed refresh is an attempt too.
            detailRefreshAttempts_[mergeRequestKey(ref)] = services_.now();
            changeDetail([](MergeRequestDetailState& state) { state.refreshing = true; });
        }
        const BotCLI::PlainCommand command = BotCLI::mergeRequestCommand(ref.iid, cliProject(ref), refresh);
        const BotCLI cli(environment_);
        MergeRequestDetailState::LoadResult result;
        try {
            const ProcessResult output = co_await cli.run(command);
            result = MergeRequestDetail::parse(output.stdout);
        } catch (const std::exception& error) {
            result = std::string(error.what());
        }
        if (!self) co_return;
        // The window went on to another merge request meanwhile.
        if (!isShownInDetail(ref.iid, ref.project)) continue;
        if (detail_) {
            changeDetail([&](MergeRequestDetailState& state) { state.finishLoad(result, refresh); });
            retitleDetailWindow();
        }
        if (!refresh && std::holds_alternative<MergeRequestDetail>(result) && detail_ && detail_->data) {
            const bool opening = detailAutoRefresh_;
            detailAutoRefresh_ = false;
            std::optional<Date> lastAttempt;
            if (const auto found = detailRefreshAttempts_.find(mergeRequestKey(ref));
                found != detailRefreshAttempts_.end())
                lastAttempt = found->second;
            if (DetailRefresh::wantsRefresh(*detail_->data, opening, lastAttempt, services_.now()))
                detailPending_ = true;
        }
    }
}

// ---- Watching ----

void AppModel::detailMayHaveChanged() {
    if (!detail_) return;
    if (!services_.detailWindowIsOpen || !services_.detailWindowIsOpen()) return;
    DetailWatch snapshot = DetailWatch::of(detail_->ref, runs_, state_, projectScope());
    if (detailWatch_ && *detailWatch_ == snapshot) return;
    detailWatch_ = std::move(snapshot);
    if (!detailReloadTimer_) {
        // Owned by the model, so it stops with it.
        detailReloadTimer_ = new QTimer(this);
        detailReloadTimer_->setSingleShot(true);
        detailReloadTimer_->setTimerType(Qt::PreciseTimer);
        detailReloadTimer_->setInterval(static_cast<int>(detailReloadDelay * 1000));
        connect(detailReloadTimer_, &QTimer::timeout, this, [this] { requestDetailLoad(false); });
    }
    // Starting it again drops the wait that was running.
    detailReloadTimer_->start();
}

} // namespace tessaline
