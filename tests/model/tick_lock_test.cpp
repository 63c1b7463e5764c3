/*
 * Checks when a tick lock, a folder with a pid file in it, counts as held. The first two tests
 * give tickLockHeld a fake probe, so the verdict does not depend on what runs on the machine; the
 * last one asks probeProcess about real ids.
 */
#include "model/tick_lock.h"
#include "model_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

namespace tessaline {
namespace {

using testing::writeFile;

TEST(TickLock, ReadsThePidFileOfTheLockFolder) {
    struct Case {
        const char* name;
        std::optional<std::string> pid; // absent: no pid file
        bool held;
    };
    // Text that is no valid pid keeps the lock held. 2147483648 is one past the 32-bit maximum:
    // had it reached the probe, the answer would be gone and the lock free.
    const std::vector<Case> cases = {
        {"no pid file", std::nullopt, true},
        {"empty", "", true},
        {"blank", " \n\t", true},
        {"not a number", "abc", true},
        {"trailing garbage", "12x", true},
        {"a fraction", "1.5", true},
        {"beyond 32 bits", "2147483648", true},
        {"below 32 bits", "-2147483649", true},
        {"zero names no process", "0", false},
        {"negative names no process", "-5", false},
        {"a process that runs", "  7001 \n", true},
        {"with a plus", "+7001", true},
        {"plus and minus", "+-7001", true},
        {"another user's process", "7002", true},
        {"a process that ended", "7003\n", false},
    };
    std::vector<std::int64_t> probed;
    const ProcessProbe probe = [&](std::int64_t pid) {
        probed.push_back(pid);
        if (pid == 7001) return ProcessPresence::running;
        if (pid == 7002) return ProcessPresence::otherUser;
        return ProcessPresence::gone;
    };
    QTemporaryDir folder;
    const std::string lock = folder.path().toStdString() + "/tick.lock";
    for (const auto& test : cases) {
        // A pid file left by the row before must not leak into a row that writes none.
        std::filesystem::remove_all(lock);
        std::filesystem::create_directory(lock);
        if (test.pid) writeFile(lock + "/pid", *test.pid);
        EXPECT_EQ(tickLockHeld(lock, probe), test.held) << test.name;
    }
    // Only real process ids were ever signalled.
    for (const auto pid : probed) EXPECT_GT(pid, 0);
}

TEST(TickLock, MissingFolderOrAFileIsFree) {
    QTemporaryDir folder;
    const std::string lock = folder.path().toStdString() + "/tick.lock";
    // With every pid reported as running, only the lock path itself can make it free.
    const ProcessProbe probe = [](std::int64_t) { return ProcessPresence::running; };
    EXPECT_FALSE(tickLockHeld(lock, probe));
    writeFile(lock, "123");
    EXPECT_FALSE(tickLockHeld(lock, probe));
}

TEST(TickLock, ProbesRealProcesses) {
    EXPECT_EQ(probeProcess(::getpid()), ProcessPresence::running);
    EXPECT_EQ(probeProcess(0), ProcessPresence::gone);
    EXPECT_EQ(probeProcess(-1), ProcessPresence::gone);
    // The low 32 bits are all zero, so a narrowing cast would turn this into pid 0.
    EXPECT_EQ(probeProcess(std::int64_t(1) << 40), ProcessPresence::gone);
    // Process 1 normally belongs to root, so a test run by root would not see another user's
    // process.
    if (::getuid() != 0) {
        EXPECT_EQ(probeProcess(1), ProcessPresence::otherUser);
    }
}

} // namespace
} // namespace tessaline
