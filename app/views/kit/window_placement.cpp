#include "views/kit/window_placement.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace tessaline {

namespace {

// What the window manager's frame adds to the window.
QSize frameExtra(const QWidget& window) {
    return window.frameGeometry().size() - window.geometry().size();
}

} // namespace

QRect placedFrame(const QSize& frame, const QRect& available, std::optional<QPoint> kept) {
    const int width = std::max(0, std::min(frame.width(), available.width()));
    const int height = std::max(0, std::min(frame.height(), available.height()));
    QPoint at = kept ? *kept
                     : QPoint(available.left() + (available.width() - width) / 2,
                              available.top() + (available.height() - height) / 2);
    at.setX(std::clamp(at.x(), available.left(), available.left() + available.width() - width));
    at.setY(std::clamp(at.y(), available.top(), available.top() + available.height() - height));
    return QRect(at, QSize(width, height));
}

std::optional<int> roomHeight(const QWidget& window, const QScreen* screen) {
    if (!screen) return std::nullopt;
    return std::max(0, screen->availableGeometry().height() - frameExtra(window).height());
}

WindowPlacer::WindowPlacer(QWidget* window, Sizing sizing) : QObject(window), window_(window), sizing_(sizing) {
    setObjectName(QStringLiteral("windowPlacer"));
    if (!window_) return;
    // A window not shown yet opens on the screen the pointer is on.
    if (!window_->isVisible())
        if (QScreen* pointed = QGuiApplication::screenAt(QCursor::pos())) window_->setScreen(pointed);
    window_->installEventFilter(this);
}

WindowPlacer* WindowPlacer::of(const QWidget* window) {
    return window ? window->findChild<WindowPlacer*>(QStringLiteral("windowPlacer"), Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void WindowPlacer::setAvailableSource(AvailableOf availableOf) {
    availableOf_ = std::move(availableOf);
    if (window_ && window_->isVisible()) place();
}

std::optional<QRect> WindowPlacer::available() const {
    if (!window_) return std::nullopt;
    if (availableOf_) return availableOf_(*window_);
    const QScreen* screen = window_->screen();
    if (!screen) return std::nullopt;
    return screen->availableGeometry();
}

void WindowPlacer::place() {
    if (!window_ || placing_) return;
    const std::optional<QRect> area = available();
    if (!area || !area->isValid()) return;
    placing_ = true;
    const QSize extra = frameExtra(*window_);
    frameExtra_ = extra;
    if (sizing_ == Sizing::user) {
        // A window the user sizes is made to fit the area, its least size too.
        const QSize room(std::max(1, area->width() - extra.width()), std::max(1, area->height() - extra.height()));
        if (window_->minimumWidth() > room.width()) window_->setMinimumWidth(room.width());
        if (window_->minimumHeight() > room.height()) window_->setMinimumHeight(room.height());
        const QSize size = window_->size().boundedTo(room);
        if (size != window_->size()) window_->resize(size);
    }
    const QRect frame = window_->frameGeometry();
    const std::optional<QPoint> kept = keepsPlace() ? std::optional<QPoint>(frame.topLeft()) : std::nullopt;
    const QRect target = placedFrame(frame.size(), *area, kept);
    expected_ = target.topLeft();
    if (target.topLeft() != frame.topLeft()) window_->move(target.topLeft());
    placing_ = false;
}

void WindowPlacer::followScreen() {
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (!handle) return;
    if (!screenChanged_)
        screenChanged_ = connect(handle, &QWindow::screenChanged, this, [this] {
            followScreen();
            place();
        });
    QScreen* screen = handle->screen();
    if (screen == screen_) return;
    disconnect(areaChanged_);
    screen_ = screen;
    if (screen) areaChanged_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] { place(); });
}

void WindowPlacer::watchForWork(bool watch) {
    if (watch == watchingWork_) return;
    watchingWork_ = watch;
    if (watch) qApp->installEventFilter(this);
    else qApp->removeEventFilter(this);
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) {
        // Until the user works in the window, its place follows its size.
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
            const auto* widget = qobject_cast<const QWidget*>(watched);
            if (widget && widget->window() == window_) {
                settled_ = true;
                watchForWork(false);
            }
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
        followScreen();
        place();
        if (!keepsPlace()) watchForWork(true);
        break;
    case QEvent::Hide:
        watchForWork(false);
        break;
    case QEvent::Resize:
        if (window_->isVisible() && !placing_ && (sizing_ == Sizing::content || frameExtra(*window_) != frameExtra_))
            place();
        break;
    case QEvent::Move:
        if (window_->isVisible() && !placing_) {
            const QPoint at = window_->frameGeometry().topLeft();
            // Somebody else put it there: the user (through the window manager).
            if (expected_ && (std::abs(at.x() - expected_->x()) > 1 || std::abs(at.y() - expected_->y()) > 1)) {
                moved_ = true;
                watchForWork(false);
            }
            // The window manager has framed it: the frame counts from now on.
            if (frameExtra(*window_) != frameExtra_) place();
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace tessaline
