/*
 * Checks the three texts a ProcessResult draws from its captured stderr: the tail, the full
 * failure sentence and the first non-blank line. Each test builds a result through withStderr and
 * compares whole strings, so a changed separator, trim or line limit shows up as a mismatch. No
 * process is started; the ending and the stderr text are set by hand.
 */
#include "control/process_result.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaline {
namespace {

// The ending defaults to exit code 1, so tests about the text alone can leave it out.
ProcessResult withStderr(std::string stderrText, ProcessEnding ending = ProcessEnding::exited(1)) {
    ProcessResult result;
    result.ending = ending;
    result.stderr = std::move(stderrText);
    return result;
}

TEST(ProcessResultTail, PicksTheLinesThatSayWhatWentWrong) {
    struct Case {
        const char* stderrText;
        const char* tail;
    };
    const Case cases[] = {
        {"", ""},
        {"only", "only"},
        {"one\ntwo", "one\ntwo"},
        {"1\n2\n3\n4\n5", "3\n4\n5"},
        // A Node error: the message and the innermost frame.
        {"warming up\nError: config.json: bad\n    at parse (a.js:1)\n    at load (b.js:2)\n    at main "
         "(c.js:3)",
         "Error: config.json: bad\n    at parse (a.js:1)"},
        // Only frames: the last three.
        {"    at a\n    at b\n    at c\n    at d", "at b\n    at c\n    at d"},
        // A frame above the last line does not count.
        {"x\n    at a\ny\nz", "at a\ny\nz"},
        // Trimmed at both ends.
        {"  spaced  \n\t", "spaced"},
        // A line that only starts like a frame ("   at", three spaces).
        {"a\nb\n   at c", "a\nb\n   at c"},
    };
    // The input is printed on a mismatch, since the loop alone would not tell which case failed.
    for (const auto& c : cases)
        EXPECT_EQ(withStderr(c.stderrText).stderrTail(), c.tail) << c.stderrText;
}

TEST(ProcessResultFailureText, NameEndingAndTail) {
    EXPECT_EQ(withStderr("boom\nError: nope").failureText("tessaline status"),
              "tessaline status skončil s kódem 1: boom\nError: nope");
    // With empty stderr the sentence stops after the ending, without a dangling ": ".
    EXPECT_EQ(withStderr("").failureText("launchctl"), "launchctl skončil s kódem 1");
    EXPECT_EQ(withStderr("", ProcessEnding::signaled(15)).failureText("x"),
              "x byl ukončen signálem SIGTERM (15)");
    // The timeout wording comes from description(), so this line pins only how name, ending and
    // tail are joined.
    EXPECT_EQ(withStderr("late", ProcessEnding::timedOut(30)).failureText("codex login"),
              "codex login " + ProcessEnding::timedOut(30).description() + ": late");
}

TEST(ProcessResultFirstLine, FirstNonBlankLineTrimmedAndCut) {
    // No usable line gives nullopt, not an empty string.
    EXPECT_EQ(withStderr("").firstStderrLine(), std::nullopt);
    EXPECT_EQ(withStderr(" \n\t\n").firstStderrLine(), std::nullopt);
    EXPECT_EQ(withStderr("\n  \n  first one  \nsecond").firstStderrLine(), "first one");
    // Every line break counts.
    EXPECT_EQ(withStderr("a\u2028b").firstStderrLine(), "a");
    EXPECT_EQ(withStderr("\r\n\u0085\vx\fy").firstStderrLine(), "x");
    // The no-break space counts as blank, so the line before U+2029 is skipped.
    EXPECT_EQ(withStderr("\u00a0\u2029 z").firstStderrLine(), "z");

    const std::string exactly(200, 'e');
    // 200 characters is the longest line kept whole; the ellipsis is added on top of the 200 kept.
    EXPECT_EQ(withStderr(exactly).firstStderrLine(), exactly);
    EXPECT_EQ(withStderr(std::string(250, 'l')).firstStderrLine(), std::string(200, 'l') + "…");
    // Characters, not bytes.
    std::string czech;
    // Each "č" takes two bytes in UTF-8, so 201 of them are 402 bytes; a cut at 200 bytes would
    // keep only 100.
    for (int i = 0; i < 201; ++i)
        czech += "č";
    std::string cut;
    for (int i = 0; i < 200; ++i)
        cut += "č";
    EXPECT_EQ(withStderr(czech).firstStderrLine(), cut + "…");
}

} // namespace
} // namespace tessaline
