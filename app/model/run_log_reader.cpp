/*
 * Cuts the tail off the log and lets RunLog pick one run's records from it; the background variant
 * calls the same function on a pool thread.
 */
#include "model/run_log_reader.h"

#include "core/run_log.h"
#include "model/file_tail.h"

#include <QPromise>
#include <QThreadPool>

namespace tessaline {

std::vector<LogRecord> readRunLog(const RunLogRequest& request, const std::atomic<bool>& cancelled) {
    const std::optional<std::string> text = fileTail(request.logFile, RunLog::tailBytes);
    if (!text) return {};
    // The flag is looked at once, between the disk read and the scan; setting it later stops
    // nothing.
    if (cancelled.load()) return {};
    return RunLog::lines(*text, request.iid, request.project, request.headSha, request.startedAt,
                         request.finishedAt, request.publishedAt, RunLog::maxLines);
}

QFuture<std::vector<LogRecord>> readRunLogInBackground(RunLogRequest request,
                                                       std::shared_ptr<std::atomic<bool>> cancelled) {
    // QPromise can only be moved, so the task shares it through a pointer and stays copyable.
    auto promise = std::make_shared<QPromise<std::vector<LogRecord>>>();
    QFuture<std::vector<LogRecord>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start(
        [promise, request = std::move(request), cancelled = std::move(cancelled)] {
            std::vector<LogRecord> records;
            try {
                records = readRunLog(request, *cancelled);
            } catch (const std::exception&) {
                // Out of memory or the like: the sheet shows no records.
            }
            // Reached after an exception too, then with an empty vector, so the future still gets
            // a result and finishes.
            promise->addResult(std::move(records));
            promise->finish();
        });
    return future;
}

} // namespace tessaline
