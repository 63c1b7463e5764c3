// A notification service for the tests, on the bus named by
// DBUS_SESSION_BUS_ADDRESS. Records every call, one line each, as
// percent-encoded fields joined by spaces, into the file given by --log:
//   GetCapabilities
//   Notify <app name> <replaces id> <icon> <summary> <body> <actions> <expire timeout>
// --markup         announce "body-markup"
// --answer <mode>  how Notify answers: "ok" (at once), "late" (after 1.5 s),
//                  "error" (org.freedesktop.Notifications.Error.Refused),
//                  "never" (no answer at all)
// Writes "ready" on standard output once it owns the service name.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

#include <cstdio>

class Server : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    Server(QString logPath, QString answer, bool markup)
        : logPath_(std::move(logPath)), answer_(std::move(answer)), markup_(markup) {}

public slots:
    QStringList GetCapabilities() {
        record({"GetCapabilities"});
        QStringList capabilities{"body", "actions"};
        if (markup_) capabilities << "body-markup";
        return capabilities;
    }

    uint Notify(const QString& appName, uint replacesId, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout) {
        Q_UNUSED(hints);
        record({"Notify", appName, QString::number(replacesId), icon, summary, body, actions.join(","),
                QString::number(timeout)});
        if (answer_ == "ok") return 7;
        setDelayedReply(true);
        if (answer_ == "error") {
            sendErrorReply("org.freedesktop.Notifications.Error.Refused", "do not disturb is on");
        } else if (answer_ == "late") {
            QDBusMessage reply = message().createReply(QVariantList{7u});
            QDBusConnection bus = connection();
            QTimer::singleShot(1500, this, [reply, bus]() mutable { bus.send(reply); });
        }
        return 0;
    }

    QStringList GetServerInformation() { return {"fake", "tessaline-tests", "1", "1.2"}; }

private:
    void record(const QStringList& fields) {
        QFile log(logPath_);
        if (!log.open(QIODevice::Append)) return;
        QByteArrayList encoded;
        for (const QString& field : fields)
            encoded << field.toUtf8().toPercentEncoding();
        log.write(encoded.join(' ') + '\n');
    }

    QString logPath_;
    QString answer_;
    bool markup_;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString log, answer = "ok";
    bool markup = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--log" && i + 1 < args.size())
            log = args[++i];
        else if (args[i] == "--answer" && i + 1 < args.size())
            answer = args[++i];
        else if (args[i] == "--markup")
            markup = true;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    Server server(log, answer, markup);
    if (!bus.registerObject("/org/freedesktop/Notifications", &server, QDBusConnection::ExportAllSlots) ||
        !bus.registerService("org.freedesktop.Notifications")) {
        std::fprintf(stderr, "cannot register: %s\n", qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}

#include "fake_notifications.moc"
