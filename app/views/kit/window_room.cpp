/*
 * Works out how tall a widget's window may be and reports each new value. The constructor watches
 * the widget; follow() ties the object to the widget's window, and takeScreen() ties it to that
 * window's screen. Window events, screen changes and new available areas all end in tell(), which
 * asks room() afresh and calls back when the number differs from the last one told.
 */
#include "views/kit/window_room.h"

#include "views/kit/window_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace tessaline {

WindowRoom::WindowRoom(QWidget* widget, Changed changed)
    : QObject(widget), widget_(widget), changed_(std::move(changed)) {
    widget_->installEventFilter(this);
    // A widget visible already may send no further Show, so it is followed at once. The callback
    // can therefore run inside this constructor.
    if (widget_->isVisible()) follow();
}

std::optional<int> WindowRoom::room() const {
    const QWidget* window = widget_->window();
    const QScreen* screen = window->windowHandle() ? window->windowHandle()->screen() : window->screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    return roomHeight(*window, screen);
}

bool WindowRoom::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (watched == widget_ && type == QEvent::Show) {
        follow();
    } else if (watched == window_ && (type == QEvent::Move || type == QEvent::Resize || type == QEvent::Expose)) {
        // A window manager framing the window does one of these; the frame
        // is known once the window has taken the change in.
        if (!std::exchange(queued_, true))
            QMetaObject::invokeMethod(
                this, [this] {
                    // Cleared before telling, so that a change caused by the callback itself can
                    // queue another pass.
                    queued_ = false;
                    tell();
                },
                Qt::QueuedConnection);
    }
    return false;
}

void WindowRoom::follow() {
    QWindow* window = widget_->window()->windowHandle();
    if (window && window != window_) {
        // Only the window the widget is in now tells its screen and frame.
        if (window_) {
            disconnect(window_, nullptr, this, nullptr);
            window_->removeEventFilter(this);
        }
        window_ = window;
        connect(window, &QWindow::screenChanged, this, &WindowRoom::takeScreen);
        window->installEventFilter(this);
    }
    takeScreen(window ? window->screen() : nullptr);
}

void WindowRoom::takeScreen(QScreen* screen) {
    if (screen && screen != screen_) {
        if (screen_) disconnect(screen_, nullptr, this, nullptr);
        screen_ = screen;
        connect(screen, &QScreen::availableGeometryChanged, this, &WindowRoom::tell);
    }
    tell();
}

void WindowRoom::tell() {
    const std::optional<int> now = room();
    // told_ starts empty, so the first known room is told. Without a screen the last number
    // stands.
    if (!now || now == told_) return;
    told_ = now;
    changed_(*now);
}

} // namespace tessaline
