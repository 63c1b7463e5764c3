#include "model/file_tail.h"

#include "core/safe_file.h"
#include "core/text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

namespace {

// Reads from the current offset to the end, or until more than `limit`
// bytes came; a failed read keeps what came.
std::string readToEnd(int fd, std::uint64_t expected, std::uint64_t limit) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(expected, limit)));
    char buffer[65536];
    while (bytes.size() <= limit) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNanoseconds =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return stamp;
}

std::optional<std::string> fileTail(const std::string& path, std::uint64_t bytes) {
    // Opened the safe way: a pipe or a device reads as a file that cannot be read.
    std::optional<ReadableFile> file;
    try {
        file.emplace(path);
    } catch (const FileAccessError&) {
        return std::nullopt;
    }
    const off_t end = ::lseek(file->descriptor(), 0, SEEK_END);
    const std::uint64_t size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    const std::uint64_t start = size > bytes ? size - bytes : 0;
    ::lseek(file->descriptor(), static_cast<off_t>(start), SEEK_SET);
    // A file that grows while it is read gives no more than was asked for.
    std::string raw = readToEnd(file->descriptor(), size - start, size - start);
    if (raw.size() > size - start) raw.resize(static_cast<std::size_t>(size - start));
    if (start > 0) {
        // Cut before decoding: a line feed byte never occurs inside a UTF-8
        // sequence, so this is where the first decoded line feed would be.
        const auto lineFeed = raw.find('\n');
        if (lineFeed == std::string::npos) return std::string();
        raw.erase(0, lineFeed);
    }
    return repairedUTF8(raw);
}

std::optional<std::string> fileText(const std::string& path) {
    std::string bytes;
    try {
        bytes = readFile(path, wholeFileLimit);
    } catch (const FileAccessError&) {
        return std::nullopt; // missing, not a regular file, too large or a read error
    }
    if (!isValidUTF8(bytes)) return std::nullopt;
    return bytes;
}

} // namespace tessaline
