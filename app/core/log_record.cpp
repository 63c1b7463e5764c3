#include "core/log_record.h"

#include "core/json_members.h"
#include "core/labels_run_error.h"
#include "core/numbers.h"
#include "core/text.h"

#include <chrono>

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

// Length of the line break starting at `at`, or 0: LF, CR, CR LF, VT, FF,
// U+0085, U+2028, U+2029.
std::size_t lineBreakAt(std::string_view text, std::size_t at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f') return 1;
    if (c == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) return 2;
    if (c == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto third = static_cast<unsigned char>(text[at + 2]);
        if (third == 0xA8 || third == 0xA9) return 3;
    }
    return 0;
}

// Whether a line break ends just before `end`.
bool lineBreakEndsAt(std::string_view text, std::size_t end) {
    if (end == 0) return false;
    const auto last = static_cast<unsigned char>(text[end - 1]);
    if (last == '\n' || last == '\r' || last == '\v' || last == '\f') return true;
    if (last == 0x85) return end >= 2 && static_cast<unsigned char>(text[end - 2]) == 0xC2;
    if (last == 0xA8 || last == 0xA9)
        return end >= 3 && static_cast<unsigned char>(text[end - 3]) == 0xE2 &&
               static_cast<unsigned char>(text[end - 2]) == 0x80;
    return false;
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

std::vector<LogRecord> recentErrors(std::string_view text, Date now, double maxAge) {
    static constexpr std::string_view filter = R"("level":"error")";
    const Date latest = now + std::chrono::seconds(60);
    std::vector<LogRecord> records;
    std::size_t from = 0;
    while (true) {
        const std::size_t hit = text.find(filter, from);
        if (hit == std::string_view::npos) break;
        std::size_t start = hit;
        while (start > 0 && !lineBreakEndsAt(text, start))
            --start;
        std::size_t end = hit + filter.size();
        while (end < text.size() && lineBreakAt(text, end) == 0)
            ++end;
        from = end;

        JSONValue json;
        try {
            json = JSONValue::parse(text.substr(start, end - start));
        } catch (const JSONParseError&) {
            continue;
        }
        auto record = LogRecord::from(json);
        if (!record || record->level != "error") continue;
        const double age = std::chrono::duration<double>(now - record->ts).count();
        if (age < maxAge && record->ts <= latest) records.push_back(std::move(*record));
    }
    return records;
}

} // namespace LogTail

} // namespace tessaline
