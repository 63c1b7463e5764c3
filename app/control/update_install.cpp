#include "control/update_install.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::UpdateInstall {

namespace fs = std::filesystem;

namespace {

const char stagingPrefix[] = ".unpacking-";
const char linkPrefix[] = ".current-";
// Deeper than any tree the unpacker makes (its names are at most 64 folders deep).
constexpr int maxRemoveDepth = 128;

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

// Removes `name` in the folder `parent`, a whole tree without following links.
void removeAt(int parent, const std::string& name, int depth) {
    struct stat info {};
    if (::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parent, name.c_str(), 0);
        return;
    }
    if (depth > maxRemoveDepth) return;
    FileDescriptor folder = openFolder(parent, name);
    if (!folder.valid()) return;
    DIR* listing = ::fdopendir(folder.get());
    if (!listing) return;
    const int fd = folder.get();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entryName(entry->d_name);
        if (entryName != "." && entryName != "..") names.emplace_back(entryName);
    }
    for (const std::string& entryName : names) removeAt(fd, entryName, depth + 1);
    ::closedir(listing);  // closes the descriptor too
    static_cast<void>(folder.release());
    ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

// What a crashed or interrupted attempt left behind.
void removeLeftovers(const Layout& layout) {
    const int versions = layout.folders->versions.get();
    const int root = layout.folders->root.get();
    for (const int folder : {versions, root}) {
        const int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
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
            if (folder == versions) removeAt(versions, name, 0);
            else if (identityAt(root, name, S_IFLNK)) ::unlinkat(root, name.c_str(), 0);
        }
    }
}

} // namespace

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
    return std::nullopt;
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

std::optional<Staging> makeStaging(const Layout& layout, QString* error) {
    auto failed = [&](const QString& message) {
        if (error) *error = message;
        return std::nullopt;
    };
    if (auto refusal = recheck(layout)) return failed(*refusal);
    removeLeftovers(layout);
    const int versions = layout.folders->versions.get();
    const std::string name = stagingPrefix + randomSuffix();
    if (::mkdirat(versions, name.c_str(), 0700) != 0)
        return failed(systemError(QStringLiteral("Složku pro novou verzi se nepodařilo vytvořit"), errno));
    auto folder = std::make_shared<FileDescriptor>(openFolder(versions, name));
    Identity identity;
    if (!ownedFolder(folder->get(), &identity) || ::fchmod(folder->get(), 0700) != 0) {
        removeAt(versions, name, 0);
        return failed(notOursAlone());
    }
    return Staging{QString::fromStdString(name), std::move(folder), identity};
}

std::optional<QString> placeVersion(const Layout& layout, const Staging& staging, const QString& version) {
    if (!isVersionFolderName(version) || version == layout.runningVersion)
        return QStringLiteral("Verzi %1 nelze nainstalovat vedle běžící.").arg(version);
    if (auto refusal = recheck(layout)) return refusal;
    const int versions = layout.folders->versions.get();
    const int folder = staging.folder ? staging.folder->get() : -1;
    Identity identity;
    if (!ownedFolder(folder, &identity) || identity != staging.identity) return notOursAlone();
    struct stat info {};
    if (::fstatat(folder, "bin/tessaline", &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        !(info.st_mode & S_IXUSR))
        return QStringLiteral("Archiv aktualizace neobsahuje program bin/tessaline.");
    if (::fchmod(folder, 0755) != 0) return systemError(QStringLiteral("Novou verzi se nepodařilo připravit"), errno);
    const std::string target = nameOf(version);
    if (::fstatat(versions, target.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        // A left-over of an earlier attempt: out of the way under a name that
        // the next attempt removes too, should this one stop half way.
        const std::string aside = stagingPrefix + randomSuffix();
        if (::renameat(versions, target.c_str(), versions, aside.c_str()) != 0)
            return systemError(QStringLiteral("Novou verzi se nepodařilo umístit"), errno);
        removeAt(versions, aside, 0);
    }
    if (::renameat(versions, nameOf(staging.name).c_str(), versions, target.c_str()) != 0)
        return systemError(QStringLiteral("Novou verzi se nepodařilo umístit"), errno);
    if (identityAt(versions, target, S_IFDIR) != staging.identity)
        return QStringLiteral("Nová verze %1 byla ve složce instalace mezitím změněna.").arg(version);
    return std::nullopt;
}

std::optional<QString> switchTo(const Layout& layout, const QString& version, const Identity& unpacked) {
    if (auto refusal = recheck(layout)) return refusal;
    const int root = layout.folders->root.get();
    const int versions = layout.folders->versions.get();
    if (!isVersionFolderName(version)) return QStringLiteral("Nová verze %1 ve složce instalace chybí.").arg(version);
    const auto placed = identityAt(versions, nameOf(version), S_IFDIR);
    if (!placed) return QStringLiteral("Nová verze %1 ve složce instalace chybí.").arg(version);
    if (*placed != unpacked)
        return QStringLiteral("Nová verze %1 byla ve složce instalace mezitím změněna.").arg(version);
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

void removeVersionFolder(const Layout& layout, const QString& name, std::optional<Identity> only) {
    if (!layout.folders || name.isEmpty() || name.contains(QLatin1Char('/'))) return;
    const int versions = layout.folders->versions.get();
    const std::string entry = nameOf(name);
    if (only && identityAt(versions, entry, S_IFDIR) != *only) return;
    removeAt(versions, entry, 0);
}

} // namespace tessaline::UpdateInstall
