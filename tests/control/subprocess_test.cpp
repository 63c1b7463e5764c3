/*
 * Starts real child processes through Subprocess::run and checks how they ended, what both output
 * streams hold and which lines were handed over while they ran. Tests mostly go through run(),
 * which waits for the coroutine on the event loop, or runError(), which turns a failed launch into
 * its message. Where a signal has to find the child in a known state, the tests cancel from the
 * line callback once the script has written an agreed line. The last test drives LineSplitter
 * without a child and compares it with referenceLines, the simple reading that the flood test uses
 * too.
 */
#include "await.h"
#include "children.h"
#include "control/subprocess.h"
#include "core/text.h"

#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using Subprocess::Environment;
using testing::await;
using testing::child;

// Generous: the machine running the tests may be busy.
constexpr double longTimeout = 60;

// Blocks until the child's result is there and lets SubprocessError through. Without an
// environment the child inherits ours; without input it reads end of file at once. The callback is
// called before this returns, so the tests can let it capture their locals by reference.
ProcessResult run(const std::string& executable, std::vector<std::string> arguments,
                  std::optional<Environment> environment = std::nullopt,
                  std::optional<std::string> currentDirectory = std::nullopt,
                  std::optional<std::string> input = std::nullopt, double timeout = longTimeout,
                  Subprocess::LineCallback onLine = {}, CancelToken cancel = {}) {
    return await(Subprocess::run(executable, std::move(arguments), std::move(environment),
                                 std::move(currentDirectory), std::move(input), timeout, std::move(onLine),
                                 std::move(cancel)));
}

// Returns the message of a launch that has to fail. A run that succeeds is recorded as a failure
// and gives an empty text, so the caller's own comparison still runs.
std::string runError(const std::string& executable, std::vector<std::string> arguments,
                     std::optional<Environment> environment = std::nullopt,
                     std::optional<std::string> currentDirectory = std::nullopt,
                     std::optional<std::string> input = std::nullopt) {
    try {
        run(executable, std::move(arguments), std::move(environment), std::move(currentDirectory),
            std::move(input));
    } catch (const SubprocessError& error) {
        return error.description();
    }
    ADD_FAILURE() << "no SubprocessError for " << executable;
    return {};
}

// The reference reading of standard error: split at LF, one CR dropped from
// each line, empty lines skipped.
std::vector<std::string> referenceLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The bound is inclusive because start moves to one past each LF. With no LF left, end is the
    // size, start becomes size + 1 and the loop stops; text that ends in LF yields one last empty
    // piece, which is skipped.
    while (start <= bytes.size()) {
        auto end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        // The CR has to go before the test for emptiness: a line of a single CR becomes empty and
        // is skipped, while "x\r\r" keeps one CR.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Puts LF between lines and none after the last, the form in which ProcessResult holds standard
// error.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i ? "\n" : "") + lines[i];
    return text;
}

TEST(Subprocess, KeepsStandardOutputWholeAndSplitsStandardError) {
    std::vector<std::string> seen;
    // The script's arguments come back as its standard output, its standard error and its exit
    // status.
    const auto result =
        run(child("write.sh"), {"first\n\nthird\n", "a\r\n\r\nb", "4"}, std::nullopt, std::nullopt,
            std::nullopt, longTimeout, [&](const std::string& line) { seen.push_back(line); });
    EXPECT_EQ(result.ending, ProcessEnding::exited(4));
    // Standard output keeps its blank line and final LF. Standard error is rebuilt from the
    // delivered lines, so "a\r\n\r\nb" becomes "a\nb".
    EXPECT_EQ(result.stdout, "first\n\nthird\n");
    EXPECT_EQ(result.stderr, "a\nb");
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
}

// A child that writes without end costs bounded memory: its standard output
// is cut, an endless standard-error line comes in pieces, and the result
// keeps only the last of standard error.
TEST(Subprocess, OutputWithoutEndCostsBoundedMemory) {
    std::size_t pieces = 0, seenBytes = 0, longest = 0;
    // tr turns the zero bytes into "e", so no LF comes before the one echo writes: all of standard
    // error is a single line of 3,300,004 bytes.
    const auto result = run("/bin/sh",
                            {"-c", "head -c 70000000 /dev/zero; head -c 3300000 /dev/zero | tr '\\000' e >&2; "
                                   "echo tail >&2"},
                            std::nullopt, std::nullopt, std::nullopt, longTimeout, [&](const std::string& line) {
                                ++pieces;
                                seenBytes += line.size();
                                longest = std::max(longest, line.size());
                            });
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    // The output is cut at the limit, yet the child still ends normally, so it must not stay
    // blocked on a full pipe once the limit is reached.
    EXPECT_EQ(result.stdout.size(), Subprocess::maxOutputBytes);
    // The 4 bytes are "tail"; the LF that ends the line is not handed over.
    EXPECT_EQ(seenBytes, 3300000u + 4) << "every byte of standard error reaches the handler";
    // Four pieces with none above maxLineBytes need a limit of at least 825,001 bytes, a quarter
    // of the line. A change of that constant may need other numbers here.
    EXPECT_EQ(pieces, 4u);
    EXPECT_EQ(longest, Subprocess::maxLineBytes);
    EXPECT_LE(result.stderr.size(), Subprocess::maxErrorBytes);
    // What is dropped is the beginning: the end of the stream is usually the part that explains a
    // failure.
    EXPECT_TRUE(result.stderr.ends_with("eeetail"));
}

TEST(Subprocess, DoubleCarriageReturnKeepsOne) {
    // The first line is "x\r\r" and loses one CR; the second is a lone CR, becomes empty and is
    // skipped.
    const auto result = run(child("write.sh"), {"", "x\r\r\n\r\n"});
    EXPECT_EQ(result.stderr, "x\r");
}

TEST(Subprocess, InvalidUtf8IsReplacedOnBothStreams) {
    // The octal bytes 377 and 300 occur nowhere in valid UTF-8, and each becomes one U+FFFD while
    // its neighbours stay.
    const auto result = run(child("write.sh"), {"a\377b\n", "c\300d"});
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    EXPECT_EQ(result.stdout, "a\uFFFDb\n");
    EXPECT_EQ(result.stderr, "c\uFFFDd");
}

TEST(Subprocess, StandardInputIsTheGivenBytesThenEndOfFile) {
    // The length is given because of the NUL inside: 9 bytes up to the LF, the NUL, 6 of "binary"
    // and 0xFF make 17. The 300,000 bytes after them are more than a pipe usually holds, so input
    // has to be written while output is being read, or cat and the parent would wait for each
    // other.
    const std::string bytes = std::string("line one\n\0binary\xff", 17) + std::string(300000, 'z');
    auto result = run("/bin/cat", {}, std::nullopt, std::nullopt, bytes);
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    EXPECT_EQ(result.stdout, repairedUTF8(bytes));

    // An empty string is an input that was given, unlike nullopt in the next test; in both cases
    // the child reads end of file.
    result = run("/bin/cat", {}, std::nullopt, std::nullopt, std::string());
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    EXPECT_EQ(result.stdout, "");
}

TEST(Subprocess, WithoutInputTheChildReadsEndOfFileAtOnce) {
    // Were standard input left open, cat would wait for more and the run would end as timed out
    // instead of exited.
    const auto result = run("/bin/cat", {}, std::nullopt, std::nullopt, std::nullopt, 30);
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    EXPECT_EQ(result.stdout, "");
}

TEST(Subprocess, AChildThatExitsWithoutReadingItsInputIsAnOrdinaryResult) {
    // Far more than a pipe holds: writing it after the child is gone fails,
    // and must not end this process with SIGPIPE.
    const std::string input(8 * 1024 * 1024, 'q');
    // The child may be gone before the write starts or in the middle of it; repeating the run
    // gives both orders a chance.
    for (int i = 0; i < 3; ++i) {
        const auto result = run(child("write.sh"), {"out", "err", "2"}, std::nullopt, std::nullopt, input);
        EXPECT_EQ(result.ending, ProcessEnding::exited(2));
        EXPECT_EQ(result.stdout, "out");
        EXPECT_EQ(result.stderr, "err");
    }
}

TEST(Subprocess, EnvironmentIsExactlyTheOneGiven) {
    // Comparing the whole output also rules out variables added on the way.
    const auto result = run("/usr/bin/env", {}, Environment{{"ONE", "1"}, {"TWO", "dva dva"}});
    EXPECT_EQ(result.stdout, "ONE=1\nTWO=dva dva\n");

    // An empty environment is not the same as none: the child gets no variables at all instead of
    // inheriting ours.
    const auto empty = run("/usr/bin/env", {}, Environment{});
    EXPECT_EQ(empty.stdout, "");

    // Set in this process and removed right after the run, before the check, so that later
    // children do not inherit it.
    qputenv("TESSA_SUBPROCESS_INHERITED", "zdeděno");
    const auto inherited = run("/usr/bin/env", {});
    qunsetenv("TESSA_SUBPROCESS_INHERITED");
    EXPECT_NE(inherited.stdout.find("TESSA_SUBPROCESS_INHERITED=zdeděno\n"), std::string::npos);
}

TEST(Subprocess, ArgumentsReachTheChildUnchanged) {
    const std::vector<std::string> arguments{"$HOME", "a b", "'\"", "; rm -rf /", "", "*", "žluťoučký"};
    // printf repeats its format for each argument, and the brackets make the empty one visible as
    // "[]". A shell in between would have expanded "$HOME" and "*" and split the text at the
    // semicolon.
    const auto result = run("/usr/bin/printf", [&] {
        std::vector<std::string> all{"[%s]\n"};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }());
    EXPECT_EQ(result.stdout, "[$HOME]\n[a b]\n['\"]\n[; rm -rf /]\n[]\n[*]\n[žluťoučký]\n");
}

TEST(Subprocess, WorkingFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // pwd -P prints the path with symbolic links resolved, so the expected path is resolved too;
    // the temporary folder may lie behind a link.
    const std::string path = QDir(folder.path()).canonicalPath().toStdString();
    EXPECT_EQ(run("/bin/pwd", {"-P"}, std::nullopt, path).stdout, path + "\n");
    EXPECT_EQ(run("/bin/pwd", {"-P"}).stdout, QDir::current().canonicalPath().toStdString() + "\n");
}

TEST(Subprocess, ARelativeProgramPathIsTheOneThatWasChecked) {
    // The working folder of the child is another one; the program must still
    // be the one relative to ours.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto saved = QDir::currentPath();
    // The child is started in the temporary folder, which has no children/write.sh, so the path
    // must be resolved against our folder before the child changes to its own.
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(std::string(TESSA_CONTROL_TEST_DIR))));
    const auto result = run("children/write.sh", {"relative", ""}, std::nullopt, folder.path().toStdString());
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    QDir::setCurrent(saved);
    EXPECT_EQ(result.stdout, "relative");
}

TEST(Subprocess, ProgramsThatCannotRunAreRefusedBeforeAnythingStarts) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // An ordinary script with valid content, but created without the permission to execute.
    const std::string plain = folder.filePath("plain.sh").toStdString();
    {
        QFile file(QString::fromStdString(plain));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
    }
    const std::string missing = folder.filePath("missing").toStdString();
    const std::string directory = folder.path().toStdString();
    // A folder usually carries the execute permission, so testing for that alone would let it
    // through. The empty path gives a message that begins with the space.
    for (const auto& path : {plain, missing, directory, std::string()})
        EXPECT_EQ(runError(path, {}), path + " není spustitelný soubor");
}

TEST(Subprocess, AMissingWorkingFolderFailsTheLaunchWithoutSecrets) {
    const std::string executable = child("write.sh");
    // The program itself is fine, so the launch gets past the check of the executable and fails on
    // the working folder.
    const std::string text =
        runError(executable, {"argument-secret", ""}, Environment{{"TOKEN", "env-secret"}},
                 "/nonexistent/tessaline-folder", std::string("input-secret\n"));
    EXPECT_TRUE(text.starts_with(executable + ": ")) << text;
    // Something has to follow the "path: " prefix: the 2 is the colon and the space.
    EXPECT_GT(text.size(), executable.size() + 2);
    for (const char* secret : {"env-secret", "input-secret", "TOKEN"})
        EXPECT_EQ(text.find(secret), std::string::npos) << text;
}

TEST(Subprocess, TimeOutEndsTheChildAndKeepsWhatItWrote) {
    // Four seconds leave the script time to write both of its lines before the time-out ends its
    // sleep of a minute.
    const auto result = run(child("sleep.sh"), {"60"}, std::nullopt, std::nullopt, std::nullopt, 4);
    EXPECT_EQ(result.ending, ProcessEnding::timedOut(4));
    EXPECT_EQ(result.stdout, "started\n");
    EXPECT_EQ(result.stderr, "going to sleep");
}

TEST(Subprocess, TheTimeOutCountsTheTimeTheComputerSlept) {
    // A clock that jumps 301 s once the child runs, as the boot clock does
    // over a sleep that Qt's timers do not see.
    struct Shared {
        // Owned jointly by the clock, the callback and the coroutine: if the wait below gives up,
        // the test returns while they may still be in use.
        std::chrono::nanoseconds slept{0};
        std::optional<ProcessResult> result;
    };
    auto shared = std::make_shared<Shared>();
    // The real boot clock plus an offset, which stays zero until the child reports that it is
    // running.
    Subprocess::setBootClock([shared] { return Subprocess::bootTime() + shared->slept; });
    Subprocess::LineCallback onLine = [shared](const std::string& line) {
        // One second more than the limit of 300 s, so the time-out is due as soon as the clock is
        // read again.
        if (line == "going to sleep") shared->slept = std::chrono::seconds(301);
    };
    std::vector<std::string> arguments{"600"};
    // Everything is passed as a parameter because parameters live in the coroutine's frame.
    // Captures would belong to the temporary lambda and be gone after this statement, while the
    // coroutine is still waiting.
    auto task = [](std::shared_ptr<Shared> shared, std::vector<std::string> arguments,
                   Subprocess::LineCallback onLine) -> QCoro::Task<> {
        shared->result = co_await Subprocess::run(child("sleep.sh"), std::move(arguments), std::nullopt,
                                                  std::nullopt, std::nullopt, 300, std::move(onLine));
    }(shared, std::move(arguments), std::move(onLine));
    // A QCoro task starts at once, so the run has already begun when the usual clock is put back
    // for later tests. The test relies on the run keeping the clock it began with.
    Subprocess::setBootClock({});
    // Waits at most 60 s of real time, so a run that counts only the 300 s of an ordinary timer
    // fails here.
    ASSERT_TRUE(testing::waitUntil([&] { return shared->result.has_value(); }, 60));
    EXPECT_EQ(shared->result->ending, ProcessEnding::timedOut(300));
    EXPECT_EQ(shared->result->stdout, "started\n");
}

TEST(Subprocess, AChildThatExitsOnSigtermAfterTheTimeOutReportsItsOwnStatus) {
    // The time-out has to come after the trap is set: a few seconds is ample.
    const auto result = run(child("catch_term.sh"), {}, std::nullopt, std::nullopt, std::nullopt, 5);
    // Had the time-out come before the trap was set, the checks below would say nothing about a
    // caught signal.
    ASSERT_NE(result.stderr.find("ready"), std::string::npos);
    // The time-out sends SIGTERM first; a child that catches it and exits by itself is reported
    // with its own status and not as timedOut.
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
    EXPECT_EQ(result.stderr, "ready\ncaught");
}

TEST(Subprocess, CancellingSendsSigtermAndStillReturnsTheResult) {
    CancelToken cancel;
    const auto result = run(
        child("sleep.sh"), {"60"}, std::nullopt, std::nullopt, std::nullopt, longTimeout,
        [&](const std::string& line) {
            // Cancelling on this line means the child is known to be running, and the token is
            // used from inside the run's own callback.
            if (line == "going to sleep") cancel.cancel();
        },
        cancel);
    // Cancelling is no error: the run returns an ordinary result, with the signal as its ending
    // and the output read so far.
    EXPECT_EQ(result.ending, ProcessEnding::signaled(SIGTERM));
    EXPECT_EQ(result.stdout, "started\n");
}

TEST(Subprocess, ATokenCancelledBeforeTheRunStopsTheChild) {
    CancelToken cancel;
    cancel.cancel();
    // Only the ending is checked: the signal may come before the script has written anything.
    const auto result =
        run(child("sleep.sh"), {"60"}, std::nullopt, std::nullopt, std::nullopt, longTimeout, {}, cancel);
    EXPECT_EQ(result.ending, ProcessEnding::signaled(SIGTERM));
}

TEST(Subprocess, CancelAfterTheChildCatchesSigtermGivesItsExit) {
    CancelToken cancel;
    const auto result = run(
        child("catch_term.sh"), {}, std::nullopt, std::nullopt, std::nullopt, longTimeout,
        [&](const std::string& line) {
            // The script writes "ready" once its trap is set, so the signal is caught and the
            // child exits with 0 instead of dying of SIGTERM.
            if (line == "ready") cancel.cancel();
        },
        cancel);
    EXPECT_EQ(result.ending, ProcessEnding::exited(0));
}

TEST(Subprocess, AChildThatIgnoresSigtermIsKilledAfterTheGracePeriod) {
    CancelToken cancel;
    QElapsedTimer clock;
    clock.start();
    const auto result = run(
        child("ignore_term.sh"), {}, std::nullopt, std::nullopt, std::nullopt, longTimeout,
        [&](const std::string& line) {
            if (line == "ready") cancel.cancel();
        },
        cancel);
    EXPECT_EQ(result.ending, ProcessEnding::signaled(SIGKILL));
    // killGrace is in seconds and the clock in milliseconds. The clock started before the child
    // did, so a kill that came too early shows as a shorter time.
    EXPECT_GE(clock.elapsed(), static_cast<qint64>(Subprocess::killGrace * 1000));

    // The same child on a time-out ends as timed out.
    const auto timedOut = run(child("ignore_term.sh"), {}, std::nullopt, std::nullopt, std::nullopt, 1);
    EXPECT_EQ(timedOut.ending, ProcessEnding::timedOut(1));
}

TEST(Subprocess, DeathBySignalGivesTheSignalNumber) {
    struct Case {
        const char* name;
        int number;
        const char* description;
    };
    // Signals with a name in the message show it with the number; SIGUSR1 falls back to the number
    // alone, which is 10 on Linux.
    for (const Case& c : {Case{"KILL", SIGKILL, "byl ukončen signálem SIGKILL (9)"},
                          Case{"TERM", SIGTERM, "byl ukončen signálem SIGTERM (15)"},
                          Case{"USR1", SIGUSR1, "byl ukončen signálem č. 10"}}) {
        const auto result = run(child("die.sh"), {c.name});
        EXPECT_EQ(result.ending, ProcessEnding::signaled(c.number)) << c.name;
        // The message is the given name, the ending and then the script's standard error after a
        // colon.
        EXPECT_EQ(result.failureText("die"), std::string("die ") + c.description + ": about to die");
    }
}

// The helper left behind keeps both pipes open, so end of file does not come while it lives. The
// run has to finish on the exit of the child itself.
TEST(Subprocess, AGrandchildHoldingThePipesDoesNotHoldTheRun) {
    QElapsedTimer clock;
    clock.start();
    const auto result = run(child("grandchild.sh"), {});
    // Read before the cleanup, so that only the run is measured.
    const auto elapsed = clock.elapsed();
    const auto pid = std::stoi(result.stdout);
    // The script prints the helper's process id. The guard matters because kill with 0 or a
    // negative number signals whole groups of processes.
    if (pid > 0) ::kill(pid, SIGKILL);
    EXPECT_EQ(result.ending, ProcessEnding::exited(3));
    EXPECT_EQ(result.stderr, "left a helper running");
    EXPECT_LT(elapsed, static_cast<qint64>(Subprocess::killGrace * 1000));
}

TEST(Subprocess, AMegabyteOfStandardErrorInRandomChunks) {
    std::size_t calls = 0;
    std::vector<std::string> seen;
    // The script writes the same bytes to both streams, so its standard output, which is not
    // split, is the source of the expected lines. env finds node on the PATH.
    const auto result = run("/usr/bin/env", {"node", child("stderr_flood.js"), "1048576", "7"}, std::nullopt,
                            std::nullopt, std::nullopt, longTimeout, [&](const std::string& line) {
                                ++calls;
                                seen.push_back(line);
                            });
    ASSERT_EQ(result.ending, ProcessEnding::exited(0)) << result.stderrTail();
    ASSERT_GE(result.stdout.size(), 1048576u);
    const auto expected = referenceLines(result.stdout);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(calls, expected.size());
    EXPECT_EQ(result.stderr, joined(expected));
}

// The splitter on its own, with every kind of chunking of the same bytes.
TEST(SubprocessLineSplitter, AnyChunkingGivesTheSameLines) {
    // A fixed seed gives the same bytes and the same chunk sizes on every run, so a failure can be
    // repeated.
    std::mt19937 random(42);
    std::string bytes;
    // The mix holds every kind of line ending, characters of two and four bytes that a chunk
    // border can cut in half, and a byte that is never valid UTF-8.
    const std::vector<std::string> pieces{"a", "bc", "\r", "\n", "\r\n", "\r\r\n", "ž", "😀", "\xff", " "};
    while (bytes.size() < 1024 * 1024)
        bytes += pieces[random() % pieces.size()];
    // The last line has a CR but no LF, so it can only come out of finish, and without its CR.
    bytes += "tail\r";
    auto expected = referenceLines(bytes);
    // Repairing after the split is sound because the LF byte never occurs inside a UTF-8 sequence.
    for (auto& line : expected)
        line = repairedUTF8(line);
    // From single bytes up to chunks that can hold the whole input of about one megabyte.
    for (std::size_t maxChunk : {1u, 2u, 3u, 7u, 4096u, 65536u, 2000000u}) {
        Subprocess::LineSplitter splitter;
        std::vector<std::string> lines;
        const auto deliver = [&](std::string line) { lines.push_back(std::move(line)); };
        std::size_t offset = 0;
        while (offset < bytes.size()) {
            // At least 1 and at most maxChunk, cut to what is left, so the loop moves forward each
            // time.
            const std::size_t length = std::min<std::size_t>(bytes.size() - offset, 1 + random() % maxChunk);
            splitter.append(std::string_view(bytes).substr(offset, length), deliver);
            offset += length;
        }
        splitter.finish(deliver);
        EXPECT_EQ(lines, expected) << "chunks up to " << maxChunk;
    }
}

} // namespace
} // namespace tessaline
