// One copy per session and the session's end, on a private bus.
#include "control/await.h"
#include "control/session_bus.h"
#include "model_fixture.h"
#include "shell/session_watch.h"
#include "shell/single_instance.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <gtest/gtest.h>

namespace tessaline::testing {
namespace {

// Runs the single-instance claim and the session-end watch over real D-Bus connections to a bus of
// the test's own. Several named connections in one process stand for separate programs: a first
// and a second copy, or logind and the watcher. Qt keeps connections by name for the whole
// process, and connecting again under a known name returns the open connection. Each test
// therefore disconnects its names at the end, or a later test could be handed a connection to a
// bus that is gone.
QDBusConnection connect(const SessionBus& bus, const QString& name) {
    return QDBusConnection::connectToBus(QString::fromStdString(bus.address()), name);
}

TEST(SingleInstance, TheUsualPreferencesShareOneNameOthersHaveTheirOwn) {
    const QString usual = QStringLiteral("/home/u/.config/tessaline-app/settings.ini");
    EXPECT_EQ(SingleInstance::serviceName(usual, usual), QStringLiteral("org.tessaline.Tessaline"));
    const QString demo = SingleInstance::serviceName(QStringLiteral("/src/build/demo/home/.config/tessaline-app/settings.ini"), usual);
    EXPECT_TRUE(demo.startsWith(QStringLiteral("org.tessaline.Tessaline.h")));
    // The same path must give the same name each time, or a second copy with these preferences
    // would look for the first under another name.
    EXPECT_EQ(demo, SingleInstance::serviceName(QStringLiteral("/src/build/demo/home/.config/tessaline-app/settings.ini"), usual));
    EXPECT_NE(demo, SingleInstance::serviceName(QStringLiteral("/tmp/x/settings.ini"), usual));
}

TEST(SingleInstance, ASecondCopyHandsOverToTheFirst) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    const QString name = QStringLiteral("org.tessaline.Tessaline");
    SingleInstance first(connect(bus, QStringLiteral("first")), name);
    int shown = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++shown; });
    EXPECT_EQ(first.claim(), SingleInstance::Claim::first);

    SingleInstance second(connect(bus, QStringLiteral("second")), name);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::handedOver);
    // Both copies live in this process, so the first one's signal may arrive only after the
    // second's claim has returned; hence the wait.
    EXPECT_TRUE(waitUntil([&] { return shown == 1; }, 10));

    // The first copy keeps its name.
    auto observer = connect(bus, QStringLiteral("observer"));
    const auto owner = observer.interface()->serviceOwner(name);
    // Connecting as "first" again returns the connection already open, so this compares the owner
    // with the first copy's own unique bus name.
    EXPECT_EQ(owner.value(), connect(bus, QStringLiteral("first")).baseService());
    QDBusConnection::disconnectFromBus(QStringLiteral("first"));
    QDBusConnection::disconnectFromBus(QStringLiteral("second"));
    QDBusConnection::disconnectFromBus(QStringLiteral("observer"));
}

TEST(SingleInstance, WithoutASessionBusTheCopyRuns) {
    SingleInstance lonely(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("none")),
                          QStringLiteral("org.tessaline.Tessaline"));
    EXPECT_EQ(lonely.claim(), SingleInstance::Claim::noBus);
    QDBusConnection::disconnectFromBus(QStringLiteral("none"));
}

TEST(SessionWatch, PrepareForShutdownStartingAnnouncesTheSessionsEnd) {
    SessionBus bus;
    ASSERT_FALSE(bus.address().empty());
    auto logind = connect(bus, QStringLiteral("logind"));
    // The name is taken before the watch exists, so the signals sent below come from the owner of
    // the service it watches.
    ASSERT_TRUE(logind.registerService(QString::fromUtf8(SessionWatch::service)));
    SessionWatch watch(connect(bus, QStringLiteral("watcher")), nullptr);
    EXPECT_TRUE(watch.watching());
    int ending = 0;
    QObject::connect(&watch, &SessionWatch::sessionEnding, [&] { ++ending; });
    auto announce = [&](bool starting) {
        auto signal = QDBusMessage::createSignal(QString::fromUtf8(SessionWatch::path),
                                                 QString::fromUtf8(SessionWatch::interface),
                                                 QStringLiteral("PrepareForShutdown"));
        signal << starting;
        logind.send(signal);
    };
    // The count goes 0 after this, 1 after the true, and must still be 1 after the last false.
    announce(false); // a shutdown called off
    announce(true);
    EXPECT_TRUE(waitUntil([&] { return ending == 1; }, 10));
    announce(false);
    // A signal that must not count gives nothing to wait for, so the loop runs a while before the
    // count is read again.
    spin(200);
    EXPECT_EQ(ending, 1);
    QDBusConnection::disconnectFromBus(QStringLiteral("logind"));
    QDBusConnection::disconnectFromBus(QStringLiteral("watcher"));
}

TEST(SessionWatch, NoSystemBusWatchesNothingAndDoesNotFail) {
    SessionWatch watch(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/system_bus_socket"),
                                                     QStringLiteral("nosystem")),
                       nullptr);
    EXPECT_FALSE(watch.watching());
    QDBusConnection::disconnectFromBus(QStringLiteral("nosystem"));
}

} // namespace
} // namespace tessaline::testing
