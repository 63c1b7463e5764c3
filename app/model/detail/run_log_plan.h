// The lines of the run-log sheet: time, level with its colour, message.
#pragma once

#include "core/date.h"
#include "core/log_record.h"

#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

namespace RunLogTexts {
inline constexpr std::string_view title = "Log běhu";
inline constexpr std::string_view openWholeLog = "Otevřít celý log";
inline constexpr std::string_view close = "Zavřít";
} // namespace RunLogTexts

struct LogLinePlan {
    // Only the exact levels "error" and "warn" have a colour of their own.
    enum class LevelInk { bad, hold, plain };

    std::string time;
    std::string level;
    LevelInk levelInk = LevelInk::plain;
    std::string message;
    bool operator==(const LogLinePlan&) const = default;
};

std::vector<LogLinePlan> planLogLines(const std::vector<LogRecord>& records, const Calendar& calendar);

} // namespace tessaline
