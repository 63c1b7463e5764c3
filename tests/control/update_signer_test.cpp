// The release signer as a real process: what it reads, how much of it, and
// how it ends when the tarball cannot be signed.
#include "control/update_archive.h"

#include "update_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessaline {
namespace {

constexpr qint64 limit = UpdateArchive::maxDownloadBytes;

struct Finished {
    int status = -1;  // the exit status; -1 when it did not exit by itself
    int signal = 0;
    std::string out;
    std::string err;
    long maxResidentKiB = 0;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts `arguments` with the given standard descriptors (-1: /dev/null).
pid_t spawn(const std::vector<std::string>& arguments, int in, int out, int err) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int fds[] = {in, out, err};
    for (int target = 0; target < 3; ++target) {
        if (fds[target] >= 0) posix_spawn_file_actions_adddup2(&actions, fds[target], target);
        else posix_spawn_file_actions_addopen(&actions, target, "/dev/null", O_RDWR, 0);
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(error, 0) << arguments[0];
    return error == 0 ? pid : -1;
}

// Whether `pid` ended within `milliseconds`, without reaping it.
bool endsWithin(pid_t pid, int milliseconds) {
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0) return true;  // no pidfd: the reaping wait blocks instead
    pollfd ended{handle, POLLIN, 0};
    int ready = 0;
    do ready = ::poll(&ended, 1, milliseconds);
    while (ready < 0 && errno == EINTR);
    ::close(handle);
    return ready > 0;
}

class UpdateSignerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        key_ = path("release-key.pem");
        ASSERT_EQ(run({"keygen", key_}).status, 0);
    }

    std::string path(const std::string& name) const {
        return folder_.filePath(QString::fromStdString(name)).toStdString();
    }

    // A release of 0.2.0 as `make package` packs it, its file grown with
    // zeros (a hole, nothing written) to `size` bytes: the reader stops at the
    // end of the tar, so the whole file is what is signed.
    std::string release(const std::string& name, qint64 size) {
        const QByteArray archive = testing::gzip(testing::tarOf({
            {"0.2.0/", '5'},
            {"0.2.0/bin/tessaline", '0', "new", {}, 0755},
        }));
        archiveSize_ = archive.size();
        const std::string file = path(name);
        QFile out(QString::fromStdString(file));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(archive);
        out.close();
        EXPECT_EQ(::truncate(file.c_str(), size), 0);
        return file;
    }

    std::string sparse(const std::string& name, qint64 size) {
        const std::string file = path(name);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
        return file;
    }

    std::vector<std::string> signing(const std::string& tarball) const {
        return {"sign", key_, tarball, "0.2.0", "https://example.org/tessaline-linux-x86_64.tar.gz"};
    }

    pid_t start(const std::vector<std::string>& arguments, int input = -1) {
        std::vector<std::string> command{TESSA_UPDATE_SIGNER};
        command.insert(command.end(), arguments.begin(), arguments.end());
        const int out = ::open(path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const int err = ::open(path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        const pid_t pid = spawn(command, input, out, err);
        ::close(out);
        ::close(err);
        return pid;
    }

    // Waits for the signer (killing it after a generous while: a signer that
    // reads forever fails the test rather than hanging it).
    Finished finish(pid_t pid) {
        Finished finished;
        if (pid < 0) return finished;
        if (!endsWithin(pid, 120000)) {
            ADD_FAILURE() << "the signer did not end";
            ::kill(pid, SIGKILL);
        }
        int status = 0;
        rusage usage{};
        EXPECT_EQ(::wait4(pid, &status, 0, &usage), pid);
        if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) finished.signal = WTERMSIG(status);
        finished.maxResidentKiB = usage.ru_maxrss;
        finished.out = contents(path("out"));
        finished.err = contents(path("err"));
        return finished;
    }

    Finished run(const std::vector<std::string>& arguments, int input = -1) { return finish(start(arguments, input)); }

    QTemporaryDir folder_;
    std::string key_;
    qint64 archiveSize_ = 0;
};

// Every tarball the signer cannot sign ends it with one line on stderr and
// status 1, and it never reads more than the application downloads.
TEST_F(UpdateSignerTest, EndsEveryFailureWithOneLineAndStatusOne) {
    const std::string folder = path("a-folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string empty = sparse("empty.tar.gz", 0);
    const std::string atLimit = sparse("at-limit.tar.gz", limit);
    const std::string overLimit = sparse("over-limit.tar.gz", limit + 1);
    const std::string tooLarge = "is larger than the " + std::to_string(limit) + " bytes the application downloads";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* pipedCommand;  // its output is the signer's standard input
        std::string said;
    };
    const std::string anyKey = std::string(43, 'A') + "=";
    const std::string anySignature = std::string(86, 'A') + "==";
    for (const Case& c : std::vector<Case>{
             {"a folder", signing(folder), nullptr, "cannot read " + folder + ": "},
             {"a folder to verify", {"verify", anyKey, folder, anySignature}, nullptr, "cannot read " + folder + ": "},
             {"a missing file", signing(path("missing")), nullptr, "cannot read " + path("missing") + ": "},
             {"an empty file", signing(empty), nullptr, empty + " is empty"},
             // Exactly the limit is read and checked, as the application downloads it.
             {"a file of the limit", signing(atLimit), nullptr, "the application would refuse " + atLimit},
             {"a file one byte over the limit", signing(overLimit), nullptr, overLimit + " " + tooLarge},
             {"over the limit to verify", {"verify", anyKey, overLimit, anySignature}, nullptr,
              overLimit + " " + tooLarge},
             {"an endless pipe", signing("/dev/stdin"), "yes", "/dev/stdin " + tooLarge},
         }) {
        SCOPED_TRACE(c.name);
        pid_t writer = -1;
        int input = -1;
        if (c.pipedCommand) {
            int pipe[2];
            ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
            writer = spawn({c.pipedCommand}, -1, pipe[1], -1);
            ::close(pipe[1]);
            input = pipe[0];
        }
        const Finished finished = run(c.arguments, input);
        if (input >= 0) ::close(input);  // the writer ends on the broken pipe
        if (writer > 0) ::waitpid(writer, nullptr, 0);
        EXPECT_EQ(finished.status, 1) << "signal " << finished.signal;
        EXPECT_EQ(finished.out, "");
        EXPECT_TRUE(finished.err.starts_with("tessaline-update-signer: ")) << finished.err;
        EXPECT_EQ(finished.err.find('\n'), finished.err.size() - 1) << finished.err;  // one line
        EXPECT_NE(finished.err.find(c.said), std::string::npos) << finished.err;
    }
}

// A large tarball is mapped, not copied: the signer holds it in memory once
// at most, and signs it, from a file or a pipe, with the same signature.
TEST_F(UpdateSignerTest, SignsALargeTarballHoldingItOnce) {
    const qint64 size = qint64(160) << 20;
    const long bound = long(size >> 10) + (48 << 10);  // KiB: the tarball and the program
    const std::string tarball = release("large.tar.gz", size);
    const Finished fromFile = run(signing(tarball));
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_NE(fromFile.out.find("length=\"" + std::to_string(size) + "\""), std::string::npos) << fromFile.out;
    EXPECT_LT(fromFile.maxResidentKiB, bound);

    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    const pid_t writer = spawn({"cat", tarball}, -1, pipe[1], -1);
    ::close(pipe[1]);
    const Finished fromPipe = run(signing("/dev/stdin"), pipe[0]);
    ::close(pipe[0]);
    ::waitpid(writer, nullptr, 0);
    ASSERT_EQ(fromPipe.status, 0) << fromPipe.err;
    EXPECT_EQ(fromPipe.out, fromFile.out);  // Ed25519 signs the same bytes alike
    EXPECT_LT(fromPipe.maxResidentKiB, bound);
}

// A tarball cut short while it is mapped and signed ends the signer like any
// other read error, not with SIGBUS.
TEST_F(UpdateSignerTest, ATarballCutShortWhileSignedIsAReadError) {
    const std::string tarball = release("cut.tar.gz", qint64(256) << 20);
    const pid_t pid = start(signing(tarball));
    ASSERT_GT(pid, 0);
    // Waits until the signer has the file mapped.
    const std::string maps = "/proc/" + std::to_string(pid) + "/maps";
    bool mapped = false;
    while (!mapped && !endsWithin(pid, 1)) mapped = contents(maps).find(tarball) != std::string::npos;
    if (mapped) EXPECT_EQ(::truncate(tarball.c_str(), archiveSize_), 0);
    const Finished finished = finish(pid);
    ASSERT_TRUE(mapped) << "the signer read the tarball without mapping it";
    if (finished.status == 0) GTEST_SKIP() << "the signer was done before the tarball was cut";
    EXPECT_EQ(finished.status, 1) << "signal " << finished.signal;
    EXPECT_EQ(finished.out, "");
    EXPECT_EQ(finished.err, "tessaline-update-signer: cannot read " + tarball +
                                ": it failed or was cut short while being read\n");
}

} // namespace
} // namespace tessaline
