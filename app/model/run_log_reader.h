// Reading the records of one run out of the bot's log, on the calling thread
// or on a pool thread so that the main thread never waits for the disk.
#pragma once

#include "core/date.h"
#include "core/log_record.h"

#include <QFuture>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

// What the reader needs to know of the run, taken on the main thread.
struct RunLogRequest {
    std::string logFile;
    std::int64_t iid = 0;
    std::string project; // the default project's path for a run without one
    std::optional<std::string> headSha;
    std::optional<Date> startedAt;
    std::optional<Date> finishedAt;
    std::optional<Date> publishedAt;

    bool operator==(const RunLogRequest&) const = default;
};

// The run's records in the last 8 MiB of the log, oldest first, at most 1000.
// An unreadable log, and a read cancelled before the scan, give none.
std::vector<LogRecord> readRunLog(const RunLogRequest& request, const std::atomic<bool>& cancelled);

// The same on a thread of the global pool; the future finishes with the
// records. Setting `cancelled` before the scan starts skips the scan.
QFuture<std::vector<LogRecord>> readRunLogInBackground(RunLogRequest request,
                                                       std::shared_ptr<std::atomic<bool>> cancelled);

} // namespace tessaline
