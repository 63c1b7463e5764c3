/*
 * Turns log records into display lines, one for one and in the same order, with the time formatted
 * by the given calendar and the message worded by Labels.
 */
#include "model/detail/run_log_plan.h"

#include "core/labels.h"
#include "core/labels_detail.h"

namespace tessaline {

std::vector<LogLinePlan> planLogLines(const std::vector<LogRecord>& records, const Calendar& calendar) {
    std::vector<LogLinePlan> lines;
    lines.reserve(records.size());
    for (const auto& record : records) {
        LogLinePlan line;
        line.time = Labels::logTime(record.ts, calendar);
        // Other levels keep the plain ink a LogLinePlan starts with.
        line.level = record.level;
        // Exactly these words: "WARN" or "Error" stay plain.
        if (record.level == "error") line.levelInk = LogLinePlan::LevelInk::bad;
        else if (record.level == "warn") line.levelInk = LogLinePlan::LevelInk::hold;
        line.message = Labels::logMessage(record);
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace tessaline
