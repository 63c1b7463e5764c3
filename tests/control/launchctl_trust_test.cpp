// What the real tessaline-launchctl trusts: its state folder only when it is
// the user's own and no one else may write in it, a state file only when it
// is the user's own regular file, and a process only when it is the very one
// it started. Another user is played with setpriv under a throwaway uid,
// which needs root; the processes a state names are real `sleep`s of either
// user, which must come through every verb untouched.
#include "await.h"
#include "children.h"
#include "control/subprocess.h"
#include "core/launch_agent_plist.h"
#include "launchctl/job_state.h"
#include "launchctl_home.h"
#include "scoped_environment.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace tessaline;

namespace {

namespace fs = std::filesystem;
using launchd::JobState;
using launchd::ProcessIdentity;
using tessaline::testing::await;
using tessaline::testing::waitUntil;

using tessaline::testing::launchctl::tool;
using tessaline::testing::launchctl::readText;
const std::string setpriv = "/usr/bin/setpriv";
using tessaline::testing::launchctl::label;

void writeText(const std::string& path, const std::string& text, mode_t mode) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    ::chmod(path.c_str(), mode);
}

void own(const std::string& path, uid_t uid) {
    ASSERT_EQ(::lchown(path.c_str(), uid, uid), 0) << path;
}

// Lets `uid` read and pass through `path` by an ACL entry, as
// `setfacl -m u:<uid>:rx` does: the access ACL written as the kernel keeps it
// (a version, then tag, permissions and id of each entry, in tag order).
bool grantByAcl(const std::string& path, uid_t uid) {
    constexpr std::uint32_t version = 2, noId = 0xFFFFFFFF;
    constexpr std::uint16_t userObject = 0x01, user = 0x02, groupObject = 0x04, mask = 0x10, other = 0x20;
    const struct {
        std::uint16_t tag, permissions;
        std::uint32_t id;
    } entries[] = {{userObject, 7, noId}, {user, 5, uid}, {groupObject, 0, noId}, {mask, 5, noId}, {other, 0, noId}};
    std::string value;
    const auto append = [&](const auto& field) {
        value.append(reinterpret_cast<const char*>(&field), sizeof field); // little-endian, as the kernel's
    };
    append(version);
    for (const auto& entry : entries) {
        append(entry.tag);
        append(entry.permissions);
        append(entry.id);
    }
    return ::setxattr(path.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

// The tool's refusals of a state folder, whole: what is wrong and what to do.
std::string openToOthers(const std::string& folder) {
    return folder + ": the folder is open to other users; make it private with chmod 700 " + folder;
}
std::string othersMayWrite(const std::string& folder) {
    return folder + ": other users may write in this folder; make it private with chmod 700 " + folder;
}
std::string anotherUsers(const std::string& folder) {
    return folder +
           ": not a folder of this user: it belongs to another user; set XDG_RUNTIME_DIR to a private "
           "folder of your own, or ask an administrator to remove " +
           folder;
}
std::string aLink(const std::string& folder) {
    return folder + ": not a folder of this user: it is a link; remove it with rm " + folder;
}
std::string aFile(const std::string& folder) {
    return folder + ": not a folder of this user: it is a file; remove it with rm " + folder;
}

// A uid no account has, its own to this test process.
uid_t throwawayUid() {
    return 3'000'000'000u + static_cast<uid_t>(::getpid() % 1'000'000);
}

// "supervisor …" as the tool writes it, and as its earlier version did.
std::string stateNaming(const ProcessIdentity& process) {
    JobState state;
    state.supervisor = process;
    state.runs = 1;
    return state.text();
}
std::string earlierStateNaming(const ProcessIdentity& process) {
    return "supervisor " + std::to_string(process.pid) + " " + std::to_string(process.startTime) +
           "\njob 0 0\nruns 1\nlastExit 0\n";
}

// A `sleep` of this user or, through setpriv, of another: a process of
// theirs that a state may name. Ended when the test is done.
class Bystander {
public:
    explicit Bystander(std::optional<uid_t> uid) {
        std::vector<std::string> arguments;
        if (uid)
            arguments = {setpriv, "--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid),
                         "--clear-groups", "--"};
        arguments.insert(arguments.end(), {"/bin/sleep", "600"});
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ), 0);
        // Its identity once it runs sleep as its user.
        struct stat sleep {};
        ::stat("/bin/sleep", &sleep);
        EXPECT_TRUE(waitUntil([&] {
            const auto now = ProcessIdentity::of(pid_);
            if (!now || now->inode != sleep.st_ino || now->uid != uid.value_or(::getuid())) return false;
            identity_ = *now;
            return true;
        }));
    }
    ~Bystander() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Bystander(const Bystander&) = delete;
    Bystander& operator=(const Bystander&) = delete;

    const ProcessIdentity& identity() const { return identity_; }
    // Still running: not ended by any signal.
    bool untouched() const {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }

private:
    pid_t pid_ = 0;
    ProcessIdentity identity_;
};

class LaunchctlTrustTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        home = QDir(folder.path()).canonicalPath().toStdString();
        // Reachable by the other user: the plist and the folders made for them.
        ::chmod(home.c_str(), 0755);
        plist = home + "/job.plist";
        writeText(plist,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Label</key>"
                  "<string>" +
                      label + "</string><key>ProgramArguments</key><array><string>" +
                      tessaline::testing::child("agent_job.sh") + "</string></array></dict></plist>\n",
                  0644);
        variables.set("XDG_RUNTIME_DIR", home);
    }

    void TearDown() override {
        // Whatever a test loaded is ended, whoever's it is.
        for (const std::string& stateFolder : stateFolders) {
            const JobState state = JobState::parse(readText(stateFolder + "/" + label));
            const auto now = ProcessIdentity::of(state.supervisor.pid);
            if (now && *now == state.supervisor) ::kill(state.supervisor.pid, SIGKILL);
        }
        if (fs::is_symlink(tmpFallback()) || fs::exists(tmpFallback())) fs::remove_all(tmpFallback());
    }

    // Skips the test unless a second user can be played here.
    bool secondUserAvailable() {
        if (::getuid() != 0 || ::access(setpriv.c_str(), X_OK) != 0) return false;
        // The tool itself must be reachable by them (it answers a bare call with its usage).
        return runTool(throwawayUid(), {}).ending == ProcessEnding::exited(64);
    }

    ProcessResult runTool(std::optional<uid_t> uid, std::vector<std::string> arguments) {
        std::string program = tool;
        if (uid) {
            arguments.insert(arguments.begin(),
                             {"--reuid=" + std::to_string(*uid), "--regid=" + std::to_string(*uid),
                              "--clear-groups", "--", tool});
            program = setpriv;
        }
        return await(
            Subprocess::run(program, std::move(arguments), std::nullopt, std::nullopt, std::nullopt, 60));
    }

    // Every verb, as `uid`.
    std::vector<std::pair<std::string, ProcessResult>> everyVerb(std::optional<uid_t> uid) {
        const std::string user = std::to_string(uid.value_or(::getuid()));
        std::vector<std::pair<std::string, ProcessResult>> results;
        for (const std::vector<std::string>& arguments :
             std::vector<std::vector<std::string>>{{"list", label},
                                                   {"kickstart", "gui/" + user + "/" + label},
                                                   {"unload", "-w", plist},
                                                   {"load", "-w", plist}})
            results.emplace_back(arguments[0], runTool(uid, arguments));
        return results;
    }

    // `uid`'s runtime folder under the test's folder, theirs and private.
    std::string runtimeFolder(std::optional<uid_t> uid) {
        const std::string path = home + "/run-" + std::to_string(uid.value_or(::getuid()));
        fs::create_directory(path);
        ::chmod(path.c_str(), 0700);
        own(path, uid.value_or(::getuid()));
        return path;
    }

    // The tool's state folder in `runtime`, made as the tool makes it.
    std::string stateFolder(const std::string& runtime, std::optional<uid_t> uid) {
        const std::string path = runtime + "/tessaline-launchd";
        fs::create_directory(path);
        ::chmod(path.c_str(), 0700);
        own(path, uid.value_or(::getuid()));
        stateFolders.push_back(path);
        return path;
    }

    std::string tmpFallback() const { return "/tmp/tessaline-launchd-" + std::to_string(throwawayUid()); }

    // Loading works as ever afterwards, and unloading ends what it started.
    void expectLoadStartsAfresh(std::optional<uid_t> uid, const std::string& stateFolder,
                                const Bystander& bystander) {
        ASSERT_EQ(runTool(uid, {"load", "-w", plist}).ending, ProcessEnding::exited(0));
        struct stat info {};
        ASSERT_EQ(::lstat((stateFolder + "/" + label).c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, uid.value_or(::getuid()));
        const JobState loaded = JobState::parse(readText(stateFolder + "/" + label));
        EXPECT_NE(loaded.supervisor.pid, bystander.identity().pid);
        EXPECT_EQ(ProcessIdentity::of(loaded.supervisor.pid), loaded.supervisor);
        EXPECT_EQ(runTool(uid, {"list", label}).ending, ProcessEnding::exited(0));
        EXPECT_EQ(runTool(uid, {"unload", "-w", plist}).ending, ProcessEnding::exited(0));
        EXPECT_FALSE(ProcessIdentity::of(loaded.supervisor.pid).has_value());
        EXPECT_TRUE(bystander.untouched());
    }

    QTemporaryDir folder;
    std::string home;
    std::string plist;
    std::vector<std::string> stateFolders;
    tessaline::testing::ScopedEnvironment variables;
};

// A state folder another user may open or write in, or has put in place of
// the user's own, fails every verb as one that cannot tell, with a text
// naming it, what is wrong and the way forward; nothing in it is read, no process it names is touched,
// nothing is started.
TEST_F(LaunchctlTrustTest, AStateFolderThatIsNotTheUsersAloneFailsEveryVerb) {
    if (!secondUserAvailable()) GTEST_SKIP() << "needs root and setpriv to run the tool as a second user";
    const uid_t user = throwawayUid(), other = throwawayUid() + 1;
    // Whether the file system keeps ACLs: tried on a folder of its own.
    const bool aclsKept = [&] {
        const std::string probe = home + "/acl-probe";
        fs::create_directory(probe);
        const bool kept = grantByAcl(probe, other);
        fs::remove(probe);
        return kept;
    }();
    // The folder the tool is to refuse, with a state in it (in the form the
    // tool read before it recorded users and executables) naming `named`.
    using Make = std::function<std::string(const ProcessIdentity& named)>;
    // The user's state folder in their runtime folder, made as the tool
    // makes it, with such a state of theirs in it, then given `mode`.
    const auto ownFolder = [&](mode_t mode) {
        return [&, mode](const ProcessIdentity& named) {
            const std::string folder = stateFolder(runtimeFolder(user), user);
            writeText(folder + "/" + label, earlierStateNaming(named), 0600);
            own(folder + "/" + label, user);
            ::chmod(folder.c_str(), mode);
            return folder;
        };
    };
    // The /tmp fallback made by hand with `mode`; the user's when `owner` says
    // so, else this test's (another user's).
    const auto tmpFolder = [&](mode_t mode, std::optional<uid_t> owner) {
        fs::create_directory(tmpFallback());
        ::chmod(tmpFallback().c_str(), mode);
        if (owner) own(tmpFallback(), *owner);
        return tmpFallback();
    };
    const struct {
        const char* name;
        bool runtimeVariable;
        Make make;
        std::function<std::string(const std::string& folder)> refusal;
        bool needsAcls = false;
    } cases[] = {
        {"the user's own, but others may write in it", true,
         [&](const ProcessIdentity& named) {
             const std::string folder = stateFolder(runtimeFolder(user), user);
             ::chmod(folder.c_str(), 0777);
             writeText(folder + "/" + label, earlierStateNaming(named), 0666); // by another user
             return folder;
         },
         othersMayWrite},
        {"the user's own, but its group may write in it", true, ownFolder(0770), othersMayWrite},
        // Made 0700 by the tool, opened to others by the user: another user
        // could hold its lock.
        {"the user's own, but others may read it", true, ownFolder(0755), openToOthers},
        {"the user's own, but others may pass through it", true, ownFolder(0711), openToOthers},
        // The way forward is a command to paste into a shell.
        {"the user's own, others may read it, in a runtime folder whose name a shell would split", true,
         [&](const ProcessIdentity&) {
             const std::string runtime = runtimeFolder(user) + "/it's $HOME";
             fs::create_directory(runtime);
             ::chmod(runtime.c_str(), 0700);
             own(runtime, user);
             variables.set("XDG_RUNTIME_DIR", runtime);
             const std::string folder = stateFolder(runtime, user);
             ::chmod(folder.c_str(), 0750);
             return folder;
         },
         [&](const std::string& folder) {
             return folder + ": the folder is open to other users; make it private with chmod 700 '" + home +
                    "/run-" + std::to_string(user) + "/it'\\''s $HOME/tessaline-launchd'";
         }},
        {"the user's own, private by its mode but open to another user by an ACL entry", true,
         [&](const ProcessIdentity& named) {
             const std::string folder = ownFolder(0700)(named);
             EXPECT_TRUE(grantByAcl(folder, other)) << std::strerror(errno);
             return folder;
         },
         openToOthers, true},
        {"the user's own in /tmp, open to its group", false,
         [&](const ProcessIdentity&) { return tmpFolder(0750, user); }, openToOthers},
        {"the user's own in /tmp, others may pass through it", false,
         [&](const ProcessIdentity&) { return tmpFolder(0701, user); }, openToOthers},
        {"made first by another user in /tmp", false,
         [&](const ProcessIdentity&) { return tmpFolder(0755, std::nullopt); }, anotherUsers},
        {"made first by another user in /tmp, private as the tool makes it", false,
         [&](const ProcessIdentity&) { return tmpFolder(0700, std::nullopt); }, anotherUsers},
        {"another user's link in /tmp to a folder of the user", false,
         [&](const ProcessIdentity& named) {
             const std::string folder = ownFolder(0700)(named);
             fs::create_directory_symlink(folder, tmpFallback());
             return tmpFallback();
         },
         anotherUsers},
        {"the user's own link in /tmp to a folder of theirs", false,
         [&](const ProcessIdentity& named) {
             const std::string folder = ownFolder(0700)(named);
             fs::create_directory_symlink(folder, tmpFallback());
             own(tmpFallback(), user);
             return tmpFallback();
         },
         aLink},
        {"the user's own file in /tmp", false,
         [&](const ProcessIdentity&) {
             writeText(tmpFallback(), "", 0600);
             own(tmpFallback(), user);
             return tmpFallback();
         },
         aFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsAcls && !aclsKept) {
            std::cout << "case \"" << c.name << "\" left out: the file system keeps no ACLs\n";
            continue;
        }
        if (c.runtimeVariable)
            variables.set("XDG_RUNTIME_DIR", home + "/run-" + std::to_string(user));
        else
            variables.unset("XDG_RUNTIME_DIR");
        const Bystander bystander(user);
        const std::string refused = c.make(bystander.identity());
        const std::string before = readText(refused + "/" + label);
        for (const auto& [verb, result] : everyVerb(user)) {
            EXPECT_EQ(result.ending, ProcessEnding::exited(LaunchAgentPlist::cannotTellStatus)) << verb;
            EXPECT_EQ(result.stderr, c.refusal(refused)) << verb;
        }
        EXPECT_TRUE(bystander.untouched());
        EXPECT_EQ(readText(refused + "/" + label), before);
        fs::remove_all(tmpFallback());
        fs::remove_all(home + "/run-" + std::to_string(user));
    }
}

// The state folder in /tmp, which every user reaches, opened to others by the
// user: another user holding its lock (as any user may who can open it) keeps
// no verb waiting, not even once the folder is private again. Here load takes
// the folder's lock to clear a link the user left in the state file's place.
TEST_F(LaunchctlTrustTest, AnotherUserHoldingTheLockOfAFolderOthersMayOpenKeepsNoVerbWaiting) {
    if (!secondUserAvailable()) GTEST_SKIP() << "needs root and setpriv to run the tool as a second user";
    const std::string flock = "/usr/bin/flock";
    if (::access(flock.c_str(), X_OK) != 0) GTEST_SKIP() << "needs util-linux's flock to hold a lock as a third user";
    const uid_t user = throwawayUid(), other = throwawayUid() + 1;
    variables.unset("XDG_RUNTIME_DIR");
    ASSERT_EQ(runTool(user, {"list", label}).ending, ProcessEnding::exited(113)); // makes the folder
    const std::string folder = tmpFallback();
    stateFolders.push_back(folder);
    fs::create_symlink("/nonexistent", folder + "/" + label);
    own(folder + "/" + label, user);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);

    // The other user takes the folder's lock and keeps it, in a process
    // group of its own, ended whole.
    std::vector<std::string> arguments{setpriv, "--reuid=" + std::to_string(other),
                                       "--regid=" + std::to_string(other), "--clear-groups", "--",
                                       flock, "--exclusive", "--close", folder, "/bin/sleep", "600"};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    pid_t holder = 0;
    const int spawned = ::posix_spawn(&holder, argv[0], nullptr, &attributes, argv.data(), environ);
    ::posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    struct Ender {
        pid_t group;
        ~Ender() {
            ::kill(-group, SIGKILL);
            ::waitpid(group, nullptr, 0);
        }
    } ender{holder};
    const int probe = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(probe, 0);
    EXPECT_TRUE(waitUntil([&] {
        if (::flock(probe, LOCK_EX | LOCK_NB) != 0) return errno == EWOULDBLOCK;
        ::flock(probe, LOCK_UN);
        return false;
    })) << "the other user holds the lock";
    ::close(probe);

    for (const auto& [verb, result] : everyVerb(user)) {
        EXPECT_EQ(result.ending, ProcessEnding::exited(LaunchAgentPlist::cannotTellStatus)) << verb;
        EXPECT_EQ(result.stderr, openToOthers(folder)) << verb;
    }
    // Private again, as the tool makes it, while the other user still holds
    // the lock through the folder they opened before: load waits a while,
    // not for ever, and says why it failed and whose process holds the lock.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    const ProcessResult held = runTool(user, {"load", "-w", plist});
    EXPECT_EQ(held.ending, ProcessEnding::exited(LaunchAgentPlist::cannotTellStatus));
    EXPECT_EQ(held.stderr, folder + ": the folder stayed locked by another process for 5 s, process " +
                               std::to_string(holder) +
                               " (flock) of another user; ending or continuing it frees the lock");
    EXPECT_TRUE(fs::is_symlink(folder + "/" + label));

    // Released: loading works as ever.
    ::kill(-holder, SIGKILL);
    const Bystander bystander(user);
    expectLoadStartsAfresh(user, folder, bystander);
}

// In the user's own folder, anything in a state file's place that is not the
// user's own regular file is no state: not loaded, the process it names left
// alone, and load starts the agent in a file of the user's own.
TEST_F(LaunchctlTrustTest, AStateFileThatIsNotTheUsersOwnRegularFileIsNoState) {
    if (!secondUserAvailable()) GTEST_SKIP() << "needs root and setpriv to run the tool as a second user";
    const uid_t user = throwawayUid();
    variables.set("XDG_RUNTIME_DIR", home + "/run-" + std::to_string(user));

    // Puts into the state folder a state naming `named`.
    using Plant = std::function<void(const std::string& folder, const ProcessIdentity& named)>;
    const struct {
        const char* name;
        Plant plant;
        bool setAside = false;
    } cases[] = {
        {"another user's file in the earlier form",
         [&](const std::string& folder, const ProcessIdentity& named) {
             writeText(folder + "/" + label, earlierStateNaming(named), 0666);
         }},
        {"another user's file naming the process in full",
         [&](const std::string& folder, const ProcessIdentity& named) {
             writeText(folder + "/" + label, stateNaming(named), 0666);
         }},
        {"a link to a state file of the user",
         [&](const std::string& folder, const ProcessIdentity& named) {
             const std::string target = home + "/run-" + std::to_string(user) + "/elsewhere";
             writeText(target, stateNaming(named), 0600);
             own(target, user);
             fs::create_symlink(target, folder + "/" + label);
         }},
        // Left by another user while others could write in the folder: it
        // cannot be removed, so it is set aside.
        {"another user's folder with a state file in it",
         [&](const std::string& folder, const ProcessIdentity& named) {
             fs::create_directory(folder + "/" + label);
             writeText(folder + "/" + label + "/" + label, stateNaming(named), 0666);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bystander bystander(user);
        const std::string folder = stateFolder(runtimeFolder(user), user);
        c.plant(folder, bystander.identity());
        const std::string uid = std::to_string(user);
        EXPECT_EQ(runTool(user, {"list", label}).ending, ProcessEnding::exited(113));
        EXPECT_EQ(runTool(user, {"kickstart", "gui/" + uid + "/" + label}).ending,
                  ProcessEnding::exited(113));
        EXPECT_EQ(runTool(user, {"unload", "-w", plist}).ending, ProcessEnding::exited(113));
        EXPECT_TRUE(bystander.untouched());
        expectLoadStartsAfresh(user, folder, bystander);
        // A folder in the way is kept beside, under a name no label has.
        EXPECT_EQ(fs::exists(folder + "/" + label + "~1/" + label), c.setAside);
        fs::remove_all(home + "/run-" + std::to_string(user));
    }
}

// A state file of the user's own that names a process the tool did not
// start — another program of the user, or in the form of an earlier version
// that recorded no user or executable — is not loaded, and the process is
// never signalled.
TEST_F(LaunchctlTrustTest, AStateNamingAnotherProgramOfTheUserIsNotLoaded) {
    struct stat toolFile {};
    ASSERT_EQ(::stat(tool.c_str(), &toolFile), 0);
    const struct {
        const char* name;
        std::function<std::string(ProcessIdentity named)> state;
    } cases[] = {
        {"in the earlier form", earlierStateNaming},
        {"with the tool's executable in place of its own",
         [&](ProcessIdentity named) {
             named.device = toolFile.st_dev;
             named.inode = toolFile.st_ino;
             return stateNaming(named);
         }},
    };
    variables.set("XDG_RUNTIME_DIR", runtimeFolder(std::nullopt));
    const std::string folder = stateFolder(home + "/run-" + std::to_string(::getuid()), std::nullopt);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bystander bystander(std::nullopt);
        writeText(folder + "/" + label, c.state(bystander.identity()), 0600);
        const std::string uid = std::to_string(::getuid());
        EXPECT_EQ(runTool(std::nullopt, {"list", label}).ending, ProcessEnding::exited(113));
        EXPECT_EQ(runTool(std::nullopt, {"kickstart", "gui/" + uid + "/" + label}).ending,
                  ProcessEnding::exited(113));
        EXPECT_EQ(runTool(std::nullopt, {"unload", "-w", plist}).ending, ProcessEnding::exited(113));
        EXPECT_TRUE(bystander.untouched());
        expectLoadStartsAfresh(std::nullopt, folder, bystander);
    }
}

// Root's own state naming another user's process, in full or in the earlier
// form: the tool run by root, who could signal anyone, leaves it alone.
TEST_F(LaunchctlTrustTest, AStateNamingAnotherUsersProcessIsNotLoaded) {
    if (!secondUserAvailable()) GTEST_SKIP() << "needs root and setpriv to run the tool as a second user";
    variables.set("XDG_RUNTIME_DIR", runtimeFolder(std::nullopt));
    const std::string folder = stateFolder(home + "/run-" + std::to_string(::getuid()), std::nullopt);
    for (const auto& naming : {earlierStateNaming, stateNaming}) {
        const Bystander bystander(throwawayUid());
        const std::string state = naming(bystander.identity());
        SCOPED_TRACE(state);
        writeText(folder + "/" + label, state, 0600);
        EXPECT_EQ(runTool(std::nullopt, {"list", label}).ending, ProcessEnding::exited(113));
        EXPECT_EQ(runTool(std::nullopt, {"kickstart", "gui/0/" + label}).ending, ProcessEnding::exited(113));
        EXPECT_EQ(runTool(std::nullopt, {"unload", "-w", plist}).ending, ProcessEnding::exited(113));
        EXPECT_TRUE(bystander.untouched());
        expectLoadStartsAfresh(std::nullopt, folder, bystander);
    }
}

} // namespace
