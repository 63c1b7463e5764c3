#include "views/kit/tray_presenter.h"

#include "views/kit/appearance.h"
#include "views/kit/popover_placement.h"
#include "views/kit/surface.h"

#include <QCursor>
#include <QTextDocument>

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
    const QString toolTip = QString::fromStdString(accessibilityLabel);
    if (shownToolTip_ != toolTip) {
        // The text carries outside text (the bot's error message). Tray hosts
        // that render markup would take a text that looks like markup as
        // such: that one goes as an escaped paragraph, every other as is.
        tray_.setToolTip(Qt::mightBeRichText(toolTip) ? plainToolTip(toolTip) : toolTip);
        shownToolTip_ = toolTip;
        changed = true;
    }
    return changed;
}

QRect TrayPresenter::anchor() const {
    return trayAnchor(tray_.geometry(), QCursor::pos());
}

} // namespace tessaline
