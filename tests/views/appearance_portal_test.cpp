// The appearance follows the desktop portal's colour scheme on a session bus
// of the test's own, with a small stand-in portal answering Read and emitting
// SettingChanged.
#include "views/kit/appearance.h"
#include "views/kit/theme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

// Answers on the bus as the desktop portal would. Q_CLASSINFO gives the exported slots and signals
// the interface name org.freedesktop.portal.Settings; without it QtDBus would make up a name from
// the class, and calls or matches for the portal's interface would miss this object. As the class
// with Q_OBJECT sits in a .cpp file, the .moc include at the end is what supplies its meta-object.
class StandInPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Only Read uses this value. Emitting SettingChanged leaves it alone, so a test can tell a
    // value taken from the signal from one read again.
    uint scheme = 1;

public slots:
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        if (nameSpace != QLatin1String("org.freedesktop.appearance") || key != QLatin1String("color-scheme"))
            return QDBusVariant(QVariant(QString()));
        // Older portals answer a variant inside the variant.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(scheme))));
    }

signals:
    void SettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);
};

class PortalBus : public ::testing::Test {
protected:
    // The daemon stays in the foreground so that QProcess owns the real bus process and can end
    // it, and it prints its address on standard output. A failed ASSERT here skips the test body,
    // but TearDown still runs.
    void SetUp() override {
        daemon_.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                       QStringLiteral("--print-address=1")});
        ASSERT_TRUE(daemon_.waitForStarted(10000));
        // Waiting for a whole line, not just some bytes, keeps a half-written address from being
        // read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return daemon_.canReadLine(); }, 10000));
        address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
        ASSERT_FALSE(address_.isEmpty());
    }
    void TearDown() override {
        // The monitor is one instance shared by the whole process, so it is pointed at an
        // unconnected bus before the named connections are closed and the daemon ends.
        AppearanceMonitor::instance().followPortal(QDBusConnection(QStringLiteral("none")));
        AppearanceMonitor::instance().force(Appearance::light);
        QDBusConnection::disconnectFromBus(QStringLiteral("tessa-portal"));
        QDBusConnection::disconnectFromBus(QStringLiteral("tessa-app"));
        daemon_.terminate();
        daemon_.waitForFinished(10000);
    }

    QProcess daemon_;
    QString address_;
};

TEST_F(PortalBus, ColourSchemeIsReadOnceAndFollowed) {
    StandInPortal portal;
    // Portal and application each get a named connection, so they are separate peers on the bus
    // although they share one process.
    QDBusConnection portalBus = QDBusConnection::connectToBus(address_, QStringLiteral("tessa-portal"));
    ASSERT_TRUE(portalBus.isConnected());
    // The name and the object have to be on the bus before followPortal, so that the monitor's
    // Read finds someone to answer it.
    ASSERT_TRUE(portalBus.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    ASSERT_TRUE(portalBus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                         QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));

    auto& monitor = AppearanceMonitor::instance();
    monitor.force(std::nullopt);
    // The test application's palette is light: without the portal, light.
    EXPECT_EQ(monitor.current(), Appearance::light);
    monitor.followPortal(QDBusConnection::connectToBus(address_, QStringLiteral("tessa-app")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.current() == Appearance::dark; }, 10000));
    EXPECT_EQ(Theme::panel().resolve(), QColor(0x16, 0x1A, 0x21));

    int changes = 0;
    auto connection = QObject::connect(&monitor, &AppearanceMonitor::changed, [&] { ++changes; });
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant(uint(2))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.current() == Appearance::light; }, 10000));
    EXPECT_GE(changes, 1);
    // Other settings are not the colour scheme.
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"),
                               QDBusVariant(QVariant(uint(1))));
    emit portal.SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                               QDBusVariant(QVariant(uint(0))));
    // Schemes 2 and 0 both end in light here, so current() cannot show that the second signal
    // arrived; the count of changes does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return changes >= 2; }, 10000));
    EXPECT_EQ(monitor.current(), Appearance::light); // no preference: the palette decides
    // The lambda holds a reference to the local counter, and the monitor outlives this test. Left
    // connected, a change during TearDown would write to a dead variable.
    QObject::disconnect(connection);
}

TEST_F(PortalBus, NoPortalLeavesThePaletteToDecide) {
    auto& monitor = AppearanceMonitor::instance();
    monitor.force(std::nullopt);
    monitor.followPortal(QDBusConnection::connectToBus(address_, QStringLiteral("tessa-app")));
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a
    // failed call time to come back and do harm.
    QTest::qWait(200);
    EXPECT_EQ(monitor.current(), Appearance::light);
}

} // namespace
} // namespace tessaline

#include "appearance_portal_test.moc"
