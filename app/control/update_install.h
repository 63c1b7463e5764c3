// Where the application is installed and how a new version goes in.
//
// The updater writes only to a self-contained install the user owns:
//
//   <root>/versions/<version>/bin/tessaline      one folder per version, each a
//   <root>/versions/<version>/libexec/…          whole relocatable install
//   <root>/versions/<version>/share/tessaline/…
//   <root>/current -> versions/<version>         the running one
//
// A new version is unpacked into <root>/versions/ beside the running one; the
// install then switches by replacing `current` with a new link in one
// rename. Any other install (a distribution package, a system prefix, a
// folder of another user) is never written.
#pragma once

#include <QString>

#include <optional>

namespace tessaline::UpdateInstall {

struct Layout {
    QString root;            // the install folder
    QString runningVersion;  // the folder name under versions/ that `current` points to

    QString versionsFolder() const { return root + QStringLiteral("/versions"); }
    QString currentLink() const { return root + QStringLiteral("/current"); }
    // The program to start after switching: through the `current` link.
    QString currentExecutable() const { return currentLink() + QStringLiteral("/bin/tessaline"); }
};

// The self-contained install the program runs from: its resolved path is
// <root>/versions/<v>/bin/tessaline, <root>/current is a link resolving to
// <root>/versions/<v>, and <root> and <root>/versions belong to this user and
// are writable. Absent for every other install.
std::optional<Layout> find(const QString& executablePath);

// A name that can be a folder under versions/: a version's letters, digits,
// ".", "-", "_", not starting with ".".
bool isVersionFolderName(const QString& name);

// A new 0700 folder under versions/ to unpack into (on the same file system,
// so that it can be renamed into place); absent with `error` set on failure.
std::optional<QString> makeStaging(const Layout& layout, QString* error);

// Moves the unpacked `staging` folder to versions/<version> (replacing a
// left-over folder of that version that is not the running one). The folder
// must hold bin/tessaline.
std::optional<QString> placeVersion(const Layout& layout, const QString& staging, const QString& version);

// Points `current` at versions/<version> atomically (a new link, then
// rename over the old one). Nothing when it worked, else a Czech text.
std::optional<QString> switchTo(const Layout& layout, const QString& version);

// Removes a folder tree without following links.
void removeTree(const QString& path);

} // namespace tessaline::UpdateInstall
