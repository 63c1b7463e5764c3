// Which appearance, light or dark, the kit paints in. The desktop portal's
// colour scheme decides where the desktop offers one; otherwise the lightness
// of the application palette's window colour does. The answer is taken at
// paint time, so a change repaints every widget without any view code running.
#pragma once

#include <QObject>
#include <QColor>
#include <QDBusConnection>
#include <QDBusVariant>

#include <cstdint>
#include <optional>

namespace tessaline {

enum class Appearance { light, dark };

// The portal's "color-scheme" value: 1 prefers dark, 2 prefers light, 0 (no
// preference) or anything else leaves the choice to the palette. A palette
// window colour darker than middle grey means dark.
Appearance appearanceFrom(std::optional<std::uint32_t> portalScheme, const QColor& paletteWindow);

class AppearanceMonitor : public QObject {
    Q_OBJECT
public:
    // The one monitor of the process (main thread). The portal is asked once,
    // without waiting, on first use, and followed for changes afterwards.
    static AppearanceMonitor& instance();

    Appearance current() const;

    // Follows the portal on `bus` instead (the session bus by default): reads
    // the scheme once without waiting and then follows its changes.
    void followPortal(const QDBusConnection& bus);

    // Tests and previews paint in a fixed appearance; nullopt follows the
    // desktop again. Repaints every widget.
    void force(std::optional<Appearance> appearance);

signals:
    void changed();

private slots:
    void onSettingChanged(const QString& nameSpace, const QString& key, const QDBusVariant& value);

private:
    AppearanceMonitor();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void setPortalScheme(std::optional<std::uint32_t> scheme);
    void repaintAll();

    std::optional<std::uint32_t> portalScheme_;
    std::optional<QDBusConnection> bus_;
    int generation_ = 0; // answers from a bus no longer followed are dropped
    std::optional<Appearance> forced_;
    std::optional<Appearance> announced_; // the appearance the last change announced
};

// Shorthand for AppearanceMonitor::instance().current().
Appearance currentAppearance();

} // namespace tessaline
