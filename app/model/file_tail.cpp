#include "model/file_tail.h"

#include "core/safe_file.h"
#include "core/text.h"

#include <algorithm>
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

bool isPassingReadFailure(const std::error_code& code) {
    if (code.category() == fileErrorCategory()) return false; // not a regular file
    switch (code.value()) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:        // links in a loop
    case ENAMETOOLONG:
    case EISDIR:
    case ENXIO:        // a socket, or a device with nothing behind it
    case ENODEV:
    case EFBIG:        // too large
        return false;
    default:
        return true;
    }
}

std::optional<std::string_view> FileTailReader::read(const std::string& path, std::uint64_t bytes, bool* failed) {
    if (failed) *failed = false;
    // Opened the safe way: a pipe or a device reads as a file that cannot be read.
    std::optional<ReadableFile> file;
    try {
        file.emplace(path);
    } catch (const FileAccessError& error) {
        if (failed) *failed = isPassingReadFailure(error.code());
        return std::nullopt;
    }
    const int fd = file->descriptor();
    const off_t end = ::lseek(fd, 0, SEEK_END);
    if (end < 0) {
        if (failed) *failed = true;
        return std::nullopt;
    }
    const auto size = static_cast<std::uint64_t>(end);
    const std::uint64_t start = size > bytes ? size - bytes : 0;
    const auto wanted = static_cast<std::size_t>(size - start);
    if (wanted > capacity_) {
        // Grown to the tail's whole length at most once a file reaches it.
        const std::size_t capacity = std::max(wanted, static_cast<std::size_t>(std::min<std::uint64_t>(
                                                          bytes, std::uint64_t(capacity_) * 2)));
        buffer_ = std::make_unique_for_overwrite<char[]>(capacity);
        capacity_ = capacity;
    }
    // A file that grows while it is read gives no more than was asked for,
    // and one cut short while it is read gives what it still has; a failed
    // read gives nothing, not a tail that misses its newest lines.
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t count = ::pread(fd, buffer_.get() + got, wanted - got, static_cast<off_t>(start + got));
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) {
            if (failed) *failed = true;
            return std::nullopt;
        }
        if (count == 0) break;
        got += static_cast<std::size_t>(count);
    }
    std::string_view raw(buffer_.get(), got);
    if (start > 0) {
        // Cut before decoding: a line feed byte never occurs inside a UTF-8
        // sequence, so this is where the first decoded line feed would be.
        const auto lineFeed = raw.find('\n');
        if (lineFeed == std::string_view::npos) return std::string_view();
        raw.remove_prefix(lineFeed);
    }
    if (isValidUTF8(raw)) return raw;
    repaired_ = repairedUTF8(raw);
    return std::string_view(repaired_);
}

std::optional<std::string> fileTail(const std::string& path, std::uint64_t bytes) {
    FileTailReader reader;
    const std::optional<std::string_view> text = reader.read(path, bytes);
    if (!text) return std::nullopt;
    return std::string(*text);
}

std::optional<std::string> fileText(const std::string& path, bool* failed) {
    if (failed) *failed = false;
    std::string bytes;
    try {
        bytes = readFile(path, wholeFileLimit);
    } catch (const FileAccessError& error) {
        // Missing, not a regular file, too large or a read error.
        if (failed) *failed = isPassingReadFailure(error.code());
        return std::nullopt;
    }
    if (!isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

} // namespace tessaline
