// The update engine against a real HTTPS server on 127.0.0.1, real signed
// archives and a self-contained install in a temporary folder.
#include "control/update_engine.h"

#include "await.h"
#include "scoped_environment.h"
#include "update_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessaline {
namespace {

using testing::Route;
using testing::TarEntry;

// Test double that records what the engine asks the user interface to do. The engine keeps a
// pointer to the fixture's driver_, so a test that wants a fresh record between cases assigns a
// new RecordingDriver into the same object instead of making another one.
class RecordingDriver : public UpdateUserDriver {
public:
    // The item, the installable flag and the link are stored before any reply is arranged, so a
    // test woken by the recorded call finds all three set. The parameter hides the member of the
    // same name, hence this->installable.
    void showUpdateFound(const UpdateItem& item, bool installable, const QUrl& link,
                         std::function<void(UpdateChoice)> reply) override {
        found = item;
        this->installable = installable;
        downloadLink = link;
        calls << "found";
        // The prepared answer goes out from the event loop after this call has returned, so the
        // engine is not called back from inside its own call. The choice is copied now: changing
        // answer later does not alter a reply already queued. Without an answer the reply is kept,
        // and the update stands still until the test calls it.
        if (answer) QTimer::singleShot(0, [reply, choice = *answer] { reply(choice); });
        else pending = reply;
    }
    void showDownloadProgress(qint64 received, qint64 total) override {
        // Progress calls in a row shrink to one entry. A download reported in three steps or in
        // three hundred gives the same list, which lets a test compare calls exactly, while
        // lastProgress still holds the latest numbers.
        if (calls.isEmpty() || calls.last() != "progress") calls << "progress";
        lastProgress = {received, total};
    }
    void showInstalling() override {
        calls << "installing";
        // Runs inside the engine's call, on the calling thread. The engine cannot go on in that
        // thread until the hook returns, which is what lets a test swap files here or hold the
        // main thread.
        if (onInstalling) onInstalling();
    }
    void showUpToDate(const QString& version) override {
        calls << "up to date";
        upToDate = version;
    }
    void showFailure(const QString& message) override {
        calls << "failure";
        failures << message;
    }
    void dismiss() override { calls << "dismiss"; }

    // Install by default, so an update runs to its end unattended. Reset it to stop at the dialog;
    // the reply then lands in pending.
    std::optional<UpdateChoice> answer = UpdateChoice::install;
    // Stays set after it has been called. checkAndWait counts a set pending as an end, so a later
    // wait on the same driver needs another condition or a new driver.
    std::function<void(UpdateChoice)> pending;
    std::function<void()> onInstalling;  // once the signature holds, before unpacking
    QStringList calls;
    QStringList failures;
    std::optional<UpdateItem> found;
    bool installable = false;
    QUrl downloadLink;
    std::pair<qint64, qint64> lastProgress;
    QString upToDate;
};

// Records what the engine asks and tells the application. By default the relaunch is not put off,
// so an update switches over without further help from the test.
class RecordingDelegate : public UpdateEngineDelegate {
public:
    // The callback is kept even when the answer is not to postpone. With postpone set, the update
    // rests here, unpacked but not switched to, until the test calls proceed itself.
    bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> proceed) override {
        asked << item.displayVersion;
        this->proceed = proceed;
        return postpone;
    }
    void didAbort(const QString& error) override { aborts << error; }

    bool postpone = false;
    QStringList asked;
    std::function<void()> proceed;
    QStringList aborts;
};

// Each test gets its own HTTPS server, signing key, good release 0.2.0 and install of version
// 0.1.0 in a temporary folder. A test bends one of these, builds an engine from settings(), drives
// it with checkAndWait and then reads the recorders and the folder tree. Engines are locals of the
// tests, so they are gone before the recorders they point to.
class UpdateEngineTest : public ::testing::Test {
protected:
    // One certificate serves the whole suite: each test's server is built from it, and settings()
    // hands it to the engine as an extra authority.
    static void SetUpTestSuite() { identity_ = new testing::TlsIdentity(testing::TlsIdentity::make()); }
    static void TearDownTestSuite() { delete identity_; }

    // The order matters: makeVersion builds under root_, the link needs the version it names, and
    // serve needs the server for the download address. Routes and hit counts start afresh with
    // each test because the server does.
    void SetUp() override {
        server_ = std::make_unique<testing::HttpsServer>(*identity_);
        root_ = home_.filePath("Tessaline");
        makeVersion("0.1.0", "old");
        // The target is relative to the folder of the link, so the whole install can be moved, as
        // one test does, and current still leads to its own versions folder.
        ASSERT_TRUE(QFile::link("versions/0.1.0", root_ + "/current"));
        release_ = releaseArchive("new");
        serve(release_);
    }

    // The file's content stands in for a program and tells versions apart later: "old" is the one
    // installed here, "new" the release, "other" one put there by a second copy.
    void makeVersion(const QString& version, const QByteArray& program) {
        const QString bin = root_ + "/versions/" + version + "/bin";
        QDir().mkpath(bin);
        QFile file(bin + "/tessaline");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(program);
        file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
    }

    // A relocatable install as `make package` lays it out, packed by GNU tar.
    QByteArray releaseArchive(const QByteArray& program, const QString& version = "0.2.0") {
        // Goes with everything in it on return, so the archive is handed back as bytes and not as
        // a path.
        QTemporaryDir source;
        const QString top = source.filePath(version);
        for (const char* folder : {"bin", "libexec/tessaline", "share/tessaline/bot/bin"}) QDir().mkpath(top + "/" + folder);
        // All three files carry the same content and the owner's execute bit, so reading
        // bin/tessaline after an update is enough to know which archive was unpacked.
        for (const char* file : {"bin/tessaline", "libexec/tessaline/tessaline-launchctl", "share/tessaline/bot/bin/tessaline"}) {
            QFile out(top + "/" + file);
            EXPECT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(program);
            out.setPermissions(out.permissions() | QFileDevice::ExeOwner);
        }
        const QString archive = source.filePath("release.tar.gz");
        // With -C the names in the archive start at the version folder, for example
        // "0.2.0/bin/tessaline". That top folder is what the engine compares with the version in
        // the feed, so passing another version here makes a genuine archive that does not match
        // its feed.
        EXPECT_EQ(QProcess::execute("tar", {"-czf", archive, "-C", source.path(), version}), 0);
        QFile file(archive);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // What the feed claims about the archive. The defaults tell the truth, so a case sets just the
    // claim it wants to be false, as in {.length = release_.size() - 10}.
    struct Feed {
        QString version = "0.2.0";
        QString url;
        qint64 length = -1;  // -1: the archive's
        std::optional<QByteArray> signature;  // absent: the archive's own
        // False leaves the signature attribute out altogether, which is another case than a
        // signature that does not match.
        bool signed_ = true;
    };

    // The feed at /appcast.xml describing `archive` served at /download/….
    void serve(const QByteArray& archive) { serve(archive, Feed{}); }
    // Also called again between cases to put the good feed and archive back before the next case
    // changes one of them. The archive stays at its usual path even when the feed names another
    // address; a case that needs something there adds its own route.
    void serve(const QByteArray& archive, Feed feed) {
        const QString path = "/download/tessaline-linux-x86_64.tar.gz";
        server_->route(path, Route{archive});
        server_->route("/appcast.xml", Route{appcast(archive, feed, server_->url(path))});
    }

    // The feed describing `archive` at `download` unless the feed names another address.
    QByteArray appcast(const QByteArray& archive, const Feed& feed, const QString& download) const {
        const QString url = feed.url.isEmpty() ? download : feed.url;
        // Any negative length means the archive's real size, so a feed that understates by ten
        // bytes is written as size minus ten, not as -10.
        const qint64 length = feed.length < 0 ? archive.size() : feed.length;
        // The argument of value_or is evaluated in any case, so key_ signs the archive here even
        // if the feed brings a signature of its own.
        const QByteArray signature = feed.signature.value_or(key_.sign(archive));
        QByteArray item = "<item><title>Tessaline " + feed.version.toUtf8() + "</title>"
                          "<enclosure url=\"" + url.toUtf8() + "\" length=\"" + QByteArray::number(length) +
                          "\" type=\"application/octet-stream\" sparkle:version=\"" + feed.version.toUtf8() +
                          "\" sparkle:shortVersionString=\"" + feed.version.toUtf8() + "\"";
        if (feed.signed_) item += " sparkle:edSignature=\"" + signature.toBase64() + "\"";
        item += "/></item>";
        // The xmlns:sparkle declaration belongs with the item: without it the sparkle: attributes
        // of the enclosure have an undeclared prefix and the document is not well formed for a
        // parser that knows namespaces.
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" "
               "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
               "<title>Tessaline</title>" + item + "</channel></rss>";
    }

    // `archive` and its feed served from a thread of its own; the settings
    // that read them.
    UpdateEngineSettings serveOnItsOwnThread(testing::HttpsServerThread& server, const QByteArray& archive,
                                             const Feed& feed) const {
        const QString path = "/download/tessaline-linux-x86_64.tar.gz";
        server.route(path, Route{archive});
        server.route("/appcast.xml", Route{appcast(archive, feed, server.url(path))});
        // settings() points at the fixture's own server, so the feed address is replaced
        // afterwards. The certificate it lists fits only if the caller builds the threaded server
        // from the same identity_.
        auto s = settings();
        s.feed = QUrl(server.url("/appcast.xml"));
        return s;
    }

    // Whether the downloaded release is mapped in this process: a signature
    // check is reading it.
    static bool downloadMapped() {
        // The map of the process lists each file mapping with its path, so the name of the
        // download shows up for as long as some thread has it mapped. The leading slash ties the
        // match to a file name and not to the end of a longer one.
        QFile maps("/proc/self/maps");
        return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/tessaline-linux-x86_64.tar.gz");
    }

    // Whether the download is mapped or open anywhere in this process.
    static bool downloadOpen() {
        // Looked at first because a mapping outlives the descriptor it was made from: a file may
        // be closed and still be in use.
        if (downloadMapped()) return true;
        // QDir::System is needed to list links that lead to no existing file. Sockets and pipes
        // appear that way here, and so does a download whose name has already been deleted.
        for (const QString& fd : QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            char target[4096];
            // readlink writes no terminating null, so the returned size bounds the text. A
            // descriptor closed since the listing, such as the one that read the folder, gives -1
            // and is passed over. The name is searched for, not compared with the end, because the
            // kernel adds " (deleted)" to a file without a name.
            const ssize_t size = ::readlink(QFile::encodeName("/proc/self/fd/" + fd).constData(), target, sizeof target);
            if (size > 0 && std::string_view(target, size_t(size)).find("/tessaline-linux-x86_64.tar.gz") !=
                                std::string_view::npos)
                return true;
        }
        return false;
    }

    // The settings of an engine that would install the good release. Tests change single fields
    // before handing them over, since engine() takes them as they are at that moment.
    UpdateEngineSettings settings() const {
        UpdateEngineSettings s;
        s.feed = QUrl(server_->url("/appcast.xml"));
        s.publicKey = key_.publicKey();
        s.currentVersion = "0.1.0";
        // The path leads through current and not through versions/0.1.0, so the same path starts
        // the new version once the link has moved. The tests expect exactly this path in
        // relaunchRequested.
        s.executablePath = root_ + "/current/bin/tessaline";
        // Far beyond the length of a test, so no background check mixes with the one asked for.
        // Tests about background checks set it to zero.
        s.firstCheckDelay = std::chrono::hours(1);
        s.extraCaCertificates = {identity_->certificate};
        return s;
    }

    // The engine reports to the fixture's recorders, and the connection ends with the engine.
    // relaunched_ gathers the requests of all engines made here, so a test that relaunches in
    // several rounds clears it in between.
    std::unique_ptr<UpdateEngine> engine(UpdateEngineSettings s) {
        auto made = std::make_unique<UpdateEngine>(std::move(s), &delegate_, &driver_);
        QObject::connect(made.get(), &UpdateEngine::relaunchRequested,
                         [this](const QString& executable) { relaunched_ << executable; });
        return made;
    }

    // Runs a check on request until the update has ended one way or another.
    void checkAndWait(UpdateEngine& engine) {
        engine.start();
        ASSERT_TRUE(engine.canCheckForUpdates());
        engine.checkForUpdates();
        // Ends on the first sign of an outcome: a relaunch, a failure, "up to date", a question to
        // the delegate, a dialog left open, a release that cannot be installed, or a dismissal
        // after which a check is possible again. Records left from an earlier case would end it at
        // once, so loops reset the recorders first. On a timeout the ASSERT leaves this function
        // only, and the caller's own checks still run.
        ASSERT_TRUE(testing::waitUntil([&] {
            return !relaunched_.isEmpty() || !driver_.failures.isEmpty() || !driver_.upToDate.isEmpty() ||
                   !delegate_.asked.isEmpty() || driver_.pending || (driver_.found && !driver_.installable) ||
                   (driver_.calls.endsWith("dismiss") && engine.canCheckForUpdates());
        }));
    }

    // symLinkTarget gives an absolute path although the link is stored relative, so results are
    // compared with root_ + "/versions/…".
    QString currentTarget() const { return QFileInfo(root_ + "/current").symLinkTarget(); }

    // Points `current` at versions/<version> in one rename, as an update does.
    void pointCurrentAt(const QString& version) const {
        // QFile::link does not replace an existing name, and neither does QFile::rename. The link
        // is therefore made under a spare name and moved with rename(2), which swaps it in as one
        // step: current exists at every moment.
        ASSERT_TRUE(QFile::link("versions/" + version, root_ + "/.current-test"));
        ASSERT_EQ(::rename(QFile::encodeName(root_ + "/.current-test").constData(),
                           QFile::encodeName(root_ + "/current").constData()),
                  0);
    }

    // The inode tells whether a folder is still the same one or a new one under the same name.
    // lstat does not follow a link put in its place, and 0 stands for a path that cannot be read,
    // so callers first make sure the value they keep is not that.
    static ino_t inodeOf(const QString& path) {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
    }

    // The state after a refused update. The hidden entries of versions/ are included, so an
    // unpacking folder left behind fails the check too. The root itself is not listed, because the
    // install's lock file may rightly be there by then.
    void expectUntouched() const {
        EXPECT_EQ(currentTarget(), root_ + "/versions/0.1.0");
        EXPECT_EQ(QDir(root_ + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"0.1.0"});
        QFile program(root_ + "/current/bin/tessaline");
        EXPECT_TRUE(program.open(QIODevice::ReadOnly));
        EXPECT_EQ(program.readAll(), "old");
        EXPECT_TRUE(relaunched_.isEmpty());
    }

    // A pointer, because the identity is made in SetUpTestSuite and not before main starts.
    static inline testing::TlsIdentity* identity_ = nullptr;
    QTemporaryDir home_;
    // Not constant: one test moves the install under other folders and points root_ at the new
    // place, and the helpers follow.
    QString root_;
    std::unique_ptr<testing::HttpsServer> server_;
    testing::SigningKey key_;
    QByteArray release_;
    RecordingDriver driver_;
    RecordingDelegate delegate_;
    QStringList relaunched_;
};

TEST_F(UpdateEngineTest, InstallsAGoodUpdateBesideTheRunningOneAndSwitches) {
    auto updater = engine(settings());
    // Keeps every change in order. The last lines of the test need the sequence and not just the
    // final state.
    QList<bool> canCheck;
    QObject::connect(updater.get(), &UpdateEngine::canCheckForUpdatesChanged, [&](bool can) { canCheck << can; });
    checkAndWait(*updater);

    ASSERT_EQ(relaunched_, QStringList{root_ + "/current/bin/tessaline"}) << driver_.failures.join("; ").toStdString();
    // The exact list also shows that no failure and no "up to date" came in between. Progress
    // appears once because the recorder joins calls in a row.
    EXPECT_EQ(driver_.calls, (QStringList{"found", "progress", "installing", "dismiss"}));
    EXPECT_TRUE(driver_.installable);
    EXPECT_EQ(driver_.found->displayVersion, "0.2.0");
    EXPECT_EQ(driver_.lastProgress, std::make_pair(qint64(release_.size()), qint64(release_.size())));
    // The delegate is asked about the relaunch in every install that gets this far, also when it
    // does not want to wait.
    EXPECT_EQ(delegate_.asked, QStringList{"0.2.0"});
    EXPECT_TRUE(delegate_.aborts.isEmpty());
    EXPECT_EQ(QFile::symLinkTarget(root_ + "/current"), root_ + "/versions/0.2.0");
    EXPECT_TRUE(QFileInfo(root_ + "/current").isSymLink());
    QFile program(root_ + "/current/bin/tessaline");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "new");
    EXPECT_TRUE(QFileInfo(root_ + "/current/share/tessaline/bot/bin/tessaline").isFile());
    // The old version stays for going back; nothing else is left over but
    // the install's lock.
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{".update-lock", "current", "versions"}));
    EXPECT_EQ(QDir(root_ + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"0.1.0", "0.2.0"}));
    // The lock file it made is this user's alone.
    struct stat lock {};
    ASSERT_EQ(::lstat(QFile::encodeName(root_ + "/.update-lock").constData(), &lock), 0);
    EXPECT_TRUE(S_ISREG(lock.st_mode));
    // The mask covers the set-id and sticky bits as well as the nine permission bits, so 0600 here
    // means nothing else is set.
    EXPECT_EQ(lock.st_mode & 07777, 0600u);
    // Possible once started, not while checking, and not after the switch.
    ASSERT_GE(canCheck.size(), 2);
    // True from start(), false when the check begins, and no third entry: after the switch the
    // engine waits for the relaunch and does not offer another check.
    EXPECT_EQ(canCheck, (QList<bool>{true, false}));
    EXPECT_FALSE(updater->canCheckForUpdates());
}

TEST_F(UpdateEngineTest, RefusesBadInputAndLeavesTheRunningVersion) {
    // A proper key that is not the one in settings(). Its signature is well formed and matches the
    // bytes, so what can be refused is whose it is.
    testing::SigningKey otherKey;
    auto tgz = [](std::vector<TarEntry> entries) { return testing::gzip(testing::tarOf(entries)); };
    const QString download = "/download/tessaline-linux-x86_64.tar.gz";
    // arrange runs after the good feed is served and before the engine is built, so it may change
    // both the routes and the settings. reason is a piece of the Czech message; it ties each case
    // to its own refusal, so a case that fails for another cause does not pass.
    struct Case {
        const char* name;
        std::function<void(UpdateEngineSettings&)> arrange;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"http download address", [&](auto&) { serve(release_, {.url = server_->url(download, "http")}); }, "nepoužívá https"},
        {"feed redirected to http",
         [&](auto& s) {
             // The address in the settings is https and passes, so the refusal has to come from
             // following the redirect. The http address leads to the same good feed.
             server_->route("/moved.xml", Route{{}, 302, server_->url("/appcast.xml", "http").toUtf8()});
             s.feed = QUrl(server_->url("/moved.xml"));
         },
         "bez https"},
        {"download redirected to http",
         [&](auto&) {
             // The feed names an https address that passes the first look; only the answer to the
             // request sends the engine on to http.
             serve(release_, {.url = server_->url("/moved.tar.gz")});
             server_->route("/moved.tar.gz", Route{{}, 302, server_->url(download, "http").toUtf8()});
         },
         "bez https"},
        {"longer than the feed says", [&](auto&) { serve(release_, {.length = release_.size() - 10}); }, "delší"},
        {"longer, no length announced",
         [&](auto&) {
             serve(release_, {.length = release_.size() - 10});
             // The feed again states ten bytes too few, but this answer announces no length. The
             // excess can then be noticed only while the bytes arrive, not from a header.
             server_->route(download, Route{release_, 200, {}, false});
         },
         "delší"},
        {"shorter than the feed says", [&](auto&) { serve(release_, {.length = release_.size() + 10}); }, "jinou velikost"},
        {"over the fixed limit", [&](auto& s) { s.maxDownloadBytes = release_.size() - 1; }, "přijatelnou velikost"},
        {"bad signature", [&](auto&) { serve(release_, {.signature = key_.sign("something else")}); }, "Podpis"},
        {"signed by another key", [&](auto&) { serve(release_, {.signature = otherKey.sign(release_)}); }, "Podpis"},
        {"missing signature", [&](auto&) { serve(release_, {.signed_ = false}); }, "není podepsaná"},
        {"absolute path in the archive",
         [&](auto&) { serve(tgz({{"0.2.0/", '5'}, {"0.2.0/bin/tessaline", '0', "x", {}, 0755}, {"/tmp/evil", '0', "x"}})); },
         "nepovolenou cestu"},
        {"dot-dot in the archive", [&](auto&) { serve(tgz({{"0.2.0/", '5'}, {"0.2.0/../evil", '0', "x"}})); }, "nepovolenou cestu"},
        {"link leaving the folder", [&](auto&) { serve(tgz({{"0.2.0/", '5'}, {"0.2.0/bin", '2', {}, "../../.."}})); }, "mimo"},
        {"device in the archive", [&](auto&) { serve(tgz({{"0.2.0/", '5'}, {"0.2.0/null", '3'}})); }, "nepovolený druh"},
        {"no program in the archive", [&](auto&) { serve(tgz({{"0.2.0/", '5'}, {"0.2.0/README", '0', "x"}})); }, "bin/tessaline"},
        {"torn feed", [&](auto&) { server_->route("/appcast.xml", Route{"<rss><channel><item><enclosure url="}); }, "XML"},
        {"feed with entity expansion",
         [&](auto&) {
             // The entity b would grow to just 16 characters, four times "aaaa". The size does no
             // harm here, so it is the presence of the DTD that must be refused.
             server_->route("/appcast.xml", Route{"<!DOCTYPE rss [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                                                  "<rss><channel><title>&b;</title></channel></rss>"});
         },
         "DTD"},
        {"huge feed", [&](auto& s) { s.maxFeedBytes = 200; }, "příliš velký"},
        {"huge feed, no length announced",
         [&](auto& s) {
             // The body is 5011 bytes, 5000 blanks between two tags, against a limit of 1000.
             // Without an announced length the limit has to hold for what is received.
             s.maxFeedBytes = 1000;
             server_->route("/appcast.xml", Route{"<rss>" + QByteArray(5000, ' ') + "</rss>", 200, {}, false});
         },
         "příliš velký"},
        {"untrusted certificate", [&](auto& s) { s.extraCaCertificates.clear(); }, "nepodařilo zkontrolovat"},
        {"feed missing", [&](auto& s) { s.feed = QUrl(server_->url("/nothing.xml")); }, "nepodařilo zkontrolovat"},
        // A genuine signed release offered as another version.
        {"archive of another version", [&](auto&) { serve(release_, {.version = "9.9.9"}); }, "ale uvádí"},
        {"archive folder not the version as written", [&](auto&) { serve(release_, {.version = "v0.2.0"}); }, "ale uvádí"},
        {"archive of an older version",
         [&](auto& s) {
             // A correctly signed release 0.0.1 is offered as 0.2.0 to an engine at 0.0.5. The
             // signature holds and the feed's version is newer, so the folder name inside the
             // archive is what gives the older release away.
             s.currentVersion = "0.0.5";
             serve(releaseArchive("old", "0.0.1"), {.version = "0.2.0"});
         },
         "ale uvádí"},
        // Answers other than 2xx, whatever their body.
        {"feed answers 404 with a page",
         [&](auto&) { server_->route("/appcast.xml", Route{"<html><body>Not here</body></html>", 404}); },
         "stavem HTTP 404"},
        {"feed answers 503", [&](auto&) { server_->route("/appcast.xml", Route{"<rss></rss>", 503}); }, "stavem HTTP 503"},
        {"feed answers 410", [&](auto&) { server_->route("/appcast.xml", Route{{}, 410}); }, "stavem HTTP 410"},
        {"feed redirects in a loop",
         [&](auto& s) {
             // The route answers with its own address, so following it never reaches a feed. The
             // engine has to count redirects and give up.
             server_->route("/loop.xml", Route{"moved", 302, server_->url("/loop.xml").toUtf8()});
             s.feed = QUrl(server_->url("/loop.xml"));
         },
         "přesměrovává příliš mnohokrát"},
        {"feed redirects without an address",
         [&](auto& s) {
             // A 302 without a target: there is nowhere to go, and the body "moved" must not be
             // read as a feed.
             server_->route("/nowhere.xml", Route{"moved", 302});
             s.feed = QUrl(server_->url("/nowhere.xml"));
         },
         "zdroj aktualizací přesměrovává, ale neuvádí kam"},
        {"download answers 404", [&](auto&) { server_->route(download, Route{"gone", 404}); }, "stavem HTTP 404"},
        {"download redirects without an address",
         [&](auto&) {
             serve(release_, {.url = server_->url("/nowhere.tar.gz")});
             server_->route("/nowhere.tar.gz", Route{{}, 302});
         },
         "adresa ke stažení přesměrovává, ale neuvádí kam"},
        {"download redirects in a loop",
         [&](auto&) {
             // The same loop for the download, this time with status 301 where the feed's loop
             // uses 302.
             serve(release_, {.url = server_->url("/again.tar.gz")});
             server_->route("/again.tar.gz", Route{{}, 301, server_->url("/again.tar.gz").toUtf8()});
         },
         "přesměrovává příliš mnohokrát"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The good feed and archive are put back first, then the recorders are emptied, and only
        // then does the case make its change. In another order a case would inherit what the one
        // before it broke, or lose its own change.
        serve(release_);
        driver_ = RecordingDriver{};
        delegate_ = RecordingDelegate{};
        UpdateEngineSettings s = settings();
        c.arrange(s);
        auto updater = engine(s);
        checkAndWait(*updater);
        ASSERT_EQ(driver_.failures.size(), 1) << driver_.calls.join(", ").toStdString();
        EXPECT_TRUE(driver_.failures.first().contains(QString::fromUtf8(c.reason))) << driver_.failures.first().toStdString();
        // The delegate hears the same text as the user, once.
        EXPECT_EQ(delegate_.aborts, driver_.failures);
        EXPECT_TRUE(delegate_.asked.isEmpty());
        // A refusal ends the attempt and not the engine: the next check is possible right away.
        EXPECT_TRUE(updater->canCheckForUpdates());
        // Run after each case and not once at the end, so a refusal that left something behind is
        // reported under its own name.
        expectUntouched();
    }
}

TEST_F(UpdateEngineTest, AnHttpFeedOrAMissingKeyIsNeverRead) {
    struct Case {
        const char* name;
        std::function<void(UpdateEngineSettings&)> arrange;
        const char* reason;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"http feed", [&](auto& s) { s.feed = QUrl(server_->url("/appcast.xml", "http")); }, "nepoužívá https"},
             {"no public key", [&](auto& s) { s.publicKey.clear(); }, "klíč"},
         }) {
        SCOPED_TRACE(c.name);
        driver_ = RecordingDriver{};
        UpdateEngineSettings s = settings();
        c.arrange(s);
        auto updater = engine(s);
        checkAndWait(*updater);
        ASSERT_EQ(driver_.failures.size(), 1);
        EXPECT_TRUE(driver_.failures.first().contains(QString::fromUtf8(c.reason)));
        EXPECT_TRUE(updater->canCheckForUpdates());
    }
    // Counts both cases together, as the server lives for the whole test: the refusal comes before
    // the first request, not after a feed was fetched.
    EXPECT_EQ(server_->hits("/appcast.xml"), 0);
    expectUntouched();

    // Without a feed or a version of its own the engine never starts.
    UpdateEngineSettings none = settings();
    // start() on such an engine is allowed and does nothing, so a caller need not ask
    // isConfigured() first.
    none.feed = QUrl();
    auto updater = engine(none);
    updater->start();
    EXPECT_FALSE(updater->isConfigured());
    EXPECT_FALSE(updater->canCheckForUpdates());
}

TEST_F(UpdateEngineTest, PostponedRelaunchWaitsForTheApplication) {
    // Stops the update between unpacking and switching, the state the rest of the test looks at.
    delegate_.postpone = true;
    auto updater = engine(settings());
    checkAndWait(*updater);

    ASSERT_EQ(delegate_.asked, QStringList{"0.2.0"});
    // Unpacked beside the running version, but not switched over yet.
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.1.0");
    EXPECT_TRUE(QFileInfo(root_ + "/versions/0.2.0/bin/tessaline").isFile());
    EXPECT_TRUE(relaunched_.isEmpty());
    // A waiting relaunch still counts as an update under way, so no second check may begin beside
    // it.
    EXPECT_FALSE(updater->canCheckForUpdates());
    // Closes what is shown to the user but does not give up the update: the proceed that follows
    // still switches and relaunches.
    updater->dismissUpdateInstallation();
    EXPECT_EQ(driver_.calls.last(), "dismiss");

    delegate_.proceed();
    delegate_.proceed();  // only once
    // One entry after two calls, so the second proceed neither switched nor asked for a relaunch
    // again.
    EXPECT_EQ(relaunched_, QStringList{root_ + "/current/bin/tessaline"});
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.2.0");
    EXPECT_TRUE(delegate_.aborts.isEmpty());
}

// Quitting while the relaunch waits drops the update without waiting for a
// removal: the running one stays current, the version unpacked for the update
// is only set aside, and the next start removes it before any update.
TEST_F(UpdateEngineTest, QuittingWhileTheRelaunchWaitsRemovesNothingAndTheNextStartDoes) {
    delegate_.postpone = true;
    auto updater = engine(settings());
    checkAndWait(*updater);
    ASSERT_EQ(delegate_.asked, QStringList{"0.2.0"});
    ASSERT_TRUE(QFileInfo(root_ + "/versions/0.2.0/bin/tessaline").isFile());
    // The engine goes while its callback is still held by the delegate. The callback has to notice
    // that and do nothing when it is called later.
    updater.reset();
    delegate_.proceed();  // too late: nothing happens
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.1.0");
    EXPECT_TRUE(relaunched_.isEmpty());
    const QString versions = root_ + "/versions";
    // The unpacked version now bears a name of the kind the engine gives its unpacking folders,
    // which is how the next start recognises it as a leftover.
    const QStringList aside = QDir(versions).entryList({".unpacking-*"}, QDir::Dirs | QDir::Hidden);
    ASSERT_EQ(aside.size(), 1);
    // The program is still inside: the tree was renamed and not emptied.
    EXPECT_TRUE(QFileInfo(versions + "/" + aside.first() + "/bin/tessaline").isFile());
    EXPECT_EQ(QDir(versions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{aside.first(), "0.1.0"}));

    delegate_ = RecordingDelegate{};
    driver_ = RecordingDriver{};
    // The count is kept to show that the removal below comes from start() alone and not from a
    // check.
    const int checks = server_->hits("/appcast.xml");
    auto next = engine(settings());
    next->start();
    // Waited for and not read at once, as start() may return before the leftover is gone.
    ASSERT_TRUE(testing::waitUntil([&] {
        return QDir(versions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden) ==
               QStringList{"0.1.0"};
    }));
    EXPECT_EQ(server_->hits("/appcast.xml"), checks);
    EXPECT_TRUE(driver_.calls.isEmpty());

    // Calls start() a second time on a started engine, which is fine. The leftover does not stand
    // in the way of a full update to the same version.
    checkAndWait(*next);
    ASSERT_EQ(relaunched_.size(), 1) << driver_.failures.join("; ").toStdString();
    EXPECT_EQ(QDir(versions).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"0.1.0", "0.2.0"}));
}

// What a crashed install left goes at start only while no other copy of the
// program installs into the same install: its unpacking is never touched.
TEST_F(UpdateEngineTest, TheStartRemovesLeftoversOnlyWhileNoOtherCopyInstalls) {
    const QString versions = root_ + "/versions";
    ASSERT_TRUE(QDir().mkpath(versions + "/.unpacking-Ab12Cd/bin"));
    // A link to the folder that holds the whole install. A removal that followed it would delete
    // the install, which the check of home_ further down would show.
    ASSERT_TRUE(QFile::link(home_.path(), versions + "/.unpacking-Ab12Cd/bin/home"));
    // What a switch leaves if it is cut off between making the new link and renaming it over
    // current.
    ASSERT_TRUE(QFile::link("versions/0.1.0", root_ + "/.current-x1y2"));
    // QDir::System adds links that lead nowhere, so no leftover can hide from the comparison.
    const auto entries = [](const QString& folder) {
        return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    };
    {
        // Another copy holds the install, as while it unpacks: it locks the
        // install's lock file, made as the program makes it.
        const int other = ::open(QFile::encodeName(root_ + "/.update-lock").constData(),
                                 O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
        auto updater = engine(settings());
        checkAndWait(*updater);
        ::close(other);
        EXPECT_EQ(driver_.failures,
                  QStringList{"Aktualizaci právě instaluje jiná kopie aplikace, nic se neinstalovalo."});
        // Neither start() nor the refused update touched the unpacking folder: it might be the
        // work of the copy that holds the lock.
        EXPECT_EQ(entries(versions), (QStringList{".unpacking-Ab12Cd", "0.1.0"}));
        EXPECT_EQ(entries(root_), (QStringList{".current-x1y2", ".update-lock", "current", "versions"}));
    }
    driver_ = RecordingDriver{};
    auto updater = engine(settings());
    // The lock has been let go by now, so start() alone, without a check, clears both kinds of
    // leftovers.
    updater->start();
    ASSERT_TRUE(testing::waitUntil([&] {
        return entries(versions) == QStringList{"0.1.0"} &&
               entries(root_) == QStringList({".update-lock", "current", "versions"});
    }));
    EXPECT_TRUE(QFileInfo::exists(home_.filePath("Tessaline")));  // the link was removed, not followed
    EXPECT_TRUE(driver_.calls.isEmpty());
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.1.0");
}

// Another local user holds what they may open of the install for ever:
// descriptors of the root and versions/ (0755), locked. Updates go in and
// leftovers go all the same, and the install's lock file is one they cannot
// open.
TEST_F(UpdateEngineTest, AnotherUserHoldingTheInstallsFoldersKeepsNoUpdateOut) {
    // Only root can change a process to another user, so elsewhere the test is skipped.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to play a second user";
    const uid_t other = 65534;  // nobody
    // QTemporaryDir makes its folder for the owner alone. The second user needs to pass through it
    // to reach the install at all.
    ASSERT_EQ(::chmod(QFile::encodeName(home_.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkpath(root_ + "/versions/.unpacking-Ab12Cd/bin"));
    // Encoded before the fork, so the child works with ready bytes and does little but system
    // calls.
    const QByteArray rootPath = QFile::encodeName(root_);
    const QByteArray versionsPath = QFile::encodeName(root_ + "/versions");
    const QByteArray lockPath = QFile::encodeName(root_ + "/.update-lock");

    // The other user's process: it opens and locks both folders, says how
    // that went, and holds them until told to end.
    int ready[2];
    int hold[2];
    // ready carries the child's report to the parent; hold carries no data, and its closing tells
    // the child to end.
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        ::close(hold[1]);
        char held = 0;
        // Groups first, then the group id, and the user id last: once the user id is given up, the
        // process has no right left to change the other two.
        if (::setgroups(0, nullptr) == 0 && ::setgid(other) == 0 && ::setuid(other) == 0) {
            for (const QByteArray* path : {&rootPath, &versionsPath}) {
                // Opening a folder for reading is all that flock needs, and mode 0755 grants it to
                // anyone. Each folder that is both opened and locked adds one to held, so 2 means
                // full success.
                const int fd = ::open(path->constData(), O_RDONLY | O_DIRECTORY);
                if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ++held;
            }
        }
        (void)!::write(ready[1], &held, 1);
        // The read returns when the parent closes its end or dies. For that the child must have
        // closed its own copy of the writing end, or it would wait for itself.
        char ignored;
        (void)!::read(hold[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(hold[0]);
    char held = 0;
    // Blocks until the child has its locks. The parent has closed its copy of the writing end, so
    // a child that died early gives 0 here and not a wait without end.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ::close(ready[0]);
    // Lets the child end and collects it however the test leaves from here on, also through the
    // ASSERT that follows. The engine is made later and so is destroyed first, while the folders
    // are still held.
    const auto release = qScopeGuard([&] {
        ::close(hold[1]);
        ::waitpid(child, nullptr, 0);
    });
    ASSERT_EQ(held, 2) << "the other user holds both folders";

    auto updater = engine(settings());
    checkAndWait(*updater);
    EXPECT_TRUE(driver_.failures.isEmpty()) << driver_.failures.join("; ").toStdString();
    EXPECT_EQ(relaunched_, QStringList{root_ + "/current/bin/tessaline"});
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.2.0");
    EXPECT_EQ(QDir(root_ + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"0.1.0", "0.2.0"}));

    // The lock file is this user's alone.
    struct stat info {};
    ASSERT_EQ(::lstat(lockPath.constData(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // Owner and mode together make the point: a lock that others cannot open is one they cannot
    // hold.
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

// While it lives, the calling thread has no right to read or write files
// their modes deny it (root's CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH):
// capabilities belong to each thread, and these come back from the
// permitted set when it goes.
class WithoutFileAccessOverride {
public:
    // A failed read or write of the capabilities leaves dropped_ false, and the destructor then
    // changes nothing. Callers check dropped() before they rely on it.
    WithoutFileAccessOverride() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        // This version of the interface splits the capabilities over two 32-bit words. Both dealt
        // with here have numbers below 32, so they sit in the first word.
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        // Only the effective set is lowered. The permitted set keeps both, and that is what allows
        // the destructor to raise them again without other rights.
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        dropped_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~WithoutFileAccessOverride() {
        // Has to run on the thread that made the object, as the call applies to the calling
        // thread. Threads started in the meantime take over the lowered set; those already running
        // keep theirs.
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the rights when it goes, while the other object still counts on their
    // absence.
    WithoutFileAccessOverride(const WithoutFileAccessOverride&) = delete;
    WithoutFileAccessOverride& operator=(const WithoutFileAccessOverride&) = delete;
    bool dropped() const { return dropped_; }

private:
    // The 0 means the calling thread. The header is handed to the kernel by a pointer it may write
    // through, so it is not constant.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
};

// A lock file that others may open, or anything else in its place, is not
// used: nothing is downloaded and the text names it.
TEST_F(UpdateEngineTest, ALockFileOthersMayOpenIsNotUsed) {
    const QString lock = root_ + "/.update-lock";
    const QByteArray lockPath = QFile::encodeName(lock);
    // Planting a file of another user takes chown, which only root may do.
    const bool asRoot = ::getuid() == 0;
    const struct {
        const char* name;
        std::function<void()> plant;
        bool asAnotherUser = false;  // root only: checked as a user who may not open others' files
    } cases[] = {
        {"readable by everyone",
         [&] {
             // Owned by the right user and an ordinary file; the read rights of the others are all
             // that is wrong with it.
             QFile file(lock);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(::chmod(lockPath.constData(), 0644), 0);
         }},
        {"a link to a file of the user",
         [&] {
             // The file behind the link is the user's own with mode 0600 and would do as a lock by
             // itself. The refusal must therefore be about the link.
             QFile file(home_.filePath("elsewhere"));
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), 0600), 0);
             ASSERT_TRUE(QFile::link(file.fileName(), lock));
         }},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkdir(lock)); }},
        // Opened without waiting for a writer: the main thread goes on.
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(lockPath.constData(), 0600), 0); }},
        {"another user's file",
         [&] {
             // Mode 0600 is right here and the owner is not, so the mode alone does not decide.
             QFile file(lock);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             ASSERT_EQ(::chmod(lockPath.constData(), 0600), 0);
             ASSERT_EQ(::chown(lockPath.constData(), 65534, 65534), 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Skips this one case and goes on. GTEST_SKIP would end the whole test along with the
        // cases that can run.
        if (c.asAnotherUser && !asRoot) {
            std::printf("[  SKIPPED ] %s: needs root to plant another user's file\n", c.name);
            continue;
        }
        driver_ = RecordingDriver{};
        c.plant();
        auto updater = engine(settings());
        // Root may open any file, so the refusal would not be met the way an ordinary user meets
        // it. The rights are lowered only around the check and are back before the planted file is
        // removed.
        if (c.asAnotherUser) {
            // Without the right to open others' files, as any user but root.
            WithoutFileAccessOverride asAUser;
            ASSERT_TRUE(asAUser.dropped());
            checkAndWait(*updater);
        } else {
            checkAndWait(*updater);
        }
        // The path stands between two invisible Unicode marks that isolate its writing direction
        // from the sentence around it. They are part of the expected text.
        EXPECT_EQ(driver_.failures, QStringList{"Zámek instalace \u2068" + lock +
                                                "\u2069 není soubor, který smí otevřít jen tento uživatel, "
                                                "nic se neinstalovalo."});
        EXPECT_EQ(server_->hits("/download/tessaline-linux-x86_64.tar.gz"), 0);
        expectUntouched();
        // Covers the folder case; for a file, a link or a pipe it removes nothing and the next
        // line does it. A link is removed itself, not the file behind it.
        QDir(lock).removeRecursively();
        QFile::remove(lock);
    }
}

TEST_F(UpdateEngineTest, AFailedSwitchAfterPostponingAbortsAndKeepsTheRunningVersion) {
    delegate_.postpone = true;
    auto updater = engine(settings());
    checkAndWait(*updater);
    // By now 0.2.0 is unpacked and the engine waits, so the next step takes away something the
    // engine has already finished.
    ASSERT_EQ(delegate_.asked.size(), 1);
    // The unpacked version disappears while the application waits.
    QDir(root_ + "/versions/0.2.0").removeRecursively();
    delegate_.proceed();

    EXPECT_EQ(delegate_.aborts.size(), 1);
    // A failure this late is reported like an early one: to the delegate and to the user, with the
    // same text.
    EXPECT_EQ(driver_.failures, delegate_.aborts);
    EXPECT_TRUE(updater->canCheckForUpdates());
    expectUntouched();
}

TEST_F(UpdateEngineTest, OtherInstallsGetTheDownloadLinkAndNoWrite) {
    // A program in a plain prefix, and a self-contained install of another user.
    QTemporaryDir prefix;
    QDir().mkpath(prefix.filePath("bin"));
    QFile program(prefix.filePath("bin/tessaline"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.close();
    const bool asRoot = ::getuid() == 0;
    std::vector<QString> executables{prefix.filePath("bin/tessaline")};
    // The second executable is the fixture's install, which becomes another user's only through
    // the chown in the loop. Without root the first one is tested alone.
    if (asRoot) executables.push_back(root_ + "/current/bin/tessaline");

    for (const QString& executable : executables) {
        SCOPED_TRACE(executable.toStdString());
        if (asRoot && executable.startsWith(root_))
            ASSERT_EQ(::chown(QFile::encodeName(root_).constData(), 65534, 65534), 0);
        driver_ = RecordingDriver{};
        UpdateEngineSettings s = settings();
        s.executablePath = executable;
        auto updater = engine(s);
        checkAndWait(*updater);
        ASSERT_TRUE(driver_.found);
        EXPECT_FALSE(driver_.installable);
        // The link is built from the feed's folder, here the server's root, and is not the address
        // in the enclosure, which lies under /download/.
        EXPECT_EQ(driver_.downloadLink, QUrl(server_->url("/tessaline-linux-x86_64.tar.gz")));
        // checkAndWait has already returned when the release was shown. The recorder's answer,
        // install, comes a moment later; waiting for the engine to be ready again makes sure it
        // was dealt with before the downloads are counted.
        ASSERT_TRUE(testing::waitUntil([&] { return updater->canCheckForUpdates(); }));
        EXPECT_EQ(server_->hits("/download/tessaline-linux-x86_64.tar.gz"), 0);
        EXPECT_TRUE(delegate_.asked.isEmpty());
        expectUntouched();
    }
}

TEST_F(UpdateEngineTest, ChecksInTheBackgroundAndSkipsAVersionTheUserSkipped) {
    driver_.answer = UpdateChoice::skipThisVersion;
    UpdateEngineSettings s = settings();
    s.firstCheckDelay = std::chrono::milliseconds(0);
    // A check every 50 ms lets the test see several background rounds in a short time.
    s.checkInterval = std::chrono::milliseconds(50);
    auto updater = engine(s);
    updater->start();
    ASSERT_TRUE(testing::waitUntil([&] { return driver_.found.has_value(); }));
    // Later background checks pass the skipped version over silently.
    ASSERT_TRUE(testing::waitUntil([&] { return server_->hits("/appcast.xml") >= 3; }));
    EXPECT_EQ(driver_.calls.count("found"), 1);
    EXPECT_TRUE(driver_.failures.isEmpty());
    EXPECT_TRUE(driver_.upToDate.isEmpty());
    expectUntouched();

    // A check on request shows it again.
    driver_.answer = UpdateChoice::later;
    // A background check may be under way at this moment, and a check on request is not possible
    // until it has ended.
    ASSERT_TRUE(testing::waitUntil([&] { return updater->canCheckForUpdates(); }));
    updater->checkForUpdates();
    // Background checks pass the skipped version over, so the second "found" can only come from
    // the check on request.
    ASSERT_TRUE(testing::waitUntil([&] { return driver_.calls.count("found") == 2; }));
}

TEST_F(UpdateEngineTest, BackgroundChecksSpeakUpOnlyAboutAFoundRelease) {
    UpdateEngineSettings s = settings();
    s.firstCheckDelay = std::chrono::milliseconds(0);
    // A feed that cannot be fetched: the delegate learns of it, while the user, who asked for
    // nothing, sees nothing.
    s.feed = QUrl(server_->url("/nothing.xml"));
    auto unreachable = engine(s);
    unreachable->start();
    ASSERT_TRUE(testing::waitUntil([&] { return delegate_.aborts.size() == 1; }));
    EXPECT_TRUE(driver_.calls.isEmpty());

    // This feed can be read and offers a newer release, but its download address is http.
    // Something was found, so the failure is shown even though the check ran in the background.
    serve(release_, {.url = server_->url("/download/tessaline-linux-x86_64.tar.gz", "http")});
    s.feed = settings().feed;
    auto broken = engine(s);
    broken->start();
    ASSERT_TRUE(testing::waitUntil([&] { return !driver_.failures.isEmpty(); }));
    EXPECT_TRUE(driver_.failures.first().contains("https"));
    expectUntouched();
}

TEST_F(UpdateEngineTest, SaysWhenUpToDateOnlyWhenAsked) {
    UpdateEngineSettings s = settings();
    // Equal to the feed's 0.2.0 although written differently: a leading v is ignored and a missing
    // last part counts as zero.
    s.currentVersion = "v0.2";
    auto updater = engine(s);
    checkAndWait(*updater);
    EXPECT_EQ(driver_.calls, QStringList{"up to date"});
    // The version is shown as the settings write it and not in a tidied form.
    EXPECT_EQ(driver_.upToDate, "v0.2");
    EXPECT_TRUE(updater->canCheckForUpdates());
}

// The release signer's key and feed item are what the engine accepts.
TEST_F(UpdateEngineTest, AcceptsWhatTheReleaseSignerWrites) {
    // Runs the signer to its end and returns what it printed. EXPECT and not ASSERT, since an
    // ASSERT cannot leave a function that returns a value.
    auto run = [](const QStringList& arguments) {
        QProcess signer;
        signer.start(TESSA_UPDATE_SIGNER, arguments);
        EXPECT_TRUE(signer.waitForFinished(30000));
        EXPECT_EQ(signer.exitCode(), 0) << signer.readAllStandardError().toStdString();
        return signer.readAllStandardOutput();
    };
    const QString privateKey = home_.filePath("release-key.pem");
    // keygen writes the private key to the file and prints the public one. The trailing newline
    // has to go before the two printed keys are compared.
    const QByteArray publicKey = run({"keygen", privateKey}).trimmed();
    EXPECT_EQ(QFileInfo(privateKey).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(run({"public-key", privateKey}).trimmed(), publicKey);
    const QString tarball = home_.filePath("tessaline-linux-x86_64.tar.gz");
    QFile file(tarball);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(release_);
    // Closing writes out what is still buffered; the signer, another process, would otherwise read
    // a shorter archive.
    file.close();
    const QString download = server_->url("/download/tessaline-linux-x86_64.tar.gz");
    const QByteArray item = run({"sign", privateKey, tarball, "0.2.0", download});
    // The printed item goes into the feed unchanged, so this tests the signer's own attributes
    // against the engine's reader and not those written by appcast().
    server_->route("/appcast.xml",
                   Route{"<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                         "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>" +
                         item + "</channel></rss>"});

    UpdateEngineSettings s = settings();
    // The signer prints its key as base64 while the settings take raw bytes. It replaces key_,
    // which signed nothing in this feed.
    s.publicKey = QByteArray::fromBase64(publicKey);
    auto updater = engine(s);
    checkAndWait(*updater);
    EXPECT_EQ(relaunched_.size(), 1) << driver_.failures.join("; ").toStdString();
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.2.0");

    // Its own check agrees; an http address is refused.
    const QByteArray signature = item.mid(item.indexOf("edSignature=\"") + 13).split('"').first();
    EXPECT_EQ(run({"verify", publicKey, tarball, signature}).trimmed(), "good signature");
    QProcess refused;
    refused.start(TESSA_UPDATE_SIGNER, {"sign", privateKey, tarball, "0.2.0", server_->url("/x", "http")});
    ASSERT_TRUE(refused.waitForFinished(30000));
    EXPECT_EQ(refused.exitCode(), 1);
}

// What is unpacked is the very file whose signature was checked: a file put
// in its place afterwards is never read.
TEST_F(UpdateEngineTest, UnpacksTheBytesWhoseSignatureItChecked) {
    testing::ScopedEnvironment environment;
    const QString temporary = home_.filePath("tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    // Moves the engine's temporary files into a folder of the test, where the download can be
    // found. It has to be set before the engine creates its folder.
    environment.set("TMPDIR", QFile::encodeName(temporary).toStdString());
    // A complete archive with the right folder name and a program. Were it unpacked, the update
    // would succeed and the program would read "planted".
    const QByteArray planted = testing::gzip(testing::tarOf({
        {"0.2.0/", '5', {}, {}, 0755},
        {"0.2.0/bin/", '5', {}, {}, 0755},
        {"0.2.0/bin/tessaline", '0', "planted", {}, 0755},
    }));
    int swapped = 0;
    // Called after the signature has been found good and before unpacking starts, the one moment
    // at which a swap could make a difference.
    driver_.onInstalling = [&] {
        for (const QString& folder : QDir(temporary).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            const QString download = temporary + "/" + folder + "/tessaline-linux-x86_64.tar.gz";
            if (!QFileInfo::exists(download)) continue;
            // Written beside the download and renamed over it. The name then leads to a new file,
            // while the one the engine has open keeps its bytes. Writing into the old file would
            // change the checked bytes themselves and test something else.
            QFile replacement(download + ".new");
            ASSERT_TRUE(replacement.open(QIODevice::WriteOnly));
            replacement.write(planted);
            replacement.close();
            ASSERT_EQ(::rename(QFile::encodeName(replacement.fileName()).constData(),
                               QFile::encodeName(download).constData()),
                      0);
            ++swapped;
        }
    };
    auto updater = engine(settings());
    checkAndWait(*updater);
    // Without this the test would also pass if the hook had found no download to replace.
    ASSERT_EQ(swapped, 1);
    ASSERT_EQ(relaunched_.size(), 1) << driver_.failures.join("; ").toStdString();
    QFile program(root_ + "/current/bin/tessaline");
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(program.readAll(), "new");
}

// Another user's program must never be started: an install whose folders
// another user owns or may write is only offered the download link.
TEST_F(UpdateEngineTest, AnInstallOthersMayWriteIsNeverWritten) {
    struct Case {
        const char* name;
        QString folder;
        // A case names only what is unusual: by default the mode is harmless and the folder stays
        // the user's own.
        mode_t mode = 0755;
        uid_t owner = ::getuid();
    };
    const QString versions = root_ + "/versions";
    const QString running = root_ + "/versions/0.1.0";
    // The sticky bit does not help here. It keeps others from removing entries but lets them add
    // new ones, and root_ and versions/ are the folders the engine works in.
    std::vector<Case> cases{
        {"root writable by its group", root_, 0775},
        {"root writable by all", root_, 0777},
        {"root writable by all, sticky", root_, 01777},
        {"versions writable by its group", versions, 0775},
        {"versions writable by all", versions, 0777},
        {"versions writable by all, sticky", versions, 01777},
        {"running version writable by all", running, 0777},
    };
    if (::getuid() == 0) {
        // A second user, simulated by handing folders to "nobody".
        cases.push_back({"root of another user", root_, 0755, 65534});
        cases.push_back({"versions of another user", versions, 0755, 65534});
        cases.push_back({"running version of another user", running, 0755, 65534});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray folder = QFile::encodeName(c.folder);
        ASSERT_EQ(::chmod(folder.constData(), c.mode), 0);
        // The group is left as it is by -1. In the cases without another owner this hands the
        // folder to the user who has it already, which needs no special rights.
        ASSERT_EQ(::chown(folder.constData(), c.owner, gid_t(-1)), 0);
        driver_ = RecordingDriver{};
        auto updater = engine(settings());
        checkAndWait(*updater);
        ASSERT_TRUE(driver_.found);
        EXPECT_FALSE(driver_.installable);
        ASSERT_TRUE(testing::waitUntil([&] { return updater->canCheckForUpdates(); }));
        EXPECT_EQ(server_->hits("/download/tessaline-linux-x86_64.tar.gz"), 0);
        EXPECT_TRUE(delegate_.asked.isEmpty());
        expectUntouched();
        // Owner and mode go back before the next case, so each one has a single folder that is out
        // of order.
        ASSERT_EQ(::chown(folder.constData(), ::getuid(), gid_t(-1)), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    }
}

// The install is checked on its open folders at every step, not once.
TEST_F(UpdateEngineTest, AnInstallThatChangesHandsWhileTheDialogIsOpenIsNotWritten) {
    struct Case {
        const char* name;
        QString folder;
        mode_t mode = 0755;
        uid_t owner = ::getuid();
    };
    // The third case changes no folder of the install: the one above it counts as well, since
    // whoever may write there can put another folder in place of the root.
    std::vector<Case> cases{
        {"versions made writable by all", root_ + "/versions", 0777},
        {"root made writable by its group", root_, 0775},
        {"the folder above the root made writable by its group", home_.path(), 0775},
    };
    if (::getuid() == 0) cases.push_back({"root handed to another user", root_, 0755, 65534});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver_ = RecordingDriver{};
        // Without a prepared answer the dialog stays open, and the rights can change between the
        // offer and the reply.
        driver_.answer.reset();
        auto updater = engine(settings());
        checkAndWait(*updater);
        ASSERT_TRUE(driver_.pending);
        // The install was fine when the offer was made. The refusal below must therefore come from
        // a second look at the folders.
        ASSERT_TRUE(driver_.installable);
        const QByteArray folder = QFile::encodeName(c.folder);
        ASSERT_EQ(::chmod(folder.constData(), c.mode), 0);
        ASSERT_EQ(::chown(folder.constData(), c.owner, gid_t(-1)), 0);
        driver_.pending(UpdateChoice::install);
        // checkAndWait cannot be used for this part, since the pending reply already meets its
        // condition. This waits for either outcome, so a wrong install is seen too and not just a
        // timeout.
        ASSERT_TRUE(testing::waitUntil([&] { return !driver_.failures.isEmpty() || !relaunched_.isEmpty(); }));
        ASSERT_EQ(driver_.failures.size(), 1);
        EXPECT_TRUE(driver_.failures.first().contains("někdo jiný")) << driver_.failures.first().toStdString();
        EXPECT_TRUE(delegate_.asked.isEmpty());
        expectUntouched();
        ASSERT_EQ(::chown(folder.constData(), ::getuid(), gid_t(-1)), 0);
        ASSERT_EQ(::chmod(folder.constData(), 0755), 0);
    }
}

// `current` goes only to the tree the engine unpacked, even when something
// took its place while the relaunch waited.
TEST_F(UpdateEngineTest, SwitchesOnlyToTheTreeItUnpacked) {
    delegate_.postpone = true;
    auto updater = engine(settings());
    checkAndWait(*updater);
    ASSERT_EQ(delegate_.asked.size(), 1);
    const QString placed = root_ + "/versions/0.2.0";
    // Moves the unpacked tree away and puts a complete version under the same name. Path, folder
    // layout and program all look right; only the identity of the folder differs.
    ASSERT_TRUE(QDir().rename(placed, home_.filePath("elsewhere")));
    const QString bin = placed + "/bin";
    ASSERT_TRUE(QDir().mkpath(bin));
    QFile program(bin + "/tessaline");
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("planted");
    program.setPermissions(program.permissions() | QFileDevice::ExeOwner);
    program.close();

    delegate_.proceed();
    ASSERT_EQ(delegate_.aborts.size(), 1);
    EXPECT_TRUE(delegate_.aborts.first().contains("mezitím změněna")) << delegate_.aborts.first().toStdString();
    // expectUntouched would not do here, as the planted 0.2.0 is still in versions/ and the engine
    // has no business removing it.
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.1.0");
    EXPECT_TRUE(relaunched_.isEmpty());
    EXPECT_TRUE(updater->canCheckForUpdates());
}

// Another copy of the program (a second session of the user) may install the
// same version while this one's dialog is open. The version `current` points
// to is never replaced or removed: kept when it is complete and ours (the
// update just relaunches into it), refused otherwise.
TEST_F(UpdateEngineTest, TheVersionCurrentPointsToIsKeptAndNeverRemoved) {
    struct Case {
        const char* name;
        bool complete;
    };
    for (const Case& c : std::initializer_list<Case>{{"installed by another copy", true}, {"incomplete", false}}) {
        SCOPED_TRACE(c.name);
        // The dialog must stay open in this test too, so the answer is removed again after each
        // new recorder.
        driver_ = RecordingDriver{};
        driver_.answer.reset();
        delegate_ = RecordingDelegate{};
        relaunched_.clear();
        // current goes back to 0.1.0 before 0.2.0 is removed; the other way round it would lead
        // nowhere in between. In the first round both steps change nothing.
        pointCurrentAt("0.1.0");
        QDir(root_ + "/versions/0.2.0").removeRecursively();
        auto updater = engine(settings());
        checkAndWait(*updater);
        ASSERT_TRUE(driver_.pending);
        ASSERT_TRUE(driver_.installable);

        // A complete version holds the content "other", which the release does not have, so it can
        // be told from what the engine would unpack. The incomplete one has a share folder and no
        // program.
        if (c.complete) makeVersion("0.2.0", "other");
        else ASSERT_TRUE(QDir().mkpath(root_ + "/versions/0.2.0/share"));
        pointCurrentAt("0.2.0");
        // Taken after everything is in place and before the reply, as the folder's identity that
        // the engine must keep.
        const ino_t present = inodeOf(root_ + "/versions/0.2.0");
        driver_.pending(UpdateChoice::install);
        ASSERT_TRUE(testing::waitUntil([&] { return !driver_.failures.isEmpty() || !relaunched_.isEmpty(); }));

        EXPECT_EQ(inodeOf(root_ + "/versions/0.2.0"), present);
        EXPECT_EQ(currentTarget(), root_ + "/versions/0.2.0");
        // Also shows that whatever was unpacked for this update has been removed again and did not
        // stay under a hidden name.
        EXPECT_EQ(QDir(root_ + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  (QStringList{"0.1.0", "0.2.0"}));
        if (c.complete) {
            EXPECT_TRUE(driver_.failures.isEmpty()) << driver_.failures.join("; ").toStdString();
            EXPECT_EQ(relaunched_, QStringList{root_ + "/current/bin/tessaline"});
            QFile program(root_ + "/current/bin/tessaline");
            ASSERT_TRUE(program.open(QIODevice::ReadOnly));
            // The version already there was kept, and the relaunch goes to it and not to the bytes
            // of the download.
            EXPECT_EQ(program.readAll(), "other");
        } else {
            ASSERT_EQ(driver_.failures.size(), 1);
            EXPECT_TRUE(driver_.failures.first().contains("mezitím změněna")) << driver_.failures.first().toStdString();
            EXPECT_TRUE(relaunched_.isEmpty());
            EXPECT_TRUE(QFileInfo(root_ + "/versions/0.2.0/share").isDir());
        }
    }
}

// Two copies of the program installing into one install at once: the second
// is told that another install is under way and touches nothing of the first.
TEST_F(UpdateEngineTest, OneInstallAtATime) {
    // A waiting relaunch keeps the first engine's hold on the install for as long as the test
    // needs it.
    delegate_.postpone = true;
    auto first = engine(settings());
    checkAndWait(*first);
    ASSERT_EQ(delegate_.asked, QStringList{"0.2.0"});
    const ino_t placed = inodeOf(root_ + "/versions/0.2.0");
    ASSERT_NE(placed, 0u);

    // Recorders of its own for the second engine, so that its failure does not mix with the first
    // one's records. They are declared before it and so outlive it.
    RecordingDriver otherDriver;
    RecordingDelegate otherDelegate;
    QStringList otherRelaunched;
    UpdateEngine second(settings(), &otherDelegate, &otherDriver);
    QObject::connect(&second, &UpdateEngine::relaunchRequested,
                     [&](const QString& executable) { otherRelaunched << executable; });
    second.start();
    second.checkForUpdates();
    ASSERT_TRUE(testing::waitUntil([&] { return !otherDriver.failures.isEmpty() || !otherRelaunched.isEmpty(); }));
    ASSERT_EQ(otherDriver.failures.size(), 1);
    EXPECT_EQ(otherDriver.failures.first(),
              "Aktualizaci právě instaluje jiná kopie aplikace, nic se neinstalovalo.");
    EXPECT_TRUE(otherDelegate.asked.isEmpty());
    // Same inode: the folder the first engine placed was neither replaced nor made anew by the
    // second.
    EXPECT_EQ(inodeOf(root_ + "/versions/0.2.0"), placed);
    EXPECT_TRUE(second.canCheckForUpdates());

    // The first goes on; once it has switched, another may install.
    delegate_.proceed();
    EXPECT_EQ(relaunched_, QStringList{root_ + "/current/bin/tessaline"});
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.2.0");
    // The refused attempt in between did the first one no harm: it switches to the very folder it
    // had placed.
    EXPECT_EQ(inodeOf(root_ + "/versions/0.2.0"), placed);
}

// The program is started again by its path: every folder above the install
// must be root's or the user's and written by no one else unless sticky, or
// nothing is downloaded nor installed and the text names the folder.
TEST_F(UpdateEngineTest, AFolderAboveTheInstallOthersMayWriteRefusesTheInstall) {
    struct Case {
        const char* name;
        const char* folder;  // "outer" or "inner" in <home>/outer/inner/Tessaline
        mode_t mode;
        // Tells which outcome is right. The sticky folder of the user is the one that lets the
        // install go on, since others cannot rename or remove entries in it that are not theirs.
        bool installs;
        uid_t owner = ::getuid();
    };
    std::vector<Case> cases{
        {"parent writable by its group", "inner", 0775, false},
        {"grandparent writable by all", "outer", 0777, false},
        {"grandparent writable by all, sticky", "outer", 01777, true},
    };
    if (::getuid() == 0) {
        // The sticky bit does not help against the folder's own owner, who may rename or remove
        // any entry in it. The last case therefore stays refused.
        cases.push_back({"parent of another user", "inner", 0755, false, 65534});
        cases.push_back({"parent of another user, sticky", "inner", 01777, false, 65534});
    }
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        driver_ = RecordingDriver{};
        delegate_ = RecordingDelegate{};
        relaunched_.clear();
        // Each round has its own pair of folders, case1/outer/inner, case2/outer/inner and so on,
        // and the install moves from the last pair into the next.
        const QString outer = home_.filePath(QString("case%1/outer").arg(++round));
        ASSERT_TRUE(QDir().mkpath(outer + "/inner"));
        ASSERT_TRUE(QDir().rename(root_, outer + "/inner/Tessaline"));
        root_ = outer + "/inner/Tessaline";
        // A round that installed leaves current at 0.2.0. It goes back first, and then the newer
        // version can be removed without leaving current without a target.
        pointCurrentAt("0.1.0");
        QDir(root_ + "/versions/0.2.0").removeRecursively();
        // Compared as a std::string: two character pointers would compare addresses and not the
        // words.
        const QString folder = c.folder == std::string("outer") ? outer : outer + "/inner";
        const QByteArray name = QFile::encodeName(folder);
        ASSERT_EQ(::chmod(name.constData(), c.mode), 0);
        ASSERT_EQ(::chown(name.constData(), c.owner, gid_t(-1)), 0);
        // The server counts over all rounds, and one of them does download. The others must add
        // nothing to the number found here.
        const int downloads = server_->hits("/download/tessaline-linux-x86_64.tar.gz");

        auto updater = engine(settings());
        checkAndWait(*updater);
        if (c.installs) {
            EXPECT_EQ(relaunched_.size(), 1) << driver_.failures.join("; ").toStdString();
            EXPECT_EQ(currentTarget(), root_ + "/versions/0.2.0");
        } else {
            ASSERT_EQ(driver_.failures.size(), 1);
            EXPECT_TRUE(driver_.failures.first().startsWith("Do složky "));
            // The message names the folder that is at fault and not the install, so the user knows
            // which rights to change.
            EXPECT_TRUE(driver_.failures.first().contains(folder + "\u2069 nad složkou instalace může zapisovat i někdo jiný"))
                << driver_.failures.first().toStdString();
            EXPECT_EQ(server_->hits("/download/tessaline-linux-x86_64.tar.gz"), downloads);
            expectUntouched();
        }
        // The folder goes back to its owner and mode so that the next round can move the install
        // out of it.
        ASSERT_EQ(::chown(name.constData(), ::getuid(), gid_t(-1)), 0);
        ASSERT_EQ(::chmod(name.constData(), 0755), 0);
    }
}

TEST_F(UpdateEngineTest, RemovesWhatACrashedInstallLeftBehind) {
    ASSERT_TRUE(QDir().mkpath(root_ + "/versions/.unpacking-Ab12Cd/bin"));
    ASSERT_TRUE(QFile::link(home_.path(), root_ + "/versions/.unpacking-Ab12Cd/bin/home"));
    ASSERT_TRUE(QFile::link("versions/0.1.0", root_ + "/.current-x1y2"));
    // A tree deeper than 128 folders, longer than any path can name, with a
    // link to the home at its bottom.
    {
        // Built one level at a time through folder descriptors. With 130 names of 40 characters
        // and their slashes the path comes to over 5300 bytes, more than the 4096 Linux takes in
        // one call.
        const QByteArray deep = QFile::encodeName(root_ + "/versions/.unpacking-Deep99");
        ASSERT_EQ(::mkdir(deep.constData(), 0700), 0);
        int folder = ::open(deep.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const std::string name(40, 'd');
        for (int level = 0; level < 130 && folder >= 0; ++level) {
            ASSERT_EQ(::mkdirat(folder, name.c_str(), 0700), 0);
            // The inner folder is opened before the outer one is closed, because the next level
            // can be reached only through a descriptor. If a step fails, folder becomes -1 and the
            // loop stops.
            const int inner = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            folder = inner;
        }
        ASSERT_GE(folder, 0);
        // A link at the very bottom, past the depth at which a path could still name it. It too
        // must be removed and not followed.
        ASSERT_EQ(::symlinkat(QFile::encodeName(home_.path()).constData(), folder, "home"), 0);
        // An empty folder beside the link, so the deepest level holds more than one entry to
        // remove.
        ASSERT_EQ(::mkdirat(folder, "last", 0700), 0);
        ::close(folder);
    }
    auto updater = engine(settings());
    // The leftovers are gone after a whole update; the test does not tell whether start() or the
    // install removed them.
    checkAndWait(*updater);
    ASSERT_EQ(relaunched_.size(), 1) << driver_.failures.join("; ").toStdString();
    EXPECT_EQ(QDir(root_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{".update-lock", "current", "versions"}));
    EXPECT_EQ(QDir(root_ + "/versions").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              (QStringList{"0.1.0", "0.2.0"}));
    EXPECT_TRUE(QFileInfo::exists(home_.filePath("Tessaline")));  // the link was removed, not followed
}

// A version the user skipped stays skipped however the feed writes it.
TEST_F(UpdateEngineTest, ASkippedVersionIsComparedAsAVersion) {
    struct Case {
        const char* feedVersion;
        bool offered;
    };
    // All but the last are other ways to write 0.2.0: a v in either case, a further zero part, a
    // missing zero part. 0.2.1 is a newer version and shows that the skip covers just the one.
    for (const Case& c : std::initializer_list<Case>{{"0.2.0", false}, {"v0.2.0", false}, {"0.2.0.0", false},
                                                     {"V0.2", false}, {"0.2.1", true}}) {
        SCOPED_TRACE(c.feedVersion);
        // The archive inside is still 0.2.0, which does not matter here: the answer is "later", so
        // nothing is downloaded.
        serve(release_, {.version = c.feedVersion});
        driver_ = RecordingDriver{};
        driver_.answer = UpdateChoice::later;
        const int before = server_->hits("/appcast.xml");
        UpdateEngineSettings s = settings();
        s.defaults = std::make_shared<QSettings>(home_.filePath("defaults.ini"), QSettings::IniFormat);
        // Stored in advance, as an earlier run of the program would have left it.
        s.defaults->setValue("updateSkippedVersion", "0.2.0");
        // Only a background check honours the skipped version; a check on request would show it
        // again.
        s.firstCheckDelay = std::chrono::milliseconds(0);
        auto updater = engine(s);
        updater->start();
        // For a version that must not be offered there is no event to wait for. A new request
        // together with a free engine means that the check has run and ended, and then the absence
        // of "found" says something. For the offered one the dialog is waited for as well.
        ASSERT_TRUE(testing::waitUntil([&] {
            return server_->hits("/appcast.xml") > before && updater->canCheckForUpdates() &&
                   (!c.offered || driver_.found.has_value());
        }));
        EXPECT_EQ(driver_.found.has_value(), c.offered);
        expectUntouched();
    }
}

// A server that sends a byte now and then holds neither a check nor a
// download: each ends by its deadline, or when it falls below its floor rate.
TEST_F(UpdateEngineTest, ATricklingServerEndsTheTransfer) {
    const QString download = "/download/tessaline-linux-x86_64.tar.gz";
    struct Case {
        const char* name;
        std::function<void(UpdateEngineSettings&)> arrange;
        const char* reason;
    };
    const std::vector<Case> cases{
        {"feed past its deadline",
         [&](auto& s) {
             server_->route("/appcast.xml", Route{QByteArray(4000, ' '), 200, {}, true, 20});
             s.feedDeadline = std::chrono::milliseconds(400);
             // A window of a minute keeps the floor rate out of play, so the deadline of 400 ms is
             // what ends the transfer and the message is the deadline's.
             s.rateWindow = std::chrono::minutes(1);
         },
         "zdroj aktualizací neodpověděl včas"},
        {"feed below its floor rate",
         [&](auto& s) {
             server_->route("/appcast.xml", Route{QByteArray(4000, ' '), 200, {}, true, 20});
             // At this pace the server stays below 1000 bytes a second, and a window of 300 ms is
             // enough to see it. The expected text tells this ending from the deadline's.
             s.feedFloorRate = 1000;
             s.rateWindow = std::chrono::milliseconds(300);
         },
         "zdroj aktualizací odpovídá příliš pomalu"},
        {"download past its deadline",
         [&](auto& s) {
             server_->route(download, Route{release_, 200, {}, true, 20});
             s.downloadDeadline = std::chrono::milliseconds(400);
             // Far more than this server reaches, but judged over a window of a minute. The 400 ms
             // deadline comes first, and the expected text is the one about time and not about
             // speed.
             s.downloadFloorRate = 1'000'000'000;
             s.rateWindow = std::chrono::minutes(1);
         },
         "server ji neposlal včas"},
        {"download below its floor rate",
         [&](auto& s) {
             server_->route(download, Route{release_, 200, {}, true, 20});
             s.downloadFloorRate = 1000;
             s.rateWindow = std::chrono::milliseconds(300);
         },
         "server ji posílá příliš pomalu"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores both routes: the cases replace now the feed and now the download with a slow
        // one, and the next case needs the other to be quick again.
        serve(release_);
        driver_ = RecordingDriver{};
        delegate_ = RecordingDelegate{};
        UpdateEngineSettings s = settings();
        c.arrange(s);
        auto updater = engine(s);
        checkAndWait(*updater);
        ASSERT_EQ(driver_.failures.size(), 1) << driver_.calls.join(", ").toStdString();
        EXPECT_TRUE(driver_.failures.first().contains(QString::fromUtf8(c.reason))) << driver_.failures.first().toStdString();
        EXPECT_TRUE(updater->canCheckForUpdates());
        expectUntouched();
    }
}

// The disk work of an install holds up neither the tray nor the dialogs:
// while the main thread is held in the dialog that says the signature holds,
// the leftovers of earlier attempts go and the new version is unpacked and
// placed.
TEST_F(UpdateEngineTest, TheInstallsDiskWorkRunsWhileTheMainThreadIsBusy) {
    const QString leftover = root_ + "/versions/.unpacking-Big123";
    // A thousand files in ten folders, so that removing the leftover is real work and not a single
    // call.
    for (int folder = 0; folder < 10; ++folder) {
        const QString inner = leftover + QString("/share/%1").arg(folder);
        ASSERT_TRUE(QDir().mkpath(inner));
        for (int file = 0; file < 100; ++file) {
            QFile made(inner + QString("/%1.js").arg(file));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
    }
    const QString program = root_ + "/versions/0.2.0/bin/tessaline";
    bool doneMeanwhile = false;
    driver_.onInstalling = [&] {
        // No event is handled here: only another thread can do the work.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            // Both halves are needed: the leftover has gone and the new program stands at its
            // final place, all while this callback keeps the main thread.
            if (!QFileInfo::exists(leftover) && QFileInfo(program).isFile()) {
                doneMeanwhile = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };
    auto updater = engine(settings());
    checkAndWait(*updater);
    // The update could succeed even if its disk work had waited for the main thread, just after
    // the 60 seconds had run out. This flag is what tells the two apart.
    EXPECT_TRUE(doneMeanwhile);
    ASSERT_EQ(relaunched_.size(), 1) << driver_.failures.join("; ").toStdString();
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.2.0");
}

// The signature of a large download is checked while the main thread goes on
// handling events: a timer there sees the download mapped for the check.
TEST_F(UpdateEngineTest, TheSignatureIsCheckedWhileTheMainThreadGoesOn) {
    // 16 MiB take long enough to check for the timer to see it. The bytes are no archive and need
    // not be one: the signature is of something else, so the update ends before unpacking.
    serve(QByteArray(16 << 20, 'x'), {.signature = key_.sign("something else")});
    bool seenMapped = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        QFile maps("/proc/self/maps");
        if (maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/tessaline-linux-x86_64.tar.gz")) seenMapped = true;
    });
    // An interval of 0 fires each time the event loop has no other events to handle. Were the
    // signature checked on the main thread, the timer would be held up for as long as the file is
    // mapped and would never see it.
    look.start(0);
    auto updater = engine(settings());
    checkAndWait(*updater);
    look.stop();
    ASSERT_EQ(driver_.failures.size(), 1);
    EXPECT_TRUE(driver_.failures.first().contains("Podpis")) << driver_.failures.first().toStdString();
    EXPECT_TRUE(seenMapped);
    expectUntouched();
}

// A large release downloads without holding up the main thread, and
// quitting right after it arrived does not wait for its signature check:
// a 5 ms timer there is never late by much while the release arrives and is
// written; the engine then goes while the test holds the check, and the
// check ends by itself once let go. The server runs on a thread of its own.
TEST_F(UpdateEngineTest, ALargeDownloadHoldsUpNeitherTheMainThreadNorQuitting) {
    // Served from the main thread, the sending of 96 MiB would count as time in which that thread
    // stood still.
    testing::HttpsServerThread server(*identity_);
    // Correctly signed by the feed's defaults, so the download passes all limits, but no archive.
    // That never matters, as the engine is gone before any unpacking.
    const QByteArray archive(96 << 20, 'x');
    // Holds the check before it reads the download until the test lets it
    // go, or for at most 10 s should quitting wait for it.
    struct Gate {
        std::mutex mutex;
        std::condition_variable opened;
        bool open = false;
        // Read by the main thread in its wait without taking the mutex, hence atomic.
        std::atomic<bool> reached{false};
        void letGo() {
            {
                // The flag changes under the mutex: otherwise the change could fall between the
                // waiter's look at it and its going to sleep, and the wake-up would be lost.
                const std::lock_guard lock(mutex);
                open = true;
            }
            opened.notify_all();
        }
    };
    // Shared, because the check goes on after the engine and perhaps this function have gone; the
    // hook keeps its own hold on the gate.
    auto gate = std::make_shared<Gate>();
    UpdateEngineSettings s = serveOnItsOwnThread(server, archive, {});
    s.beforeSignatureCheck = [gate] {
        gate->reached = true;
        std::unique_lock lock(gate->mutex);
        // Waits on the flag and not on the wake-up alone, so letting go before the check arrives
        // here works as well.
        gate->opened.wait_for(lock, std::chrono::seconds(10), [&] { return gate->open; });
    };
    // Opens the gate also when an ASSERT leaves the test early, so a held check is not left
    // waiting. Opening it twice does no harm.
    const auto letGo = qScopeGuard([gate] { gate->letGo(); });
    auto updater = engine(s);
    qint64 longest = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    // restart() returns the time since the last tick and begins the next span, so longest ends up
    // as the widest gap between two ticks. A blocked event loop shows as one long gap.
    QObject::connect(&tick, &QTimer::timeout, [&] { longest = std::max(longest, sinceTick.restart()); });
    updater->start();
    updater->checkForUpdates();
    // Started before the first tick, which would otherwise measure from a timer that has no start.
    sinceTick.start();
    tick.start(5);
    // Ends when the check has reached the gate, which means that the whole download has arrived
    // and is written.
    ASSERT_TRUE(testing::waitUntil([&] { return gate->reached || !driver_.failures.isEmpty(); }, 180));
    tick.stop();
    ASSERT_TRUE(driver_.failures.isEmpty()) << driver_.failures.join("; ").toStdString();
    EXPECT_EQ(driver_.lastProgress, (std::pair<qint64, qint64>(archive.size(), archive.size())));
    EXPECT_LT(longest, 400) << "the main thread stood still this long (ms)";  // generous: the machine may be busy

    QElapsedTimer quitting;
    quitting.start();
    updater.reset();
    const qint64 waited = quitting.elapsed();
    // The gate holds the check for up to 10 s and nobody opens it in this span. An engine that
    // waited for the check could not be gone in less than 5 s.
    EXPECT_LT(waited, 5000) << "quitting waited for the signature check";  // the check is held 10 s
    gate->letGo();
    // The check reads the download and ends on its own; its result reaches no one.
    EXPECT_TRUE(testing::waitUntil([] { return !downloadOpen(); }, 120));
    // The condition is never true: this just runs the event loop for another 0.2 s, so a result
    // sent to the main thread after all would arrive and be recorded.
    testing::waitUntil([] { return false; }, 0.2);
    EXPECT_FALSE(driver_.calls.contains("installing"));
    EXPECT_TRUE(driver_.failures.isEmpty());
    expectUntouched();
}

// Quitting while a large release is being unpacked stops the unpacking at
// once; what it made is left for the next update to remove.
TEST_F(UpdateEngineTest, QuittingStopsAnUnpackingInProgress) {
    // 0.2.0/bin/tessaline, then 0.2.0/big: 1.5 GiB of zeros, compressed as
    // one gzip member per MiB.
    constexpr long long mebibyte = 1 << 20;
    // A multiple of 512, so the tar needs no padding after the big file.
    constexpr long long bigSize = 1536 * mebibyte;
    // A tar is made of blocks of 512 bytes: the 3 bytes of "new" are filled up with 509 zeros. The
    // header of big promises 1.5 GiB, and the content follows as separate gzip members.
    const QByteArray tar = testing::tarHeader({"0.2.0/", '5', {}, {}, 0755}, 0) +
                           testing::tarHeader({"0.2.0/bin/tessaline", '0', {}, {}, 0755}, 3) + QByteArray("new") +
                           QByteArray(509, '\0') + testing::tarHeader({"0.2.0/big", '0'}, bigSize);
    QByteArray archive = testing::gzip(tar);
    // Compressed once and appended 1536 times. Gzip members placed one after the other unpack as
    // one stream, so the big file never has to exist in memory.
    const QByteArray zeros = testing::gzip(QByteArray(mebibyte, '\0'));
    for (long long i = 0; i < bigSize / mebibyte; ++i) archive += zeros;
    // Two blocks of zeros mark the end of a tar.
    archive += testing::gzip(QByteArray(1024, '\0'));
    serve(archive);

    auto updater = engine(settings());
    updater->start();
    updater->checkForUpdates();
    // The big file, kept open to see how far the unpacking got.
    int big = -1;
    ASSERT_TRUE(testing::waitUntil([&] {
        // The name of the unpacking folder is not known beforehand, so each one found is tried
        // until big can be opened. A failure ends the wait as well, and the ASSERT that follows
        // then prints its text.
        for (const QString& staging : QDir(root_ + "/versions").entryList({".unpacking-*"}, QDir::Dirs | QDir::Hidden)) {
            big = ::open(QFile::encodeName(root_ + "/versions/" + staging + "/big").constData(), O_RDONLY | O_CLOEXEC);
            if (big >= 0) return true;
        }
        return !driver_.failures.isEmpty();
    }));
    ASSERT_GE(big, 0) << driver_.failures.join("; ").toStdString();

    QElapsedTimer quitting;
    quitting.start();
    updater.reset();
    // Read before the file is examined, so it covers the engine's destruction and nothing else.
    const qint64 waited = quitting.elapsed();
    struct stat info {};
    // Asked through the descriptor, which leads to the same file whatever has happened to its
    // name. The link count then tells whether the name is still there.
    ASSERT_EQ(::fstat(big, &info), 0);
    ::close(big);
    // A full size would mean that the engine had waited for the unpacking to finish, or that it
    // was done before the test could quit.
    EXPECT_LT(info.st_size, bigSize);  // stopped part way
    EXPECT_EQ(info.st_nlink, 1u);      // and left, under a name the next update removes
    EXPECT_LT(waited, 5000);           // generous: the machine may be busy
    EXPECT_EQ(currentTarget(), root_ + "/versions/0.1.0");
    EXPECT_EQ(QDir(root_ + "/versions").entryList({".unpacking-*"}, QDir::Dirs | QDir::Hidden).size(), 1);
    EXPECT_TRUE(relaunched_.isEmpty());
}

// The release signer signs only an archive the engine would install as the
// version it is given.
TEST_F(UpdateEngineTest, TheSignerRefusesAnArchiveOfAnotherVersionAndVersionsTheEngineDrops) {
    const QString privateKey = home_.filePath("release-key.pem");
    QProcess keygen;
    keygen.start(TESSA_UPDATE_SIGNER, {"keygen", privateKey});
    ASSERT_TRUE(keygen.waitForFinished(30000));
    ASSERT_EQ(keygen.exitCode(), 0);
    // Writes the bytes to a file of that name in home_ and returns its path. The file is closed on
    // return, so the signer reads all of it.
    auto written = [&](const QString& name, const QByteArray& bytes) {
        const QString path = home_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };
    const QString tarball = written("tessaline-linux-x86_64.tar.gz", release_);
    // Has the right folder and a program; the link that leads out of the folder is the one thing
    // to refuse.
    const QString hostile = written("hostile.tar.gz", testing::gzip(testing::tarOf({
                                                          {"0.2.0/", '5'},
                                                          {"0.2.0/bin/tessaline", '0', "x", {}, 0755},
                                                          {"0.2.0/up", '2', {}, "../../.."},
                                                      })));
    // Versions the engine drops, each in an archive whose folder is named by it.
    const QString nineParts = "1.2.3.4.5.6.7.8.9";
    // "1." and 63 zeros make 65 characters, one over the limit, in just two parts. The other
    // string has nine parts and is short, so each breaks a single rule.
    const QString long65 = "1." + QString(63, '0');
    // The folder inside is named like the version, so these archives are not refused for a
    // mismatch but for the form of the version.
    const QString ninePartsArchive = written("nine.tar.gz", releaseArchive("x", nineParts));
    const QString long65Archive = written("long.tar.gz", releaseArchive("x", long65));
    struct Case {
        const char* name;
        QString archive;
        QString version;
        int status;
    };
    for (const Case& c : std::initializer_list<Case>{
             {"its own version", tarball, "0.2.0", 0},
             {"another version", tarball, "9.9.9", 1},
             {"the version with a v", tarball, "v0.2.0", 1},
             {"more than 8 parts", ninePartsArchive, nineParts, 1},
             {"more than 64 characters", long65Archive, long65, 1},
             {"an archive the engine refuses", hostile, "0.2.0", 1},
         }) {
        SCOPED_TRACE(c.name);
        QProcess signer;
        // The address is https in all cases and so never the reason for a refusal.
        signer.start(TESSA_UPDATE_SIGNER, {"sign", privateKey, c.archive, c.version, server_->url("/x.tar.gz")});
        ASSERT_TRUE(signer.waitForFinished(30000));
        EXPECT_EQ(signer.exitCode(), c.status) << signer.readAllStandardError().toStdString();
        // A refused archive must yield no item at all: whoever writes the output into a feed would
        // otherwise publish something the engine refuses.
        EXPECT_EQ(signer.readAllStandardOutput().isEmpty(), c.status != 0);
    }
}

// The signer reads the tarball once and signs the very bytes it checked: a
// tarball given as a pipe (`<(…)`) is signed as it was read.
TEST_F(UpdateEngineTest, TheSignerSignsTheBytesItChecked) {
    const QString privateKey = home_.filePath("release-key.pem");
    QProcess keygen;
    keygen.start(TESSA_UPDATE_SIGNER, {"keygen", privateKey});
    ASSERT_TRUE(keygen.waitForFinished(30000));
    ASSERT_EQ(keygen.exitCode(), 0);
    // A pipe gives its bytes once and cannot be rewound. A signer that opened the tarball a second
    // time for signing would find nothing there to read.
    const QByteArray fifo = QFile::encodeName(home_.filePath("release.pipe"));
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

    // Writes the release once, as soon as the signer opens the pipe.
    std::atomic<bool> signerEnded = false;
    std::thread writer([&] {
        for (;;) {
            // Without a reader, opening a pipe for writing would block. With O_NONBLOCK it fails
            // at once, so the thread can try again every 5 ms and still notice that the signer has
            // ended.
            const int fd = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            // The reader is there now, so the descriptor goes back to blocking writes: the release
            // may be larger than the pipe holds, and a full pipe should wait and not fail.
            if (fd >= 0) {
                ::fcntl(fd, F_SETFL, 0);
                // A write may take only part of the bytes, so the position moves by what was
                // taken. An error ends the writing, and the signer then sees a shorter archive.
                for (qsizetype at = 0; at < release_.size();) {
                    const ssize_t done = ::write(fd, release_.constData() + at, size_t(release_.size() - at));
                    if (done <= 0) break;
                    at += done;
                }
                ::close(fd);
                return;
            }
            if (signerEnded) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QProcess signer;
    signer.start(TESSA_UPDATE_SIGNER,
                 {"sign", privateKey, QFile::decodeName(fifo), "0.2.0", server_->url("/x.tar.gz")});
    const bool finished = signer.waitForFinished(10000);
    // A signer that waits for a second round of bytes would never end; it is stopped so that the
    // test can fail in order.
    if (!finished) signer.kill();
    signer.waitForFinished();
    // Set before join(), or a writer whose pipe was never opened would try for ever. The ASSERT
    // comes only after the join, because destroying a std::thread that has not been joined ends
    // the program.
    signerEnded = true;
    writer.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(signer.exitCode(), 0) << signer.readAllStandardError().toStdString();
    // A pipe has no size that could be looked up, so the right length in the item can only come
    // from counting the bytes read.
    EXPECT_TRUE(signer.readAllStandardOutput().contains("length=\"" + QByteArray::number(release_.size()) + "\""));
}

TEST_F(UpdateEngineTest, DownloadLinkIsTheFeedFolderWithTheLinuxDownload) {
    // The last component and the query both go: .../tessaline/appcast.xml?x=1 becomes
    // .../tessaline/ with the name of the Linux download.
    EXPECT_EQ(UpdateEngine::downloadLinkFor(QUrl("https://example.org/tessaline/appcast.xml?x=1")),
              QUrl("https://example.org/tessaline/tessaline-linux-x86_64.tar.gz"));
    // An address without any path counts as the root folder, so the link still gets its slash.
    EXPECT_EQ(UpdateEngine::downloadLinkFor(QUrl("https://example.org")),
              QUrl("https://example.org/tessaline-linux-x86_64.tar.gz"));
    // An escaped "/" belongs to its folder's name: only the last component as written goes.
    EXPECT_EQ(UpdateEngine::downloadLinkFor(QUrl("https://example.org/a%2Fb/appcast.xml", QUrl::StrictMode))
                  .toString(QUrl::FullyEncoded),
              "https://example.org/a%2Fb/tessaline-linux-x86_64.tar.gz");
    // Here the escaped slash is in the last component: "a%2Fappcast.xml" is one name and goes as a
    // whole, leaving /dir/.
    EXPECT_EQ(UpdateEngine::downloadLinkFor(QUrl("https://example.org/dir/a%2Fappcast.xml", QUrl::StrictMode))
                  .toString(QUrl::FullyEncoded),
              "https://example.org/dir/tessaline-linux-x86_64.tar.gz");
    // No feed gives no link, and not a bare file name.
    EXPECT_TRUE(UpdateEngine::downloadLinkFor(QUrl()).isEmpty());
}

} // namespace
} // namespace tessaline
