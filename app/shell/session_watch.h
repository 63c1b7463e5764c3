// The one notice before the computer powers off or restarts: logind's
// PrepareForShutdown(true) on the system bus. Without a system bus (or
// without logind) nothing is watched and nothing fails.
#pragma once

#include <QDBusConnection>
#include <QObject>

namespace tessaline {

class SessionWatch : public QObject {
    Q_OBJECT
public:
    // Watches `bus` (the system bus by default).
    explicit SessionWatch(QObject* parent = nullptr);
    SessionWatch(const QDBusConnection& bus, QObject* parent);

    // Whether the watch is connected to a bus.
    bool watching() const { return watching_; }

    static constexpr const char* service = "org.freedesktop.login1";
    static constexpr const char* path = "/org/freedesktop/login1";
    static constexpr const char* interface = "org.freedesktop.login1.Manager";

signals:
    void sessionEnding();

private slots:
    void onPrepareForShutdown(bool starting);

private:
    bool watching_ = false;
};

} // namespace tessaline
