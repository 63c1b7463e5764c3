// The application's own updater: it reads an appcast feed over https,
// downloads a release, checks its length and Ed25519 signature before
// anything is unpacked, installs it beside the running version in a
// self-contained install folder the user owns, asks the application before
// relaunching, then switches the install over and asks for the relaunch.
//
// The engine lives on the main thread; its disk work (writing the download,
// removing it and other trees, unpacking) runs on a worker thread of its
// own, one job after another, and comes back to the main thread. The
// signature check runs on a thread of its own that quitting does not wait
// for. The engine's dialogs belong to the views (UpdateUserDriver); the
// relaunch decision belongs to the application (UpdateEngineDelegate).
#pragma once

#include "control/update_archive.h"
#include "control/update_item.h"

#include <QByteArray>
#include <QList>
#include <QSettings>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>

namespace tessaline {

// What the user answered when an update was found.
enum class UpdateChoice { install, later, skipThisVersion };

// The engine's own dialogs. Each call replaces what the previous one showed;
// `dismiss` closes whatever is open.
class UpdateUserDriver {
public:
    virtual ~UpdateUserDriver() = default;
    // A newer release exists. `installable` is false for installs the engine
    // may not write (a distribution package, a system prefix): the dialog then
    // offers `downloadLink` instead of installing. `reply` is called at most once.
    virtual void showUpdateFound(const UpdateItem& item, bool installable, const QUrl& downloadLink,
                                 std::function<void(UpdateChoice)> reply) = 0;
    // Downloading (total 0 while unknown), then unpacking.
    virtual void showDownloadProgress(qint64 received, qint64 total) = 0;
    virtual void showInstalling() = 0;
    // A check asked for by the user found nothing newer.
    virtual void showUpToDate(const QString& currentVersion) = 0;
    // A check, download, verification or installation failed; `message` is
    // Czech and says why. Nothing was installed.
    virtual void showFailure(const QString& message) = 0;
    virtual void dismiss() = 0;
};

// Decisions the engine leaves to the application.
class UpdateEngineDelegate {
public:
    virtual ~UpdateEngineDelegate() = default;
    // The new version is unpacked and verified; the engine is about to switch
    // over and relaunch. Returning true postpones that until `proceed` is
    // called (at most once; never after an abort).
    virtual bool shouldPostponeRelaunch(const UpdateItem& item, std::function<void()> proceed) = 0;
    // The update in progress ended without installing (after a postponement too).
    virtual void didAbort(const QString& error) = 0;
};

struct UpdateEngineSettings {
    QUrl feed;                                // the appcast; https only
    QByteArray publicKey;                     // raw 32-byte Ed25519 public key
    QString currentVersion;                   // this build's version
    QString executablePath;                   // the running program, to find its install
    std::chrono::milliseconds firstCheckDelay{std::chrono::minutes(1)};
    std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
    qint64 maxFeedBytes = 1 << 20;
    qint64 maxDownloadBytes = UpdateArchive::maxDownloadBytes;
    qint64 maxUnpackedBytes = qint64(2) << 30;
    // Every transfer ends by a deadline and keeps a floor rate, measured over
    // each `rateWindow` while it runs: the feed within `feedDeadline`; a
    // download within `downloadDeadline` plus its announced length at
    // `downloadFloorRate`.
    std::chrono::milliseconds feedDeadline{std::chrono::seconds(30)};
    qint64 feedFloorRate = 256;  // bytes per second
    std::chrono::milliseconds downloadDeadline{std::chrono::minutes(1)};
    qint64 downloadFloorRate = 16 * 1024;  // bytes per second
    std::chrono::milliseconds rateWindow{std::chrono::seconds(20)};
    QList<QSslCertificate> extraCaCertificates;  // tests: a certificate made at test time
    // Tests: runs on the signature check's thread before the check reads
    // the download, to hold the check open for as long as a test needs.
    std::function<void()> beforeSignatureCheck;
    std::shared_ptr<QSettings> defaults;         // where a skipped version is kept (none: in memory)

    // This build's feed (TESSA_UPDATE_FEED_URL), public key
    // (TESSA_UPDATE_PUBLIC_KEY, base64) and version, for the given program.
    static UpdateEngineSettings forThisBuild(const QString& executablePath);
};

class UpdateEngine : public QObject {
    Q_OBJECT
public:
    UpdateEngine(UpdateEngineSettings settings, UpdateEngineDelegate* delegate, UpdateUserDriver* driver,
                 QObject* parent = nullptr);
    // Stops the disk work in progress (an unpacking ends within a block of the
    // archive, a removal within a file) and removes nothing: what an unpacking
    // made, and the version unpacked for a relaunch that has not happened yet,
    // are left under names the next start removes. A signature check that is
    // running is not waited for; its result is dropped.
    ~UpdateEngine() override;

    // Starts the background checks: the first after `firstCheckDelay`, then
    // every `checkInterval`. Background checks show a dialog only when a newer
    // release exists. What earlier runs left in the install goes now, on the
    // worker, unless another copy of the program is installing into it.
    void start();
    // A check on request: every outcome is shown.
    void checkForUpdates();
    // Whether a check can start now (none is running and no update is being
    // installed or waiting).
    bool canCheckForUpdates() const;
    // Closes the engine's dialogs; the update in progress goes on.
    void dismissUpdateInstallation();
    // The download link shown for installs the engine may not write: the
    // feed's address as written with its last path component replaced by
    // tessaline-linux-x86_64.tar.gz (an escaped "/" stays part of its folder).
    QUrl downloadLink() const;
    static QUrl downloadLinkFor(const QUrl& feed);
    // Whether the settings name a feed and this build's version; start()
    // does nothing otherwise. A feed that is not https, or a missing public
    // key, fails each check with a message instead (nothing is fetched).
    bool isConfigured() const;

signals:
    void canCheckForUpdatesChanged(bool canCheck);
    // The new version is in place: the application quits and starts
    // `executable`, which waits for this process to end.
    void relaunchRequested(const QString& executable);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace tessaline
