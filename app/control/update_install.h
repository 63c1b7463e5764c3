// Where the application is installed and how a new version goes in.
//
// The updater writes only to a self-contained install the user owns:
//
//   <root>/versions/<version>/bin/tessaline      one folder per version, each a
//   <root>/versions/<version>/libexec/…          whole relocatable install
//   <root>/versions/<version>/share/tessaline/…
//   <root>/current -> versions/<version>         the running one
//
// A new version is unpacked into a private folder under <root>/versions/,
// renamed beside the running one, and the install then switches by replacing
// `current` with a new link in one rename. Any other install (a distribution
// package, a system prefix, a folder of another user, a folder others may
// write) is never written.
//
// The root and versions/ are opened once, when the install is found, and
// checked on their descriptors; every later step works relative to those
// descriptors and checks them again, so a path that changes meanwhile is
// never followed. The program is started again by its path, so the folders
// above the root are checked at every step too.
//
// One update at a time goes into an install, whichever copy of the program
// runs it (two sessions of one user each run their own): claim() takes the
// install until its descriptor closes, by a lock on <root>/.update-lock, a
// file only this user may open, so no other user can hold the install. The
// version `current` points to and the running one are never removed.
//
// The steps that touch many files (removing trees, unpacking) take a stop
// token and leave what they had not done yet under a ".unpacking-…" name,
// which the next start or update removes (removeLeftovers()).
#pragma once

#include "control/file_descriptor.h"

#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <variant>

#include <sys/types.h>

namespace tessaline::UpdateInstall {

// Which file a descriptor or name refers to.
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Identity&) const = default;
};

// The open folders of an install.
struct Folders {
    FileDescriptor root;
    FileDescriptor versions;
};

struct Layout {
    QString root;            // the install folder
    QString runningVersion;  // the folder name under versions/ that `current` points to
    std::shared_ptr<const Folders> folders;  // opened and checked by find()

    QString versionsFolder() const { return root + QStringLiteral("/versions"); }
    QString currentLink() const { return root + QStringLiteral("/current"); }
    // The program to start after switching: through the `current` link.
    QString currentExecutable() const { return currentLink() + QStringLiteral("/bin/tessaline"); }
};

// The self-contained install the program runs from: its resolved path is
// <root>/versions/<v>/bin/tessaline, <root>/current is a link resolving to
// <root>/versions/<v>, and <root>, <root>/versions and <root>/versions/<v> are
// real folders of this user that only this user may write. Absent for every
// other install.
std::optional<Layout> find(const QString& executablePath);

// Why the install's folders may no longer be written: the root and versions/
// checked again on their descriptors (this user's alone), and every folder
// above the root up to "/" (root's or this user's, and written by no one
// else unless sticky, as /tmp); the text names such a folder. Nothing while
// all of them are safe.
std::optional<QString> recheck(const Layout& layout);

// Takes the install for one update of this process: held until the returned
// descriptor closes, refused (an invalid descriptor and `error`) while
// another copy of the program is installing into it. The lock file is made
// 0600 when missing and used only while it is a regular file of this user
// that no one else may open; otherwise the text names it.
FileDescriptor claim(const Layout& layout, QString* error);

// A name that can be a folder under versions/: a version's letters, digits,
// ".", "-", "_", not starting with ".", at most 64 characters.
bool isVersionFolderName(const QString& name);

// A new private folder under versions/ to unpack into.
struct Staging {
    QString name;             // ".unpacking-…" under versions/
    std::shared_ptr<FileDescriptor> folder;  // open, for the unpacker
    Identity identity;
};

// Removes what earlier attempts left: ".unpacking-…" folders under versions/
// at any depth without following links, and ".current-…" links in the root;
// never the running version nor the one `current` points to. A stop leaves
// the rest. Call it holding the install (claim()): another copy's unpacking
// has such a name too.
void removeLeftovers(const Layout& layout, std::stop_token stop = {});

// Removes what an earlier attempt left (removeLeftovers()), then makes a new
// 0700 staging folder under versions/; absent with `error` set on failure.
// Call it holding the install (claim()).
std::optional<Staging> makeStaging(const Layout& layout, QString* error, std::stop_token stop = {});

// Where placeVersion() left the new version.
struct Placement {
    Identity identity;  // of versions/<version>
    // The version was already there, complete and ours, and `current` points
    // to it (another copy of the program installed it meanwhile): it was
    // kept, and the staging folder is left to the caller to remove.
    bool kept = false;
};

// Moves the unpacked staging folder to versions/<version>, replacing a
// left-over folder of that version, but never the running version nor the
// one `current` points to (that one is kept when it is complete and ours).
// The folder must hold bin/tessaline. A Czech text when it failed.
std::variant<Placement, QString> placeVersion(const Layout& layout, const Staging& staging, const QString& version,
                                              std::stop_token stop = {});

// Points `current` at versions/<version> atomically (a new link, then rename
// over the old one), only when that folder is still the one unpacked
// (`unpacked`). Nothing when it worked, else a Czech text.
std::optional<QString> switchTo(const Layout& layout, const QString& version, const Identity& unpacked);

// Renames versions/<name> (only when it is still `only`) to a ".unpacking-…"
// name that the next start or update removes; never the running version nor
// the one `current` points to. The new name, or nothing when it stayed.
std::optional<QString> setAside(const Layout& layout, const QString& name, std::optional<Identity> only = std::nullopt);

// Removes versions/<name> (a staging folder, or a placed version that is
// still the one unpacked) at any depth, without following links; never the
// running version nor the one `current` points to. A folder is first set
// aside, so that a removal stopped part way leaves a name the next start or
// update removes.
void removeVersionFolder(const Layout& layout, const QString& name, std::optional<Identity> only = std::nullopt,
                         std::stop_token stop = {});

} // namespace tessaline::UpdateInstall
