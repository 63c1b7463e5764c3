// What a reader may meet where it expects a small file: a named pipe without
// a writer, a device that never ends and a huge (sparse) file. Each must fail
// at once; a reader that blocks or reads without end stops the test process
// with a message instead of hanging the suite.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::testing {

// A fresh folder under the system's temporary folder, removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tessa-files-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    std::string path(const std::string& name = "") const { return name.empty() ? path_ : path_ + "/" + name; }

private:
    std::string path_;
};

struct SpecialFile {
    std::string name; // "pipe", "device", "oversized"
    std::string path;
};

// Makes the three files in `folder` under the given base name (so that a
// reader of a fixed name meets them there): the pipe with mkfifo, the device
// as a link to /dev/zero, the oversized file sparse, `oversize` bytes long.
// Each case is made afresh at the same path by make(i).
class SpecialFiles {
public:
    SpecialFiles(std::string path, std::uint64_t oversize) : path_(std::move(path)), oversize_(oversize) {}

    std::vector<std::string> names() const { return {"pipe", "device", "oversized"}; }

    // Replaces whatever is at the path with the named special file.
    const std::string& make(const std::string& name) const {
        ::unlink(path_.c_str());
        if (name == "pipe") {
            EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0) << path_;
        } else if (name == "device") {
            EXPECT_EQ(::symlink("/dev/zero", path_.c_str()), 0) << path_;
        } else {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            EXPECT_GE(fd, 0) << path_;
            EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(oversize_)), 0) << path_;
            ::close(fd);
        }
        return path_;
    }

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::uint64_t oversize_;
};

// Runs the read and returns its result; a read still running after 20 s
// (a blocked open or an endless read) ends the test process as failed.
template <class Read> auto promptly(const std::string& what, Read read) {
    auto result = std::async(std::launch::async, std::move(read));
    if (result.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        std::fprintf(stderr, "FAILED: %s did not return: the reader blocked or read without end\n", what.c_str());
        std::fflush(stderr);
        std::_Exit(1);
    }
    return result.get();
}

} // namespace tessaline::testing
