/*
 * Checks how refusal messages of the review command are read back from its standard error into
 * values. ReviewRefusal and ReviewCapRefusal each read one kind of line through parseLine, and
 * ReviewStartRefusal picks the first line of a whole text that reads as a refusal of some kind.
 * The tables pair each text with the expected value, or with nullopt where the wording, the
 * reference or a required number does not fit. Matching is strict about the start of the line and
 * the wording, lenient about optional details.
 */
#include "core/review_refusal.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tessaline;

namespace {

// What "g/r!12" reads as. A bare "12" gives the same number with no project, so the tables spell
// that reference as {std::nullopt, 12}.
const MergeRequestRef gr12{"g/r", 12};

// Copies each line, since the callback gets only a view. Returning true asks for the next line, so
// the result holds the whole text's lines in order.
std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    ReviewRefusalLine::forEachLine(text, [&](std::string_view line) {
        out.emplace_back(line);
        return true;
    });
    return out;
}

} // namespace

TEST(ReviewRefusal, AlreadyBeingReviewed) {
    using H = ReviewRefusal::Holder;
    struct Case {
        const char* line;
        std::optional<ReviewRefusal> refusal;
    };
    const Date since = *ISODate::parse("2025-03-07T10:15:00.000Z");
    // The holder is required: without "by the bot" or "manually", in that exact case, the line is
    // no refusal. The pid and the time are extras, and one that cannot be read is left out without
    // spoiling the rest, as with "since yesterday" or a pid of twenty digits, which does not fit
    // in 64 bits. A negative pid is kept as it stands.
    const Case cases[] = {
        {"review: g/r!12 is already being reviewed (by the bot, pid 4321, since 2025-03-07T10:15:00.000Z)",
         ReviewRefusal{gr12, H::bot, 4321, since}},
        {"review: 12 is already being reviewed (manually)",
         ReviewRefusal{{std::nullopt, 12}, H::manual, {}, {}}},
        {"review: 12 is already being reviewed (manually, since yesterday, pid x)",
         ReviewRefusal{{std::nullopt, 12}, H::manual, {}, {}}},
        // Either order; only the first part of a kind counts; blanks of every kind are trimmed.
        {"review: 12 is already being reviewed (\tby the bot\u00A0,since 2025-03-07T10:15:00.000Z, pid 7, "
         "pid 8 )\t",
         ReviewRefusal{{std::nullopt, 12}, H::bot, 7, since}},
        {"review: 12 is already being reviewed (manually,, pid -5)",
         ReviewRefusal{{std::nullopt, 12}, H::manual, -5, {}}},
        {"review: 12 is already being reviewed (manually, pid 99999999999999999999)",
         ReviewRefusal{{std::nullopt, 12}, H::manual, {}, {}}},
        {"review: 12 is already being reviewed (by someone)", std::nullopt},
        {"review: 12 is already being reviewed (manually", std::nullopt},
        {"review: 12 is already being reviewed ()", std::nullopt},
        // The text is trimmed before it is split, so the empty first part is dropped.
        {"review: 12 is already being reviewed ( , manually)",
         ReviewRefusal{{std::nullopt, 12}, H::manual, {}, {}}},
        {"review: 12 is already being reviewed (manually, \u00A0, pid 3)",
         ReviewRefusal{{std::nullopt, 12}, H::manual, 3, {}}},
        {"review: 12 is already being reviewed (Manually)", std::nullopt},
        {" review: 12 is already being reviewed (manually)", std::nullopt},
        {"review: g/r! is already being reviewed (manually)", std::nullopt},
        {"review:  12 is already being reviewed (manually)", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReviewRefusal::parseLine(c.line), c.refusal) << c.line;
    }
}

TEST(ReviewRefusal, NoFreeSlot) {
    struct Case {
        const char* line;
        std::optional<ReviewCapRefusal> refusal;
    };
    // The two numbers are read independently and not checked against each other, so 3 running
    // under a limit of 2 is fine. Both are required here: a count too large for the integer
    // rejects the whole line, unlike an unreadable pid above. After the last number only blanks
    // may follow, and the dot in daemon.concurrency matches just a dot.
    const Case cases[] = {
        {"review: g/r!12 not started: 2 reviews are running and daemon.concurrency is 2",
         ReviewCapRefusal{2, 2}},
        {"review: g/r!12 not started: 1 review is running and daemon.concurrency is 1",
         ReviewCapRefusal{1, 1}},
        {"review: 12 not started: 3 reviews are running and daemon.concurrency is 2 \t",
         ReviewCapRefusal{3, 2}},
        {"review: g/r!12 not started: 2 reviews are running and daemon.concurrency is 2.", std::nullopt},
        {"review: g/r!12 not started: 2 reviews are running and daemon.concurrency is 2 now", std::nullopt},
        {"review: g/r!12 not started: 2 reviews are running and daemonXconcurrency is 2", std::nullopt},
        {"review: g/r!12 not started: 99999999999999999999 reviews are running and daemon.concurrency is 2",
         std::nullopt},
        // Other decimal digits match the wording but are not numbers.
        {"review: g/r!12 not started: \u0662 reviews are running and daemon.concurrency is 2", std::nullopt},
        {"review: g/r! not started: 2 reviews are running and daemon.concurrency is 2", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReviewCapRefusal::parseLine(c.line), c.refusal) << c.line;
    }
}

TEST(ReviewRefusal, LinesAtEveryBreak) {
    // U+0085, U+2028 and U+2029 break lines as well as the ASCII breaks.
    EXPECT_EQ(lines("a\nb\r\nc\rd\ve\ff\u0085g\u2028h\u2029i"),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g", "h", "i"}));
    // Empty lines are skipped, so "\r\n" never shows up as an extra line. Blanks inside a line
    // stay, because the parsers must see an indented line as it is.
    EXPECT_EQ(lines("\n\n a \r\n\r\n"), std::vector<std::string>{" a "});
    EXPECT_EQ(lines(""), std::vector<std::string>{});
}

TEST(ReviewStartRefusal, WholeStandardError) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<ReviewStartRefusal> refusal;
    };
    // The reason ends at the first closing parenthesis and is not trimmed: "( a (b) c)" gives " a
    // (b". An empty reason is still a reason, but a missing parenthesis makes the line unreadable.
    // In the two mixed lines the reference decides: "12 not found: and" is no reference, so the
    // held reading fails and the line reads as not found.
    const std::vector<Case> cases{
        {"held", "review: g/r!12 is already being reviewed (manually)\n",
         ReviewStartRefusal::held({gr12, ReviewRefusal::Holder::manual, {}, {}})},
        {"capped", "review: g/r!12 not started: 2 reviews are running and daemon.concurrency is 2",
         ReviewStartRefusal::capped({2, 2})},
        {"not found", "review: g/r!12 not found: no such merge request", ReviewStartRefusal::notFound(gr12)},
        {"not waiting", "review: g/r!12 does not wait for a re-review (merged)",
         ReviewStartRefusal::notWaiting(gr12, "merged")},
        {"empty reason", "review: 12 does not wait for a re-review ()",
         ReviewStartRefusal::notWaiting({std::nullopt, 12}, "")},
        {"reason up to the first parenthesis", "review: 12 does not wait for a re-review ( a (b) c)",
         ReviewStartRefusal::notWaiting({std::nullopt, 12}, " a (b")},
        {"no closing parenthesis", "review: 12 does not wait for a re-review (merged", std::nullopt},
        {"after a stack trace",
         "Error: something\n    at main (bin/tessaline:12:3)\r\nreview: g/r!12 not found: gone\n",
         ReviewStartRefusal::notFound(gr12)},
        {"first refusal line wins",
         "review: 5 not found: gone\nreview: g/r!12 is already being reviewed (by the bot)",
         ReviewStartRefusal::notFound({std::nullopt, 5})},
        // Within one line the stronger kind wins: the held marker is tried first.
        {"kinds within a line", "review: 12 is already being reviewed (manually) not found: x", std::nullopt},
        {"kinds within a line that reads", "review: 12 not found: and is already being reviewed (manually)",
         ReviewStartRefusal::notFound({std::nullopt, 12})},
        {"indented", " review: 12 not found: x", std::nullopt},
        {"bad key", "review: g/r! not found: x", std::nullopt},
        {"nothing", "", std::nullopt},
        {"invalid UTF-8", "\xff\xfe review\nreview: 12 not found: \xc3",
         ReviewStartRefusal::notFound({std::nullopt, 12})},
    };
    for (const auto& c : cases) {
        // Names the row in a failure message, since several texts span more than one line.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReviewStartRefusal::parseStderr(c.text), c.refusal);
    }
    // The narrower readers pass over lines that are not theirs. The second text starts with a
    // not-found line, which ReviewStartRefusal would have returned first, yet ReviewCapRefusal
    // goes on to the line after it.
    EXPECT_EQ(ReviewRefusal::parseStderr("x\nreview: 12 is already being reviewed (manually)")->holder,
              ReviewRefusal::Holder::manual);
    EXPECT_EQ(
        ReviewCapRefusal::parseStderr("review: 12 not found: x\nreview: 1 not started: 1 review is running "
                                      "and daemon.concurrency is 1"),
        (ReviewCapRefusal{1, 1}));
}
