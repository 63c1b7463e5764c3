#include "core/safe_file.h"

#include "core/labels_files.h"

#include "special_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace tessaline;
using tessaline::testing::promptly;
using tessaline::testing::ScratchFolder;
using tessaline::testing::SpecialFiles;

namespace {

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::string> names(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// The error text of a read, or "read" when it succeeded.
template <class Read> std::string failureOf(Read read) {
    try {
        read();
        return "read";
    } catch (const FileAccessError& error) {
        return error.what();
    }
}

} // namespace

// ---- Reading ----

TEST(SafeFileRead, ReadsARegularFileUpToItsLimit) {
    ScratchFolder folder;
    const std::string file = folder.path("a.json");
    put(file, "0123456789");
    EXPECT_EQ(readFile(file, 10), "0123456789");
    EXPECT_EQ(readFileIfExists(file, 100), "0123456789");
    EXPECT_EQ(failureOf([&] { readFile(file, 9); }), file + ": " + std::generic_category().message(EFBIG));

    put(file, "");
    EXPECT_EQ(readFile(file, 0), "");
    // A file whose size is not known ahead (as under /proc) is bounded while read.
    EXPECT_EQ(failureOf([] { readFile("/proc/self/status", 10); }),
              "/proc/self/status: " + std::generic_category().message(EFBIG));
    EXPECT_FALSE(readFile("/proc/self/stat", 4096).empty());
}

TEST(SafeFileRead, MissingFoldersAndLinksToFiles) {
    ScratchFolder folder;
    const std::string missing = folder.path("missing");
    EXPECT_EQ(readFileIfExists(missing, 10), std::nullopt);
    try {
        readFile(missing, 10);
        FAIL() << "a missing file was read";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path(), missing);
        EXPECT_EQ(std::string(error.what()), missing + ": " + error.reason());
    }
    EXPECT_EQ(failureOf([&] { readFile(folder.path(), 10); }),
              folder.path() + ": " + std::generic_category().message(EISDIR));
    EXPECT_THROW(readFileIfExists(folder.path(), 10), FileAccessError);
    // A link to a regular file is read as the file.
    put(folder.path("target"), "x");
    ASSERT_EQ(::symlink(folder.path("target").c_str(), folder.path("link").c_str()), 0);
    EXPECT_EQ(readFile(folder.path("link"), 1), "x");
}

// The test would hang on the pipe, or fill the memory from the device,
// before the reader opened without blocking and took regular files only.
TEST(SafeFileRead, APipeADeviceAndAnOversizedFileFailAtOnce) {
    ScratchFolder folder;
    const SpecialFiles files(folder.path("state.json"), 1024 * 1024 * 1024);
    const std::string path = files.path();
    const std::string notRegular = path + ": not a regular file";
    const std::string tooLarge = path + ": " + std::generic_category().message(EFBIG);
    for (const std::string& name : files.names()) {
        files.make(name);
        const std::string expected = name == "oversized" ? tooLarge : notRegular;
        EXPECT_EQ(promptly(name, [&] { return failureOf([&] { readFile(path, 1024); }); }), expected) << name;
        EXPECT_EQ(promptly(name, [&] { return failureOf([&] { readFileIfExists(path, 1024); }); }), expected)
            << name;
    }
    EXPECT_EQ(promptly("device", [] { return failureOf([] { readFile("/dev/zero", 1024); }); }),
              "/dev/zero: not a regular file");
    EXPECT_EQ(promptly("device", [] { return failureOf([] { ReadableFile("/dev/null"); }); }),
              "/dev/null: not a regular file");
    EXPECT_EQ(make_error_code(FileError::notRegular).message(), "not a regular file");
}

TEST(SafeFileRead, AnOpenFileReadsOnFromItsOffset) {
    ScratchFolder folder;
    put(folder.path("log"), "first\nsecond\n");
    ReadableFile file(folder.path("log"));
    EXPECT_EQ(file.size(), 13u);
    ASSERT_EQ(::lseek(file.descriptor(), 6, SEEK_SET), 6);
    EXPECT_EQ(file.readRest(7), "second\n");
    ReadableFile again(folder.path("log"));
    EXPECT_THROW(again.readRest(12), FileAccessError);
}

// A read that ends before the size the file had when opened: a file that
// still has that size did not give all of it (a network file system that
// lost the rest, stood in for by reads that end early or fail); one cut
// short meanwhile gives what it still had. Every read goes through the read
// it is given, from the descriptor's offset.
TEST(SafeFileRead, AReadThatEndsBeforeTheSizeItKeepsFails) {
    EXPECT_EQ(make_error_code(FileError::shortRead).message(), "the file ended before its size");
    EXPECT_EQ(Labels::readFailure(make_error_code(FileError::shortRead)), "soubor se nepodařilo přečíst celý");

    ScratchFolder folder;
    const std::string path = folder.path("state.json");
    const std::string text = "{\"stoppedAt\":null}";
    put(path, text);
    std::vector<std::string> asked;
    // The file's bytes up to `end`, at most `piece` at a time; then the end,
    // or a failure with `error`.
    const auto reads = [&](off_t end, std::size_t piece, int error) -> FileRead {
        return [&asked, end, piece, error](const std::string& file, int fd, void* buffer, std::size_t count) {
            asked.push_back(file);
            const off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at >= end) {
                errno = error;
                return error == 0 ? ssize_t(0) : ssize_t(-1);
            }
            return ::read(fd, buffer, std::min({count, piece, static_cast<std::size_t>(end - at)}));
        };
    };
    const off_t whole = static_cast<off_t>(text.size());
    const struct {
        const char* name;
        FileRead read;
        std::string outcome;
    } cases[] = {
        {"the system's read", {}, text},
        {"a byte at a time", reads(whole, 1, 0), text},
        {"the end after four bytes", reads(4, 1024, 0), path + ": the file ended before its size"},
        {"the end at once", reads(0, 1024, 0), path + ": the file ended before its size"},
        {"an I/O error after four bytes", reads(4, 1024, EIO), path + ": " + std::generic_category().message(EIO)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        asked.clear();
        std::string outcome;
        try {
            outcome = readFile(path, 1 << 20, c.read);
        } catch (const FileAccessError& error) {
            outcome = error.what();
        }
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_EQ(asked.empty(), !c.read);
        EXPECT_TRUE(std::all_of(asked.begin(), asked.end(), [&](const std::string& file) { return file == path; }));
    }

    // From an open file's offset, through the read it was opened with.
    ReadableFile file(path, reads(4, 1024, 0));
    ASSERT_EQ(::lseek(file.descriptor(), 2, SEEK_SET), 2);
    EXPECT_THROW(file.readRest(1024), FileAccessError);
    ReadableFile onward(path, reads(whole, 3, 0));
    ASSERT_EQ(::lseek(onward.descriptor(), 2, SEEK_SET), 2);
    EXPECT_EQ(onward.readRest(1024), text.substr(2));

    // Cut short meanwhile: what it still had.
    ReadableFile cut(path);
    ASSERT_EQ(::truncate(path.c_str(), 4), 0);
    EXPECT_EQ(cut.readRest(1024), "{\"st");
}

// The same with a kernel file that reports a page and gives a line, where
// the host has one.
TEST(SafeFileRead, AKernelFileThatReportsMoreThanItGivesFails) {
    const std::string kernelFile = "/sys/kernel/mm/transparent_hugepage/enabled";
    if (!std::filesystem::exists(kernelFile) || std::filesystem::file_size(kernelFile) <= 64)
        GTEST_SKIP() << kernelFile << " is missing or reports no more than it gives on this host; "
                     << "the short read is tested through a read that ends early";
    EXPECT_EQ(failureOf([&] { readFile(kernelFile, 1 << 20); }), kernelFile + ": the file ended before its size");
}

// ---- Writing ----

TEST(SafeFileWrite, ReplacesTheFileAndLeavesNothingBeside) {
    ScratchFolder folder;
    const std::string file = folder.path("deep/er/brief.md");
    const mode_t saved = ::umask(022);
    writeFileAtomically(file, "one", FileAccess::shared);
    writeFileAtomically(file, "two", FileAccess::shared);
    ::umask(saved);
    EXPECT_EQ(contents(file), "two");
    EXPECT_EQ(modeOf(file), 0644u);
    EXPECT_EQ(modeOf(folder.path("deep")), 0755u);
    EXPECT_EQ(names(folder.path("deep/er")), std::vector<std::string>{"brief.md"});

    const std::string token = folder.path("private/token");
    const mode_t open = ::umask(0);
    writeFileAtomically(token, "secret", FileAccess::ownerOnly);
    ::umask(open);
    EXPECT_EQ(modeOf(token), 0600u);
    EXPECT_EQ(modeOf(folder.path("private")), 0700u);
}

// Whoever can write the folder may plant a link at any name a temporary file
// could have; the writer never writes through it.
TEST(SafeFileWrite, ALinkPlantedAtATemporaryNameIsNeverWrittenThrough) {
    ScratchFolder folder;
    const std::string victim = folder.path("victim");
    put(victim, "the user's own file\n");
    const std::string file = folder.path("brief.md");
    const std::vector<std::string> planted = {file + ".tmp", file + ".app-" + std::to_string(::getpid()) + ".tmp",
                                              file + "." + std::to_string(::getpid()) + ".tmp"};
    for (const std::string& link : planted)
        ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);

    for (FileAccess access : {FileAccess::shared, FileAccess::ownerOnly}) {
        writeFileAtomically(file, "new brief\n", access);
        EXPECT_EQ(contents(file), "new brief\n");
        EXPECT_EQ(contents(victim), "the user's own file\n");
    }
    // A temporary name the caller must use: the link there fails the write.
    try {
        PendingFile pending(file, planted[1], "through the link", FileAccess::ownerOnly);
        FAIL() << "written through a planted link";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.code(), std::errc::file_exists);
        EXPECT_EQ(std::string(error.what()), planted[1] + ": " + std::generic_category().message(EEXIST));
    }
    EXPECT_THROW(createFileExclusively(planted[0], "x", FileAccess::shared), FileAccessError);
    EXPECT_EQ(contents(victim), "the user's own file\n");
    EXPECT_EQ(contents(file), "new brief\n");
    for (const std::string& link : planted)
        EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
    EXPECT_EQ(names(folder.path()).size(), 2u + planted.size());
}

TEST(SafeFileWrite, APendingFileIsRemovedUnlessCommitted) {
    ScratchFolder folder;
    const std::string file = folder.path("config.json");
    put(file, "{}\n");
    const std::string temporary = folder.path("config.json.app-1.tmp");
    {
        PendingFile pending(file, temporary, "{\"a\": 1}\n", FileAccess::ownerOnly);
        EXPECT_EQ(contents(temporary), "{\"a\": 1}\n");
        EXPECT_EQ(modeOf(temporary), 0600u);
    }
    EXPECT_FALSE(std::filesystem::exists(temporary));
    EXPECT_EQ(contents(file), "{}\n");
    {
        PendingFile pending(file, temporary, "{\"a\": 2}\n", FileAccess::ownerOnly);
        pending.commit();
    }
    EXPECT_EQ(contents(file), "{\"a\": 2}\n");
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"config.json"});
}

TEST(SafeFileWrite, AFailureNamesThePathAndLeavesNoTemporaryFile) {
    ScratchFolder folder;
    // A folder in the way: the rename fails.
    const std::string target = folder.path("models.json");
    std::filesystem::create_directories(target + "/inside");
    try {
        writeFileAtomically(target, "{}", FileAccess::shared);
        FAIL() << "written over a folder";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.path(), target);
        EXPECT_TRUE(std::string(error.what()).starts_with(target + ": ")) << error.what();
    }
    EXPECT_EQ(names(folder.path()), std::vector<std::string>{"models.json"});

    // A file in place of the folder.
    put(folder.path("plain"), "x");
    EXPECT_EQ(failureOf([&] { writeFileAtomically(folder.path("plain/token"), "s", FileAccess::ownerOnly); }),
              folder.path("plain") + ": " + std::generic_category().message(ENOTDIR));
    EXPECT_EQ(contents(folder.path("plain")), "x");
}
