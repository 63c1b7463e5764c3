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
// never followed.
#pragma once

#include "control/file_descriptor.h"

#include <QString>

#include <memory>
#include <optional>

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

// Why the install's folders may no longer be written (checked again on their
// descriptors); nothing while they are still this user's alone.
std::optional<QString> recheck(const Layout& layout);

// A name that can be a folder under versions/: a version's letters, digits,
// ".", "-", "_", not starting with ".", at most 64 characters.
bool isVersionFolderName(const QString& name);

// A new private folder under versions/ to unpack into.
struct Staging {
    QString name;             // ".unpacking-…" under versions/
    std::shared_ptr<FileDescriptor> folder;  // open, for the unpacker
    Identity identity;
};

// Removes what an earlier attempt left under versions/ (".unpacking-…"),
// then makes a new 0700 staging folder there; absent with `error` set on
// failure.
std::optional<Staging> makeStaging(const Layout& layout, QString* error);

// Moves the unpacked staging folder to versions/<version> (replacing a
// left-over folder of that version that is not the running one). The folder
// must hold bin/tessaline. Nothing when it worked, else a Czech text.
std::optional<QString> placeVersion(const Layout& layout, const Staging& staging, const QString& version);

// Points `current` at versions/<version> atomically (a new link, then rename
// over the old one), only when that folder is still the one unpacked
// (`unpacked`). Nothing when it worked, else a Czech text.
std::optional<QString> switchTo(const Layout& layout, const QString& version, const Identity& unpacked);

// Removes versions/<name> (a staging folder, or a placed version that is
// still the one unpacked) without following links.
void removeVersionFolder(const Layout& layout, const QString& name, std::optional<Identity> only = std::nullopt);

} // namespace tessaline::UpdateInstall
