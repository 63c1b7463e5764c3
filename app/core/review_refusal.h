// The bot's refusals to review one merge request, read from the standard error
// of `review <iid>`: a line "review: <key> <marker>…" per refusal.
#pragma once

#include "core/date.h"
#include "core/project_identity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tessaline {

namespace ReviewRefusalLine {

// Splits the text at every line break (LF, VT, FF, CR, CR LF, U+0085, U+2028,
// U+2029), drops empty lines without trimming any, and gives the reader's
// result for the first line it accepts.
template <class Result>
std::optional<Result> first(std::string_view text,
                            const std::function<std::optional<Result>(std::string_view)>& reader);

// The lines of the text as `first` sees them, in order.
void forEachLine(std::string_view text, const std::function<bool(std::string_view)>& visit);

} // namespace ReviewRefusalLine

// "… is already being reviewed (by the bot, pid 4321, since 2025-03-07T10:15:00Z)".
struct ReviewRefusal {
    enum class Holder { bot, manual };

    MergeRequestRef mergeRequest;
    Holder holder = Holder::bot;
    std::optional<std::int64_t> pid;
    std::optional<Date> since;

    bool operator==(const ReviewRefusal&) const = default;

    static std::optional<ReviewRefusal> parseLine(std::string_view line);
    static std::optional<ReviewRefusal> parseStderr(std::string_view stderrText);
};

// "… not started: 2 reviews are running and daemon.concurrency is 2".
struct ReviewCapRefusal {
    std::int64_t running = 0;
    std::int64_t cap = 0;

    bool operator==(const ReviewCapRefusal&) const = default;

    static std::optional<ReviewCapRefusal> parseLine(std::string_view line);
    static std::optional<ReviewCapRefusal> parseStderr(std::string_view stderrText);
};

// Any refusal of `review`.
struct ReviewStartRefusal {
    struct Held {
        ReviewRefusal refusal;
        bool operator==(const Held&) const = default;
    };
    struct Capped {
        ReviewCapRefusal refusal;
        bool operator==(const Capped&) const = default;
    };
    // "… not found: <anything>".
    struct NotFound {
        MergeRequestRef mergeRequest;
        bool operator==(const NotFound&) const = default;
    };
    // "… does not wait for a re-review (<reason>)".
    struct NotWaiting {
        MergeRequestRef mergeRequest;
        std::string reason; // the bot's code, such as "merged" or "already-reviewed"
        bool operator==(const NotWaiting&) const = default;
    };

    std::variant<Held, Capped, NotFound, NotWaiting> value;

    bool operator==(const ReviewStartRefusal&) const = default;

    static ReviewStartRefusal held(ReviewRefusal refusal) { return {Held{std::move(refusal)}}; }
    static ReviewStartRefusal capped(ReviewCapRefusal refusal) { return {Capped{refusal}}; }
    static ReviewStartRefusal notFound(MergeRequestRef ref) { return {NotFound{std::move(ref)}}; }
    static ReviewStartRefusal notWaiting(MergeRequestRef ref, std::string reason) {
        return {NotWaiting{std::move(ref), std::move(reason)}};
    }

    // The first line that reads as any refusal; within one line the kinds are
    // tried in the order held, capped, not found, not waiting.
    static std::optional<ReviewStartRefusal> parseStderr(std::string_view stderrText);
};

// Implementation of the template above.
template <class Result>
std::optional<Result>
ReviewRefusalLine::first(std::string_view text,
                         const std::function<std::optional<Result>(std::string_view)>& reader) {
    std::optional<Result> result;
    forEachLine(text, [&](std::string_view line) {
        result = reader(line);
        return !result.has_value();
    });
    return result;
}

} // namespace tessaline
