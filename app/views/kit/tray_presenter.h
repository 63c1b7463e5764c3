// The status item in the desktop's tray: the status icon with the status text
// as its tooltip, a click that opens or closes the popover window, and a menu
// for tray hosts that do not pass clicks on. The shell owns it, shows the
// popover it asks for and, where the desktop has no tray, shows the popover as
// a normal window instead (`TrayPresenter::trayAvailable()`).
#pragma once

#include "views/kit/status_label.h"

#include <QMenu>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <optional>
#include <string>

namespace tessaline {

class TrayPresenter : public QObject {
    Q_OBJECT
public:
    enum class ClickAction { togglePopover, none };

    explicit TrayPresenter(QObject* parent = nullptr);

    // Whether the desktop shows tray icons at all.
    static bool trayAvailable();

    // What a tray activation does: a plain click toggles the popover; a
    // double click has already toggled it with its first click; the context
    // reason opens the menu, which the host shows itself.
    static ClickAction actionFor(QSystemTrayIcon::ActivationReason reason);

    // Sets the icon and the tooltip; only what differs from the last call
    // reaches the tray. Returns whether anything did. `label.dark` is the
    // kit's current appearance; when the appearance changes later, the last
    // label is shown again in the new one.
    bool show(const StatusLabel& label, const std::string& accessibilityLabel);
    // The tooltip's text (never shown as markup): the read-out text as one
    // plain line, whatever the bot's message in it holds.
    static QString toolTipText(const std::string& accessibilityLabel);
    // What the tray is given for that text. A StatusNotifierItem host (the
    // desktop's own tray over D-Bus) takes it as the tooltip's title, which
    // is plain text: it gets the text as it is. Qt's own icon in an XEmbed
    // tray shows it as a tooltip that takes markup for markup: it gets the
    // text escaped.
    static QString toolTipFor(const QString& text, bool statusNotifierItem);
    // Whether the icon is a StatusNotifierItem (the platform's tray icon,
    // which takes the menu over as a platform menu) rather than Qt's own
    // XEmbed icon.
    bool isStatusNotifierItem();

    // The rectangle the popover hangs from: the icon's geometry, or the
    // pointer's position where the host gives none.
    QRect anchor() const;

    QSystemTrayIcon& trayIcon() { return tray_; }
    QMenu& menu() { return menu_; }

    // The menu's entries: "Tessaline", "Nastavení…", "Ukončit".
    QAction* openAction() const { return open_; }
    QAction* settingsAction() const { return settings_; }
    QAction* quitAction() const { return quit_; }

signals:
    // Open the popover at `anchor`, or close it when it is open.
    void popoverToggleRequested(QRect anchor);
    // Open the popover at `anchor` (the menu's first entry).
    void popoverRequested(QRect anchor);
    void settingsRequested();
    void quitRequested();

private:
    QSystemTrayIcon tray_;
    QMenu menu_;
    QAction* open_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* quit_ = nullptr;
    std::optional<StatusIcon::Key> shownKey_;
    std::optional<QString> shownToolTip_;
    std::optional<StatusLabel> label_;
    std::string spoken_;
};

} // namespace tessaline
