// The popover: a frameless tool window (never a grabbing popup, which tray
// hosts and Wayland refuse) hanging from the tray icon, kept as tall as its
// content by the fitter. It behaves as a popup: it takes the keyboard focus
// when it opens, whichever tray opened it, and closes on Escape, on a click
// of the icon and as soon as any other window takes the focus, the
// application's own included (its own menus and the dialogs it opens
// excepted).
#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

#include <functional>

class QWindow;

namespace tessaline {

class PopoverWindowFitter;

class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    // A click of the icon that arrives this soon after the popover closed by
    // itself belongs to the click that closed it (milliseconds).
    static constexpr int reopenGuardMs = 300;

    // `content` becomes the window's one child.
    explicit PopoverWindow(QWidget* content);

    // Opens at the anchor, or brings the open window forward there.
    void openAt(const QRect& anchor);
    // The icon's click: closes an open popover, else opens it (unless it has
    // just closed by itself).
    void toggleAt(const QRect& anchor);
    void dismiss();

    // Whether the focus going to `window` leaves the popover open: the
    // popover itself, a menu or tooltip, and the windows it opened (their
    // transient parent or parent widget is the popover).
    bool keepsOpenFor(const QWindow* window) const;

    // How the popover asks the window manager for the focus once it is on
    // screen, beyond Qt's own request (X11; replaced by tests). It is asked
    // once per opening: a request repeated while the program is too busy to
    // have seen the focus arrive would take it back from a window the user
    // clicked meanwhile.
    void setFocusRequest(std::function<void(QWidget&)> request) { focusRequest_ = std::move(request); }

    QWidget* content() const { return content_; }
    PopoverWindowFitter* fitter() const { return fitter_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void closeByItself();
    void requestFocus();

    QWidget* content_;
    PopoverWindowFitter* fitter_;
    QElapsedTimer closedByItself_;
    std::function<void(QWidget&)> focusRequest_;
    bool focusWanted_ = false;
};

} // namespace tessaline
