// What the stand-in launchd remembers of a loaded job, one file per label in
// its state folder, read and written under an exclusive flock. An empty file
// is a job that is not loaded. The job's environment is never written here.
#pragma once

#include "process_identity.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>

namespace tessaline::launchd {

struct JobState {
    ProcessIdentity supervisor; // pid 0: not loaded
    ProcessIdentity job;        // pid 0: no run in progress
    long long runs = 0;         // runs started since load
    long long lastExit = 0;     // wait status of the last run, as launchd lists it

    bool operator==(const JobState&) const = default;

    std::string text() const;
    static JobState parse(const std::string& text);
};

// How long a verb waits for a lock another process holds: the state
// folder's, taken only for a moment to clear a file's place, or a state
// file's, held while a verb reads or writes it. A process stopped while it
// holds one (a `list` suspended with Ctrl+Z) keeps nothing waiting longer.
inline constexpr std::chrono::seconds longestLockWait{5};

// The variable that shortens the wait: a whole number of seconds from 0 (the
// lock is tried once) up to longestLockWait. Anything else, a longer wait
// included, leaves longestLockWait, so that the verbs keep within the time
// the application gives them.
inline constexpr const char* lockWaitVariable = "TESSA_LAUNCHCTL_LOCK_WAIT";

// The wait of this process: longestLockWait unless lockWaitVariable says less.
std::chrono::seconds lockWait();

// The state cannot be told: its folder is refused (not the user's alone, a
// link, a file, or it cannot be made or opened), a lock stayed held past the
// wait, or a state file cannot be opened or read. The text names the folder
// or file, what is wrong and, where there is one, what to do about it.
class StateUnknown : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The state folder is not there (any more): nothing of it is loaded.
class StateFolderMissing : public StateUnknown {
public:
    using StateUnknown::StateUnknown;
};

// A lock that another process held for the whole wait. Its text names the
// file or folder: "<path>: the file stayed locked by another process for 5 s".
class LockBusy : public StateUnknown {
public:
    using StateUnknown::StateUnknown;
};

// The folder of the state files, held open. It is used only when it is a
// folder of this user that no one else may open or write in (0700, as the
// tool makes it: another user who could open it could hold its lock), and a
// file in it is opened only through the descriptor checked here: a folder
// replaced after the check, or a link in its place, is never followed.
class StateFolder {
public:
    // $XDG_RUNTIME_DIR/tessaline-launchd, or /tmp/tessaline-launchd-<uid> when
    // that variable is unset, empty or not absolute; created 0700 when
    // missing. Throws StateUnknown naming the folder when it cannot be
    // used, with what is wrong and what to do about it.
    static StateFolder ofUser();

    // The folder at `path`, which must exist. Throws as ofUser;
    // StateFolderMissing when nothing is at `path`.
    explicit StateFolder(std::string path);
    StateFolder(StateFolder&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) {
        other.fd_ = -1;
    }
    StateFolder& operator=(StateFolder&&) = delete;
    StateFolder(const StateFolder&) = delete;
    ~StateFolder();

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }

private:
    std::string path_;
    int fd_ = -1;
};

// An open, exclusively locked state file. Moving keeps the lock; the lock is
// released when every copy of the descriptor is closed (a forked child shares
// it).
class LockedState {
public:
    // Opens (creating 0600 when `create`) and locks the label's file. Only a
    // regular file of this user is a state file: anything else in its place
    // (a link, a pipe, another user's file) reads as not loaded and is never
    // written; with `create` it is removed (a folder that cannot be, because
    // another user's files are in it, is renamed to "<label>~<n>") and a new
    // file made, or the text names what is in the way. A missing
    // file that is not to be created also gives an unlocked object that reads
    // as not loaded and writes nothing. Each lock is waited for at most
    // `wait` (zero: tried once), then LockBusy is thrown. A file that cannot
    // be looked at or opened throws StateUnknown; what is in the way of a new
    // file throws std::runtime_error.
    LockedState(const StateFolder& folder, const std::string& label, bool create = true,
                std::chrono::steady_clock::duration wait = lockWait());
    // Adopts a descriptor that already holds the lock.
    explicit LockedState(int fd) : fd_(fd) {}
    LockedState(LockedState&& other) noexcept : path_(std::move(other.path_)), fd_(other.fd_) { other.fd_ = -1; }
    LockedState& operator=(LockedState&&) = delete;
    LockedState(const LockedState&) = delete;
    ~LockedState();

    // Throws StateUnknown when the file cannot be read.
    JobState read() const;
    void write(const JobState& state) const;
    int fd() const { return fd_; }
    // Gives up this descriptor (the caller closes it).
    int release();

private:
    std::string path_; // empty for an adopted descriptor
    int fd_ = -1;
};

} // namespace tessaline::launchd
