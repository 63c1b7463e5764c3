#include "views/kit/tray_presenter.h"

#include "views/kit/appearance.h"
#include "views/kit/outside_text.h"
#include "views/kit/popover_placement.h"
#include "views/kit/surface.h"

#include <QCursor>

namespace tessaline {

TrayPresenter::TrayPresenter(QObject* parent) : QObject(parent) {
    open_ = menu_.addAction(QStringLiteral("Tessaline"));
    settings_ = menu_.addAction(QStringLiteral("Nastavení…"));
    menu_.addSeparator();
    quit_ = menu_.addAction(QStringLiteral("Ukončit"));
    connect(open_, &QAction::triggered, this, [this] { emit popoverRequested(anchor()); });
    connect(settings_, &QAction::triggered, this, &TrayPresenter::settingsRequested);
    connect(quit_, &QAction::triggered, this, &TrayPresenter::quitRequested);
    tray_.setContextMenu(&menu_);
    connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (actionFor(reason) == ClickAction::togglePopover) emit popoverToggleRequested(anchor());
    });
    connect(&AppearanceMonitor::instance(), &AppearanceMonitor::changed, this, [this] {
        if (!label_) return;
        StatusLabel label = *label_;
        label.dark = currentAppearance() == Appearance::dark;
        show(label, spoken_);
    });
}

bool TrayPresenter::trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

TrayPresenter::ClickAction TrayPresenter::actionFor(QSystemTrayIcon::ActivationReason reason) {
    return reason == QSystemTrayIcon::Trigger ? ClickAction::togglePopover : ClickAction::none;
}

bool TrayPresenter::show(const StatusLabel& label, const std::string& accessibilityLabel) {
    label_ = label;
    spoken_ = accessibilityLabel;
    bool changed = false;
    const StatusIcon::Key key = label.iconKey();
    if (shownKey_ != key) {
        tray_.setIcon(StatusIcon::icon(key));
        shownKey_ = key;
        changed = true;
    }
    const QString toolTip = toolTipText(accessibilityLabel);
    if (shownToolTip_ != toolTip) {
        tray_.setToolTip(toolTipFor(toolTip, isStatusNotifierItem()));
        shownToolTip_ = toolTip;
        changed = true;
    }
    return changed;
}

QString TrayPresenter::toolTipText(const std::string& accessibilityLabel) {
    // The title of a StatusNotifierItem's tooltip is drawn as one plain line
    // in every state: the bot's message or the version it asks for, which the
    // read-out text quotes, goes the way every read text goes (no line break,
    // no control character, no direction control).
    return plainForReading(QString::fromStdString(accessibilityLabel));
}

QString TrayPresenter::toolTipFor(const QString& text, bool statusNotifierItem) {
    // The text carries outside text (the bot's error message): where it is
    // taken for markup, it goes escaped, whatever it looks like.
    return statusNotifierItem ? text : plainToolTip(text);
}

bool TrayPresenter::isStatusNotifierItem() {
    // The platform's tray icon (over D-Bus) makes the icon's menu a platform
    // menu as soon as it is set; Qt's own XEmbed icon shows the menu itself.
    return menu_.platformMenu() != nullptr;
}

QRect TrayPresenter::anchor() const {
    return trayAnchor(tray_.geometry(), QCursor::pos());
}

} // namespace tessaline
