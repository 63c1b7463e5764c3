// Reading and writing files that others may have put in place: the one way
// every small file from outside is read and every file of the app is written.
//
// Reading opens without blocking and accepts a regular file only, so that a
// named pipe, a device or an endless file where a small file is expected
// fails at once instead of holding the thread or taking all memory. Writing
// creates a new temporary file beside the target exclusively (never through
// a link planted at its name), writes and syncs it, renames it over the
// target and syncs the folder, so that nobody ever sees a half-written file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace tessaline {

// What the reader refuses besides the system's own errors (those keep the
// generic category). A file over its limit fails with EFBIG. `shortRead`: the
// reads ended before the size the file had when opened while the file still
// had that size, so what came is not the file (a network file system that
// lost the rest, a kernel file that reports a size it never gives).
enum class FileError { notRegular = 1, shortRead };
const std::error_category& fileErrorCategory();
std::error_code make_error_code(FileError error);

// A failed read or write: code() holds the reason, what() is "<path>: <reason>".
// A filesystem_error, so that callers of the std::filesystem calls it
// replaced catch it as before.
class FileAccessError : public std::filesystem::filesystem_error {
public:
    FileAccessError(std::error_code code, const std::string& path);
    const std::string& path() const { return path_; }
    // The reason alone, e.g. "not a regular file", "File too large".
    std::string reason() const { return code().message(); }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string path_;
    std::string text_;
};

// How the readers take an opened file's next bytes: up to `count` bytes from
// the descriptor's offset into `buffer`, answered as read(2) answers (how
// many came, 0 at the end, -1 with errno set). Empty: the system's read.
// Tests put in a read that ends early, as a network file system that lost
// the rest of a file does, and see such a read refused.
using FileRead = std::function<ssize_t(const std::string& path, int fd, void* buffer, std::size_t count)>;

// One read through `read`, or the system's read when it is empty.
ssize_t readSome(const FileRead& read, const std::string& path, int fd, void* buffer, std::size_t count);

// A regular file opened for reading (O_RDONLY|O_NONBLOCK|O_NOCTTY|O_CLOEXEC,
// then checked on the opened descriptor), its bytes taken through `read`.
// Throws FileAccessError.
class ReadableFile {
public:
    explicit ReadableFile(const std::string& path, FileRead read = {});
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&&) = delete;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    int descriptor() const { return fd_; }
    const std::string& path() const { return path_; }
    // The size when opened.
    std::uint64_t size() const { return size_; }

    // Everything from the current offset to the end; fails with EFBIG as soon
    // as more than `limit` bytes come (a file that grew, or one that reports
    // no size, like the files under /proc), and with FileError::shortRead when
    // the reads end before the size it had when opened and it still has that
    // size (a file cut short meanwhile gives what it still had). Throws
    // FileAccessError.
    std::string readRest(std::uint64_t limit);

private:
    std::string path_;
    FileRead read_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// The whole file when it is a regular file of at most `limit` bytes, its
// bytes taken through `read`. Throws FileAccessError: the system's errors
// (ENOENT for a missing file included), FileError::notRegular, EFBIG,
// FileError::shortRead.
std::string readFile(const std::string& path, std::uint64_t limit, const FileRead& read = {});

// As readFile, but absent when nothing exists at the path.
std::optional<std::string> readFileIfExists(const std::string& path, std::uint64_t limit);

// Who may read a written file, and the folders made above it.
enum class FileAccess {
    ownerOnly,           // the file exactly 0600, new folders exactly 0700
    ownerOnlyExecutable, // the file exactly 0700, new folders exactly 0700
    shared,              // 0666 and new folders 0777, both less the umask
};

// A file written whole beside its target, not yet in place: created
// exclusively with O_CREAT|O_EXCL|O_NOFOLLOW, written and synced. commit()
// renames it over the target and syncs the folder; until then the
// destructor removes it. Throws FileAccessError for the target's path.
class PendingFile {
public:
    // Under a new name "<target>.<pid>-<random>.tmp".
    PendingFile(const std::string& target, std::string_view text, FileAccess access);
    // Under exactly this temporary name (whoever reads it there must know
    // it); fails with EEXIST when anything, a link included, is there.
    PendingFile(const std::string& target, const std::string& temporary, std::string_view text, FileAccess access);
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& temporaryPath() const { return temporary_; }
    // Renames the file into place; with `replace` false, fails with EEXIST
    // instead of replacing a file that is there (the temporary file is
    // removed on every failure).
    void commit(bool replace = true);

private:
    std::string target_;
    std::string temporary_;
    FileAccess access_;
};

// Replaces the file at the path with the text as above, making the missing
// folders above it. Throws FileAccessError; the temporary file never stays.
void writeFileAtomically(const std::string& path, std::string_view text, FileAccess access);

// Creates the file at exactly this path (O_CREAT|O_EXCL|O_NOFOLLOW) in a
// folder that exists, writes and syncs it. Fails with EEXIST when the path
// exists. Throws FileAccessError; a file it created is removed then.
void createFileExclusively(const std::string& path, std::string_view text, FileAccess access);

// Makes the folder and each missing one above it, as FileAccess says.
// Throws FileAccessError.
void makeFolders(const std::string& folder, FileAccess access);

} // namespace tessaline

template <> struct std::is_error_code_enum<tessaline::FileError> : std::true_type {};
