// The bot's JSON-lines log: one record per line of agent.err and of the
// standard error of a running command.
#pragma once

#include "core/date.h"
#include "core/json_value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct LogRecord {
    Date ts;
    std::string level;
    std::string msg;
    std::optional<std::int64_t> iid;
    std::optional<std::int64_t> pass;
    // The "error" member (a text, or an object's text "message"); only when
    // there is no "error" member at all, the "err" member read the same way.
    std::optional<std::string> errorMessage;

    // Absent unless the value is an object with a readable "ts" timestamp and
    // text "level" and "msg".
    static std::optional<LogRecord> from(const JSONValue& json);

    // The record in one line for the user: "!<iid>", then the Czech
    // explanation of the error, or the message (and the error text when it has
    // no explanation), joined by " · ".
    std::string summary() const;

    bool operator==(const LogRecord&) const = default;
};

namespace LogTail {

// The error records of the log stamped less than `maxAge` seconds before
// `now` and at most 60 seconds after it (a clock slightly ahead), in line
// order. Only lines containing "level":"error" written without spaces are
// parsed; unreadable lines are skipped.
std::vector<LogRecord> recentErrors(std::string_view text, Date now, double maxAge);

// Whether a record is stamped as recentErrors keeps it.
bool isRecent(const LogRecord& record, Date now, double maxAge);

} // namespace LogTail

} // namespace tessaline
