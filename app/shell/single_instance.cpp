/*
 * Decides whether this copy runs on or hands over, by trying to register a bus name. When the name
 * is taken, claim calls Activate on its owner, where it surfaces as activationRequested, and waits
 * in a local event loop that abandon can end.
 */
#include "shell/single_instance.h"

#include <QCryptographicHash>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QEventLoop>
#include <QTimer>

namespace tessaline {

QString SingleInstance::serviceName(const QString& defaultsFile, const QString& usualDefaultsFile) {
    if (defaultsFile == usualDefaultsFile) return QString::fromUtf8(baseName);
    const QByteArray digest = QCryptographicHash::hash(defaultsFile.toUtf8(), QCryptographicHash::Sha256).toHex();
    // The "h" keeps this part of the name from starting with a digit, which D-Bus forbids.
    return QString::fromUtf8(baseName) + QStringLiteral(".h") + QString::fromLatin1(digest.left(16));
}

SingleInstance::SingleInstance(QDBusConnection bus, QString name, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), name_(std::move(name)) {}

SingleInstance::Claim SingleInstance::claim() {
    if (!bus_.isConnected() || !bus_.interface()) return Claim::noBus;
    // Exported before the name is claimed, so whoever finds the name owned also finds the object.
    bus_.registerObject(QString::fromUtf8(objectPath), this, QDBusConnection::ExportScriptableSlots);
    const auto reply =
        bus_.interface()->registerService(name_, QDBusConnectionInterface::DontQueueService,
                                          QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) return Claim::first;
    bus_.unregisterObject(QString::fromUtf8(objectPath));
    if (!reply.isValid()) return Claim::noBus;
    auto call = QDBusMessage::createMethodCall(name_, QString::fromUtf8(objectPath), QString::fromUtf8(baseName),
                                               QStringLiteral("Activate"));
    // Waits for the answer, the time-out or being given up, whichever comes first.
    QEventLoop loop;
    QDBusPendingCallWatcher answer(bus_.asyncCall(call, handOverTimeoutMs));
    connect(&answer, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    connect(this, &SingleInstance::abandoned, &loop, &QEventLoop::quit);
    QTimer::singleShot(handOverTimeoutMs + 500, &loop, &QEventLoop::quit);
    // A quit sent before exec would be lost, so both states are checked first.
    if (!answer.isFinished() && !abandoned_) loop.exec();
    // An error or a time-out also counts as handed over, and an answer already in wins over
    // abandon.
    return abandoned_ && !answer.isFinished() ? Claim::abandoned : Claim::handedOver;
}

void SingleInstance::Activate() { emit activationRequested(); }

void SingleInstance::abandon() {
    abandoned_ = true;
    emit abandoned();
}

} // namespace tessaline
