#include "job_state.h"

#include "core/numbers.h"
#include "core/safe_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessaline::launchd {

namespace {

std::runtime_error systemError(const std::string& what, int error) {
    return std::runtime_error(what + ": " + std::strerror(error));
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = line.find(' ');
        out.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return out;
}

long long number(std::string_view text) {
    const auto value = parseInteger(text);
    return value ? static_cast<long long>(*value) : 0;
}

ProcessIdentity identity(const std::vector<std::string_view>& fields) {
    if (fields.size() != 3) return {};
    const long long pid = number(fields[1]);
    const long long start = number(fields[2]);
    if (pid <= 0 || pid > 0x7fffffff || start < 0) return {};
    return {static_cast<pid_t>(pid), static_cast<std::uint64_t>(start)};
}

} // namespace

std::string JobState::text() const {
    if (supervisor.pid <= 0) return {};
    return "supervisor " + std::to_string(supervisor.pid) + " " + std::to_string(supervisor.startTime) +
           "\njob " + std::to_string(job.pid) + " " + std::to_string(job.startTime) + "\nruns " +
           std::to_string(runs) + "\nlastExit " + std::to_string(lastExit) + "\n";
}

JobState JobState::parse(const std::string& text) {
    JobState state;
    std::string_view rest(text);
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const auto fields = words(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (fields.empty()) continue;
        if (fields[0] == "supervisor") state.supervisor = identity(fields);
        if (fields[0] == "job") state.job = identity(fields);
        if (fields[0] == "runs" && fields.size() == 2) state.runs = number(fields[1]);
        if (fields[0] == "lastExit" && fields.size() == 2) state.lastExit = number(fields[1]);
    }
    return state;
}

std::string stateFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder;
    if (runtime != nullptr && runtime[0] == '/')
        folder = std::string(runtime) + "/tessaline-launchd";
    else
        folder = "/tmp/tessaline-launchd-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw systemError(folder, errno);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw systemError(folder, errno);
    struct stat info {};
    const bool ok = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    if (ok && (info.st_mode & 077) != 0) ::fchmod(fd, 0700);
    ::close(fd);
    if (!ok) throw std::runtime_error(folder + ": not a folder of this user");
    return folder;
}

LockedState::LockedState(const std::string& folder, const std::string& label, bool create) {
    const std::string path = folder + "/" + label;
    // Opened as the reader opens every file (core/safe_file.h): without
    // waiting and a regular file only. The state is rewritten in place, as
    // its lock lives on this very file.
    fd_ = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (create ? O_CREAT : 0),
                 0600);
    if (fd_ < 0 && !create && errno == ENOENT) return;
    if (fd_ < 0) throw systemError(path, errno);
    struct stat info {};
    const bool known = ::fstat(fd_, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const std::error_code reason =
            known ? make_error_code(FileError::notRegular) : std::error_code(errno, std::generic_category());
        ::close(fd_);
        fd_ = -1;
        throw std::runtime_error(FileAccessError(reason, path).what());
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        throw systemError(path, error);
    }
}

LockedState::~LockedState() {
    if (fd_ >= 0) ::close(fd_);
}

int LockedState::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

JobState LockedState::read() const {
    if (fd_ < 0) return {};
    std::string text;
    char buffer[512];
    off_t offset = 0;
    while (text.size() < 4096) {
        const ssize_t got = ::pread(fd_, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        offset += got;
    }
    return JobState::parse(text);
}

void LockedState::write(const JobState& state) const {
    if (fd_ < 0) return;
    const std::string text = state.text();
    if (::ftruncate(fd_, 0) != 0) throw systemError("state", errno);
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t put =
            ::pwrite(fd_, text.data() + written, text.size() - written, static_cast<off_t>(written));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) throw systemError("state", errno);
        written += static_cast<std::size_t>(put);
    }
}

} // namespace tessaline::launchd
