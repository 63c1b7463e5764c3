// The updater's readers of outside bytes as fuzzing entry points: the feed,
// versions, release archives and the install layout. They live in the
// control layer and need Qt Core and zlib, so they have a registry of their
// own (updaterTargets); the harness and the control tests' replay call the
// same functions.
#include "fuzz_targets.h"

#include "control/appcast.h"
#include "control/file_descriptor.h"
#include "control/update_archive.h"
#include "control/update_install.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <zlib.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline::Fuzz {

namespace {

namespace fs = std::filesystem;

void require(bool holds, const char* what) {
    if (!holds) throw PropertyViolation{what};
}

int sign(int order) {
    return (order > 0) - (order < 0);
}

// A private folder for the targets that touch the file system, removed when
// the process ends.
class Sandbox {
public:
    Sandbox() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessaline-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path_ = fs::path(pattern);
    }
    ~Sandbox() {
        std::error_code error;
        fs::remove_all(path_, error);
    }
    const fs::path& path() const { return path_; }

    // An empty folder in the sandbox (anything left from the last input goes).
    fs::path fresh(const char* name) const {
        const fs::path folder = path_ / name;
        std::error_code error;
        makeRemovable(folder);
        fs::remove_all(folder, error);
        fs::create_directory(folder, error);
        ::chmod(folder.c_str(), 0700);
        return folder;
    }

    // Everything in the sandbox, as names relative to it.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
        return names;
    }

private:
    // Folders the input made unreadable or unwritable get their owner's
    // rights back, so that they can be removed.
    static void makeRemovable(const fs::path& folder) {
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return;
        ::chmod(folder.c_str(), 0700);
        std::error_code error;
        for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) makeRemovable(it->path());
    }

    fs::path path_;
};

const Sandbox& sandbox() {
    static const Sandbox instance;
    return instance;
}

QByteArray gzipped(const std::uint8_t* data, std::size_t size) {
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    QByteArray out(qsizetype(deflateBound(&z, uLong(size))) + 64, '\0');
    z.next_in = const_cast<Bytef*>(data);
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

// The feed reader: whatever it keeps is a usable release, and the newest is
// newer than ours and than every other.
void appcast(const std::uint8_t* data, std::size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto parsed = Appcast::parse(document);
    const auto* items = std::get_if<QList<UpdateItem>>(&parsed);
    if (!items) {
        require(!std::get<QString>(parsed).isEmpty(), "a refusal says why");
        return;
    }
    for (const UpdateItem& item : *items) {
        require(Appcast::versionNumbers(item.version).has_value(), "items have a version");
        require(item.version.size() <= Appcast::maxVersionLength, "versions are short");
        require(item.downloadUrl.isValid() && !item.downloadUrl.isRelative(), "items have an absolute address");
        require(item.length >= 0, "lengths are not negative");
    }
    const QString ours = QStringLiteral("0.1.0");
    if (const auto newest = Appcast::newest(*items, ours)) {
        require(Appcast::compareVersions(newest->version, ours) > 0, "the newest is newer than ours");
        for (const UpdateItem& item : *items)
            require(Appcast::compareVersions(item.version, newest->version) <= 0, "nothing is newer than the newest");
    } else {
        for (const UpdateItem& item : *items)
            require(Appcast::compareVersions(item.version, ours) <= 0, "nothing newer is missed");
    }
}

// Version comparison: up to three versions, one a line.
void updateVersions(const std::uint8_t* data, std::size_t size) {
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    std::vector<QString> versions;
    for (const QByteArray& line : lines) {
        if (versions.size() == 3) break;
        const QString version = QString::fromUtf8(line);
        const auto numbers = Appcast::versionNumbers(version);
        if (!numbers) continue;
        require(numbers->size() <= size_t(Appcast::maxVersionParts), "at most 8 parts");
        require(version.trimmed().size() <= Appcast::maxVersionLength, "at most 64 characters");
        versions.push_back(version);
    }
    for (const QString& a : versions) {
        require(Appcast::compareVersions(a, a) == 0, "a version equals itself");
        for (const QString& b : versions) {
            const int ab = sign(Appcast::compareVersions(a, b));
            require(ab == -sign(Appcast::compareVersions(b, a)), "the order is antisymmetric");
            // Equal exactly when the numbers are, trailing zeros aside.
            auto x = *Appcast::versionNumbers(a), y = *Appcast::versionNumbers(b);
            while (!x.empty() && x.back() == 0) x.pop_back();
            while (!y.empty() && y.back() == 0) y.pop_back();
            require((ab == 0) == (x == y), "equal versions have equal numbers");
            for (const QString& c : versions)
                if (ab <= 0 && Appcast::compareVersions(b, c) <= 0)
                    require(Appcast::compareVersions(a, c) <= 0, "the order is transitive");
        }
    }
}

// A link's target, read from the link at `depth` folders below the root,
// stays inside the root.
bool staysInside(const std::string& target, std::size_t depth) {
    if (target.empty() || target.front() == '/') return false;
    long level = long(depth);
    std::size_t start = 0;
    while (start <= target.size()) {
        std::size_t slash = target.find('/', start);
        if (slash == std::string::npos) slash = target.size();
        const std::string_view part(target.data() + start, slash - start);
        if (part == "..") {
            if (--level < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++level;
        }
        start = slash + 1;
    }
    return true;
}

// Only plain files, folders and links that stay inside are left, nothing
// that others may write and nothing set-user-id.
void checkUnpacked(const fs::path& folder, std::size_t depth, const std::string& root) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        struct stat info {};
        require(::lstat(path.c_str(), &info) == 0, "entries can be read");
        if (!S_ISLNK(info.st_mode))
            require((info.st_mode & (S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH)) == 0, "modes are plain");
        if (S_ISDIR(info.st_mode)) {
            checkUnpacked(path, depth + 1, root);
        } else if (S_ISLNK(info.st_mode)) {
            std::array<char, PATH_MAX> target{};
            const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
            require(length > 0, "links have a target");
            require(staysInside(std::string(target.data(), size_t(length)), depth), "links stay inside");
            char resolved[PATH_MAX];
            if (::realpath(path.c_str(), resolved))
                require((std::string(resolved) + "/").starts_with(root), "links resolve inside");
        } else {
            require(S_ISREG(info.st_mode), "only files, folders and links");
        }
    }
}

// The archive reader: plain bytes are the tar (compressed here), bytes with
// the gzip magic the whole archive.
void updateArchive(const std::uint8_t* data, std::size_t size) {
    const bool compressed = size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    const QByteArray archive =
        compressed ? QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)) : gzipped(data, size);
    const FileDescriptor in(::memfd_create("archive", MFD_CLOEXEC));
    require(in.valid(), "memfd");
    require(::write(in.get(), archive.constData(), size_t(archive.size())) == archive.size(), "memfd write");

    UpdateArchive::Options options;
    options.limits = {1 << 20, 2000, 64};
    ::lseek(in.get(), 0, SEEK_SET);
    const auto checked = UpdateArchive::read(in.get(), -1, options);

    const fs::path destination = sandbox().fresh("destination");
    const FileDescriptor out(::open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ::lseek(in.get(), 0, SEEK_SET);
    const auto unpacked = UpdateArchive::read(in.get(), out.get(), options);
    require(checked.refusal.has_value() == unpacked.refusal.has_value(), "checking and unpacking agree");
    require(checked.topFolder == unpacked.topFolder, "checking and unpacking read the same folder");

    for (const std::string& name : sandbox().entries()) require(name == "destination", "nothing outside the destination");
    char root[PATH_MAX];
    require(::realpath(destination.c_str(), root) != nullptr, "the destination stays");
    checkUnpacked(destination, 0, std::string(root) + "/");
    if (!unpacked.refusal) {
        options.expectedTopFolder = unpacked.topFolder + QLatin1Char('x');
        ::lseek(in.get(), 0, SEEK_SET);
        require(UpdateArchive::read(in.get(), -1, options).refusal.has_value(), "another top folder is refused");
    }
}

// The install-layout check, over a tree the input describes, one entry a line:
//   d <mode> <path>       a folder          f <mode> <path>   a file
//   l <path> <target>     a link            o <path>          given to another user
//   x <path>              the running program to look for
// Paths are below the sandbox's tree; "..", absolute paths and others are skipped.
void updateLayout(const std::uint8_t* data, std::size_t size) {
    const fs::path tree = sandbox().fresh("tree");
    std::string executable;
    const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)).split('\n');
    // A path below the tree; absent for "..", absolute paths and NUL.
    auto below = [&](const QByteArray& word) -> std::optional<fs::path> {
        if (word.isEmpty() || word.startsWith('/') || word.contains('\0') || word.size() > 512) return std::nullopt;
        for (const QByteArray& part : word.split('/'))
            if (part == "..") return std::nullopt;
        return tree / word.toStdString();
    };
    auto mode = [](const QByteArray& word) {
        bool ok = false;
        const int value = word.toInt(&ok, 8);
        return mode_t(ok ? value & 07777 : 0755);
    };
    int lineCount = 0;
    for (const QByteArray& line : lines) {
        if (++lineCount > 64) break;
        const QList<QByteArray> words = line.split(' ');
        if (words.size() < 2) continue;
        const QByteArray& kind = words[0];
        if ((kind == "d" || kind == "f") && words.size() >= 3) {
            const auto at = below(words[2]);
            if (!at) continue;
            if (kind == "d") {
                ::mkdir(at->c_str(), 0700);
                ::chmod(at->c_str(), mode(words[1]));
            } else {
                const FileDescriptor file(::open(at->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700));
                if (file.valid()) ::fchmod(file.get(), mode(words[1]));
            }
        } else if (kind == "l" && words.size() >= 3) {
            if (const auto at = below(words[1])) ::symlink(words[2].toStdString().c_str(), at->c_str());
        } else if (kind == "o" && ::geteuid() == 0) {
            if (const auto at = below(words[1])) ::lchown(at->c_str(), 65534, 65534);
        } else if (kind == "x") {
            if (const auto at = below(words[1])) executable = at->string();
        }
    }
    if (executable.empty()) return;
    const auto layout = UpdateInstall::find(QString::fromStdString(executable));
    if (!layout) return;

    // Whatever is taken is a self-contained install of this user alone.
    const std::string root = layout->root.toStdString();
    char treeReal[PATH_MAX];
    require(::realpath(tree.c_str(), treeReal) && root.starts_with(treeReal), "the install is the tree's");
    require(UpdateInstall::isVersionFolderName(layout->runningVersion), "the running version names a folder");
    const std::string running = root + "/versions/" + layout->runningVersion.toStdString();
    for (const std::string& folder : {root, root + "/versions", running}) {
        struct stat info {};
        require(::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode), "install folders are folders");
        require(info.st_uid == ::geteuid(), "install folders are ours");
        require((info.st_mode & (S_IWGRP | S_IWOTH)) == 0, "no one else may write the install");
    }
    struct stat link {}, current {}, version {};
    require(::lstat((root + "/current").c_str(), &link) == 0 && S_ISLNK(link.st_mode), "current is a link");
    require(::stat((root + "/current").c_str(), &current) == 0 && ::stat(running.c_str(), &version) == 0 &&
                current.st_ino == version.st_ino && current.st_dev == version.st_dev,
            "current is the running version");
    char program[PATH_MAX], expected[PATH_MAX];
    require(::realpath(executable.c_str(), program) && ::realpath((running + "/bin/tessaline").c_str(), expected) &&
                std::string_view(program) == expected,
            "the program is the running version's");
    // While nothing changes, the install is refused only for a folder above
    // it that someone else could write.
    bool safeAbove = true;
    for (fs::path folder = fs::path(root).parent_path();; folder = folder.parent_path()) {
        struct stat info {};
        const bool safe = ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
                          (info.st_uid == 0 || info.st_uid == ::geteuid()) &&
                          ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (info.st_mode & S_ISVTX) != 0);
        safeAbove = safeAbove && safe;
        if (folder == folder.parent_path()) break;
    }
    const auto refusal = UpdateInstall::recheck(*layout);
    require(refusal.has_value() == !safeAbove, "the folders stay ours while nothing changes");
    require(!refusal || refusal->contains(QStringLiteral("nad složkou instalace")), "a refusal names a folder above");
}

const std::array kUpdaterTargets{
    Target{"appcast", appcast},
    Target{"update_versions", updateVersions},
    Target{"update_archive", updateArchive},
    Target{"update_layout", updateLayout},
};

} // namespace

std::span<const Target> updaterTargets() {
    return kUpdaterTargets;
}

} // namespace tessaline::Fuzz
