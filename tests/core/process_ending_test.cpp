/*
 * Checks how the end of a process, by exit code, signal or time limit, is put into a Czech phrase
 * and compared. Each ending is made by one of three factories, and description() picks the wording
 * from its kind and the number it holds.
 */
#include "core/process_ending.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>

using namespace tessaline;

TEST(ProcessEnding, CzechPhrases) {
    // Exit codes appear as given, negatives included, and signals without a known name show their
    // number after "č.". Time limits under a minute drop the fraction, so 59.9 reads 59 s, while
    // 90 seconds becomes 2 min and a value that is not a number becomes a dash.
    const struct {
        ProcessEnding ending;
        std::string text;
    } cases[] = {
        {ProcessEnding::exited(0), "skončil s kódem 0"},
        {ProcessEnding::exited(2), "skončil s kódem 2"},
        {ProcessEnding::exited(-1), "skončil s kódem -1"},
        {ProcessEnding::exited(INT32_MIN), "skončil s kódem -2147483648"},
        {ProcessEnding::signaled(9), "byl ukončen signálem SIGKILL (9)"},
        {ProcessEnding::signaled(15), "byl ukončen signálem SIGTERM (15)"},
        {ProcessEnding::signaled(0), "byl ukončen signálem č. 0"},
        {ProcessEnding::signaled(64), "byl ukončen signálem č. 64"},
        {ProcessEnding::signaled(-3), "byl ukončen signálem č. -3"},
        {ProcessEnding::timedOut(7200), "nedoběhl do 2 h 0 min, appka ho ukončila"},
        {ProcessEnding::timedOut(30), "nedoběhl do 30 s, appka ho ukončila"},
        {ProcessEnding::timedOut(59.9), "nedoběhl do 59 s, appka ho ukončila"},
        {ProcessEnding::timedOut(90), "nedoběhl do 2 min, appka ho ukončila"},
        {ProcessEnding::timedOut(NAN), "nedoběhl do –, appka ho ukončila"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.ending.description(), c.text);
}

// Inputs are the platform's own constants and the expected texts hold literal numbers, so the test
// passes only where the two agree.
TEST(ProcessEnding, SignalNamesFollowThisPlatformsNumbers) {
    // Linux numbers: 7 is SIGBUS, 10 and 12 are the user signals (unnamed here).
    const struct {
        int number;
        std::string text;
    } cases[] = {
        {SIGHUP, "SIGHUP (1)"},    {SIGINT, "SIGINT (2)"},    {SIGQUIT, "SIGQUIT (3)"},
        {SIGILL, "SIGILL (4)"},    {SIGTRAP, "SIGTRAP (5)"},  {SIGABRT, "SIGABRT (6)"},
        {SIGBUS, "SIGBUS (7)"},    {SIGFPE, "SIGFPE (8)"},    {SIGSEGV, "SIGSEGV (11)"},
        {SIGPIPE, "SIGPIPE (13)"}, {SIGALRM, "SIGALRM (14)"}, {SIGUSR1, "č. 10"},
        {SIGUSR2, "č. 12"},        {SIGCHLD, "č. 17"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessEnding::signaled(c.number).description(), "byl ukončen signálem " + c.text);
}

// The kind counts as well as the number: exit code 9 is not signal 9. Time limits compare by their
// full value, so 30 and 30.5 differ even though the phrase drops fractions of a second.
TEST(ProcessEnding, EqualityIsByCaseAndPayload) {
    EXPECT_EQ(ProcessEnding::exited(1), ProcessEnding::exited(1));
    EXPECT_NE(ProcessEnding::exited(1), ProcessEnding::exited(2));
    EXPECT_NE(ProcessEnding::exited(9), ProcessEnding::signaled(9));
    EXPECT_EQ(ProcessEnding::timedOut(30), ProcessEnding::timedOut(30.0));
    EXPECT_NE(ProcessEnding::timedOut(30), ProcessEnding::timedOut(30.5));
}
