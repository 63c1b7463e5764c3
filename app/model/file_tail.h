// Reading the bot's growing files cheaply: the text of a file's last bytes,
// cut to whole lines, and a stamp that tells whether a file changed since it
// was last read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

// Size and modification time of a file; equal stamps mean "not changed".
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNanoseconds = 0; // since 1970, nanoseconds

    bool operator==(const FileStamp&) const = default;

    // Absent when the file's attributes cannot be read (missing file included).
    static std::optional<FileStamp> of(const std::string& path);
};

// The text of at most the last `bytes` bytes of a file, invalid UTF-8
// replaced. When the read starts after the beginning of the file, everything
// before the first line feed is dropped (the result starts with that line
// feed), and the result is empty when there is no line feed. Absent when the
// file cannot be opened.
std::optional<std::string> fileTail(const std::string& path, std::uint64_t bytes);

// fileTail for one file read again and again: the bytes go to storage kept
// from read to read, so that a reload touches no newly mapped memory.
class FileTailReader {
public:
    // As fileTail; the text is valid until the next read.
    std::optional<std::string_view> read(const std::string& path, std::uint64_t bytes);

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::string repaired_; // the text when the bytes were not all UTF-8
};

// The largest whole file read: the bot's whole-file documents are a few
// kilobytes, and a larger one is not the bot's.
constexpr std::uint64_t wholeFileLimit = 16 * 1024 * 1024;

// The whole file as UTF-8 text; absent when it cannot be read, is larger
// than wholeFileLimit or is not UTF-8.
std::optional<std::string> fileText(const std::string& path);

} // namespace tessaline
