/*
 * Picks the log records of one run out of a text with one JSON object per line. A line goes
 * through a plain text search first, then is parsed and checked by iid, project, head and time
 * stamp. What remains is sorted by time and cut to the newest `limit` records. Lines that do not
 * parse are skipped.
 */
#include "core/run_log.h"

#include "core/json_value.h"
#include "core/text.h"

#include <algorithm>

namespace tessaline::RunLog {

std::vector<LogRecord> lines(std::string_view text, std::int64_t iid, const std::string& project,
                             const std::optional<std::string>& headSha, const std::optional<Date>& startedAt,
                             const std::optional<Date>& finishedAt, const std::optional<Date>& publishedAt,
                             std::size_t limit) {
    // Only a cheap first sieve that spares most lines the parser. The needle for 42 is also found
    // in `"iid":421`, so the parsed record's iid is compared again below.
    const std::string needle = "\"iid\":" + std::to_string(iid);
    // Open ends of the run window stand at the ends of time.
    const Date runFrom = startedAt ? addingSeconds(*startedAt, -slack) : Date::min();
    const Date runTo = finishedAt ? addingSeconds(*finishedAt, slack) : Date::max();
    const bool hasPublish = publishedAt.has_value();
    const Date publishFrom = hasPublish ? addingSeconds(*publishedAt, -publishLead) : Date();
    const Date publishTo = hasPublish ? addingSeconds(*publishedAt, slack) : Date();
    const std::optional<std::string> head =
        headSha ? std::optional(prefixCharacters(*headSha, 9)) : std::nullopt;

    std::vector<LogRecord> kept;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line.find(needle) == std::string_view::npos) continue;

        JSONValue json;
        try {
            json = JSONValue::parse(line);
        } catch (const JSONParseError&) {
            continue;
        }
        std::optional<LogRecord> record = LogRecord::from(json);
        if (!record || record->iid != iid) continue;
        if (const JSONValue* lineProject = json.find("project"))
            if (auto name = lineProject->stringPtr(); name && *name != project) continue;
        // Both sides are cut to nine characters, so a full head matches one shortened to nine. A
        // line without a head, or with one that is no string, is kept.
        if (head) {
            if (const JSONValue* lineHead = json.find("head"))
                if (auto sha = lineHead->stringPtr(); sha && prefixCharacters(*sha, 9) != *head)
                    continue;
        }
        const Date ts = record->ts;
        const bool inRun = ts >= runFrom && ts <= runTo;
        // The publish may lie well after the run's finish, so its window is a second way in. A
        // publish at 10:10:00 takes lines from 10:08:00 to 10:10:05.
        const bool nearPublish = hasPublish && ts >= publishFrom && ts <= publishTo;
        if (!inRun && !nearPublish) continue;
        kept.push_back(std::move(*record));
    }

    std::stable_sort(kept.begin(), kept.end(),
                     [](const LogRecord& a, const LogRecord& b) { return a.ts < b.ts; });
    // The cut relies on the sort above: the oldest records stand in front, so 1200 records with a
    // limit of 1000 lose the first 200.
    if (kept.size() > limit) kept.erase(kept.begin(), kept.end() - std::ptrdiff_t(limit));
    return kept;
}

} // namespace tessaline::RunLog
