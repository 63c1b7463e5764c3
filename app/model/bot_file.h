// One of the bot's files as the model reads it at every reload. Each read
// comes out read, missing or failed. A missing file is what the bot means by
// no file; a read that failed says nothing of the file, so whoever reads it
// keeps what it made of the last good read, and the file is read again at the
// next reload, however unchanged its stamp. A failure met again at that retry
// is told; the first one alone is not, as bad luck passes.
#pragma once

#include "model/file_tail.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tessaline {

class BotFile {
public:
    // Fails a read before it touches the file, with the error it gives (an
    // empty error lets it go on): how tests bring the failures of bad luck
    // (no descriptors left, an I/O error, a stale network handle) to one file.
    using Fault = std::function<std::error_code(const std::string& path)>;

    // What one read gave. `unchanged`: a stamped file whose stamp vouches
    // that it is as it was at the last good read, so it was not read.
    enum class Result { read, missing, failed, unchanged };

    // What a character device in the file's place is: a failure as any
    // other special file, or no file at all (a log the agent sends to
    // /dev/null). Such a device is never opened then.
    enum class Device { fails, isNoFile };

    // A stamped file is read only when it changed since its last good read.
    explicit BotFile(bool stamped = false, FileChangeCheck::Clock clock = realTimeNanoseconds,
                     Device device = Device::fails);

    // Reads the whole file; its bytes (not checked to be UTF-8) are taken
    // with takeBytes(). The file's bytes come through `read`.
    Result readWhole(const std::string& path, const Fault& fault, const FileRead& read = {});
    // Reads the file's last `bytes` bytes as fileTail cuts them; the text is
    // text(), valid until the next read.
    Result readTail(const std::string& path, std::uint64_t bytes, const Fault& fault, const FileRead& read = {});

    // The bytes of the last whole read, handed over: none are kept.
    std::string takeBytes() { return std::move(whole_); }
    std::string_view text() const { return tail_; }

    // The bytes just read are not what the file must hold (they do not
    // parse): the read counts as failed, with this reason.
    void markBroken(std::string reason);
    // A read of the file at its present path has succeeded (missing counts):
    // there is a last good value to keep.
    bool everRead() const { return everRead_; }

    // The last read failed; how many reads in a row did.
    bool failed() const { return failuresInARow_ > 0; }
    int failuresInARow() const { return failuresInARow_; }
    // While the reads of the file have failed twice or more in a row: its
    // name, why it failed in words (Labels::readFailure), and
    // "<name> nejde přečíst: <reason>".
    bool failureLasts() const { return failuresInARow_ >= 2; }
    const std::string& name() const { return name_; }
    std::string reason() const;
    // What to do when the last read failed in a way that does not heal by
    // itself; none otherwise.
    std::optional<std::string> remedy() const;
    std::optional<std::string> problem() const;

private:
    // Whether the file is to be read now; a failed file always is.
    bool due(const std::string& path);
    Result noted(ReadOutcome outcome, const std::error_code& error, const std::string& path);

    std::optional<FileChangeCheck> check_;
    Device device_ = Device::fails;
    FileTailReader tailReader_;
    std::string whole_;
    std::string_view tail_;
    int failuresInARow_ = 0;
    std::error_code error_;
    std::optional<std::string> broken_; // why the bytes read were refused
    std::string name_;                  // the file's name at the last failure
    bool everRead_ = false;
    // As they were before the last read.
    bool everReadBefore_ = false;
    int failuresBefore_ = 0;
};

// "<name> nejde přečíst: <reason>".
std::string unreadableFileText(std::string_view name, std::string_view reason);

// The most characters of a file's name that a line saying why the file
// cannot be read shows. The line keeps to three lines of the popover's
// header; a longer name (a log's from the agent's plist) would fill them and
// push out what is wrong, so it is shortened in its middle (its start and
// its end kept) to leave the reason in view at the narrowest header.
inline constexpr std::size_t shownFileNameLength = 40;
// The file's name as such a line shows it.
std::string shownFileName(std::string_view name);

} // namespace tessaline
