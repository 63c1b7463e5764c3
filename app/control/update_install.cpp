#include "control/update_install.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::UpdateInstall {

namespace fs = std::filesystem;

namespace {

fs::path pathOf(const QString& text) {
    return fs::path(QFile::encodeName(text).toStdString());
}

QString textOf(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

// A folder (not a link) this user owns and may write.
bool ownedFolder(const fs::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    return info.st_uid == ::getuid() && ::access(path.c_str(), W_OK | X_OK) == 0;
}

QString systemError(const QString& what, int error) {
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)));
}

QString randomSuffix() {
    std::random_device device;
    return QString::number(device(), 36) + QString::number(device(), 36);
}

} // namespace

std::optional<Layout> find(const QString& executablePath) {
    std::error_code error;
    const fs::path program = fs::canonical(pathOf(executablePath), error);
    if (error || program.filename() != "tessaline") return std::nullopt;
    const fs::path version = program.parent_path().parent_path();
    if (program.parent_path().filename() != "bin") return std::nullopt;
    const fs::path versions = version.parent_path();
    if (versions.filename() != "versions") return std::nullopt;
    const fs::path root = versions.parent_path();
    const fs::path current = root / "current";
    if (!fs::is_symlink(fs::symlink_status(current, error)) || error) return std::nullopt;
    if (fs::canonical(current, error) != version || error) return std::nullopt;
    if (!ownedFolder(root) || !ownedFolder(versions) || !ownedFolder(version)) return std::nullopt;
    const QString name = textOf(version.filename());
    if (!isVersionFolderName(name)) return std::nullopt;
    return Layout{textOf(root), name};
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

std::optional<QString> makeStaging(const Layout& layout, QString* error) {
    QByteArray pattern = QFile::encodeName(layout.versionsFolder() + QStringLiteral("/.unpacking-XXXXXX"));
    if (!::mkdtemp(pattern.data())) {
        if (error) *error = systemError(QStringLiteral("Složku pro novou verzi se nepodařilo vytvořit"), errno);
        return std::nullopt;
    }
    return QFile::decodeName(pattern);
}

std::optional<QString> placeVersion(const Layout& layout, const QString& staging, const QString& version) {
    if (!isVersionFolderName(version) || version == layout.runningVersion)
        return QStringLiteral("Verzi %1 nelze nainstalovat vedle běžící.").arg(version);
    const fs::path from = pathOf(staging);
    struct stat info {};
    const fs::path program = from / "bin/tessaline";
    if (::lstat(program.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !(info.st_mode & S_IXUSR))
        return QStringLiteral("Archiv aktualizace neobsahuje program bin/tessaline.");
    if (::chmod(from.c_str(), 0755) != 0)
        return systemError(QStringLiteral("Novou verzi se nepodařilo připravit"), errno);
    const fs::path to = pathOf(layout.versionsFolder()) / pathOf(version);
    if (::lstat(to.c_str(), &info) == 0) removeTree(textOf(to));  // a left-over of an earlier attempt
    if (::rename(from.c_str(), to.c_str()) != 0)
        return systemError(QStringLiteral("Novou verzi se nepodařilo umístit"), errno);
    return std::nullopt;
}

std::optional<QString> switchTo(const Layout& layout, const QString& version) {
    const fs::path root = pathOf(layout.root);
    struct stat info {};
    const fs::path target = fs::path("versions") / pathOf(version);
    if (!isVersionFolderName(version) || ::lstat((root / target).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return QStringLiteral("Nová verze %1 ve složce instalace chybí.").arg(version);
    const fs::path link = root / fs::path(".current-" + QFile::encodeName(randomSuffix()).toStdString());
    if (::symlink(target.c_str(), link.c_str()) != 0)
        return systemError(QStringLiteral("Instalaci se nepodařilo přepnout"), errno);
    if (::rename(link.c_str(), (root / "current").c_str()) != 0) {
        const int error = errno;
        ::unlink(link.c_str());
        return systemError(QStringLiteral("Instalaci se nepodařilo přepnout"), error);
    }
    return std::nullopt;
}

void removeTree(const QString& path) {
    std::error_code error;
    fs::remove_all(pathOf(path), error);  // removes links, never what they point to
}

} // namespace tessaline::UpdateInstall
