/*
 * Files are read through one checked descriptor and written through a temporary file that is
 * renamed into place. On the reading side, readFile opens a ReadableFile, refuses it by its size
 * at opening, then lets readRest count the bytes that really come. On the writing side, a
 * PendingFile makes the folders, then fills and syncs a new file beside the target; commit renames
 * it and syncs the folder, in that order, so the name never becomes durable ahead of the contents.
 * The state that matters is the open descriptor and the temporary name: -1 and the empty string
 * mean there is nothing left to close or remove. System failures carry errno codes in the generic
 * category, so callers can compare them with std::errc.
 */
#include "core/safe_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {

namespace {

class FileErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "file"; }
    std::string message(int value) const override {
        switch (static_cast<FileError>(value)) {
        case FileError::notRegular: return "not a regular file";
        case FileError::shortRead: return "the file ended before its size";
        }
        return "unknown file error";
    }
};

// An errno of 0 would make an error code that reads as success, so it becomes EIO.
std::error_code systemCode(int error) {
    return {error != 0 ? error : EIO, std::generic_category()};
}

[[noreturn]] void fail(int error, const std::string& path) {
    throw FileAccessError(systemCode(error), path);
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/". Both "." and "/" are their own parents, which
// ends the recursion in makeFolders.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool isPrivate(FileAccess access) {
    return access != FileAccess::shared;
}

mode_t fileMode(FileAccess access) {
    switch (access) {
    case FileAccess::ownerOnly: return 0600;
    case FileAccess::ownerOnlyExecutable: return 0700;
    case FileAccess::shared: return 0666;
    }
    // Reached only by a value outside the enumeration, which gets the private mode.
    return 0600;
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        // A write that takes nothing without an error counts as EIO; otherwise the loop could spin
        // forever.
        if (written <= 0) throw std::system_error(systemCode(written < 0 ? errno : EIO));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Creates `file` exclusively, never through a link; a private file gets its
// exact mode whatever the umask took away. Fills and syncs it; on any
// failure removes it and throws for `shownPath`.
void createAndFill(const std::string& file, std::string_view text, FileAccess access,
                   const std::string& shownPath) {
    int fd;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                    fileMode(access));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) fail(errno, shownPath);
    int error = 0;
    if (isPrivate(access) && ::fchmod(fd, fileMode(access)) != 0) error = errno;
    if (error == 0) {
        // The exception is held back as a number so that the descriptor is still closed and the
        // file removed below.
        try {
            writeAll(fd, text);
        } catch (const std::system_error& failure) {
            error = failure.code().value();
        }
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    // The first error wins, so a failed close doesn't hide a failed write. EINTR is let pass
    // because the data is already synced by then.
    if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error != 0) {
        ::unlink(file.c_str());
        fail(error, shownPath);
    }
}

// Makes a rename or a creation in the folder durable. File systems that
// cannot sync a folder say so with EINVAL; that is no failure.
void syncFolder(const std::string& folder, const std::string& shownPath) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) fail(errno, shownPath);
    // errno is taken before close, which may overwrite it.
    const int error = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error != 0 && error != EINVAL && error != EROFS) fail(error, shownPath);
}

std::string temporaryNameFor(const std::string& target) {
    // One generator per thread needs no lock; the process number in the name keeps processes
    // apart.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    // Sixteen hexadecimal digits and the terminating zero.
    char suffix[17];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(generator()));
    return target + "." + std::to_string(::getpid()) + "-" + suffix + ".tmp";
}

} // namespace

const std::error_category& fileErrorCategory() {
    // Error categories are compared by address, so there must be a single instance.
    static const FileErrorCategory category;
    return category;
}

std::error_code make_error_code(FileError error) {
    return {static_cast<int>(error), fileErrorCategory()};
}

FileAccessError::FileAccessError(std::error_code code, const std::string& path)
    : std::filesystem::filesystem_error(code.message(), std::filesystem::path(path), code), path_(path),
      text_(path + ": " + code.message()) {}

// ---- Reading ----

ssize_t readSome(const FileRead& read, const std::string& path, int fd, void* buffer, std::size_t count) {
    if (read) return read(path, fd, buffer, count);
    return ::read(fd, buffer, count);
}

// A constructor that throws never gets its destructor run, so the failures after the open close
// the descriptor themselves.
ReadableFile::ReadableFile(const std::string& path, FileRead read) : path_(path), read_(std::move(read)) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer.
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) fail(errno, path_);
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        const int error = errno;
        ::close(fd_);
        fail(error, path_);
    }
    // The type is asked of the descriptor, not the path, so a file swapped in at the path after
    // the open changes nothing.
    if (!S_ISREG(info.st_mode)) {
        ::close(fd_);
        throw FileAccessError(S_ISDIR(info.st_mode) ? systemCode(EISDIR) : make_error_code(FileError::notRegular),
                              path_);
    }
    size_ = static_cast<std::uint64_t>(info.st_size);
}

ReadableFile::~ReadableFile() {
    if (fd_ >= 0) ::close(fd_);
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : path_(std::move(other.path_)), read_(std::move(other.read_)), fd_(other.fd_), size_(other.size_) {
    // Otherwise both objects would close the same descriptor.
    other.fd_ = -1;
}

std::string ReadableFile::readRest(std::uint64_t limit) {
    const off_t offset = ::lseek(fd_, 0, SEEK_CUR);
    // Reading may start partway: with size 100 and offset 40, 60 bytes reach the end, since 40 +
    // 60 = 100. An offset that can't be told counts as 0.
    const std::uint64_t from = offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(size_, limit)));
    char buffer[65536];
    for (;;) {
        // Never ask for more than one byte past the limit.
        const std::uint64_t room = limit + 1 - bytes.size();
        // With a limit of 10 and 10 bytes held, room is 1: an answer of 0 ends the read normally,
        // while one more byte makes 11 and fails with EFBIG.
        const ssize_t got = readSome(read_, path_, fd_, buffer,
                                     static_cast<std::size_t>(std::min<std::uint64_t>(sizeof buffer, room)));
        if (got < 0) {
            if (errno == EINTR) continue;
            fail(errno, path_);
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > limit) fail(EFBIG, path_);
    }
    if (from + bytes.size() < size_) {
        // The end came early. A file that is now shorter was cut while it
        // was read, and what came is what it had; one that still has its
        // size did not give all of it.
        struct stat info {};
        if (::fstat(fd_, &info) != 0) fail(errno, path_);
        if (static_cast<std::uint64_t>(info.st_size) >= size_)
            throw FileAccessError(make_error_code(FileError::shortRead), path_);
    }
    return bytes;
}

std::string readFile(const std::string& path, std::uint64_t limit, const FileRead& read) {
    ReadableFile file(path, read);
    // A file known to be too large fails before a byte is read; readRest applies the limit again
    // for one that grows or reports no size.
    if (file.size() > limit) fail(EFBIG, path);
    return file.readRest(limit);
}

std::optional<std::string> readFileIfExists(const std::string& path, std::uint64_t limit) {
    try {
        return readFile(path, limit);
    } catch (const FileAccessError& error) {
        // Only a missing path means absent. Other failures, such as a denied permission or a
        // folder at the path, still reach the caller.
        if (error.code() == std::errc::no_such_file_or_directory) return std::nullopt;
        throw;
    }
}

// ---- Writing ----

void makeFolders(const std::string& folder, FileAccess access) {
    struct stat info {};
    // stat follows links, so a link to a folder counts as a folder. Folders that already exist
    // keep their mode.
    if (::stat(folder.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) fail(ENOTDIR, folder);
        return;
    }
    if (errno != ENOENT) fail(errno, folder);
    const std::string parent = parentOf(folder);
    if (parent != folder) makeFolders(parent, access);
    const mode_t mode = isPrivate(access) ? 0700 : 0777;
    if (::mkdir(folder.c_str(), mode) == 0) {
        // The umask may have taken the owner's own bits, and then nothing
        // could be made inside: a private folder made here is exactly 0700.
        if (isPrivate(access) && ::chmod(folder.c_str(), 0700) != 0) fail(errno, folder);
    } else if (errno != EEXIST) {
        fail(errno, folder);
    }
}

PendingFile::PendingFile(const std::string& target, std::string_view text, FileAccess access)
    : target_(target), access_(access) {
    makeFolders(parentOf(target), access);
    // Only a taken name is tried again, with a new random one, for at most 17 attempts (0 to 16).
    for (int attempt = 0;; ++attempt) {
        std::string temporary = temporaryNameFor(target);
        try {
            createAndFill(temporary, text, access, target);
            // Kept only once the file is complete; on failure createAndFill has already removed
            // what it made.
            temporary_ = std::move(temporary);
            return;
        } catch (const FileAccessError& error) {
            // A name taken (by a link planted there, say) is never reused.
            if (error.code() != std::errc::file_exists || attempt >= 16) throw;
        }
    }
}

// The name is fixed, so there is no second attempt, and a failure to create or fill the file is
// reported for the temporary path, not the target.
PendingFile::PendingFile(const std::string& target, const std::string& temporary, std::string_view text,
                         FileAccess access)
    : target_(target), access_(access) {
    makeFolders(parentOf(target), access);
    createAndFill(temporary, text, access, temporary);
    temporary_ = temporary;
}

PendingFile::~PendingFile() {
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::move(other.temporary_)), access_(other.access_) {
    // A moved-from string need not be empty, and a name left here would let the old object's
    // destructor remove the file.
    other.temporary_.clear();
}

void PendingFile::commit(bool replace) {
    // A second commit, or one on a moved-from object, fails with ENOENT.
    if (temporary_.empty()) fail(ENOENT, target_);
    // RENAME_NOREPLACE makes the check and the rename one step, so a file that appears at the
    // target in between is not overwritten.
    const int moved = replace ? ::rename(temporary_.c_str(), target_.c_str())
                              : ::renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
    if (moved != 0) {
        const int error = errno;
        ::unlink(temporary_.c_str());
        temporary_.clear();
        fail(error, target_);
    }
    // Cleared before the folder sync, which may throw: by then the file is at the target and
    // nothing remains under the temporary name.
    temporary_.clear();
    syncFolder(parentOf(target_), target_);
}

void writeFileAtomically(const std::string& path, std::string_view text, FileAccess access) {
    // The unnamed object lives to the end of this statement, so its destructor also covers a
    // commit that throws.
    PendingFile(path, text, access).commit();
}

void createFileExclusively(const std::string& path, std::string_view text, FileAccess access) {
    // Written straight under its final name, so a reader may see it before it is complete. No
    // folders are made: a missing one gives ENOENT.
    createAndFill(path, text, access, path);
    syncFolder(parentOf(path), path);
}

} // namespace tessaline
