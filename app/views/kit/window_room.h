// The height a window's content may take, followed as it changes: a window
// that is as tall as its content and scrolls beyond some height keeps that
// height within the room its screen leaves it (the available area less a
// panel's room under Wayland, less the window manager's frame or the
// client-side decorations once the window has them).
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QScreen;
class QWidget;
class QWindow;

namespace tessaline {

// Calls back with the room of the window `widget` is in whenever it may
// have changed: when the window shows, moves to another screen or is framed
// (a frame comes after the window shows), and when the screen's available
// area changes. It belongs to the widget.
class WindowRoom : public QObject {
public:
    using Changed = std::function<void(int room)>;
    WindowRoom(QWidget* widget, Changed changed);

    // The room now: on the window's screen, else on the primary screen (a
    // window not shown yet); none without a screen.
    std::optional<int> room() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();
    void takeScreen(QScreen* screen);
    void tell();

    QWidget* widget_;
    Changed changed_;
    QPointer<QWindow> window_;
    QPointer<QScreen> screen_;
    std::optional<int> told_;
    bool queued_ = false;
};

} // namespace tessaline
