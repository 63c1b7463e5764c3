/*
 * Relays logind's PrepareForShutdown from the bus as sessionEnding, and keeps in watching_ whether
 * the subscription succeeded.
 */
#include "shell/session_watch.h"

namespace tessaline {

SessionWatch::SessionWatch(QObject* parent) : SessionWatch(QDBusConnection::systemBus(), parent) {}

SessionWatch::SessionWatch(const QDBusConnection& bus, QObject* parent) : QObject(parent) {
    if (!bus.isConnected()) return;
    QDBusConnection connection(bus);
    watching_ = connection.connect(QString::fromUtf8(service), QString::fromUtf8(path), QString::fromUtf8(interface),
                                   QStringLiteral("PrepareForShutdown"), this, SLOT(onPrepareForShutdown(bool)));
}

void SessionWatch::onPrepareForShutdown(bool starting) {
    // logind sends the signal again with false once the shutdown is over, which is no ending.
    if (starting) emit sessionEnding();
}

} // namespace tessaline
