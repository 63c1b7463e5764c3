// A private session bus for one test, with an optional fake notification
// service on it; the user's own bus is never touched.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include <csignal>
#include <string>
#include <vector>

namespace tessaline::testing {

class SessionBus {
public:
    SessionBus() {
        QFile config(dir_.filePath("bus.conf"));
        config.open(QIODevice::WriteOnly);
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:dir=" +
                     dir_.path().toUtf8() +
                     "</listen><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        // A crashed test must not leave the bus behind: the daemon dies with it.
        daemon_.setChildProcessModifier(dieWithParent);
        daemon_.setProgram("dbus-daemon");
        daemon_.setArguments({"--config-file=" + config.fileName(), "--nofork", "--print-address"});
        daemon_.start();
        if (!daemon_.waitForStarted(20000)) return;
        while (!daemon_.canReadLine() && daemon_.waitForReadyRead(20000)) {
        }
        address_ = daemon_.readLine().trimmed().toStdString();
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    ~SessionBus() {
        for (QProcess* server : servers_) {
            server->kill();
            server->waitForFinished(20000);
            delete server;
        }
        daemon_.kill();
        daemon_.waitForFinished(20000);
    }

    // "unix:path=…"; empty when the bus did not start.
    const std::string& address() const { return address_; }
    std::string log() const { return dir_.filePath("calls.log").toStdString(); }

    // Starts the fake notification service with these arguments (after
    // --log) and waits until it owns its name.
    bool startNotifications(const QStringList& arguments = {}) {
        auto* server = new QProcess;
        servers_.push_back(server);
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(address_));
        server->setProcessEnvironment(environment);
        server->setChildProcessModifier(dieWithParent);
        server->setProgram(TESSA_FAKE_NOTIFICATIONS);
        server->setArguments(QStringList{"--log", QString::fromStdString(log())} + arguments);
        server->start();
        if (!server->waitForStarted(20000)) return false;
        while (!server->canReadLine() && server->waitForReadyRead(20000)) {
        }
        return server->readLine().trimmed() == "ready";
    }

    // The recorded calls, each as its decoded fields.
    std::vector<std::vector<std::string>> calls() const {
        std::vector<std::vector<std::string>> calls;
        QFile file(QString::fromStdString(log()));
        if (!file.open(QIODevice::ReadOnly)) return calls;
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (line.isEmpty()) continue;
            std::vector<std::string> fields;
            for (const QByteArray& field : line.split(' '))
                fields.push_back(QByteArray::fromPercentEncoding(field).toStdString());
            calls.push_back(fields);
        }
        return calls;
    }

private:
    static void dieWithParent() { prctl(PR_SET_PDEATHSIG, SIGKILL); }

    QTemporaryDir dir_;
    QProcess daemon_;
    std::string address_;
    std::vector<QProcess*> servers_;
};

} // namespace tessaline::testing
