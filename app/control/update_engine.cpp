#include "control/update_engine.h"

#include "control/appcast.h"
#include "control/update_archive.h"
#include "control/update_install.h"
#include "core/isolated_text.h"
#include "core/update_feed.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QElapsedTimer>
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TESSA_UPDATE_PUBLIC_KEY
#define TESSA_UPDATE_PUBLIC_KEY ""
#endif
#ifndef TESSA_APP_VERSION
#define TESSA_APP_VERSION "0"
#endif

namespace tessaline {

namespace {

const QString downloadName = QStringLiteral("tessaline-linux-x86_64.tar.gz");
const QString skippedVersionKey = QStringLiteral("updateSkippedVersion");
constexpr int maxRedirects = 5;
constexpr int transferTimeoutMs = 60'000;
// What a reply may hold before the network stops reading for it, and what
// the main thread takes of it at a time.
constexpr qint64 replyBufferBytes = 1 << 20;
// Downloaded bytes handed to the disk worker and not written yet: above
// this, nothing more is read until the worker catches up.
constexpr qint64 unwrittenLimit = 4 << 20;

// A signature check runs on a thread of its own that nobody waits for, so
// that quitting never waits for one: at exit such a thread may still be
// inside libcrypto, which must then not tear itself down under it. Asked
// before main(), ahead of anything else that initialises OpenSSL.
[[maybe_unused]] const bool openSslStaysAtExit = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;

// What the feed request and the download say when they fail.
struct TransferTexts {
    QString failed;          // "%1": the network stack's reason
    QString status;          // "%1": the HTTP status
    QString tooManyRedirects;
    QString redirectNowhere;  // a redirect that names no address
    QString late;
    QString slow;
};

// What a transfer does with the final answer (not with redirects); each step
// may end the update by failing it.
struct Transfer {
    QString redirectRefused;
    const TransferTexts* texts = nullptr;
    std::function<void(QNetworkReply*)> accepted;       // its headers arrived
    std::function<void(const QByteArray&)> received;    // a part of its body
    std::function<void()> finished;                     // all of it arrived
    std::function<bool()> ready;                        // takes more now (none: always)
    // Over HTTP/2 the network takes every data frame whatever the reply's
    // read buffer size, so a transfer read in bounded parts stays on HTTP/1.1.
    bool http2 = true;
};

const TransferTexts& feedTexts() {
    static const TransferTexts texts{
        QStringLiteral("Aktualizace se nepodařilo zkontrolovat: %1"),
        QStringLiteral("Aktualizace se nepodařilo zkontrolovat: zdroj aktualizací odpověděl stavem HTTP %1."),
        QStringLiteral("Aktualizace se nepodařilo zkontrolovat: zdroj aktualizací přesměrovává příliš mnohokrát."),
        QStringLiteral("Aktualizace se nepodařilo zkontrolovat: zdroj aktualizací přesměrovává, ale neuvádí kam."),
        QStringLiteral("Aktualizace se nepodařilo zkontrolovat: zdroj aktualizací neodpověděl včas."),
        QStringLiteral("Aktualizace se nepodařilo zkontrolovat: zdroj aktualizací odpovídá příliš pomalu."),
    };
    return texts;
}

const TransferTexts& downloadTexts() {
    static const TransferTexts texts{
        QStringLiteral("Aktualizaci se nepodařilo stáhnout: %1"),
        QStringLiteral("Aktualizaci se nepodařilo stáhnout: server odpověděl stavem HTTP %1."),
        QStringLiteral("Aktualizaci se nepodařilo stáhnout: adresa ke stažení přesměrovává příliš mnohokrát."),
        QStringLiteral("Aktualizaci se nepodařilo stáhnout: adresa ke stažení přesměrovává, ale neuvádí kam."),
        QStringLiteral("Aktualizaci se nepodařilo stáhnout: server ji neposlal včas."),
        QStringLiteral("Aktualizaci se nepodařilo stáhnout: server ji posílá příliš pomalu."),
    };
    return texts;
}

enum class Phase {
    stopped,
    idle,
    checking,
    awaitingChoice,
    downloading,
    verifying,
    installing,
    waitingForRelaunch,
    relaunching
};

// A reason from the network stack, isolated inside our own text.
QString isolated(const QString& text) {
    return QString::fromStdString(tessaline::isolated(text.left(300).toStdString()));
}

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Whether `signature` is the Ed25519 signature of the open file's bytes by `key`.
bool signatureHolds(int file, const QByteArray& signature, const QByteArray& key) {
    if (signature.size() != 64 || key.size() != 32) return false;
    struct stat info {};
    if (::fstat(file, &info) != 0) return false;
    const size_t size = size_t(info.st_size);
    void* mapped = size > 0 ? ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0) : nullptr;
    if (mapped == MAP_FAILED) return false;
    EVP_PKEY* publicKey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                      reinterpret_cast<const unsigned char*>(key.constData()), 32);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    static const unsigned char empty = 0;
    const auto* data = mapped ? static_cast<const unsigned char*>(mapped) : &empty;
    const bool holds = publicKey && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, publicKey) == 1 &&
                       EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                                        data, size) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(publicKey);
    if (mapped) ::munmap(mapped, size);
    return holds;
}

// The thread of the updater's disk work (checking a download, removing
// trees, unpacking): one job after another, each handing its result back to
// the engine on the main thread. Dropping it stops the job that runs (at its
// next file or block) and drops those not started.
class DiskWorker {
public:
    explicit DiskWorker(QObject* receiver) : receiver_(receiver) {
        thread_.setObjectName(QStringLiteral("tessaline-update"));
        context_ = new QObject;
        context_->moveToThread(&thread_);
        QObject::connect(&thread_, &QThread::finished, context_, &QObject::deleteLater);
    }
    ~DiskWorker() {
        stop_.request_stop();
        thread_.quit();
        thread_.wait();
        if (!thread_.isFinished()) delete context_;  // never started
    }
    DiskWorker(const DiskWorker&) = delete;
    DiskWorker& operator=(const DiskWorker&) = delete;

    // Runs `work(stop)` on the thread, then `done(result)` on the receiver's
    // thread; `done` never runs once the receiver is gone.
    template <class Work, class Done> void run(Work work, Done done) {
        if (!thread_.isRunning()) thread_.start();
        auto job = std::make_shared<Work>(std::move(work));
        auto then = std::make_shared<Done>(std::move(done));
        QMetaObject::invokeMethod(
            context_,
            [job, then, receiver = receiver_, stop = stop_.get_token()] {
                auto result = std::make_shared<decltype((*job)(stop))>((*job)(stop));
                QMetaObject::invokeMethod(receiver, [then, result] { (*then)(std::move(*result)); },
                                          Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

private:
    QObject* receiver_;
    QThread thread_;
    QObject* context_ = nullptr;
    std::stop_source stop_;
};

// Where a signature check running on its own thread hands its result: to
// the engine while it exists; the engine closes the mailbox when it goes,
// and a result that comes later is dropped.
struct Mailbox {
    std::mutex mutex;
    QObject* receiver = nullptr;

    template <class Done> void post(Done done) {
        const std::lock_guard lock(mutex);
        if (receiver) QMetaObject::invokeMethod(receiver, std::move(done), Qt::QueuedConnection);
    }
    void close() {
        const std::lock_guard lock(mutex);
        receiver = nullptr;
    }
};

// The downloaded file, written by the disk worker through its descriptor.
struct DownloadFile {
    std::unique_ptr<QTemporaryDir> folder;  // 0700, removed with it
    std::shared_ptr<FileDescriptor> file;
};

// Writes all of `bytes` at the file's end; the reason when it could not.
std::optional<QString> appendAll(int file, const QByteArray& bytes) {
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(file, bytes.constData() + written, size_t(bytes.size() - written));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return QString::fromLocal8Bit(std::strerror(put < 0 ? errno : ENOSPC));
        written += put;
    }
    return std::nullopt;
}

// What the worker made of a verified download.
struct InstallJob {
    UpdateInstall::Layout layout;
    QString version;
    std::optional<QString> refusal;
    std::optional<UpdateInstall::Placement> placement;
};

} // namespace

UpdateEngineSettings UpdateEngineSettings::forThisBuild(const QString& executablePath) {
    UpdateEngineSettings settings;
    if (auto feed = UpdateFeed::url()) settings.feed = QUrl(QString::fromStdString(*feed));
    settings.publicKey = QByteArray::fromBase64(QByteArrayLiteral(TESSA_UPDATE_PUBLIC_KEY).trimmed());
    settings.currentVersion = QStringLiteral(TESSA_APP_VERSION);
    settings.executablePath = executablePath;
    return settings;
}

struct UpdateEngine::State {
    UpdateEngine* engine = nullptr;
    UpdateEngineSettings settings;
    UpdateEngineDelegate* delegate = nullptr;
    UpdateUserDriver* driver = nullptr;

    QNetworkAccessManager* network = nullptr;
    QTimer* timer = nullptr;
    Phase phase = Phase::stopped;
    bool lastCanCheck = false;
    bool userInitiated = false;
    // Bumped whenever an update ends, so that late replies of dialogs and of
    // the delegate are ignored.
    quint64 generation = 0;

    QPointer<QNetworkReply> reply;
    // The running transfer's overall deadline and its floor rate: at least
    // `floorRate` bytes a second over each window while it runs.
    QTimer* deadline = nullptr;
    QTimer* rateCheck = nullptr;
    qint64 windowBytes = 0;
    qint64 floorRate = 0;
    // Time the transfer did not read because the disk worker was behind: it
    // does not count against the floor rate.
    qint64 pausedMs = 0;
    QElapsedTimer pausedSince;  // valid while reading is paused
    const TransferTexts* texts = nullptr;
    Transfer transfer;

    std::unique_ptr<DiskWorker> worker;
    // The install held (UpdateInstall::claim) by the update in progress, from
    // the choice to install to its switch or end, and by the removal at start.
    FileDescriptor installLock;
    bool removingLeftovers = false;  // at start, on the worker
    // The job unpacking and placing the version, until its result is taken.
    std::shared_ptr<InstallJob> installing;
    QByteArray feedBody;
    std::shared_ptr<DownloadFile> download;
    qint64 received = 0;
    qint64 unwritten = 0;  // handed to the worker, not written yet
    // Signature checks hand their results here.
    std::shared_ptr<Mailbox> mailbox = std::make_shared<Mailbox>();
    bool closing = false;  // the engine is going: nothing more goes to the worker
    std::optional<UpdateItem> item;
    std::optional<UpdateInstall::Layout> layout;
    std::optional<UpdateInstall::Identity> placed;  // the version folder unpacked, once renamed into place
    bool placedKept = false;  // it was there already (`current` pointed to it): never removed
    QString skippedVersion;

    bool canCheck() const { return phase == Phase::idle; }

    void setPhase(Phase next) {
        phase = next;
        const bool can = canCheck();
        if (can != lastCanCheck) {
            lastCanCheck = can;
            emit engine->canCheckForUpdatesChanged(can);
        }
    }

    QNetworkRequest request(const QUrl& url) const {
        QNetworkRequest request(url);
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        if (!settings.extraCaCertificates.isEmpty()) ssl.addCaCertificates(settings.extraCaCertificates);
        ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
        request.setSslConfiguration(ssl);
        // Redirects are followed by the engine itself (https only, a few).
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(transferTimeoutMs);
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          QStringLiteral("Tessaline/%1").arg(settings.currentVersion));
        return request;
    }

    // Starts a transfer that must end within `within` and keep `rate`
    // bytes a second, following https redirects.
    void startTransfer(const QUrl& url, Transfer next, std::chrono::milliseconds within, qint64 rate) {
        transfer = std::move(next);
        texts = transfer.texts;
        windowBytes = 0;
        pausedMs = 0;
        pausedSince.invalidate();
        floorRate = rate;
        deadline->start(within);
        if (floorRate > 0) rateCheck->start(settings.rateWindow);
        follow(url, 0);
    }

    static QUrl redirectTarget(QNetworkReply* answer) {
        return answer->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    }

    // A redirect: an answer 3xx with an address, and 301, 302, 303, 307 and
    // 308 even without one.
    static bool isRedirect(QNetworkReply* answer) {
        const int status = answer->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 300 || status >= 400) return false;
        return !redirectTarget(answer).isEmpty() || status == 301 || status == 302 || status == 303 || status == 307 ||
               status == 308;
    }

    void dropReply() {
        if (QNetworkReply* running = reply.data()) {
            reply = nullptr;
            running->disconnect(engine);
            running->deleteLater();
        }
    }

    // Takes what the reply holds, a bounded part at a time, while the
    // transfer takes more.
    void pump() {
        QNetworkReply* running = reply.data();
        while (running && reply == running) {
            if (transfer.ready && !transfer.ready()) {
                if (!pausedSince.isValid()) pausedSince.start();
                return;
            }
            if (pausedSince.isValid()) {
                pausedMs += pausedSince.elapsed();
                pausedSince.invalidate();
            }
            const QByteArray chunk = running->read(replyBufferBytes);
            if (chunk.isEmpty()) return;
            arrived(chunk.size());
            if (!isRedirect(running)) transfer.received(chunk);  // a redirect's own body is dropped
        }
    }

    void follow(const QUrl& url, int redirects) {
        QNetworkRequest asked = request(url);
        if (!transfer.http2) asked.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        QNetworkReply* started = network->get(asked);
        reply = started;
        // The network reads no further ahead than this while the body waits here.
        started->setReadBufferSize(replyBufferBytes);
        QObject::connect(started, &QNetworkReply::metaDataChanged, engine, [this, started] {
            if (reply != started || isRedirect(started)) return;
            transfer.accepted(started);
        });
        QObject::connect(started, &QNetworkReply::readyRead, engine, [this, started] {
            if (reply == started) pump();
        });
        QObject::connect(started, &QNetworkReply::finished, engine, [this, started, redirects] {
            if (reply != started) return;
            if (isRedirect(started)) {
                const QUrl target = redirectTarget(started);
                const QUrl to = started->url().resolved(target);
                dropReply();
                if (target.isEmpty()) fail(texts->redirectNowhere);
                else if (!isHttps(to)) fail(transfer.redirectRefused);
                else if (redirects >= maxRedirects) fail(texts->tooManyRedirects);
                else follow(to, redirects + 1);
                return;
            }
            if (auto refusal = replyRefusal(started)) {
                fail(*refusal);
                return;
            }
            const QByteArray rest = started->readAll();
            arrived(rest.size());
            if (!rest.isEmpty()) transfer.received(rest);
            if (reply != started) return;  // refused on the way
            dropReply();
            deadline->stop();
            rateCheck->stop();
            transfer.finished();
        });
    }

    // Counts the bytes of the running transfer for its floor rate.
    void arrived(qint64 bytes) { windowBytes += bytes; }

    void windowEnded() {
        if (!reply) return;
        // Only the time spent reading counts: a wait for the disk worker
        // (writing behind a removal, say) is no fault of the network.
        qint64 paused = pausedMs;
        if (pausedSince.isValid()) paused += pausedSince.restart();
        pausedMs = 0;
        const qint64 readingMs = std::max<qint64>(0, qint64(settings.rateWindow.count()) - paused);
        if (double(windowBytes) < double(floorRate) * double(readingMs) / 1000.0) {
            fail(texts->slow);
            return;
        }
        windowBytes = 0;
    }

    // A refusal of the finished reply by its HTTP status or network error.
    std::optional<QString> replyRefusal(QNetworkReply* finished) const {
        const QVariant status = finished->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) return texts->status.arg(status.toInt());
        if (finished->error() != QNetworkReply::NoError) return texts->failed.arg(isolated(finished->errorString()));
        return std::nullopt;
    }

    void stopTransfer() {
        deadline->stop();
        rateCheck->stop();
        if (QNetworkReply* running = reply.data()) {
            reply = nullptr;
            running->disconnect(engine);
            running->abort();
            running->deleteLater();
        }
        discardDownload();
        feedBody.clear();
        received = 0;
        unwritten = 0;
    }

    // The downloaded file and its folder go on the worker, after the writes
    // queued there; removing a large file takes time. While the engine goes,
    // they go at once.
    void discardDownload() {
        auto gone = std::exchange(download, nullptr);
        if (!gone || closing) return;
        onWorker([gone = std::move(gone)](std::stop_token) mutable {
                     gone.reset();
                     return true;
                 },
                 [](bool) {});
    }

    // Runs `work(stop)` on the disk worker; `done(result)` comes back here.
    template <class Work, class Done> void onWorker(Work work, Done done) {
        if (!worker) worker = std::make_unique<DiskWorker>(engine);
        worker->run(std::move(work), std::move(done));
    }

    // Removes versions/<name> on the worker, where it holds nothing up.
    void removeInBackground(const QString& name, std::optional<UpdateInstall::Identity> only = std::nullopt) {
        if (!layout) return;
        onWorker([layout = *layout, name, only](std::stop_token stop) {
                     UpdateInstall::removeVersionFolder(layout, name, only, stop);
                     return true;
                 },
                 [](bool) {});
    }

    // Lets the install go, unless the removal at start still works in it.
    void releaseInstall() {
        if (!removingLeftovers) installLock.reset();
    }

    // What earlier runs left in the install (an unpacking stopped part way, a
    // version set aside at quit) goes at start, on the worker, holding the
    // install; nothing goes while another copy of the program installs.
    void removeLeftovers() {
        const auto found = UpdateInstall::find(settings.executablePath);
        if (!found) return;
        installLock = UpdateInstall::claim(*found, nullptr);
        if (!installLock.valid()) return;
        removingLeftovers = true;
        onWorker([layout = *found](std::stop_token stop) {
                     if (!UpdateInstall::recheck(layout)) UpdateInstall::removeLeftovers(layout, stop);
                     return true;
                 },
                 [this](bool) {
                     removingLeftovers = false;
                     // An update that chose to install meanwhile keeps it.
                     if (phase < Phase::downloading || phase > Phase::waitingForRelaunch) installLock.reset();
                 });
    }

    // The version placed for a relaunch that will not come: set aside at
    // once (one rename, while the install is still held), removed on the
    // worker, or at the next start should the program end first.
    void dropPlaced(bool remove) {
        if (placed && layout && item && !placedKept) {
            if (auto aside = UpdateInstall::setAside(*layout, item->version, placed); aside && remove)
                removeInBackground(*aside);
        }
        placed.reset();
        placedKept = false;
    }

    // Ends the update in progress without installing anything.
    void fail(const QString& message) {
        // A background check speaks up only once it found a release.
        const bool visible = userInitiated || phase > Phase::checking || item.has_value();
        stopTransfer();
        dropPlaced(true);
        releaseInstall();
        item.reset();
        ++generation;
        qWarning("Update failed: %s", qUtf8Printable(message));
        if (visible && driver) driver->showFailure(message);
        setPhase(Phase::idle);
        if (delegate) delegate->didAbort(message);
    }

    void endQuietly() {
        stopTransfer();
        releaseInstall();
        item.reset();
        ++generation;
        setPhase(Phase::idle);
    }

    // Checking: read the feed.

    void check(bool byUser) {
        if (!canCheck()) return;
        userInitiated = byUser;
        setPhase(Phase::checking);
        feedBody.clear();
        if (!isHttps(settings.feed)) {
            fail(QStringLiteral("Zdroj aktualizací nepoužívá https."));
            return;
        }
        if (settings.publicKey.size() != 32) {
            fail(QStringLiteral("Aplikace nemá klíč k ověření aktualizací."));
            return;
        }
        const QString tooBig = QStringLiteral("Zdroj aktualizací je příliš velký.");
        Transfer feed;
        feed.redirectRefused = QStringLiteral("Zdroj aktualizací přesměrovává na adresu bez https.");
        feed.texts = &feedTexts();
        feed.accepted = [this, tooBig](QNetworkReply* answer) {
            if (answer->header(QNetworkRequest::ContentLengthHeader).toLongLong() > settings.maxFeedBytes) fail(tooBig);
        };
        feed.received = [this, tooBig](const QByteArray& chunk) {
            feedBody += chunk;
            if (feedBody.size() > settings.maxFeedBytes) fail(tooBig);
        };
        feed.finished = [this] { feedRead(std::exchange(feedBody, {})); };
        startTransfer(settings.feed, std::move(feed), settings.feedDeadline, settings.feedFloorRate);
    }

    void feedRead(const QByteArray& body) {
        auto parsed = Appcast::parse(body);
        if (auto* refusal = std::get_if<QString>(&parsed)) {
            fail(*refusal);
            return;
        }
        auto found = Appcast::newest(std::get<QList<UpdateItem>>(parsed), settings.currentVersion);
        if (!found) {
            if (userInitiated && driver) driver->showUpToDate(settings.currentVersion);
            endQuietly();
            return;
        }
        if (!userInitiated && Appcast::versionNumbers(skippedVersion) &&
            Appcast::compareVersions(found->version, skippedVersion) == 0) {
            endQuietly();
            return;
        }
        item = *found;
        if (!isHttps(found->downloadUrl)) {
            fail(QStringLiteral("Adresa ke stažení aktualizace nepoužívá https."));
            return;
        }
        if (found->length <= 0 || found->length > settings.maxDownloadBytes) {
            fail(QStringLiteral("Zdroj aktualizací neuvádí přijatelnou velikost souboru."));
            return;
        }
        if (found->edSignature.size() != 64) {
            fail(QStringLiteral("Aktualizace není podepsaná."));
            return;
        }
        layout = UpdateInstall::find(settings.executablePath);
        setPhase(Phase::awaitingChoice);
        const quint64 asked = generation;
        if (!driver) {
            endQuietly();
            return;
        }
        driver->showUpdateFound(*item, layout.has_value(), engine->downloadLink(),
                                [this, asked, guard = QPointer<UpdateEngine>(engine)](UpdateChoice choice) {
                                    if (!guard || generation != asked || phase != Phase::awaitingChoice) return;
                                    chosen(choice);
                                });
    }

    void chosen(UpdateChoice choice) {
        if (choice == UpdateChoice::install && layout) {
            // Nothing is downloaded for an install that cannot take it now.
            if (auto refusal = UpdateInstall::recheck(*layout)) {
                fail(*refusal);
                return;
            }
            QString busy;
            // Held already while the removal at start runs: the install
            // comes after it on the worker.
            if (!installLock.valid()) installLock = UpdateInstall::claim(*layout, &busy);
            if (!installLock.valid()) {
                fail(busy);
                return;
            }
            startDownload();
            return;
        }
        if (choice == UpdateChoice::skipThisVersion && item) {
            skippedVersion = item->version;
            if (settings.defaults) settings.defaults->setValue(skippedVersionKey, skippedVersion);
        }
        if (driver) driver->dismiss();
        endQuietly();
    }

    // Downloading to a private file.

    void startDownload() {
        setPhase(Phase::downloading);
        auto made = std::make_shared<DownloadFile>();
        made->folder = std::make_unique<QTemporaryDir>();  // 0700
        if (!made->folder->isValid()) {
            fail(QStringLiteral("Dočasnou složku pro stažení se nepodařilo vytvořit."));
            return;
        }
        // Written, checked and unpacked through this one open file: what is
        // unpacked is what was verified, whatever its name points to meanwhile.
        made->file = std::make_shared<FileDescriptor>(
            ::open(QFile::encodeName(made->folder->filePath(downloadName)).constData(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        download = made;
        if (!made->file->valid()) {
            fail(QStringLiteral("Dočasný soubor pro stažení se nepodařilo vytvořit."));
            return;
        }
        received = 0;
        unwritten = 0;
        if (driver) driver->showDownloadProgress(0, item->length);
        using Milliseconds = std::chrono::milliseconds;
        const Milliseconds within =
            settings.downloadDeadline +
            Milliseconds(settings.downloadFloorRate > 0 ? item->length * 1000 / settings.downloadFloorRate : 0);
        const QString tooLong = QStringLiteral("Stahovaný soubor je delší, než uvádí zdroj aktualizací.");
        const quint64 current = generation;
        Transfer file;
        file.redirectRefused = QStringLiteral("Stahování aktualizace přesměrovává na adresu bez https.");
        file.texts = &downloadTexts();
        file.accepted = [this, tooLong](QNetworkReply* answer) {
            if (answer->header(QNetworkRequest::ContentLengthHeader).toLongLong() > item->length) fail(tooLong);
        };
        // Each part is written on the worker, in order; the main thread only
        // hands it over.
        file.received = [this, tooLong, current](const QByteArray& chunk) {
            received += chunk.size();
            if (received > item->length || received > settings.maxDownloadBytes) {
                fail(tooLong);
                return;
            }
            unwritten += chunk.size();
            onWorker([target = download->file, chunk](std::stop_token) { return appendAll(target->get(), chunk); },
                     [this, current, size = chunk.size()](std::optional<QString> error) {
                         if (generation != current || phase != Phase::downloading) return;
                         unwritten -= size;
                         if (error) {
                             fail(QStringLiteral("Aktualizaci se nepodařilo uložit: %1").arg(isolated(*error)));
                             return;
                         }
                         pump();  // what waited while the worker caught up
                     });
            if (driver) driver->showDownloadProgress(received, item->length);
        };
        file.ready = [this] { return unwritten < unwrittenLimit; };
        file.http2 = false;
        // All of it arrived: once the worker has written it, its length on disk.
        file.finished = [this, current] {
            onWorker(
                [target = download->file](std::stop_token) -> qint64 {
                    struct stat info {};
                    return ::fstat(target->get(), &info) == 0 ? qint64(info.st_size) : -1;
                },
                [this, current](qint64 size) {
                    if (generation != current || phase != Phase::downloading) return;
                    downloaded(size);
                });
        };
        startTransfer(item->downloadUrl, std::move(file), within, settings.downloadFloorRate);
    }

    void downloaded(qint64 size) {
        if (received != item->length || size != item->length) {
            fail(QStringLiteral("Stažený soubor má jinou velikost, než uvádí zdroj aktualizací."));
            return;
        }
        // The verified file itself (not its name), checked and then read from its start.
        auto archive = std::make_shared<FileDescriptor>(::fcntl(download->file->get(), F_DUPFD_CLOEXEC, 0));
        if (!archive->valid()) {
            fail(QStringLiteral("Aktualizaci se nepodařilo rozbalit: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
            return;
        }
        setPhase(Phase::verifying);
        const quint64 current = generation;
        // On a thread of its own that nobody waits for: a check cannot stop
        // part way (it takes seconds for a large release on a busy machine),
        // and one whose result nobody reads must not hold up quitting.
        try {
            std::thread([mailbox = mailbox, archive, signature = item->edSignature, key = settings.publicKey,
                         before = settings.beforeSignatureCheck, this, current] {
                if (before) before();
                const bool holds = signatureHolds(archive->get(), signature, key);
                mailbox->post([this, archive, current, holds] { verified(archive, current, holds); });
            }).detach();
        } catch (const std::system_error& error) {
            fail(QStringLiteral("Aktualizaci se nepodařilo rozbalit: %1")
                     .arg(isolated(QString::fromLocal8Bit(error.code().message().c_str()))));
        }
    }

    void verified(const std::shared_ptr<FileDescriptor>& archive, quint64 current, bool holds) {
        if (generation != current || phase != Phase::verifying) return;
        if (!holds) {
            fail(QStringLiteral("Podpis aktualizace nesouhlasí, nic se neinstalovalo."));
            return;
        }
        setPhase(Phase::installing);
        install(archive);
        if (driver) driver->showInstalling();
    }

    // Installing beside the running version, on the worker: leftovers of
    // earlier attempts go, the archive is unpacked into a private folder
    // under versions/ and placed beside the running version.
    void install(const std::shared_ptr<FileDescriptor>& archive) {
        UpdateArchive::Options options;
        options.limits.maxBytes = settings.maxUnpackedBytes;
        // The archive's one folder is named by its version: a release signed
        // for one version cannot be installed as another.
        options.expectedTopFolder = item->version;
        auto job = std::make_shared<InstallJob>();
        job->layout = *layout;
        job->version = item->version;
        installing = job;
        const quint64 current = generation;
        onWorker([archive, options, job](std::stop_token stop) mutable {
                     unpackAndPlace(*job, archive->get(), options, stop);
                     return true;
                 },
                 [this, job, current](bool) { installed(job, current); });
    }

    static void unpackAndPlace(InstallJob& job, int archive, UpdateArchive::Options options, std::stop_token stop) {
        QString error;
        const auto staging = UpdateInstall::makeStaging(job.layout, &error, stop);
        if (!staging) {
            job.refusal = error;
            return;
        }
        if (::lseek(archive, 0, SEEK_SET) != 0) {
            job.refusal = QStringLiteral("Aktualizaci se nepodařilo rozbalit: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        } else {
            options.stop = stop;
            job.refusal = UpdateArchive::read(archive, staging->folder->get(), options).refusal;
        }
        if (!job.refusal) {
            auto placed = UpdateInstall::placeVersion(job.layout, *staging, job.version, stop);
            if (auto* refusal = std::get_if<QString>(&placed)) job.refusal = *refusal;
            else job.placement = std::get<UpdateInstall::Placement>(placed);
        }
        // What was unpacked goes unless it became the new version; a stop
        // leaves it for the next start.
        if (!job.placement || job.placement->kept)
            UpdateInstall::removeVersionFolder(job.layout, staging->name, staging->identity, stop);
    }

    void installed(const std::shared_ptr<InstallJob>& job, quint64 current) {
        if (installing == job) installing.reset();
        if (generation != current || phase != Phase::installing) {
            if (job->placement && !job->placement->kept) removeInBackground(job->version, job->placement->identity);
            return;
        }
        stopTransfer();  // the download is no longer needed
        if (job->refusal) {
            fail(*job->refusal);
            return;
        }
        placed = job->placement->identity;
        placedKept = job->placement->kept;
        setPhase(Phase::waitingForRelaunch);
        const quint64 waiting = generation;
        auto proceed = [this, waiting, guard = QPointer<UpdateEngine>(engine)] {
            if (!guard || generation != waiting || phase != Phase::waitingForRelaunch) return;
            relaunch();
        };
        if (!delegate || !delegate->shouldPostponeRelaunch(*item, proceed)) relaunch();
    }

    void relaunch() {
        if (auto error = UpdateInstall::switchTo(*layout, item->version, *placed)) {
            fail(*error);
            return;
        }
        placed.reset();
        placedKept = false;
        releaseInstall();
        ++generation;
        setPhase(Phase::relaunching);
        if (driver) driver->dismiss();
        emit engine->relaunchRequested(layout->currentExecutable());
    }
};

UpdateEngine::UpdateEngine(UpdateEngineSettings settings, UpdateEngineDelegate* delegate, UpdateUserDriver* driver,
                           QObject* parent)
    : QObject(parent), state_(std::make_unique<State>()) {
    State& s = *state_;
    s.engine = this;
    s.settings = std::move(settings);
    s.delegate = delegate;
    s.driver = driver;
    s.mailbox->receiver = this;
    s.network = new QNetworkAccessManager(this);
    s.network->setAutoDeleteReplies(false);
    s.timer = new QTimer(this);
    s.timer->setSingleShot(true);
    s.deadline = new QTimer(this);
    s.deadline->setSingleShot(true);
    connect(s.deadline, &QTimer::timeout, this, [this] {
        if (state_->reply) state_->fail(state_->texts->late);
    });
    s.rateCheck = new QTimer(this);
    connect(s.rateCheck, &QTimer::timeout, this, [this] { state_->windowEnded(); });
    connect(s.timer, &QTimer::timeout, this, [this] {
        state_->timer->start(state_->settings.checkInterval);
        state_->check(false);
    });
    if (s.settings.defaults) s.skippedVersion = s.settings.defaults->value(skippedVersionKey).toString();
}

UpdateEngine::~UpdateEngine() {
    State& s = *state_;
    // A signature check still running goes on by itself; its result is dropped.
    s.mailbox->close();
    s.closing = true;
    // The job that runs stops at its next file or block; nothing is removed
    // here, so quitting waits for no removal: what is left has a name the
    // next start removes.
    s.worker.reset();
    // A version unpacked for a relaunch that never came is set aside, whether
    // its result came back or not.
    if (s.installing && s.installing->placement && !s.installing->placement->kept && s.layout) {
        UpdateInstall::setAside(*s.layout, s.installing->version, s.installing->placement->identity);
        s.installing.reset();
    }
    s.dropPlaced(false);
    s.stopTransfer();
}

bool UpdateEngine::isConfigured() const {
    return state_->settings.feed.isValid() && !state_->settings.feed.isEmpty() &&
           Appcast::versionNumbers(state_->settings.currentVersion).has_value();
}

void UpdateEngine::start() {
    if (state_->phase != Phase::stopped || !isConfigured()) return;
    state_->setPhase(Phase::idle);
    state_->removeLeftovers();
    state_->timer->start(state_->settings.firstCheckDelay);
}

void UpdateEngine::checkForUpdates() {
    state_->check(true);
}

bool UpdateEngine::canCheckForUpdates() const {
    return state_->canCheck();
}

void UpdateEngine::dismissUpdateInstallation() {
    if (state_->driver) state_->driver->dismiss();
}

QUrl UpdateEngine::downloadLink() const {
    return downloadLinkFor(state_->settings.feed);
}

QUrl UpdateEngine::downloadLinkFor(const QUrl& feed) {
    if (!feed.isValid() || feed.isEmpty()) return {};
    QUrl link = feed;
    // The path as written: decoded, an escaped "/" would split a folder's name.
    QString path = link.path(QUrl::FullyEncoded);
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (path.isEmpty()) path = QStringLiteral("/");
    link.setPath(path + downloadName, QUrl::TolerantMode);
    link.setQuery(QString());
    link.setFragment(QString());
    return link;
}

} // namespace tessaline
