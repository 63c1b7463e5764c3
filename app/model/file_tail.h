// Reading the bot's growing files cheaply: the text of a file's last bytes,
// cut to whole lines, and a stamp that tells whether a file changed since it
// was last read.
#pragma once

#include "core/safe_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tessaline {

// What tells one version of a file from another without reading it: the
// device and inode (the bot replaces its files by renaming a new one into
// place), the size, and the modification and change times.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0; // since 1970
    std::int64_t changedNanoseconds = 0;  // since 1970

    bool operator==(const FileStamp&) const = default;

    // Absent when the file's attributes cannot be read (missing file included).
    static std::optional<FileStamp> of(const std::string& path);
};

// The file system takes a file's times from a clock that ticks coarsely (the
// kernel's, a few milliseconds; whole seconds on some file systems, two on
// FAT), so two writes of the same size within one tick may leave equal
// stamps. A stamp vouches for the content only when both times lie further
// than this before the moment the stamp was taken: any later write then gets
// a later time. A second above FAT's two covers the kernel clock's lag.
// A file whose times lie ahead of the clock is read at every reload until the
// clock passes them; the periodic pass never reloads, so an idle app pays
// nothing for it.
constexpr std::int64_t fileStampSettleNanoseconds = 3'000'000'000;

// The real-time clock, in nanoseconds since 1970.
std::int64_t realTimeNanoseconds();

// Tells, for a file read again and again, whether it must be read now.
class FileChangeCheck {
public:
    // Reads the real-time clock, nanoseconds since 1970; tests move it on.
    using Clock = std::function<std::int64_t()>;
    explicit FileChangeCheck(Clock clock = realTimeNanoseconds) : clock_(std::move(clock)) {}

    // True when the file is to be read: it cannot be stamped (missing
    // included), nothing was read yet, its stamp differs from the one last
    // read, or that stamp was taken too soon after a write to vouch for the
    // content (as git treats its index's racily clean entries). Takes the
    // stamp anew; call it right before reading the file, and markRead once
    // the read succeeded.
    bool due(const std::string& path);
    // As due, with the clock read by the caller before this call.
    bool due(const std::string& path, std::int64_t takenNanoseconds);
    // The file was read as the last call of due stamped it (a missing file
    // counts as read): that stamp is kept. A read that failed is not marked,
    // so the file stays due and is read again at the next call.
    void markRead();

private:
    Clock clock_;
    std::optional<FileStamp> read_; // the stamp of the last successful read
    bool readSettled_ = false;
    std::optional<FileStamp> taken_; // the stamp the last call of due took
    bool takenSettled_ = false;
};

// How one read of a file came out: read; missing, when nothing is at the
// path or a folder above it is missing or not a folder (ENOENT, ENOTDIR); or
// failed, for every other reason (no access, out of descriptors or memory, an
// I/O error or a stale network handle, a link loop, a folder, pipe, socket or
// device in the file's place, a file over the size read whole).
enum class ReadOutcome { read, missing, failed };

// The outcome of a read that met this error.
ReadOutcome readOutcomeOf(const std::error_code& error);

// The text of at most the last `bytes` bytes of a file, invalid UTF-8
// replaced. When the read starts after the beginning of the file, everything
// before the first line feed is dropped (the result starts with that line
// feed), and the result is empty when there is no line feed. Absent when the
// file cannot be opened or read.
std::optional<std::string> fileTail(const std::string& path, std::uint64_t bytes);

// One read of a file's tail: its text when read, the error when it failed.
struct TailRead {
    ReadOutcome outcome = ReadOutcome::missing;
    std::string_view text; // valid until the reader's next read
    std::error_code error;
};

// fileTail for one file read again and again: the bytes go to storage kept
// from read to read, so that a reload touches no newly mapped memory.
class FileTailReader {
public:
    // As fileTail, telling a missing file from a read that failed; the
    // bytes are taken through `read`.
    TailRead read(const std::string& path, std::uint64_t bytes, const FileRead& read = {});

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::string repaired_; // the text when the bytes were not all UTF-8
};

// The largest whole file read: the bot's whole-file documents are a few
// kilobytes, and a larger one is not the bot's.
constexpr std::uint64_t wholeFileLimit = 16 * 1024 * 1024;

// One read of a whole file: its bytes as they are (not checked to be UTF-8)
// when read, the error when it failed.
struct WholeRead {
    ReadOutcome outcome = ReadOutcome::missing;
    std::string bytes;
    std::error_code error;
};

// The whole file, at most wholeFileLimit bytes, taken through `read`.
WholeRead readWholeFile(const std::string& path, const FileRead& read = {});

// The whole file as UTF-8 text; absent when it cannot be read, is larger
// than wholeFileLimit or is not UTF-8.
std::optional<std::string> fileText(const std::string& path);

} // namespace tessaline
