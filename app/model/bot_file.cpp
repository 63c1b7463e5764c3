/*
 * Reads one file whole or only its tail, and keeps the record of failures that decides what is
 * told about it. Both reads first ask whether the file is due, then pass their outcome through one
 * place that updates the counters. A caller that finds the bytes unusable reports it afterwards,
 * which turns that read into a failure. The reason, remedy and problem texts are derived from this
 * record.
 */
#include "model/bot_file.h"

#include "core/bot_paths.h"
#include "core/labels_files.h"
#include "core/text.h"

#include <sys/stat.h>

namespace tessaline {

std::string unreadableFileText(std::string_view name, std::string_view reason) {
    std::string text(name);
    text += " nejde přečíst: ";
    text += reason;
    return text;
}

std::string shownFileName(std::string_view name) {
    return middleShortened(name, shownFileNameLength);
}

namespace {

// stat follows symbolic links, so a link to /dev/null counts too. When stat itself fails the
// answer is false, and the read that follows reports the error.
bool isCharacterDevice(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

} // namespace

BotFile::BotFile(bool stamped, FileChangeCheck::Clock clock, Device device) : device_(device) {
    if (stamped) check_.emplace(std::move(clock));
}

bool BotFile::due(const std::string& path) {
    // The stamp is taken even when the last read failed: the read that
    // follows is the one whose stamp is kept.
    const bool changed = !check_ || check_->due(path);
    return changed || failed();
}

BotFile::Result BotFile::noted(ReadOutcome outcome, const std::error_code& error, const std::string& path) {
    name_ = lastPathComponent(path);
    broken_.reset();
    // Kept so that markBroken can undo what a successful read sets below.
    everReadBefore_ = everRead_;
    failuresBefore_ = failuresInARow_;
    if (outcome == ReadOutcome::failed) {
        ++failuresInARow_;
        error_ = error;
        return Result::failed;
    }
    // A missing file ends a run of failures just as a good read does.
    failuresInARow_ = 0;
    error_.clear();
    everRead_ = true;
    if (check_) check_->markRead();
    return outcome == ReadOutcome::read ? Result::read : Result::missing;
}

BotFile::Result BotFile::readWhole(const std::string& path, const Fault& fault, const FileRead& reads) {
    // The counters and the held bytes stay untouched here.
    if (!due(path)) return Result::unchanged;
    whole_.clear();
    if (fault) {
        if (const std::error_code error = fault(path)) return noted(readOutcomeOf(error), error, path);
    }
    if (device_ == Device::isNoFile && isCharacterDevice(path)) return noted(ReadOutcome::missing, {}, path);
    WholeRead read = readWholeFile(path, reads);
    whole_ = std::move(read.bytes);
    return noted(read.outcome, read.error, path);
}

BotFile::Result BotFile::readTail(const std::string& path, std::uint64_t bytes, const Fault& fault,
                                  const FileRead& reads) {
    if (!due(path)) return Result::unchanged;
    // Cleared first, so that an early return leaves no view of the previous read's text.
    tail_ = {};
    if (fault) {
        if (const std::error_code error = fault(path)) return noted(readOutcomeOf(error), error, path);
    }
    if (device_ == Device::isNoFile && isCharacterDevice(path)) return noted(ReadOutcome::missing, {}, path);
    const TailRead read = tailReader_.read(path, bytes, reads);
    tail_ = read.text;
    return noted(read.outcome, read.error, path);
}

void BotFile::markBroken(std::string reason) {
    // The read had already reset the count to 0, so it goes on from the earlier one: a second
    // unparsable read in a row gives 1 + 1 = 2, and problem() speaks. The count above zero also
    // forces the next read, although the stamp was marked as read.
    failuresInARow_ = failuresBefore_ + 1;
    error_.clear();
    broken_ = std::move(reason);
    everRead_ = everReadBefore_;
}

std::string BotFile::reason() const {
    return broken_ ? *broken_ : Labels::readFailure(error_);
}

std::optional<std::string> BotFile::remedy() const {
    if (!failed() || broken_) return std::nullopt;
    return Labels::readRemedy(error_);
}

std::optional<std::string> BotFile::problem() const {
    if (!failureLasts()) return std::nullopt;
    return unreadableFileText(shownFileName(name_), reason());
}

} // namespace tessaline
