// The queue fetched on demand and the manual reviews the application starts.
#include "model/app_model.h"

#include "core/labels.h"
#include "core/labels_detail.h"
#include "core/labels_refusals.h"
#include "core/labels_runs.h"
#include "core/own_merge_request.h"
#include "core/review_refusal.h"

#include <QPointer>

#include <exception>
#include <type_traits>

namespace tessaline {

namespace {

// Fetches the bot's dry-run queue and runs manual reviews from start to summary. startReview
// registers a run in reviews_ and its cancel token in reviewTasks_ under one id, then launches
// runReview, which feeds output to appendReviewLine and ends in finishReview. startOwnReviews goes
// through the same path for several merge requests. Changes to reviews_ are made on a copy that is
// then assigned, so that reviewsChanged goes with them. After a wait the model may be gone, hence
// the QPointer checks.
constexpr const char* cancelledSummary = "Review zastaveno.";
constexpr const char* doneSummary = "Hotovo.";

// The run record the bot printed, whatever the ending.
std::optional<RunRecord> printedRun(const std::string& output) {
    try {
        // Output that does not parse gives no record rather than an error; runReview then judges
        // the run by its exit status.
        return RunRecord::from(JSONValue::parse(output));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

// ---- The queue ----

QCoro::Task<> AppModel::fetchQueue(bool force) {
    QPointer<AppModel> self(this);
    // Forcing skips the cooldown, but not the check for a fetch already under way.
    if (queueLoading_ || (!force && queueCooldownRemaining() != 0)) co_return;
    assign(queueLoading_, true, &AppModel::queueLoadingChanged);
    const BotCLI cli(environment_);
    std::optional<DryRunReport> report;
    std::optional<std::string> failure;
    try {
        report = co_await cli.dryRun();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (!self) co_return;
    if (report) {
        assign(queue_, std::move(report), &AppModel::queueChanged);
        assign(queueError_, std::optional<std::string>(), &AppModel::queueErrorChanged);
    } else {
        // The last good queue_ stays beside the new error. The fetch time below is stamped after a
        // failure too.
        assign(queueError_, std::move(failure), &AppModel::queueErrorChanged);
    }
    assign(queueFetchedAt_, std::optional<Date>(services_.now()), &AppModel::queueFetchedAtChanged);
    assign(queueLoading_, false, &AppModel::queueLoadingChanged);
}

// ---- Manual reviews ----

void AppModel::startReview(std::int64_t iid, std::optional<std::string> project, bool rereview) {
    // A merge request's number is a positive whole number.
    if (iid <= 0) return;
    const MergeRequestRef ref{project, iid};
    if (startGate().blocker(ref)) return;
    ProjectScope scope = projectScope();

    ManualReview review;
    review.iid = iid;
    review.project = project;
    review.startedAt = services_.now();
    if (const DryRunReport* newest = DryRunReport::newestOf(queue_, tickQueue_)) {
        if (const auto decision = newest->decision(iid, project, scope)) {
            review.title = decision->title;
            review.author = decision->author;
        }
    }
    const UUID run = review.run;
    ManualReviews reviews = reviews_;
    // A refused start drops only the copy: reviews_ stays as it was and no process is launched.
    if (!reviews.start(std::move(review), scope)) return;
    assign(reviews_, std::move(reviews), &AppModel::reviewsChanged);

    CancelToken cancel;
    // Stored before the launch because a QCoro task runs at once up to its first wait. A review
    // that failed right away would already have passed finishReview, and a token stored after that
    // would never be erased by it.
    reviewTasks_[run] = cancel;
    runReview(environment_, iid, std::move(project), rereview, run, std::move(scope), cancel);
}

QCoro::Task<> AppModel::runReview(BotEnvironment environment, std::int64_t iid, std::optional<std::string> project,
                                  bool rereview, UUID run, ProjectScope scope, CancelToken cancel) {
    QPointer<AppModel> self(this);
    const BotCLI cli(std::move(environment));
    // Holds the guarded pointer, not the model, so a line arriving after the model is gone is
    // dropped.
    const Subprocess::LineCallback onLine = [self, run](const std::string& line) {
        if (self) self->appendReviewLine(line, run);
    };
    std::optional<ProcessResult> result;
    std::string summary;
    try {
        result = co_await cli.review(iid, project, rereview, onLine, cancel);
    } catch (const std::exception& error) {
        summary = std::string("Spuštění selhalo: ") + error.what();
    }
    if (!self) co_return;

    bool refetchQueue = false;
    if (result) {
        const auto record = printedRun(result->stdout);
        // The order decides: a cancelled run reads as stopped even if it printed a record, and a
        // record outranks the exit code. Exit 1 with a record gives the run's summary, exit 1
        // without one is read as a refusal or failure, and exit 0 without one gives "Hotovo."
        if (cancel.isCancelled()) {
            summary = cancelledSummary;
        } else if (record) {
            summary = Labels::runSummary(*record);
        } else if (result->ending != ProcessEnding::exited(0)) {
            const auto refusal = ReviewStartRefusal::parseStderr(result->stderr);
            if (!refusal) {
                summary = result->failureText("tessaline review");
            } else {
                const Date now = services_.now();
                const auto name = [&scope](const MergeRequestRef& ref) { return scope.isolatedMr(ref.iid, ref.project); };
                summary = std::visit(
                    [&](const auto& kind) -> std::string {
                        using Kind = std::decay_t<decltype(kind)>;
                        if constexpr (std::is_same_v<Kind, ReviewStartRefusal::Held>) {
                            return Labels::reviewRefused(kind.refusal, name(kind.refusal.mergeRequest), now,
                                                         services_.calendar());
                        } else if constexpr (std::is_same_v<Kind, ReviewStartRefusal::Capped>) {
                            return Labels::reviewCapped(kind.refusal);
                        } else if constexpr (std::is_same_v<Kind, ReviewStartRefusal::NotFound>) {
                            return Labels::reviewNotFound(name(kind.mergeRequest));
                        } else {
                            // Only a refused re-review asks for a new queue; the flag holds the
                            // fetch back until the run is finished.
                            refetchQueue = true;
                            return Labels::rereviewRefused(name(kind.mergeRequest), kind.reason);
                        }
                    },
                    refusal->value);
            }
        } else {
            summary = doneSummary;
        }
    }
    finishReview(run, std::move(summary));
    // Checked again, since finishReview emits signals whose handlers could end the model. The
    // fetch is forced so that the cooldown does not swallow it.
    if (self && refetchQueue) fetchQueue(true);
}

void AppModel::finishReview(const UUID& run, std::string summary) {
    reviewTasks_.erase(run);
    ManualReviews reviews = reviews_;
    reviews.finish(run, std::move(summary));
    assign(reviews_, std::move(reviews), &AppModel::reviewsChanged);
    reload();
    // Comes last, when the final summary is already in reviews_ and the reload has been asked for.
    if (reviewTasks_.empty()) emit reviewTasksDrained();
}

void AppModel::appendReviewLine(const std::string& line, const UUID& run) {
    std::string text = line;
    try {
        // Debug records are dropped and other records get a time and a readable message. JSON that
        // is not a log record is kept as the raw line, like text that is not JSON.
        if (const auto record = LogRecord::from(JSONValue::parse(line))) {
            if (record->level == "debug") return;
            text = Labels::time(record->ts, services_.now(), services_.calendar()) + " " + Labels::logMessage(*record);
        }
    } catch (const std::exception&) {
        // Not JSON: the line as it is.
    }
    ManualReviews reviews = reviews_;
    reviews.append(std::move(text), run);
    assign(reviews_, std::move(reviews), &AppModel::reviewsChanged);
}

void AppModel::startOwnReviews() {
    const ManualStart::Gate gate = startGate();
    const DryRunReport* newest = DryRunReport::newestOf(queue_, tickQueue_);
    if (!newest) return;
    std::int64_t room = gate.room();
    for (const auto& own : newest->ownReviews(gate, runs_)) {
        // The gate was taken before the loop, so the places are counted down here: with room for 2
        // and three that want a review, the first two are passed to startReview.
        if (room <= 0) break;
        if (!own.wantsReview()) continue;
        startReview(own.decision.iid, own.decision.project, false);
        --room;
    }
}

void AppModel::dismissReview(const UUID& run) {
    ManualReviews reviews = reviews_;
    reviews.dismiss(run);
    assign(reviews_, std::move(reviews), &AppModel::reviewsChanged);
}

} // namespace tessaline
