// A StatusNotifierWatcher for the end-to-end tests, on the bus named by
// DBUS_SESSION_BUS_ADDRESS: the service a KDE or GNOME desktop runs for
// StatusNotifierItem tray icons, with one host always present. Its
// properties are part of its introspection data, which is how Qt reads
// them to decide that the desktop has a D-Bus tray.
// Writes "ready" on standard output once it owns the service name, and
// "registered <service> <object path>" for every item that registers.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QStringList>

#include <cstdio>

class Watcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(QDBusConnection bus) : bus_(bus), owners_(this) {
        owners_.setConnection(bus_);
        owners_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(&owners_, &QDBusServiceWatcher::serviceUnregistered, this, &Watcher::ownerGone);
    }

    QStringList registeredItems() const { return items_; }
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

public slots:
    // An item names either its service (its path is then the usual one)
    // or its object path on the caller's own connection.
    void RegisterStatusNotifierItem(const QString& serviceOrPath) {
        const QString sender = message().service();
        QString service = serviceOrPath;
        QString path = QStringLiteral("/StatusNotifierItem");
        if (serviceOrPath.startsWith(QLatin1Char('/'))) {
            service = sender;
            path = serviceOrPath;
        }
        const QString item = service + path;
        if (!items_.contains(item)) {
            items_ << item;
            owners_.addWatchedService(service);
            emit StatusNotifierItemRegistered(item);
        }
        std::printf("registered %s %s\n", qPrintable(service), qPrintable(path));
        std::fflush(stdout);
    }

    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& item);
    void StatusNotifierItemUnregistered(const QString& item);
    void StatusNotifierHostRegistered();

private:
    void ownerGone(const QString& service) {
        for (qsizetype i = items_.size() - 1; i >= 0; --i) {
            if (!items_[i].startsWith(service + QLatin1Char('/'))) continue;
            const QString item = items_.takeAt(i);
            emit StatusNotifierItemUnregistered(item);
            std::printf("unregistered %s\n", qPrintable(item));
            std::fflush(stdout);
        }
        owners_.removeWatchedService(service);
    }

    QDBusConnection bus_;
    QDBusServiceWatcher owners_;
    QStringList items_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Watcher watcher(bus);
    const auto exported = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                          QDBusConnection::ExportAllProperties;
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &watcher, exported) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        std::fprintf(stderr, "cannot register: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "sni_watcher.moc"
