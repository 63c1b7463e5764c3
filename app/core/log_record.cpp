#include "core/log_record.h"

#include "core/json_members.h"
#include "core/labels_run_error.h"
#include "core/numbers.h"
#include "core/text.h"

#include <chrono>
#include <optional>
#include <utility>

namespace tessaline {

namespace {

std::optional<std::string> errorText(const JSONValue& json) {
    const JSONValue* error = json.find("error");
    if (error == nullptr) error = json.find("err");
    if (error == nullptr) return std::nullopt;
    if (auto text = error->stringPtr()) return std::string(*text);
    if (auto message = stringMember(*error, "message")) return message;
    return std::nullopt;
}

// The bot writes one record per line, ended by a line feed. Node writes the
// characters U+0085, U+2028 and U+2029 raw inside a JSON string (an error
// message may hold them), and they cannot stand outside one; so a line runs
// from break to break at LF, CR, CR LF, VT and FF only, and a record that
// holds them stays whole.
//
// Only a line that does not read as JSON is also taken apart at those three
// characters, for a log whose writer ended its records with them: such a line
// cannot be one record, and its pieces are read one by one.

// Length of the line break starting at `at`, or 0: LF, CR, CR LF, VT, FF,
// and with `wide` also U+0085, U+2028, U+2029.
std::size_t lineBreakAt(std::string_view text, std::size_t at, bool wide) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (!wide) return 0;
    if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[at + 2]);
        if (third == 0xA8 || third == 0xA9) return 3;
    }
    return 0;
}

// Whether a line break (as lineBreakAt counts them) ends just before `end`.
bool lineBreakEndsAt(std::string_view text, std::size_t end, bool wide) {
    if (end == 0) return false;
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last == '\n' || last == '\r' || last == '\v' || last == '\f') return true;
    if (!wide) return false;
    if (last == 0x85) return end >= 2 && static_cast<unsigned char>(text[end - 2]) == 0xC2;
    if (last == 0xA8 || last == 0xA9)
        return end >= 3 && static_cast<unsigned char>(text[end - 3]) == 0xE2 &&
               static_cast<unsigned char>(text[end - 2]) == 0x80;
    return false;
}

// The line around `at`: [start, end), the breaks left out.
std::pair<std::size_t, std::size_t> lineAround(std::string_view text, std::size_t at, std::size_t length,
                                               bool wide) {
    std::size_t start = at;
    while (start > 0 && !lineBreakEndsAt(text, start, wide))
        --start;
    std::size_t end = at + length;
    while (end < text.size() && lineBreakAt(text, end, wide) == 0)
        ++end;
    return {start, end};
}

std::optional<JSONValue> parsed(std::string_view line) {
    try {
        return JSONValue::parse(line);
    } catch (const JSONParseError&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<LogRecord> LogRecord::from(const JSONValue& json) {
    if (!json.isObject()) return std::nullopt;
    auto ts = stringViewMember(json, "ts");
    auto level = stringViewMember(json, "level");
    auto msg = stringViewMember(json, "msg");
    if (!ts || !level || !msg) return std::nullopt;
    const auto date = ISODate::parse(*ts);
    if (!date) return std::nullopt;
    return LogRecord{*date,
                     std::string(*level),
                     std::string(*msg),
                     intMember(json, "iid"),
                     intMember(json, "pass"),
                     errorText(json)};
}

std::string LogRecord::summary() const {
    std::vector<std::string> parts;
    if (iid) {
        // Appended rather than prefixed: g++ 12 warns (-Wrestrict) about "!" + text.
        std::string key = "!";
        key += formatInteger(*iid);
        parts.push_back(std::move(key));
    }
    if (errorMessage && !errorMessage->empty()) {
        std::string explanation = Labels::runError(*errorMessage);
        if (explanation == *errorMessage) {
            parts.push_back(msg);
            parts.push_back(*errorMessage);
        } else {
            parts.push_back(std::move(explanation));
        }
    } else {
        parts.push_back(msg);
    }
    return joinedTexts(parts, " · ");
}

namespace LogTail {

bool isRecent(const LogRecord& record, Date now, double maxAge) {
    const double age = std::chrono::duration<double>(now - record.ts).count();
    return age < maxAge && record.ts <= now + std::chrono::seconds(60);
}

std::vector<LogRecord> recentErrors(std::string_view text, Date now, double maxAge) {
    static constexpr std::string_view filter = R"("level":"error")";
    std::vector<LogRecord> records;
    const auto take = [&](const JSONValue& json) {
        auto record = LogRecord::from(json);
        if (!record || record->level != "error") return;
        if (isRecent(*record, now, maxAge)) records.push_back(std::move(*record));
    };
    std::size_t from = 0;
    // The last line that did not read: hits inside it lie in its pieces.
    // Each line is parsed whole at most once.
    std::pair<std::size_t, std::size_t> unread{0, 0};
    while (true) {
        const std::size_t hit = text.find(filter, from);
        if (hit == std::string_view::npos) break;
        if (hit >= unread.second) {
            const auto line = lineAround(text, hit, filter.size(), false);
            if (const auto json = parsed(text.substr(line.first, line.second - line.first))) {
                take(*json);
                from = line.second;
                continue;
            }
            unread = line;
        }
        const auto piece = lineAround(text, hit, filter.size(), true);
        from = piece.second;
        if (piece == unread) continue; // no piece but the whole line
        if (const auto json = parsed(text.substr(piece.first, piece.second - piece.first))) take(*json);
    }
    return records;
}

} // namespace LogTail

} // namespace tessaline
