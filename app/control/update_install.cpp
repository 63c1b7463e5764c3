#include "control/update_install.h"

#include "core/isolated_text.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::UpdateInstall {

namespace fs = std::filesystem;

namespace {

const char stagingPrefix[] = ".unpacking-";
const char linkPrefix[] = ".current-";
// In the root: the file whose lock holds the install (claim()).
const char lockName[] = ".update-lock";

fs::path pathOf(const QString& text) {
    return fs::path(QFile::encodeName(text).toStdString());
}

QString textOf(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

std::string nameOf(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

Identity identityOf(const struct stat& info) {
    return {info.st_dev, info.st_ino};
}

// A folder (not a link) of this user that this user may write and no one
// else may: checked on the open descriptor.
bool ownedFolder(int fd, Identity* identity = nullptr) {
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid()) return false;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return false;
    if ((info.st_mode & (S_IWUSR | S_IXUSR)) != (S_IWUSR | S_IXUSR)) return false;
    if (identity) *identity = identityOf(info);
    return true;
}

FileDescriptor openFolder(int parent, const std::string& name) {
    return FileDescriptor(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::optional<Identity> identityAt(int parent, const std::string& name, mode_t type) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || (info.st_mode & S_IFMT) != type)
        return std::nullopt;
    return identityOf(info);
}

QString systemError(const QString& what, int error) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

std::string randomSuffix() {
    std::random_device device;
    return QString::number(device(), 36).toStdString() + QString::number(device(), 36).toStdString();
}

QString notOursAlone() {
    return QStringLiteral("Do složky instalace může zapisovat i někdo jiný, nic se neinstalovalo.");
}

QString anotherInstall() {
    return QStringLiteral("Aktualizaci právě instaluje jiná kopie aplikace, nic se neinstalovalo.");
}

QString changedMeanwhile(const QString& version) {
    return QStringLiteral("Nová verze %1 byla ve složce instalace mezitím změněna.").arg(version);
}

// Unlinks every entry of the open folder `fd` that is not a folder, and
// gives the names of the folders in it.
std::vector<std::string> clearFiles(int fd, const std::stop_token& stop) {
    std::vector<std::string> folders;
    // A description of its own: the listing's position is not shared.
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return folders;
    DIR* listing = ::fdopendir(listed);
    if (!listing) {
        ::close(listed);
        return folders;
    }
    // Read whole before anything goes, so that no entry is passed over.
    std::vector<std::pair<std::string, unsigned char>> entries;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") entries.emplace_back(name, entry->d_type);
    }
    ::closedir(listing);
    for (const auto& [name, type] : entries) {
        if (stop.stop_requested()) break;
        bool folder = type == DT_DIR;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            folder = ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        if (folder) folders.push_back(name);
        else ::unlinkat(fd, name.c_str(), 0);
    }
    return folders;
}

// Removes `name` in the folder `parent`: a file or link at once, a folder
// with everything in it, at any depth, never following a link. One folder is
// open at a time and the way back up is "..", checked to be the folder it
// came from, so neither the depth nor the length of the path bounds it; what
// is in the way is only the folders still to visit. A stop leaves the rest.
void removeTree(int parent, const std::string& name, const std::stop_token& stop) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    struct Level {
        Identity identity;
        std::string name;                  // in the level above
        std::vector<std::string> folders;  // still to remove
    };
    FileDescriptor folder = openFolder(parent, name);
    if (!folder.valid() || ::fstat(folder.get(), &info) != 0) return;
    std::vector<Level> levels;
    levels.push_back({identityOf(info), name, clearFiles(folder.get(), stop)});
    while (!stop.stop_requested()) {
        Level& level = levels.back();
        if (!level.folders.empty()) {
            const std::string child = std::move(level.folders.back());
            level.folders.pop_back();
            FileDescriptor inner = openFolder(folder.get(), child);
            if (!inner.valid()) {
                // Made a file or a link meanwhile: unlinked as one.
                if (errno == ENOTDIR || errno == ELOOP) ::unlinkat(folder.get(), child.c_str(), 0);
                continue;
            }
            if (::fstat(inner.get(), &info) != 0) continue;
            auto folders = clearFiles(inner.get(), stop);
            folder = std::move(inner);
            levels.push_back({identityOf(info), child, std::move(folders)});
            continue;
        }
        // Empty now: out of it, and it goes.
        const std::string done = std::move(level.name);
        levels.pop_back();
        if (levels.empty()) {
            folder.reset();
            ::unlinkat(parent, done.c_str(), AT_REMOVEDIR);
            return;
        }
        FileDescriptor up(::openat(folder.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        // Moved elsewhere meanwhile: the rest is left where it is.
        if (!up.valid() || ::fstat(up.get(), &info) != 0 || identityOf(info) != levels.back().identity) return;
        folder = std::move(up);
        ::unlinkat(folder.get(), done.c_str(), AT_REMOVEDIR);
    }
}

// Whether versions/<name> is the running version or the one `current` points to.
bool inUse(const Layout& layout, const std::string& name) {
    if (name == nameOf(layout.runningVersion)) return true;
    const auto entry = identityAt(layout.folders->versions.get(), name, S_IFDIR);
    struct stat info {};
    return entry && ::fstatat(layout.folders->root.get(), "current", &info, 0) == 0 && identityOf(info) == *entry;
}

// A folder above the install that no one else can write: root's or this
// user's, writable by its owner alone unless sticky (as /tmp, where no one may
// move what others made).
bool safeAbove(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != 0 && info.st_uid != ::geteuid()) return false;
    return (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0;
}

// The first folder above the root, up to "/", that someone else could
// write, as a Czech text naming it. Walked through "..", from the open root;
// the names come from the root's path.
std::optional<QString> unsafeAbove(const Layout& layout) {
    FileDescriptor folder(::openat(layout.folders->root.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat below {};
    QString path = layout.root;
    const auto refusal = [&path] {
        const QString shown = QString::fromStdString(isolated(path.toStdString()));
        return QStringLiteral("Do složky %1 nad složkou instalace může zapisovat i někdo jiný, nic se neinstalovalo.")
            .arg(shown);
    };
    if (!folder.valid() || ::fstat(folder.get(), &below) != 0) return notOursAlone();
    for (;;) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        path = slash <= 0 ? QStringLiteral("/") : path.left(slash);
        FileDescriptor up(::openat(folder.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        struct stat info {};
        if (!up.valid() || ::fstat(up.get(), &info) != 0 || !safeAbove(info)) return refusal();
        if (identityOf(info) == identityOf(below)) return std::nullopt;  // "/" is its own parent
        below = info;
        folder = std::move(up);
    }
}

} // namespace

void removeLeftovers(const Layout& layout, std::stop_token stop) {
    if (!layout.folders) return;
    const int versions = layout.folders->versions.get();
    const int root = layout.folders->root.get();
    for (const int folder : {versions, root}) {
        const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (copy < 0) continue;
        DIR* listing = ::fdopendir(copy);
        if (!listing) {
            ::close(copy);
            continue;
        }
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(listing)) {
            const std::string_view name(entry->d_name);
            if ((folder == versions && name.starts_with(stagingPrefix)) ||
                (folder == root && name.starts_with(linkPrefix)))
                names.emplace_back(name);
        }
        ::closedir(listing);
        for (const std::string& name : names) {
            if (stop.stop_requested()) return;
            if (folder == versions) {
                if (!inUse(layout, name)) removeTree(versions, name, stop);
            } else if (identityAt(root, name, S_IFLNK)) {
                ::unlinkat(root, name.c_str(), 0);
            }
        }
    }
}

std::optional<Layout> find(const QString& executablePath) {
    std::error_code error;
    const fs::path program = fs::canonical(pathOf(executablePath), error);
    if (error || program.filename() != "tessaline") return std::nullopt;
    if (program.parent_path().filename() != "bin") return std::nullopt;
    const fs::path version = program.parent_path().parent_path();
    const fs::path versions = version.parent_path();
    if (versions.filename() != "versions") return std::nullopt;
    const fs::path root = versions.parent_path();
    const QString name = textOf(version.filename());
    if (!isVersionFolderName(name)) return std::nullopt;

    // From here on everything is asked of the open folders.
    auto folders = std::make_shared<Folders>();
    folders->root = FileDescriptor(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!ownedFolder(folders->root.get())) return std::nullopt;
    folders->versions = openFolder(folders->root.get(), "versions");
    if (!ownedFolder(folders->versions.get())) return std::nullopt;
    const FileDescriptor running = openFolder(folders->versions.get(), nameOf(name));
    Identity runningIdentity;
    if (!ownedFolder(running.get(), &runningIdentity)) return std::nullopt;

    // `current` is a link to that very folder, and the program is the one in it.
    if (!identityAt(folders->root.get(), "current", S_IFLNK)) return std::nullopt;
    const FileDescriptor current(::openat(folders->root.get(), "current", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat info {};
    if (!current.valid() || ::fstat(current.get(), &info) != 0 || identityOf(info) != runningIdentity)
        return std::nullopt;
    const auto inside = identityAt(running.get(), "bin/tessaline", S_IFREG);
    if (!inside || ::stat(program.c_str(), &info) != 0 || identityOf(info) != *inside) return std::nullopt;

    return Layout{textOf(root), name, std::move(folders)};
}

std::optional<QString> recheck(const Layout& layout) {
    if (!layout.folders || !ownedFolder(layout.folders->root.get()) || !ownedFolder(layout.folders->versions.get()))
        return notOursAlone();
    return unsafeAbove(layout);
}

FileDescriptor claim(const Layout& layout, QString* error) {
    // The lock lives on a file that only this user can open: a lock on
    // anything others may open (versions/ itself is 0755) could be held by
    // any of them for ever. It stays in place; removing it would let two
    // copies lock two different files.
    const auto refused = [error](const QString& message) {
        if (error) *error = message;
        return FileDescriptor();
    };
    if (!layout.folders) return refused(notOursAlone());
    FileDescriptor lock(::openat(layout.folders->root.get(), lockName,
                                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600));
    const int opening = errno;
    struct stat info {};
    const auto oursAlone = [](const struct stat& file) {
        return S_ISREG(file.st_mode) && file.st_uid == ::geteuid() && (file.st_mode & (S_IRWXG | S_IRWXO)) == 0;
    };
    // Whatever is in its place and cannot be opened (a link, a folder,
    // another user's file) is named; the system's reason is shown only when
    // nothing is there or our own lock file could not be opened.
    if (!lock.valid() && (::fstatat(layout.folders->root.get(), lockName, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                          oursAlone(info)))
        return refused(systemError(QStringLiteral("Instalaci se nepodařilo zahájit"), opening));
    if (!lock.valid() || ::fstat(lock.get(), &info) != 0 || !oursAlone(info)) {
        const QString shown = QString::fromStdString(isolated(layout.root.toStdString() + "/" + lockName));
        return refused(QStringLiteral("Zámek instalace %1 není soubor, který smí otevřít jen tento uživatel, "
                                      "nic se neinstalovalo.")
                           .arg(shown));
    }
    if (::flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return lock;
    const int reason = errno;
    return refused(reason == EWOULDBLOCK ? anotherInstall()
                                         : systemError(QStringLiteral("Instalaci se nepodařilo zahájit"), reason));
}

bool isVersionFolderName(const QString& name) {
    if (name.isEmpty() || name.size() > 64 || name.startsWith(QLatin1Char('.'))) return false;
    for (QChar c : name) {
        const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                             (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                             (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('.') ||
                             c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!allowed) return false;
    }
    return true;
}

std::optional<Staging> makeStaging(const Layout& layout, QString* error, std::stop_token stop) {
    auto failed = [&](const QString& message) {
        if (error) *error = message;
        return std::nullopt;
    };
    if (auto refusal = recheck(layout)) return failed(*refusal);
    removeLeftovers(layout, stop);
    if (stop.stop_requested()) return failed(QStringLiteral("Rozbalování aktualizace bylo přerušeno."));
    const int versions = layout.folders->versions.get();
    const std::string name = stagingPrefix + randomSuffix();
    if (::mkdirat(versions, name.c_str(), 0700) != 0)
        return failed(systemError(QStringLiteral("Složku pro novou verzi se nepodařilo vytvořit"), errno));
    auto folder = std::make_shared<FileDescriptor>(openFolder(versions, name));
    Identity identity;
    if (!ownedFolder(folder->get(), &identity) || ::fchmod(folder->get(), 0700) != 0) {
        removeTree(versions, name, stop);
        return failed(notOursAlone());
    }
    return Staging{QString::fromStdString(name), std::move(folder), identity};
}

std::variant<Placement, QString> placeVersion(const Layout& layout, const Staging& staging, const QString& version,
                                              std::stop_token stop) {
    if (!isVersionFolderName(version) || version == layout.runningVersion)
        return QStringLiteral("Verzi %1 nelze nainstalovat vedle běžící.").arg(version);
    if (auto refusal = recheck(layout)) return *refusal;
    const int versions = layout.folders->versions.get();
    const int folder = staging.folder ? staging.folder->get() : -1;
    Identity identity;
    if (!ownedFolder(folder, &identity) || identity != staging.identity) return notOursAlone();
    // A version folder holds the program.
    const auto complete = [](int fd) {
        struct stat info {};
        return ::fstatat(fd, "bin/tessaline", &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
               (info.st_mode & S_IXUSR);
    };
    if (!complete(folder)) return QStringLiteral("Archiv aktualizace neobsahuje program bin/tessaline.");
    const std::string target = nameOf(version);
    struct stat info {};
    if (::fstatat(versions, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (inUse(layout, target)) {
            // Installed by another copy of the program, which may run from it
            // already: kept when it is complete and ours, never replaced.
            const FileDescriptor present = openFolder(versions, target);
            Identity existing;
            if (!ownedFolder(present.get(), &existing)) return notOursAlone();
            if (!complete(present.get())) return changedMeanwhile(version);
            return Placement{existing, true};
        }
        // A left-over of an earlier attempt: out of the way under a name that
        // the next attempt removes too, should this one stop half way.
        const std::string aside = stagingPrefix + randomSuffix();
        if (::renameat(versions, target.c_str(), versions, aside.c_str()) != 0)
            return systemError(QStringLiteral("Novou verzi se nepodařilo umístit"), errno);
        removeTree(versions, aside, stop);
    }
    if (::fchmod(folder, 0755) != 0) return systemError(QStringLiteral("Novou verzi se nepodařilo připravit"), errno);
    if (::renameat(versions, nameOf(staging.name).c_str(), versions, target.c_str()) != 0)
        return systemError(QStringLiteral("Novou verzi se nepodařilo umístit"), errno);
    if (identityAt(versions, target, S_IFDIR) != staging.identity) return changedMeanwhile(version);
    return Placement{staging.identity, false};
}

std::optional<QString> switchTo(const Layout& layout, const QString& version, const Identity& unpacked) {
    if (auto refusal = recheck(layout)) return refusal;
    const int root = layout.folders->root.get();
    const int versions = layout.folders->versions.get();
    if (!isVersionFolderName(version)) return QStringLiteral("Nová verze %1 ve složce instalace chybí.").arg(version);
    const auto placed = identityAt(versions, nameOf(version), S_IFDIR);
    if (!placed) return QStringLiteral("Nová verze %1 ve složce instalace chybí.").arg(version);
    if (*placed != unpacked) return changedMeanwhile(version);
    const std::string target = "versions/" + nameOf(version);
    const std::string link = linkPrefix + randomSuffix();
    if (::symlinkat(target.c_str(), root, link.c_str()) != 0)
        return systemError(QStringLiteral("Instalaci se nepodařilo přepnout"), errno);
    if (::renameat(root, link.c_str(), root, "current") != 0) {
        const int error = errno;
        ::unlinkat(root, link.c_str(), 0);
        return systemError(QStringLiteral("Instalaci se nepodařilo přepnout"), error);
    }
    return std::nullopt;
}

std::optional<QString> setAside(const Layout& layout, const QString& name, std::optional<Identity> only) {
    if (!layout.folders || name.isEmpty() || name.contains(QLatin1Char('/'))) return std::nullopt;
    const int versions = layout.folders->versions.get();
    const std::string entry = nameOf(name);
    if (entry == "." || entry == ".." || inUse(layout, entry)) return std::nullopt;
    if (only && identityAt(versions, entry, S_IFDIR) != *only) return std::nullopt;
    const std::string aside = stagingPrefix + randomSuffix();
    if (::renameat(versions, entry.c_str(), versions, aside.c_str()) != 0) return std::nullopt;
    return QString::fromStdString(aside);
}

void removeVersionFolder(const Layout& layout, const QString& name, std::optional<Identity> only,
                         std::stop_token stop) {
    if (!layout.folders || name.isEmpty() || name.contains(QLatin1Char('/'))) return;
    const std::string entry = nameOf(name);
    if (entry == "." || entry == ".." || inUse(layout, entry)) return;
    if (only && identityAt(layout.folders->versions.get(), entry, S_IFDIR) != *only) return;
    QString removed = name;
    if (!entry.starts_with(stagingPrefix)) {
        const auto aside = setAside(layout, name, only);
        if (!aside) return;
        removed = *aside;
    }
    removeTree(layout.folders->versions.get(), nameOf(removed), stop);
}

} // namespace tessaline::UpdateInstall
