// One running copy per user session: the first copy owns a well-known name on
// the session bus; a later one asks it to show its popover and ends.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace tessaline {

class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tessaline.Tessaline")
public:
    enum class Claim {
        first,      // this copy owns the name
        handedOver, // another copy owns it and was asked to show itself
        noBus,      // no session bus: nothing can be checked, run anyway
        abandoned,  // another copy owns it; the wait for its answer was given up
    };

    static constexpr const char* baseName = "org.tessaline.Tessaline";
    static constexpr const char* objectPath = "/org/tessaline/Tessaline";

    // The name for a preferences file: the base name for the user's usual
    // one, a name of its own for any other (a demo or a test home), so that
    // such a copy neither hands over to nor takes from the user's own.
    static QString serviceName(const QString& defaultsFile, const QString& usualDefaultsFile);

    SingleInstance(QDBusConnection bus, QString name, QObject* parent = nullptr);

    // How long a later copy waits for the first one's answer (milliseconds).
    static constexpr int handOverTimeoutMs = 5000;

    // Claims the name, or hands over to the copy that owns it.
    Claim claim();

public slots:
    // Called over the bus by a later copy.
    Q_SCRIPTABLE void Activate();
    // Gives up waiting for the first copy's answer (the process is asked to
    // end meanwhile).
    void abandon();

signals:
    void activationRequested();
    void abandoned();

private:
    QDBusConnection bus_;
    QString name_;
    bool abandoned_ = false;
};

} // namespace tessaline
