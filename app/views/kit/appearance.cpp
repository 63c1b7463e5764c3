/*
 * Settles light or dark from three sources in order: a forced value, the desktop portal's scheme,
 * then the palette. The asynchronous Read and the SettingChanged signal both end in
 * setPortalScheme, which passes on a value only when it differs from the stored one. A forced
 * value, a new scheme and a palette change all end in repaintAll, which schedules the repaints,
 * remembers what it announces and emits changed().
 */
#include "views/kit/appearance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPalette>
#include <QWidget>

namespace tessaline {

namespace {

constexpr auto portalService = "org.freedesktop.portal.Desktop";
constexpr auto portalPath = "/org/freedesktop/portal/desktop";
constexpr auto portalInterface = "org.freedesktop.portal.Settings";
constexpr auto appearanceNamespace = "org.freedesktop.appearance";
constexpr auto schemeKey = "color-scheme";

// The portal wraps the value in one or two variants depending on its version.
std::optional<std::uint32_t> schemeValue(QVariant value) {
    // A uint 1 inside two variants takes two turns to unwrap; the limit of three bounds the loop
    // on deeper nesting.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>() &&
                        value.userType() == qMetaTypeId<QDBusVariant>();
         ++depth)
        value = value.value<QDBusVariant>().variant();
    bool ok = false;
    const uint scheme = value.toUInt(&ok);
    // A value that is no number counts as no answer, which leaves the choice to the palette.
    if (!ok) return std::nullopt;
    return scheme;
}

} // namespace

Appearance appearanceFrom(std::optional<std::uint32_t> portalScheme, const QColor& paletteWindow) {
    // An empty optional equals neither number and falls through. Lightness runs from 0 to 255, so
    // a window of #202020 (32) gives dark and exactly 128 gives light.
    if (portalScheme == 1u) return Appearance::dark;
    if (portalScheme == 2u) return Appearance::light;
    return paletteWindow.lightness() < 128 ? Appearance::dark : Appearance::light;
}

AppearanceMonitor& AppearanceMonitor::instance() {
    // Allocated and not deleted, so it stays usable while other statics are being destroyed.
    static auto* monitor = new AppearanceMonitor;
    return *monitor;
}

AppearanceMonitor::AppearanceMonitor() {
    // The change slot takes a QDBusVariant: without the registered type the
    // bus cannot match the signal to it.
    qRegisterMetaType<QDBusVariant>();
    // The filter is installed only if the application exists by the first use of the monitor.
    if (qApp) qApp->installEventFilter(this);
    followPortal(QDBusConnection::sessionBus());
}

void AppearanceMonitor::followPortal(const QDBusConnection& newBus) {
    if (bus_) {
        bus_->disconnect(portalService, portalPath, portalInterface, "SettingChanged", this,
                         SLOT(onSettingChanged(QString,QString,QDBusVariant)));
        bus_.reset();
    }
    // Has to precede the new Read: replies carrying the older number are then ignored.
    ++generation_;
    setPortalScheme(std::nullopt);
    QDBusConnection bus = newBus;
    if (!bus.isConnected()) return;
    bus_ = bus;
    // Subscribed before the Read is sent, so a change made in between is not missed.
    bus.connect(portalService, portalPath, portalInterface, "SettingChanged", this,
                SLOT(onSettingChanged(QString,QString,QDBusVariant)));
    auto call = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, "Read");
    call << QString::fromLatin1(appearanceNamespace) << QString::fromLatin1(schemeKey);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation = generation_](QDBusPendingCallWatcher* w) {
        QDBusPendingReply<QVariant> reply = *w;
        // An error or the two-second timeout leaves the scheme unset, and the palette decides.
        if (!reply.isError() && generation == generation_) setPortalScheme(schemeValue(reply.value()));
        w->deleteLater();
    });
}

Appearance AppearanceMonitor::current() const {
    if (forced_) return *forced_;
    const QColor window = qApp ? QGuiApplication::palette().color(QPalette::Window) : QColor(Qt::white);
    return appearanceFrom(portalScheme_, window);
}

void AppearanceMonitor::force(std::optional<Appearance> appearance) {
    if (forced_ == appearance) return;
    forced_ = appearance;
    repaintAll();
}

void AppearanceMonitor::onSettingChanged(const QString& nameSpace, const QString& key,
                                         const QDBusVariant& value) {
    if (nameSpace != QLatin1String(appearanceNamespace) || key != QLatin1String(schemeKey)) return;
    setPortalScheme(schemeValue(value.variant()));
}

void AppearanceMonitor::setPortalScheme(std::optional<std::uint32_t> scheme) {
    if (portalScheme_ == scheme) return;
    portalScheme_ = scheme;
    repaintAll();
}

bool AppearanceMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A new palette changes the appearance only where the palette decides it
    // (the program's own palette follows the appearance and must not echo).
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp && current() != announced_)
        repaintAll();
    return false;
}

void AppearanceMonitor::repaintAll() {
    if (qobject_cast<QApplication*>(qApp))
        for (QWidget* widget : QApplication::allWidgets()) widget->update();
    // Stored before the signal: a listener that sets a matching palette in reply then finds
    // current() equal to announced_, and the event filter does not start another round.
    announced_ = current();
    emit changed();
}

Appearance currentAppearance() { return AppearanceMonitor::instance().current(); }

} // namespace tessaline
