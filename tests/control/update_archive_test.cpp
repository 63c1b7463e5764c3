/*
 * Builds small release archives, hands them to UpdateArchive and checks either the files that
 * appear or the reason for refusing. unpack takes the path of an archive and returns a refusal or
 * nothing; read works on open descriptors and adds an expected top folder, a stop token and
 * checking without writing. Archives are made by the helpers in memory, or by the system's tar
 * where its own formats matter. Refusals are mostly matched by a piece of their Czech text.
 */
#include "control/update_archive.h"

#include "update_test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaline {
namespace {

using testing::TarEntry;

// Gives each test its own temporary folder. Archives and destinations share one counter, so no two
// paths in a test are the same and each archive meets an untouched destination.
class UpdateArchiveTest : public ::testing::Test {
protected:
    // The file is closed when this returns, so all its bytes are written before the archive is
    // opened for reading.
    QString write(const QByteArray& bytes) {
        const QString path = folder_.filePath(QStringLiteral("release-%1.tar.gz").arg(++count_));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    QString freshDestination() {
        const QString path = folder_.filePath(QStringLiteral("out-%1").arg(++count_));
        QDir().mkpath(path);
        return path;
    }

    QTemporaryDir folder_;
    int count_ = 0;
};

TEST_F(UpdateArchiveTest, UnpacksFilesFoldersAndInnerLinksWithoutTheTopFolder) {
    const QByteArray program = "#!/bin/sh\necho new\n";
    // An entry is a name, a type, content, a link target and a mode; type '5' is a folder, '0' a
    // file and '2' a symbolic link. The first folder is dropped, so
    // "tessaline-0.2.0/bin/tessaline" lands at bin/tessaline, and a leading "./" does not count as
    // a folder. The link "up" climbs two levels from share/tessaline and so stays inside.
    const QByteArray archive = testing::gzip(testing::tarOf({
        {"tessaline-0.2.0/", '5', {}, {}, 0755},
        {"tessaline-0.2.0/bin/tessaline", '0', program, {}, 04755},
        {"tessaline-0.2.0/share/tessaline/bot/bin/tessaline", '0', "bot", {}, 0755},
        {"./tessaline-0.2.0/share/tessaline/current-bot", '2', {}, "bot"},
        {"tessaline-0.2.0/share/tessaline/up", '2', {}, "../../bin/tessaline"},
    }));
    const QString out = freshDestination();
    const auto refusal = UpdateArchive::unpack(write(archive), out);
    ASSERT_FALSE(refusal) << refusal->toStdString();
    QFile unpacked(out + "/bin/tessaline");
    ASSERT_TRUE(unpacked.open(QIODevice::ReadOnly));
    EXPECT_EQ(unpacked.readAll(), program);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(out + "/bin/tessaline").constData(), &info), 0);
    // The mask keeps the set-id and sticky bits, so 04755 from the archive would show here if it
    // were not reduced to 0755.
    EXPECT_EQ(info.st_mode & 07777, 0755u);  // no set-user-id from an archive
    EXPECT_EQ(QFileInfo(out + "/share/tessaline/current-bot").symLinkTarget(), out + "/share/tessaline/bot");
    // isFile follows the link, so this holds only when its target exists.
    EXPECT_TRUE(QFileInfo(out + "/share/tessaline/up").isFile());
}

TEST_F(UpdateArchiveTest, ReadsArchivesOfGnuTarWithLongNames) {
    // Longer than the 100 bytes of the name field in a tar header, so gnu and pax must store it in
    // an extra entry. The ustar format can split a path only at a slash and cannot hold a single
    // part this long, hence the short name for it.
    const std::string longName(150, 'n');
    for (const char* format : {"gnu", "pax", "ustar"}) {
        SCOPED_TRACE(format);
        QTemporaryDir source;
        const QString deep = source.filePath(QStringLiteral("tessaline-0.2.0/share/") +
                                             (QString(format) == "ustar" ? QString("short") : QString::fromStdString(longName)));
        QDir().mkpath(deep);
        QDir().mkpath(source.filePath("tessaline-0.2.0/bin"));
        QFile file(deep + "/data.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        // Closed here so that the byte is on disk before tar reads the file.
        file.close();
        QFile::link("data.txt", deep + "/link");
        const QString archive = folder_.filePath(QStringLiteral("gnu-%1.tar.gz").arg(format));
        ASSERT_EQ(QProcess::execute("tar", {"--format=" + QString(format), "-czf", archive, "-C", source.path(),
                                            "tessaline-0.2.0"}),
                  0);
        const QString out = freshDestination();
        const auto refusal = UpdateArchive::unpack(archive, out);
        ASSERT_FALSE(refusal) << refusal->toStdString();
        // The path below the top folder with its leading slash, such as "/share/short", ready to
        // be added to the destination.
        const QString relative = deep.mid(source.filePath("tessaline-0.2.0").size());
        EXPECT_TRUE(QFileInfo(out + relative + "/data.txt").isFile());
        EXPECT_TRUE(QFileInfo(out + relative + "/link").isSymLink());
    }
}

TEST_F(UpdateArchiveTest, RefusesHostileAndBrokenArchives) {
    // A case without limits of its own runs with the defaults.
    struct Case {
        const char* name;
        QByteArray archive;
        const char* reason;
        UpdateArchive::Limits limits = {};
    };
    auto tgz = [](std::vector<TarEntry> entries) { return testing::gzip(testing::tarOf(entries)); };
    auto pax = [](const std::string& key, const std::string& value) { return testing::paxHeader(key, value); };
    auto repeated = [](const std::string& text, int times) {
        std::string out;
        for (int i = 0; i < times; ++i) out += text;
        return out;
    };
    const TarEntry top{"t/", '5', {}, {}, 0755};
    // A valid archive; the "torn" case takes the first half of its bytes.
    const QByteArray good = tgz({top, {"t/bin/tessaline", '0', "program"}});
    // 21 entries with the top folder, against a limit of 10.
    std::vector<TarEntry> many{top};
    for (int i = 0; i < 20; ++i) many.push_back({"t/f" + std::to_string(i), '0', "x"});
    // Limits are bytes, then entries: 5000 bytes exceed 4096, and "t/a/…/l" is one entry but needs
    // 11 folders below the top against a limit of 10. The link "t/lib" to "." is allowed by
    // itself; writing beneath it is refused. Texts with NUL carry their length, or they would end
    // at the NUL. The bad checksum comes from changing a name after its header was summed. The
    // long path has 2 + 21 × 201 + 1 = 4224 bytes, above the 4096 of PATH_MAX, in few enough
    // folders not to be refused for depth.
    const std::vector<Case> cases{
        {"absolute path", tgz({{"/etc/evil", '0', "x"}}), "nepovolenou cestu"},
        {"dot-dot", tgz({top, {"t/../evil", '0', "x"}}), "nepovolenou cestu"},
        {"dot-dot inside", tgz({top, {"t/bin/../../evil", '0', "x"}}), "nepovolenou cestu"},
        {"absolute link", tgz({top, {"t/etc", '2', {}, "/etc"}}), "mimo svou složku"},
        {"link leaving", tgz({top, {"t/share/x", '2', {}, "../../.."}}), "mimo svou složku"},
        {"link climbing back", tgz({top, {"t/x", '2', {}, "a/../../y"}}), "mimo svou složku"},
        {"write through a link", tgz({top, {"t/lib", '2', {}, "."}, {"t/lib/x", '0', "x"}}), "přes odkaz"},
        {"hard link", tgz({top, {"t/a", '0', "x"}, {"t/b", '1', {}, "t/a"}}), "nepovolený druh"},
        {"character device", tgz({top, {"t/null", '3'}}), "nepovolený druh"},
        {"block device", tgz({top, {"t/disk", '4'}}), "nepovolený druh"},
        {"pipe", tgz({top, {"t/fifo", '6'}}), "nepovolený druh"},
        {"duplicate", tgz({top, {"t/a", '0', "x"}, {"t/a", '0', "y"}}), "dvakrát"},
        {"two top folders", tgz({top, {"u/a", '0', "x"}}), "jednu hlavní složku"},
        {"file at the top", tgz({{"README", '0', "x"}}), "jednu hlavní složku"},
        {"torn", good.left(good.size() / 2), "poškozený"},
        {"not gzip", "plain text, not an archive", "poškozený"},
        {"empty", tgz({}), "prázdný"},
        {"bad checksum", testing::gzip(testing::tarOf({top}).replace(0, 1, "u")), "poškozený"},
        {"over the size limit", tgz({top, {"t/big", '0', QByteArray(5000, 'b')}}), "příliš velký", {4096, 100}},
        {"too many entries", tgz(many), "příliš velký", {1 << 20, 10}},
        {"too many folders made for one entry", tgz({top, {"t/a/b/c/d/e/f/g/h/i/j/k/l", '0', "x"}}), "příliš velký",
         {1 << 20, 10}},
        // NUL and text that is not UTF-8 in extended headers.
        {"NUL in a pax link target", tgz({top, pax("linkpath", {"..\0x", 4}), {"t/l", '2', {}, "x"}}), "nepovolenou cestu"},
        {"NUL in a pax name", tgz({top, pax("path", {"t/ab\0c", 6}), {"t/a", '0', "x"}}), "nepovolenou cestu"},
        {"pax name not UTF-8", tgz({top, pax("path", "t/\xc0\xaf"), {"t/a", '0', "x"}}), "poškozený"},
        {"pax value not UTF-8", tgz({top, pax("comment", "\xff\xfe"), {"t/a", '0', "x"}}), "poškozený"},
        {"global pax value not UTF-8", tgz({top, {"g", 'g', pax("comment", "\xed\xa0\x80").content}, {"t/a", '0', "x"}}),
         "poškozený"},
        {"NUL in a GNU long link", tgz({top, {"././@LongLink", 'K', QByteArray("..\0x\0", 5)}, {"t/l", '2', {}, "x"}}),
         "nepovolenou cestu"},
        // Names deeper or longer than a sane install holds.
        {"65 folders deep", tgz({top, pax("path", "t/" + repeated("d/", 65) + "f"), {"t/f", '0', "x"}}),
         "příliš hlubokou"},
        {"longer than PATH_MAX", tgz({top, pax("path", "t/" + repeated(std::string(200, 'n') + "/", 21) + "f"), {"t/f", '0', "x"}}),
         "příliš dlouhou"},
        {"a part longer than NAME_MAX", tgz({top, pax("path", "t/" + std::string(256, 'n')), {"t/f", '0', "x"}}),
         "příliš dlouhou"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString out = freshDestination();
        const auto refusal = UpdateArchive::unpack(write(c.archive), out, c.limits);
        // Stops here when nothing was refused, since the next line reads the refusal.
        ASSERT_TRUE(refusal);
        EXPECT_TRUE(refusal->contains(QString::fromUtf8(c.reason))) << refusal->toStdString();
        // With the top folder dropped, "t/../evil" would land beside the destination, in the
        // fixture's folder.
        EXPECT_FALSE(QFileInfo::exists(folder_.filePath("evil")));
        // "l" is the link in the cases with NUL in its target; it must not be made from the part
        // before the NUL.
        EXPECT_FALSE(QFileInfo::exists(out + "/l"));
    }
}

TEST_F(UpdateArchiveTest, UnpacksNamesUpToTheDepthLimit) {
    std::string folder = "t";
    // 63 folders below "t" make 64 with it, which still unpacks; the case with 65 below it is
    // refused above.
    for (int i = 0; i < 63; ++i) folder += "/d";
    std::vector<TarEntry> entries{{"t/", '5', {}, {}, 0755}};
    for (int i = 0; i < 3; ++i) {
        // The extended header gives the real path of the entry after it, so the "f" in that entry
        // is not used.
        entries.push_back(testing::paxHeader("path", folder + "/f" + std::to_string(i)));
        entries.push_back({"f", '0', "x"});
    }
    const QString out = freshDestination();
    const auto refusal = UpdateArchive::unpack(write(testing::gzip(testing::tarOf(entries))), out);
    ASSERT_FALSE(refusal) << refusal->toStdString();
    // substr(1) drops the "t", which is not part of the unpacked path.
    EXPECT_TRUE(QFileInfo(out + QString::fromStdString(folder.substr(1)) + "/f2").isFile());
}

// The archive's one folder names its version; a reader can check an archive
// without writing anything, and can be stopped.
TEST_F(UpdateArchiveTest, ChecksTheTopFolderWritesNothingWhenCheckingAndStops) {
    const QByteArray archive = testing::gzip(testing::tarOf({
        {"0.2.0/", '5', {}, {}, 0755},
        {"0.2.0/bin/tessaline", '0', "program", {}, 0755},
    }));
    const QString path = write(archive);
    // Opens the archive anew for each call, because reading moves the position of a descriptor.
    // The default stop token can never ask for a stop.
    auto read = [&](const QString& expected, int destination, std::stop_token stop = {}) {
        const int in = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        UpdateArchive::Options options;
        options.expectedTopFolder = expected;
        options.stop = stop;
        auto outcome = UpdateArchive::read(in, destination, options);
        ::close(in);
        return outcome;
    };
    const QString out = freshDestination();
    // One descriptor of the destination serves all the reads below and is closed by the test at
    // the end.
    const int destination = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(destination, 0);

    // A destination of -1 means checking only, and an empty expected name accepts any top folder;
    // the name found is still reported.
    const auto checked = read({}, -1);
    EXPECT_FALSE(checked.refusal);
    EXPECT_EQ(checked.topFolder, "0.2.0");
    // The name has to match in full: a "v" in front or a missing last part is refused as well.
    for (const char* other : {"9.9.9", "v0.2.0", "0.2"}) {
        SCOPED_TRACE(other);
        const auto refused = read(QString::fromLatin1(other), destination);
        ASSERT_TRUE(refused.refusal);
        EXPECT_TRUE(refused.refusal->contains("ale uvádí")) << refused.refusal->toStdString();
    }
    std::stop_source stopped;
    // Requested before the read begins, so the outcome does not depend on timing.
    stopped.request_stop();
    const auto interrupted = read("0.2.0", destination, stopped.get_token());
    EXPECT_EQ(interrupted.refusal, UpdateArchive::stoppedMessage());
    // Hidden entries count too. This covers the three refused reads as well, which were given the
    // same destination.
    EXPECT_TRUE(QDir(out).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));

    // The same folder still takes a full unpack after the refusals and the stop.
    const auto unpacked = read("0.2.0", destination);
    EXPECT_FALSE(unpacked.refusal);
    EXPECT_TRUE(QFileInfo(out + "/bin/tessaline").isFile());
    ::close(destination);
}

} // namespace
} // namespace tessaline
