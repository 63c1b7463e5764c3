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
#include <QPointer>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <openssl/evp.h>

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

enum class Phase { stopped, idle, checking, awaitingChoice, downloading, installing, waitingForRelaunch, relaunching };

// A reason from the network stack, isolated inside our own text.
QString isolated(const QString& text) {
    return QString::fromStdString(tessaline::isolated(text.left(300).toStdString()));
}

bool isHttps(const QUrl& url) {
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Whether `signature` is the Ed25519 signature of the file's bytes by `key`.
bool signatureHolds(QFile& file, const QByteArray& signature, const QByteArray& key) {
    if (signature.size() != 64 || key.size() != 32) return false;
    const qint64 size = file.size();
    uchar* data = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !data) return false;
    EVP_PKEY* publicKey = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                                      reinterpret_cast<const unsigned char*>(key.constData()), 32);
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    static const unsigned char empty = 0;
    const bool holds = publicKey && context && EVP_DigestVerifyInit(context, nullptr, nullptr, nullptr, publicKey) == 1 &&
                       EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.constData()), 64,
                                        data ? data : &empty, size_t(size)) == 1;
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(publicKey);
    if (data) file.unmap(data);
    return holds;
}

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
    QThread* worker = nullptr;  // unpacking into `staging`
    QString staging;
    QByteArray feedBody;
    std::unique_ptr<QTemporaryDir> downloadFolder;
    std::unique_ptr<QFile> download;
    qint64 received = 0;
    std::optional<UpdateItem> item;
    std::optional<UpdateInstall::Layout> layout;
    bool versionPlaced = false;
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
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(maxRedirects);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setTransferTimeout(transferTimeoutMs);
        request.setHeader(QNetworkRequest::UserAgentHeader,
                          QStringLiteral("Tessaline/%1").arg(settings.currentVersion));
        return request;
    }

    QNetworkReply* get(const QUrl& url, const QString& redirectRefused) {
        QNetworkReply* started = network->get(request(url));
        reply = started;
        QObject::connect(started, &QNetworkReply::redirected, engine, [this, started, redirectRefused](const QUrl& to) {
            if (reply != started) return;
            if (isHttps(to)) emit started->redirectAllowed();
            else fail(redirectRefused);
        });
        return started;
    }

    void stopTransfer() {
        if (QNetworkReply* running = reply.data()) {
            reply = nullptr;
            running->disconnect(engine);
            running->abort();
            running->deleteLater();
        }
        download.reset();
        downloadFolder.reset();
        feedBody.clear();
        received = 0;
    }

    // Ends the update in progress without installing anything.
    void fail(const QString& message) {
        // A background check speaks up only once it found a release.
        const bool visible = userInitiated || phase > Phase::checking || item.has_value();
        stopTransfer();
        if (versionPlaced && layout && item)
            UpdateInstall::removeTree(layout->versionsFolder() + QLatin1Char('/') + item->version);
        versionPlaced = false;
        item.reset();
        ++generation;
        qWarning("Update failed: %s", qUtf8Printable(message));
        if (visible && driver) driver->showFailure(message);
        setPhase(Phase::idle);
        if (delegate) delegate->didAbort(message);
    }

    void endQuietly() {
        stopTransfer();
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
        QNetworkReply* started =
            get(settings.feed, QStringLiteral("Zdroj aktualizací přesměrovává na adresu bez https."));
        QObject::connect(started, &QNetworkReply::metaDataChanged, engine, [this, started] {
            if (reply != started) return;
            const qint64 announced = started->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > settings.maxFeedBytes) fail(QStringLiteral("Zdroj aktualizací je příliš velký."));
        });
        QObject::connect(started, &QNetworkReply::readyRead, engine, [this, started] {
            if (reply != started) return;
            feedBody += started->readAll();
            if (feedBody.size() > settings.maxFeedBytes) fail(QStringLiteral("Zdroj aktualizací je příliš velký."));
        });
        QObject::connect(started, &QNetworkReply::finished, engine, [this, started] {
            if (reply != started) return;
            reply = nullptr;
            started->deleteLater();
            if (started->error() != QNetworkReply::NoError) {
                fail(QStringLiteral("Aktualizace se nepodařilo zkontrolovat: %1").arg(isolated(started->errorString())));
                return;
            }
            feedBody += started->readAll();
            if (feedBody.size() > settings.maxFeedBytes) {
                fail(QStringLiteral("Zdroj aktualizací je příliš velký."));
                return;
            }
            const QByteArray body = std::exchange(feedBody, {});
            feedRead(body);
        });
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
        if (!userInitiated && found->version == skippedVersion) {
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
        downloadFolder = std::make_unique<QTemporaryDir>();  // 0700
        if (!downloadFolder->isValid()) {
            fail(QStringLiteral("Dočasnou složku pro stažení se nepodařilo vytvořit."));
            return;
        }
        download = std::make_unique<QFile>(downloadFolder->filePath(downloadName));
        if (!download->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
            fail(QStringLiteral("Dočasný soubor pro stažení se nepodařilo vytvořit."));
            return;
        }
        received = 0;
        if (driver) driver->showDownloadProgress(0, item->length);
        QNetworkReply* started =
            get(item->downloadUrl, QStringLiteral("Stahování aktualizace přesměrovává na adresu bez https."));
        const QString tooLong = QStringLiteral("Stahovaný soubor je delší, než uvádí zdroj aktualizací.");
        QObject::connect(started, &QNetworkReply::metaDataChanged, engine, [this, started, tooLong] {
            if (reply != started) return;
            if (started->header(QNetworkRequest::ContentLengthHeader).toLongLong() > item->length) fail(tooLong);
        });
        QObject::connect(started, &QNetworkReply::readyRead, engine, [this, started, tooLong] {
            if (reply != started) return;
            const QByteArray chunk = started->readAll();
            received += chunk.size();
            if (received > item->length || received > settings.maxDownloadBytes) {
                fail(tooLong);
                return;
            }
            if (download->write(chunk) != chunk.size()) {
                fail(QStringLiteral("Aktualizaci se nepodařilo uložit: %1").arg(isolated(download->errorString())));
                return;
            }
            if (driver) driver->showDownloadProgress(received, item->length);
        });
        QObject::connect(started, &QNetworkReply::finished, engine, [this, started, tooLong] {
            if (reply != started) return;
            if (started->error() != QNetworkReply::NoError) {
                fail(QStringLiteral("Aktualizaci se nepodařilo stáhnout: %1").arg(isolated(started->errorString())));
                return;
            }
            const QByteArray rest = started->readAll();
            reply = nullptr;
            started->deleteLater();
            received += rest.size();
            if (received > item->length) {
                fail(tooLong);
                return;
            }
            if (download->write(rest) != rest.size() || !download->flush()) {
                fail(QStringLiteral("Aktualizaci se nepodařilo uložit: %1").arg(isolated(download->errorString())));
                return;
            }
            downloaded();
        });
    }

    void downloaded() {
        if (received != item->length || download->size() != item->length) {
            fail(QStringLiteral("Stažený soubor má jinou velikost, než uvádí zdroj aktualizací."));
            return;
        }
        download->close();
        if (!download->open(QIODevice::ReadOnly) || !signatureHolds(*download, item->edSignature, settings.publicKey)) {
            fail(QStringLiteral("Podpis aktualizace nesouhlasí, nic se neinstalovalo."));
            return;
        }
        download->close();
        setPhase(Phase::installing);
        if (driver) driver->showInstalling();
        unpack();
    }

    // Installing beside the running version.

    // Unpacks on a worker thread (the archive reader touches no shared
    // state), then places the version beside the running one.
    void unpack() {
        QString error;
        const auto made = UpdateInstall::makeStaging(*layout, &error);
        if (!made) {
            fail(error);
            return;
        }
        UpdateArchive::Limits limits;
        limits.maxBytes = settings.maxUnpackedBytes;
        auto refusal = std::make_shared<std::optional<QString>>();
        QThread* thread = QThread::create([archive = download->fileName(), folder = *made, limits, refusal] {
            *refusal = UpdateArchive::unpack(archive, folder, limits);
        });
        worker = thread;
        staging = *made;
        const quint64 current = generation;
        QObject::connect(thread, &QThread::finished, engine, [this, thread, current, refusal, folder = *made] {
            thread->deleteLater();
            worker = nullptr;
            staging.clear();
            if (generation != current || phase != Phase::installing) {
                UpdateInstall::removeTree(folder);
                return;
            }
            unpacked(folder, *refusal);
        });
        thread->start();
    }

    void unpacked(const QString& folder, std::optional<QString> refusal) {
        stopTransfer();  // the download is no longer needed
        if (!refusal) refusal = UpdateInstall::placeVersion(*layout, folder, item->version);
        if (refusal) {
            UpdateInstall::removeTree(folder);
            fail(*refusal);
            return;
        }
        versionPlaced = true;
        setPhase(Phase::waitingForRelaunch);
        const quint64 current = generation;
        auto proceed = [this, current, guard = QPointer<UpdateEngine>(engine)] {
            if (!guard || generation != current || phase != Phase::waitingForRelaunch) return;
            relaunch();
        };
        if (!delegate || !delegate->shouldPostponeRelaunch(*item, proceed)) relaunch();
    }

    void relaunch() {
        if (auto error = UpdateInstall::switchTo(*layout, item->version)) {
            fail(*error);
            return;
        }
        versionPlaced = false;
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
    s.network = new QNetworkAccessManager(this);
    s.network->setAutoDeleteReplies(false);
    s.timer = new QTimer(this);
    s.timer->setSingleShot(true);
    connect(s.timer, &QTimer::timeout, this, [this] {
        state_->timer->start(state_->settings.checkInterval);
        state_->check(false);
    });
    if (s.settings.defaults) s.skippedVersion = s.settings.defaults->value(skippedVersionKey).toString();
}

UpdateEngine::~UpdateEngine() {
    if (QThread* worker = std::exchange(state_->worker, nullptr)) {
        worker->wait();  // bounded by the archive's limits
        delete worker;
        UpdateInstall::removeTree(state_->staging);
    }
    state_->stopTransfer();
}

bool UpdateEngine::isConfigured() const {
    return state_->settings.feed.isValid() && !state_->settings.feed.isEmpty() &&
           Appcast::versionNumbers(state_->settings.currentVersion).has_value();
}

void UpdateEngine::start() {
    if (state_->phase != Phase::stopped || !isConfigured()) return;
    state_->setPhase(Phase::idle);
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
    QString path = link.path();
    path.truncate(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (path.isEmpty()) path = QStringLiteral("/");
    link.setPath(path + downloadName);
    link.setQuery(QString());
    link.setFragment(QString());
    return link;
}

} // namespace tessaline
