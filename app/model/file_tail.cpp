#include "model/file_tail.h"

#include "core/safe_file.h"
#include "core/text.h"

#include <algorithm>
#include <new>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace tessaline {

namespace {

std::int64_t nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNanoseconds = nanoseconds(info.st_mtim);
    stamp.changedNanoseconds = nanoseconds(info.st_ctim);
    return stamp;
}

std::int64_t realTimeNanoseconds() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
}

bool FileChangeCheck::due(const std::string& path) {
    // The clock is read before the attributes: a write that comes after them
    // gets a time no earlier than this, less a tick of the file system's clock.
    const std::int64_t taken = clock_();
    return due(path, taken);
}

bool FileChangeCheck::due(const std::string& path, std::int64_t takenNanoseconds) {
    taken_ = FileStamp::of(path);
    const std::int64_t settledBefore = takenNanoseconds - fileStampSettleNanoseconds;
    takenSettled_ =
        taken_ && taken_->modifiedNanoseconds < settledBefore && taken_->changedNanoseconds < settledBefore;
    const bool unchanged = taken_ && read_ && readSettled_ && *taken_ == *read_;
    return !unchanged;
}

void FileChangeCheck::markRead() {
    read_ = taken_;
    readSettled_ = takenSettled_;
}

ReadOutcome readOutcomeOf(const std::error_code& error) {
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return ReadOutcome::missing;
    return ReadOutcome::failed;
}

TailRead FileTailReader::read(const std::string& path, std::uint64_t bytes, const FileRead& read) {
    const auto failed = [](std::error_code error) {
        return TailRead{readOutcomeOf(error), {}, error};
    };
    // Opened the safe way: a pipe or a device is refused, never waited on.
    std::optional<ReadableFile> file;
    try {
        file.emplace(path);
    } catch (const FileAccessError& error) {
        return failed(error.code());
    }
    const int fd = file->descriptor();
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) return failed(std::error_code(errno, std::generic_category()));
    const auto size = static_cast<std::uint64_t>(end);
    const std::uint64_t start = size > bytes ? size - bytes : 0;
    const auto wanted = static_cast<std::size_t>(size - start);
    if (wanted > capacity_) {
        // Grown to the tail's whole length at most once a file reaches it.
        const std::size_t capacity = std::max(wanted, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                          bytes, std::uint64_t(capacity_) * 2)));
        try {
            buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
        } catch (const std::bad_alloc&) {
            buffer_.reset();
            capacity_ = 0;
            return failed(std::make_error_code(std::errc::not_enough_memory));
        }
        capacity_ = capacity;
    }
    // A file that grows while it is read gives no more than was asked for,
    // and one cut short while it is read gives what it still has; a failed
    // read gives nothing, not a tail that misses its newest lines, and nor
    // does one that ends early while the file still has its size.
    if (::lseek(fd, static_cast<off_t>(start), SEEK_SET) < 0)
        return failed(std::error_code(errno, std::generic_category()));
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t count = readSome(read, path, fd, buffer_.get() + got, wanted - got);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failed(std::error_code(errno, std::generic_category()));
        if (count == 0) {
            struct stat info {};
            if (::fstat(fd, &info) != 0) return failed(std::error_code(errno, std::generic_category()));
            if (static_cast<std::uint64_t>(info.st_size) >= size) return failed(make_error_code(FileError::shortRead));
            break;
        }
        got += static_cast<std::size_t>(count);
    }
    std::string_view raw(buffer_.get(), got);
    if (start > 0) {
        // Cut before decoding: a line feed byte never occurs inside a UTF-8
        // sequence, so this is where the first decoded line feed would be.
        const auto lineFeed = raw.find('\n');
        if (lineFeed == std::string_view::npos) return TailRead{ReadOutcome::read, std::string_view(), {}};
        raw.remove_prefix(lineFeed);
    }
    if (isValidUTF8(raw)) return TailRead{ReadOutcome::read, raw, {}};
    repaired_ = repairedUTF8(raw);
    return TailRead{ReadOutcome::read, std::string_view(repaired_), {}};
}

std::optional<std::string> fileTail(const std::string& path, std::uint64_t bytes) {
    FileTailReader reader;
    const TailRead tail = reader.read(path, bytes);
    if (tail.outcome != ReadOutcome::read) return std::nullopt;
    return std::string(tail.text);
}

WholeRead readWholeFile(const std::string& path, const FileRead& read) {
    try {
        return WholeRead{ReadOutcome::read, readFile(path, wholeFileLimit, read), {}};
    } catch (const FileAccessError& error) {
        // Missing, not a regular file, too large or a read error.
        return WholeRead{readOutcomeOf(error.code()), {}, error.code()};
    } catch (const std::bad_alloc&) {
        return WholeRead{ReadOutcome::failed, {}, std::make_error_code(std::errc::not_enough_memory)};
    }
}

std::optional<std::string> fileText(const std::string& path) {
    WholeRead read = readWholeFile(path);
    if (read.outcome != ReadOutcome::read || !isValidUTF8(read.bytes)) return std::nullopt;
    return std::move(read.bytes);
}

} // namespace tessaline
