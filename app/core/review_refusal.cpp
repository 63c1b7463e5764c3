/*
 * Reads the review command's error output and recognises the lines that say why a review did not
 * start. Each parseStderr hands a line reader to ReviewRefusalLine::first. The line readers share
 * splitLine, which checks the "review: " start, reads the merge request key before a fixed marker
 * and leaves the text after it for the reader to interpret. A line that departs from the expected
 * wording gives absent rather than a partly filled refusal, except that an unreadable pid or since
 * only leaves that field absent.
 */
#include "core/review_refusal.h"

#include "core/blanks.h"
#include "core/numbers.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <memory>
#include <mutex>

namespace tessaline {

namespace {

constexpr std::string_view prefix = "review: ";

// The key between "review: " and the first occurrence of the marker, and the
// text after the marker.
struct Split {
    MergeRequestRef ref;
    // Points into the line that was split, so it is valid only as long as that line's text;
    // whatever must last is copied out.
    std::string_view tail;
};

// In "review: <key> not found: <tail>" with the marker " not found: ", the key is what lies
// between the start and the marker. All three checks must pass: the start, the marker and a key
// that parses.
std::optional<Split> splitLine(std::string_view line, std::string_view marker) {
    if (!line.starts_with(prefix)) return std::nullopt;
    const std::string_view rest = line.substr(prefix.size());
    const std::size_t at = rest.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    auto ref = MergeRequestKey::parse(rest.substr(0, at));
    if (!ref) return std::nullopt;
    return Split{std::move(*ref), rest.substr(at + marker.size())};
}

std::string_view afterPrefix(std::string_view part, std::string_view start) {
    return part.starts_with(start) ? part.substr(start.size()) : std::string_view{};
}

// The cap wording, compiled once. ICU's \d and \s are the Unicode classes.
const icu::RegexPattern* capPattern() {
    // call_once lets several threads arrive together and still compile a single time. After a
    // failed compilation the pointer stays null for good, and the caller must check it.
    static std::once_flag once;
    static std::unique_ptr<icu::RegexPattern> pattern;
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        UParseError error;
        pattern.reset(icu::RegexPattern::compile(
            u"(\\d+) reviews? (?:is|are) running and daemon\\.concurrency is (\\d+)\\s*", 0, error, status));
        if (U_FAILURE(status)) pattern.reset();
    });
    return pattern.get();
}

// Absent when the group cannot be fetched or its digits do not read as an integer.
std::optional<std::int64_t> integerGroup(icu::RegexMatcher& matcher, int group) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString text = matcher.group(group, status);
    if (U_FAILURE(status)) return std::nullopt;
    std::string utf8;
    text.toUTF8String(utf8);
    return parseInteger(utf8);
}

std::optional<ReviewStartRefusal> readNotFound(std::string_view line) {
    auto split = splitLine(line, " not found: ");
    if (!split) return std::nullopt;
    return ReviewStartRefusal::notFound(std::move(split->ref));
}

std::optional<ReviewStartRefusal> readNotWaiting(std::string_view line) {
    auto split = splitLine(line, " does not wait for a re-review (");
    if (!split) return std::nullopt;
    // The reason ends at the first closing bracket and anything after it is ignored: a tail of
    // "draft) now" gives "draft".
    const std::size_t close = split->tail.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    return ReviewStartRefusal::notWaiting(std::move(split->ref), std::string(split->tail.substr(0, close)));
}

} // namespace

// Passes on the non-empty lines one by one until `visit` returns false. The views point into
// `text`. For "a\r\n\nb" it visits "a" and "b", as the empty line between them is skipped.
void ReviewRefusalLine::forEachLine(std::string_view text,
                                    const std::function<bool(std::string_view)>& visit) {
    std::size_t start = 0, i = 0;
    auto emit = [&](std::size_t end) {
        if (end > start) return visit(text.substr(start, end - start));
        return true;
    };
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t breakLength = 0;
        if (c == '\n' || c == '\v' || c == '\f') {
            breakLength = 1;
        } else if (c == '\r') {
            // A carriage return followed by a line feed is one break of two bytes.
            breakLength = i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            // The text is scanned as UTF-8 bytes, so the breaks outside ASCII are recognised by
            // their full byte sequences. The length checks keep a sequence cut off at the end from
            // being read past it.
            breakLength = 2; // U+0085
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            breakLength = 3; // U+2028, U+2029
        }
        if (breakLength == 0) {
            ++i;
            continue;
        }
        if (!emit(i)) return;
        i += breakLength;
        start = i;
    }
    // The last line needs no break after it; if the text ends in one, nothing is left to pass on.
    emit(text.size());
}

// Reads a tail such as "by the bot, pid 42, since <time>)". The first part must name the holder;
// pid and since are optional, may come in either order, and unknown parts are passed over.
std::optional<ReviewRefusal> ReviewRefusal::parseLine(std::string_view line) {
    auto split = splitLine(line, " is already being reviewed (");
    if (!split) return std::nullopt;
    // Trimmed first, so blanks after the closing bracket do not hide it. Only the last bracket is
    // removed.
    std::string_view inside = trimmedBlanks(split->tail);
    if (!inside.ends_with(')')) return std::nullopt;
    inside.remove_suffix(1);

    ReviewRefusal refusal;
    refusal.mergeRequest = std::move(split->ref);
    bool first = true;
    bool sawPid = false, sawSince = false;
    while (true) {
        const std::size_t comma = inside.find(',');
        // Without a comma the position is npos, and substr then takes all that remains as the last
        // piece.
        const std::string_view piece = inside.substr(0, comma);
        inside = comma == std::string_view::npos ? std::string_view{} : inside.substr(comma + 1);
        // Pieces with nothing between two commas are skipped and do not count as the first part. A
        // piece of blanks alone does count, and in first place it makes the line unreadable.
        if (!piece.empty()) {
            const std::string_view part = trimmedBlanks(piece);
            if (first) {
                if (part == "by the bot") {
                    refusal.holder = Holder::bot;
                } else if (part == "manually") {
                    refusal.holder = Holder::manual;
                } else {
                    return std::nullopt;
                }
                first = false;
            }
            // Only the first part of each kind counts, whether it reads or not.
            if (!sawPid && part.starts_with("pid ")) {
                sawPid = true;
                refusal.pid = parseInteger(afterPrefix(part, "pid "));
            }
            if (!sawSince && part.starts_with("since ")) {
                sawSince = true;
                refusal.since = ISODate::parse(afterPrefix(part, "since "));
            }
        }
        if (comma == std::string_view::npos) break;
    }
    if (first) return std::nullopt; // no parts at all
    return refusal;
}

std::optional<ReviewRefusal> ReviewRefusal::parseStderr(std::string_view stderrText) {
    return ReviewRefusalLine::first<ReviewRefusal>(stderrText, &ReviewRefusal::parseLine);
}

std::optional<ReviewCapRefusal> ReviewCapRefusal::parseLine(std::string_view line) {
    auto split = splitLine(line, " not started: ");
    if (!split) return std::nullopt;
    const icu::RegexPattern* pattern = capPattern();
    if (!pattern) return std::nullopt;
    // ICU string lengths are 32-bit signed, so a longer tail is refused before the cast below
    // could change its size.
    if (split->tail.size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
    const icu::UnicodeString tail = icu::UnicodeString::fromUTF8(
        icu::StringPiece(split->tail.data(), static_cast<int32_t>(split->tail.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern->matcher(tail, status));
    // The whole tail must match, apart from white space at its end. "2 reviews are running and
    // daemon.concurrency is 2" gives running 2 and cap 2; further words after it give absent.
    if (U_FAILURE(status) || !matcher->matches(status) || U_FAILURE(status)) return std::nullopt;
    auto running = integerGroup(*matcher, 1);
    auto cap = integerGroup(*matcher, 2);
    if (!running || !cap) return std::nullopt;
    return ReviewCapRefusal{*running, *cap};
}

std::optional<ReviewCapRefusal> ReviewCapRefusal::parseStderr(std::string_view stderrText) {
    return ReviewRefusalLine::first<ReviewCapRefusal>(stderrText, &ReviewCapRefusal::parseLine);
}

std::optional<ReviewStartRefusal> ReviewStartRefusal::parseStderr(std::string_view stderrText) {
    return ReviewRefusalLine::first<ReviewStartRefusal>(
        stderrText, [](std::string_view line) -> std::optional<ReviewStartRefusal> {
            // The wordings are tried in this order and the first that reads the line decides the
            // kind of refusal. A line none of them reads gives absent, so a new wording needs its
            // own reader here.
            if (auto held = ReviewRefusal::parseLine(line)) return ReviewStartRefusal::held(std::move(*held));
            if (auto capped = ReviewCapRefusal::parseLine(line)) return ReviewStartRefusal::capped(*capped);
            if (auto found = readNotFound(line)) return found;
            return readNotWaiting(line);
        });
}

} // namespace tessaline
