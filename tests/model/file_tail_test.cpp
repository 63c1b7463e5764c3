#include "model/bot_file.h"
#include "model/file_tail.h"
#include "core/safe_file.h"
#include "model_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tessaline {
namespace {

using testing::writeFile;

struct TailCase {
    const char* name;
    std::string content;
    std::uint64_t bytes;
    std::optional<std::string> expected;
};

TEST(FileTail, CutsToWholeLinesAtTheEdges) {
    const std::vector<TailCase> cases = {
        {"smaller than the limit: whole", "a\nbb\n", 10, "a\nbb\n"},
        {"exactly the limit: whole, nothing dropped", "a\nbb\n", 5, "a\nbb\n"},
        {"one byte over: the torn first line goes", "a\nbb\n", 4, "\nbb\n"},
        {"start right on a line feed keeps it", "abc\nde\n", 4, "\nde\n"},
        {"no line feed after the start: empty", "abcdef", 3, ""},
        {"no line feed but read whole", "abcdef", 6, "abcdef"},
        {"limit 0 of a file: empty", "abc\n", 0, ""},
        {"limit 0 of an empty file: empty", "", 0, ""},
        {"empty file", "", 100, ""},
        {"invalid bytes are replaced", "ok\n\xff\xfe\n", 100, "ok\n\xEF\xBF\xBD\xEF\xBF\xBD\n"},
        {"a torn multibyte character before the cut", "\xc5\xa1\xc5\xa1\n\xc5\xa1\n", 6, "\n\xc5\xa1\n"},
    };
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/file";
    const std::string missing = folder.path().toStdString() + "/missing";
    for (const auto& test : cases) {
        writeFile(path, test.content);
        EXPECT_EQ(fileTail(path, test.bytes), test.expected) << test.name;
    }
    EXPECT_EQ(fileTail(missing, 10), std::nullopt);

    // One reader, as the model keeps one per file, over the same file as it
    // changes (longer and shorter, repaired and not, gone in between).
    FileTailReader reader;
    const auto read = [&](std::uint64_t bytes) {
        const TailRead tail = reader.read(path, bytes);
        return tail.outcome == ReadOutcome::read ? std::optional<std::string>(tail.text) : std::nullopt;
    };
    for (int round = 0; round < 2; ++round) {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const auto& test = cases[round == 0 ? i : cases.size() - 1 - i];
            writeFile(path, test.content);
            EXPECT_EQ(read(test.bytes), test.expected) << test.name;
            EXPECT_EQ(reader.read(missing, test.bytes).outcome, ReadOutcome::missing);
        }
    }
    const std::string longer(200000, 'x');
    writeFile(path, "a\n" + longer + "\n");
    EXPECT_EQ(read(1000000), "a\n" + longer + "\n");
    writeFile(path, "b\n");
    EXPECT_EQ(read(1000000), "b\n");
}

TEST(FileText, ReadsWholeFilesAndRefusesFolders) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/file";
    writeFile(path, "x\xc5\xa1\n");
    EXPECT_EQ(fileText(path), "x\xc5\xa1\n");
    // A whole file that is not UTF-8 cannot be read as text.
    writeFile(path, "x\xc3");
    EXPECT_EQ(fileText(path), std::nullopt);
    EXPECT_EQ(fileText(folder.path().toStdString()), std::nullopt);
    EXPECT_EQ(fileText(path + ".missing"), std::nullopt);
}

// A huge (here sparse) file is not read into memory: only the tail's bytes
// are, and a whole-file read refuses it.
TEST(FileText, HugeFilesAreNotReadWhole) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/state.json";
    writeFile(path, "{}");
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(wholeFileLimit) + 1), 0);
    EXPECT_EQ(fileText(path), std::nullopt);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(wholeFileLimit)), 0);
    EXPECT_TRUE(fileText(path).has_value()); // NUL bytes are valid UTF-8
    ASSERT_EQ(::truncate(path.c_str(), std::int64_t(1) << 40), 0);
    writeFile(path + ".tail", "");
    EXPECT_EQ(fileTail(path, 10), std::string()); // no line feed in the last 10 bytes
    EXPECT_EQ(fileText(path), std::nullopt);
}

// A pipe or a device in the bot's folders neither blocks the main thread
// nor is read without end: it reads as a file that cannot be read.
TEST(FileText, SpecialFilesReadAsUnreadable) {
    QTemporaryDir folder;
    const std::string fifo = folder.path().toStdString() + "/state.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    using Read = std::function<std::optional<std::string>()>;
    const std::vector<std::pair<const char*, Read>> reads = {
        {"whole", [&] { return fileText(fifo); }},
        {"tail", [&] { return fileTail(fifo, 100); }},
    };
    for (const auto& [name, read] : reads) {
        auto result = std::async(std::launch::async, read);
        if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the blocked open return, so that the test fails instead of hanging.
            const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            ADD_FAILURE() << name << ": reading a pipe without a writer blocked";
        }
        EXPECT_EQ(result.get(), std::nullopt) << name;
    }
    // A reader that follows pipes would read a device without end.
    if (HasFailure()) return;

    const std::string device = folder.path().toStdString() + "/runs.jsonl";
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    EXPECT_EQ(fileTail(device, 1'048'576), std::nullopt);
    EXPECT_EQ(fileText(device), std::nullopt);
}

TEST(FileStamp, DeviceInodeSizeAndBothTimes) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/runs.jsonl";
    EXPECT_EQ(FileStamp::of(path), std::nullopt);

    writeFile(path, "abc\n");
    const timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    const auto first = FileStamp::of(path);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->device, static_cast<std::uint64_t>(info.st_dev));
    EXPECT_EQ(first->inode, static_cast<std::uint64_t>(info.st_ino));
    EXPECT_EQ(first->size, 4u);
    EXPECT_EQ(first->modifiedNanoseconds, 1'700'000'000'123'456'789);
    EXPECT_EQ(first->changedNanoseconds, std::int64_t(info.st_ctim.tv_sec) * 1'000'000'000 + info.st_ctim.tv_nsec);
    EXPECT_EQ(FileStamp::of(path), first);

    // Other content of the same size, its modification time set back: the
    // change time, which no one sets back, tells.
    ::usleep(20'000); // longer than a tick of the kernel's coarse clock
    writeFile(path, "xyz\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto rewritten = FileStamp::of(path);
    ASSERT_TRUE(rewritten);
    EXPECT_EQ(rewritten->inode, first->inode);
    EXPECT_EQ(rewritten->modifiedNanoseconds, first->modifiedNanoseconds);
    EXPECT_GT(rewritten->changedNanoseconds, first->changedNanoseconds);

    // A new file renamed into place is another inode, the old one kept alive
    // here so that its number cannot come back.
    const int old = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(old, 0);
    writeFile(path + ".tmp", "xyz\n");
    ASSERT_EQ(::rename((path + ".tmp").c_str(), path.c_str()), 0);
    const auto replaced = FileStamp::of(path);
    ::close(old);
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->inode, rewritten->inode);
    EXPECT_NE(replaced, rewritten);
}

// When the file must be read: on a change of its stamp, and on every call
// while its last stamp was taken too soon after a write to vouch for it.
TEST(FileChangeCheck, ReadsAgainUntilTheStampSettles) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/queue.json";
    const auto timesOf = [&] {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0);
        const auto ns = [](const timespec& t) { return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
        return std::pair{ns(info.st_mtim), ns(info.st_ctim)};
    };
    const std::int64_t settle = fileStampSettleNanoseconds;

    FileChangeCheck check;
    EXPECT_TRUE(check.due(path, 0)) << "missing";
    EXPECT_TRUE(check.due(path, 0)) << "missing, again";
    writeFile(path, "{}");
    const auto [modified, changed] = timesOf();
    const std::int64_t latest = std::max(modified, changed);

    struct Step {
        const char* what;
        std::int64_t taken; // when the stamp is taken
        bool due;
    };
    const Step steps[] = {
        {"new file", latest, true},
        {"unchanged, but stamped in the tick of the write", latest, true},
        {"unchanged, stamped just within the settling time", latest + settle, true},
        {"unchanged, the stamp before was not settled", latest + settle + 1, true},
        {"unchanged and settled: skipped", latest + settle + 1, false},
        {"skipped for good", latest + 100 * settle, false},
    };
    // Each call that finds the file due reads it.
    const auto dueAndRead = [&](std::int64_t taken) {
        const bool due = check.due(path, taken);
        if (due) check.markRead();
        return due;
    };
    for (const Step& step : steps) EXPECT_EQ(dueAndRead(step.taken), step.due) << step.what;

    // Only the change time is new: read again.
    const timespec times[2] = {{modified / 1'000'000'000, modified % 1'000'000'000},
                               {modified / 1'000'000'000, modified % 1'000'000'000}};
    ::usleep(20'000);
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(dueAndRead(latest + 100 * settle));
    EXPECT_FALSE(dueAndRead(latest + 100 * settle));
    // A modification time in the future (a clock ahead) never settles.
    const timespec ahead[2] = {{4'000'000'000, 0}, {4'000'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), ahead, 0), 0);
    for (int call = 0; call < 3; ++call) EXPECT_TRUE(dueAndRead(latest + 100 * settle)) << call;
    // Gone: read (as missing), and the next file is new.
    std::filesystem::remove(path);
    EXPECT_TRUE(dueAndRead(latest + 100 * settle));
}

// A stamp is kept only once its read succeeded: a settled file whose read
// failed stays due until a read is marked.
TEST(FileChangeCheck, AReadThatFailedIsNotKept) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/runs.jsonl";
    writeFile(path, "{}\n");
    const std::int64_t later = realTimeNanoseconds() + 2 * fileStampSettleNanoseconds;
    FileChangeCheck check;
    for (int failure = 0; failure < 3; ++failure)
        EXPECT_TRUE(check.due(path, later)) << "failed read " << failure;
    check.markRead();
    EXPECT_FALSE(check.due(path, later));
    // Changed, then the read fails: still due, however settled.
    writeFile(path, "{\"a\":1}\n");
    const std::int64_t evenLater = realTimeNanoseconds() + 2 * fileStampSettleNanoseconds;
    EXPECT_TRUE(check.due(path, evenLater));
    EXPECT_TRUE(check.due(path, evenLater));
    check.markRead();
    EXPECT_FALSE(check.due(path, evenLater));
}

// A read tells a missing file (nothing there, or a folder above it missing or
// not a folder) from one that failed; bytes that are not UTF-8 are read, and
// only the text of a whole file refuses them.
TEST(FileRead, TellsMissingFromFailed) {
    QTemporaryDir folder;
    const std::string root = folder.path().toStdString();
    writeFile(root + "/good.json", "{}");
    writeFile(root + "/latin1.json", "{\"a\":\"\xff\"}");
    std::filesystem::create_directories(root + "/folder.json");
    ASSERT_EQ(::mkfifo((root + "/pipe.json").c_str(), 0600), 0);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socketPath = root + "/socket.json";
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    std::filesystem::create_symlink("loop.json", root + "/loop.json");
    using enum ReadOutcome;
    const struct Case {
        std::string name;
        ReadOutcome outcome;
        bool text;
    } cases[] = {
        {"good.json", read, true},       {"latin1.json", read, false},  {"missing.json", missing, false},
        {"missing/x.json", missing, false}, {"good.json/x", missing, false}, {"folder.json", failed, false},
        {"pipe.json", failed, false},    {"socket.json", failed, false}, {"loop.json", failed, false},
    };
    FileTailReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WholeRead whole = readWholeFile(root + "/" + c.name);
        EXPECT_EQ(whole.outcome, c.outcome);
        EXPECT_EQ(static_cast<bool>(whole.error), c.outcome != read);
        EXPECT_EQ(fileText(root + "/" + c.name).has_value(), c.text);
        const TailRead tail = reader.read(root + "/" + c.name, 1024);
        EXPECT_EQ(tail.outcome, c.outcome);
        EXPECT_EQ(static_cast<bool>(tail.error), c.outcome != read);
    }
    ::close(socket);
    for (const int error : {ENOENT, ENOTDIR})
        EXPECT_EQ(readOutcomeOf(std::error_code(error, std::generic_category())), missing) << error;
    for (const int error : {EMFILE, ENFILE, EIO, ESTALE, EACCES, ENOMEM, ELOOP, ENAMETOOLONG, EISDIR, ENXIO, EFBIG})
        EXPECT_EQ(readOutcomeOf(std::error_code(error, std::generic_category())), failed) << error;
}

// A read that ends before the size the file keeps (a network file system
// that lost the rest, stood in for by reads that end early) fails, read
// whole or as a tail, from the start or from inside the file; a read that
// fails says why; reads in small pieces give the file or its tail.
TEST(FileRead, AReadThatEndsBeforeTheSizeItKeepsFails) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/runs.jsonl";
    const std::string text = "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n";
    writeFile(path, text);
    // The file's bytes before `end`, at most `piece` at a time; then the
    // end, or a failure with `error`.
    const auto reads = [](off_t end, std::size_t piece, int error) -> FileRead {
        return [end, piece, error](const std::string&, int fd, void* buffer, std::size_t count) {
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at >= end) {
                errno = error;
                return error == 0 ? ssize_t(0) : ssize_t(-1);
            }
            return ::read(fd, buffer, std::min({count, piece, static_cast<std::size_t>(end - at)}));
        };
    };
    const auto size = static_cast<off_t>(text.size());
    const std::error_code shortRead = make_error_code(FileError::shortRead);
    const std::error_code ioError(EIO, std::generic_category());
    const struct Case {
        const char* name;
        FileRead read;
        std::error_code error; // none: read
    } cases[] = {
        {"a byte at a time", reads(size, 1, 0), {}},
        {"the end at once", reads(0, 1024, 0), shortRead},
        {"the end inside the tail", reads(size - 3, 1024, 0), shortRead},
        {"an I/O error inside the tail", reads(size - 3, 1024, EIO), ioError},
    };
    FileTailReader reader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WholeRead whole = readWholeFile(path, c.read);
        EXPECT_EQ(whole.outcome, c.error ? ReadOutcome::failed : ReadOutcome::read);
        EXPECT_EQ(whole.error, c.error);
        if (!c.error) EXPECT_EQ(whole.bytes, text);
        // The tail from inside the file, and the whole file as a tail.
        for (const std::uint64_t bytes : {std::uint64_t(12), std::uint64_t(1024)}) {
            const TailRead tail = reader.read(path, bytes, c.read);
            EXPECT_EQ(tail.outcome, c.error ? ReadOutcome::failed : ReadOutcome::read) << bytes;
            EXPECT_EQ(tail.error, c.error) << bytes;
            if (!c.error) EXPECT_EQ(tail.text, bytes == 12 ? "\n{\"c\":3}\n" : text) << bytes;
        }
    }
}

// The same with a kernel file that reports a page and gives a line, where
// the host has one.
TEST(FileRead, AKernelFileThatReportsMoreThanItGivesFails) {
    const std::string kernelFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!std::filesystem::exists(kernelFile) || std::filesystem::file_size(kernelFile) <= 64)
        GTEST_SKIP() << kernelFile << " is missing or reports no more than it gives on this host; "
                     << "the short read is tested through a read that ends early";
    const std::error_code shortRead = make_error_code(FileError::shortRead);
    EXPECT_EQ(readWholeFile(kernelFile).outcome, ReadOutcome::failed);
    EXPECT_EQ(readWholeFile(kernelFile).error, shortRead);
    FileTailReader reader;
    EXPECT_EQ(reader.read(kernelFile, 1024).outcome, ReadOutcome::failed);
    EXPECT_EQ(reader.read(kernelFile, 1024).error, shortRead);
}

// A file of the bot read again and again: a failed read is read again at the
// next call, it is told only once the retry failed too, and a good read or a
// missing file ends that.
TEST(BotFile, AFailureIsReadAgainAndToldOnlyWhenItLasts) {
    QTemporaryDir folder;
    const std::string path = folder.path().toStdString() + "/queue.json";
    writeFile(path, "{}");
    const std::int64_t later = realTimeNanoseconds() + 2 * fileStampSettleNanoseconds;
    BotFile file(true, [&] { return later; });
    std::error_code injected;
    const BotFile::Fault fault = [&](const std::string& read) {
        EXPECT_EQ(read, path);
        return injected;
    };
    using Result = BotFile::Result;
    EXPECT_EQ(file.readWhole(path, fault), Result::read);
    EXPECT_EQ(file.takeBytes(), "{}");
    EXPECT_EQ(file.readWhole(path, fault), Result::unchanged) << "settled and unchanged";

    // A file whose read failed is read at every call until a read succeeds,
    // and its stamp is kept from that read on.
    injected = std::error_code(EIO, std::generic_category());
    file = BotFile(true, [&] { return later; });
    EXPECT_EQ(file.readWhole(path, fault), Result::failed);
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(file.problem(), std::nullopt) << "one failure is not told";
    injected = std::error_code(EACCES, std::generic_category());
    EXPECT_EQ(file.readWhole(path, fault), Result::failed);
    EXPECT_EQ(file.problem(), "queue.json nejde přečíst: chybí oprávnění ke čtení");
    injected.clear();
    EXPECT_EQ(file.readWhole(path, fault), Result::read);
    EXPECT_FALSE(file.failed());
    EXPECT_EQ(file.problem(), std::nullopt);
    EXPECT_EQ(file.readWhole(path, fault), Result::unchanged);

    // A tail read at every call: two failures, then the file is gone, and
    // missing ends them as a read does.
    BotFile tail;
    injected = std::error_code(ESTALE, std::generic_category());
    EXPECT_EQ(tail.readTail(path, 100, fault), Result::failed);
    EXPECT_EQ(tail.readTail(path, 100, fault), Result::failed);
    EXPECT_TRUE(tail.problem());
    injected = std::error_code(ENOENT, std::generic_category());
    EXPECT_EQ(tail.readTail(path, 100, fault), Result::missing);
    EXPECT_EQ(tail.problem(), std::nullopt);
    injected.clear();
    std::filesystem::remove(path);
    EXPECT_EQ(tail.readTail(path, 100, fault), Result::missing);
    writeFile(path, "a\nb\n");
    EXPECT_EQ(tail.readTail(path, 3, fault), Result::read);
    EXPECT_EQ(tail.text(), "\nb\n");
}

} // namespace
} // namespace tessaline
