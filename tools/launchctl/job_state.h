// What the stand-in launchd remembers of a loaded job, one file per label in
// its state folder, read and written under the exclusive flock of a lock file
// of its own ("<label>~lock"). A state is written whole to a new file beside
// it and renamed over it, so that a write that fails (a full disk, an I/O
// error) leaves the last state as it was. No file is a job that is not
// loaded. The supervisor of a loaded job holds the flock of another file,
// "<label>~supervisor", for its whole life: while that lock is held a
// supervisor runs, whatever the state file says, and so while a process
// holds the lock of a file that was at that name, removed or replaced since.
// ("~" is in no label: none of these names is a label's.) A writer that ended
// while writing leaves "<label>~new.<pid>", which the supervisor removes at
// its next look. The job's environment is never written here.
#pragma once

#include "lock_holder.h"
#include "process_identity.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/types.h>

namespace tessaline::launchd {

struct JobState {
    ProcessIdentity supervisor; // pid 0: not loaded
    ProcessIdentity job;        // pid 0: no run in progress
    long long runs = 0;         // runs started since load
    long long lastExit = 0;     // wait status of the last run, as launchd lists it

    bool operator==(const JobState&) const = default;

    // Empty for a state that names no supervisor.
    std::string text() const;
    // What the lines it knows say; anything else is left out.
    static JobState parse(const std::string& text);
    // The state exactly as text() writes it, naming a supervisor; absent for
    // anything else: an empty file, one cut short, damaged or of another form.
    static std::optional<JobState> from(const std::string& text);
};

// How often a supervisor looks at its state and its lock: it writes the state
// anew when it finds it spoiled or gone.
inline constexpr std::chrono::seconds supervisorRecheck{30};

// How long a verb waits for a lock another process holds: the state
// folder's, taken only for a moment to clear a file's place, or a state's,
// held while a verb reads or writes it. A process stopped while it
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
// wait, a lock file is not one, a state file cannot be opened or read, or a
// supervisor runs whose state is spoiled or gone. The text names the folder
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
// file or folder, the process that holds it where the system tells, and what
// frees the lock: "<path>: the file stayed locked by another process for 5 s,
// process 4242 (sleep), which is stopped; continue it with kill -CONT 4242 or
// end it with kill 4242 to free the lock".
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

// What is in the place of a label's state file.
struct StateReading {
    enum class Kind {
        missing, // nothing: not loaded, unless a supervisor runs
        whole,   // a state of the user's own as the tool writes it
        spoiled, // anything else
    };
    Kind kind = Kind::missing;
    JobState state;      // whole: what it says
    std::string problem; // spoiled: what is wrong, e.g. "not a state file: it is a pipe"
    bool inTheWay =
        false; // spoiled: no regular file of the user's own, removed before a new state is put there
};

// A label's state, its lock held: "<label>~lock" in the state folder, made
// 0600 when missing, locked exclusively. Moving keeps the lock; it is
// released when every copy of the descriptor is closed (a forked child
// shares it).
class LockedState {
public:
    // Waits for the lock at most `wait` (zero: tried once), then throws
    // LockBusy. Throws StateUnknown when the lock file cannot be made or
    // opened, or something else is in its place (with the way forward).
    LockedState(const StateFolder& folder, const std::string& label,
                std::chrono::steady_clock::duration wait = lockWait());
    // Adopts `fd`, a descriptor of the label's lock file that holds its lock.
    LockedState(const StateFolder& folder, const std::string& label, int fd);
    LockedState(LockedState&& other) noexcept;
    LockedState& operator=(LockedState&&) = delete;
    LockedState(const LockedState&) = delete;
    ~LockedState();

    // What is in the state file's place. Only a regular file of this user is
    // read: a link is never followed, a pipe never waited on. Throws
    // StateUnknown when the file cannot be looked at, opened or read.
    StateReading look() const;
    // The whole state, or a state naming no supervisor for anything else.
    // Throws as look().
    JobState read() const;
    // Writes the state to a new file ("<label>~new.<pid>", created 0600 and
    // never through a link), syncs it and renames it over the state file:
    // whatever fails on the way leaves the state file as it was. Throws
    // std::runtime_error naming the state file and the reason. Something in
    // the way (see clear()) makes it fail.
    void write(const JobState& state) const;
    // Removes the state file, a regular file of this user only: not loaded.
    void remove() const;
    // Removes what writers of this label that ended while writing left,
    // "<label>~new.<pid>" of any pid but this process's, whatever it is and
    // never through a link, under the state folder's lock, tried once (left
    // for a later sweep when another process holds it).
    void sweep() const;
    // Removes what is in the state file's place and is no regular file of
    // the user's own (a link, a pipe, another user's file), under the state
    // folder's lock, waited for at most `wait`; a folder that cannot go at
    // once (another user's files in it) is renamed to "<label>~<n>". Throws
    // LockBusy for the folder's lock, std::runtime_error when it cannot be
    // removed.
    void clear(std::chrono::steady_clock::duration wait) const;
    // The same for another file of the label in the folder.
    void clear(const std::string& name, std::chrono::steady_clock::duration wait) const;

    const std::string& label() const { return label_; }
    const std::string& path() const { return path_; } // of the state file
    int folderFd() const { return folder_; }
    const std::string& folderPath() const { return folderPath_; }
    int fd() const { return fd_; }
    // Gives up this descriptor (the caller closes it).
    int release();

private:
    std::string folderPath_;
    std::string label_;
    std::string path_;
    int folder_ = -1; // a copy of the folder's descriptor
    int fd_ = -1;
};

// The lock a supervisor holds for its whole life, "<label>~supervisor",
// tried under the state's lock.
class SupervisorLock {
public:
    enum class Status {
        free,    // no process holds it: this object does (when the file is there or made)
        held,    // another process holds it: a supervisor runs
        spoiled, // something else is in the lock file's place: whether one runs is not known
    };

    // Tries the lock without waiting; with `create` the file is made 0600
    // when missing. A file whose place is taken meanwhile is opened again.
    SupervisorLock(const LockedState& state, bool create);
    // Adopts `fd`, a descriptor that holds the lock of the file.
    explicit SupervisorLock(int fd);
    SupervisorLock(SupervisorLock&& other) noexcept;
    SupervisorLock& operator=(SupervisorLock&&) = delete;
    SupervisorLock(const SupervisorLock&) = delete;
    ~SupervisorLock();

    Status status() const { return status_; }
    // spoiled: what is wrong, "<path>: not a lock file: it is a link"
    const std::string& problem() const { return problem_; }
    // held: the process that holds it, where the system tells.
    std::optional<LockHolder> holder() const;
    // Where no other process holds the lock of the file there now (or none
    // is there, or something else is in its place): whether one holds the
    // lock of a file that was at the lock's name, removed or replaced since,
    // as a supervisor does until its next look. Such a process makes the
    // status held (a spoiled one keeps its problem). Throws StateUnknown
    // when it cannot be looked for.
    void findHolder(const LockedState& state);
    // Whether the file at the lock's path is still the one this object holds.
    bool inPlace(const LockedState& state) const;
    int fd() const { return fd_; }
    int release();

    static std::string fileName(const std::string& label) { return label + "~supervisor"; }

private:
    Status status_ = Status::free;
    std::string problem_;
    std::optional<LockHolder> found_; // by the lock's path
    int fd_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
};

} // namespace tessaline::launchd
