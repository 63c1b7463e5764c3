// The lines of one run picked out of the tail of the bot's log (agent.err).
#pragma once

#include "core/date.h"
#include "core/log_record.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline::RunLog {

// How many bytes from the end of the bot's log the caller reads.
inline constexpr std::size_t tailBytes = 8388608;
// Margin before a run's start, after its finish and after a publish (seconds).
inline constexpr double slack = 5;
// The most records handed to the log sheet.
inline constexpr std::size_t maxLines = 1000;
// How long before a publish its lines are taken (seconds).
inline constexpr double publishLead = 120;

// The records of one run, oldest first (equal stamps in log order), at most
// `limit` of them (the latest). A line is taken when it holds the compact
// member "iid":<iid>, reads as a record of that iid, names the same project
// and head (first 9 characters) when it names one, and was stamped while the
// run ran (± slack) or around the publish. Never fails.
std::vector<LogRecord> lines(std::string_view text, std::int64_t iid, const std::string& project,
                             const std::optional<std::string>& headSha, const std::optional<Date>& startedAt,
                             const std::optional<Date>& finishedAt, const std::optional<Date>& publishedAt,
                             std::size_t limit);

} // namespace tessaline::RunLog
