#include "views/kit/window_placement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdlib>

namespace tessaline {

namespace {

bool onWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

// The user's own input on a window: what the window system delivers, not
// what the program sends itself.
bool isUserInput(const QEvent& event) {
    if (!event.spontaneous()) return false;
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    default:
        return false;
    }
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

std::optional<QRect> availableArea(const QScreen* screen) {
    if (!screen) return std::nullopt;
    QRect area = screen->availableGeometry();
    if (onWayland()) area.setHeight(std::max(0, area.height() - waylandPanelRoom));
    return area;
}

QMargins frameMargins(const QWidget& window) {
    // The window-system window knows the frame as it is now; the widget's own
    // copy follows only when the window moves or is resized.
    if (const QWindow* handle = window.windowHandle()) return handle->frameMargins();
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    return QMargins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                    frame.bottom() - inside.bottom());
}

std::optional<int> roomHeight(const QWidget& window, const QScreen* screen) {
    const std::optional<QRect> area = availableArea(screen);
    if (!area) return std::nullopt;
    const QMargins frame = frameMargins(window);
    return std::max(0, area->height() - frame.top() - frame.bottom());
}

// ---- PlacementMemory ----

void PlacementMemory::placed(const QMargins& frame, QPoint at) {
    placedFor_ = frame;
    placedAt_ = at;
}

bool PlacementMemory::elsewhere(QPoint at) const {
    return placedAt_ && (std::abs(at.x() - placedAt_->x()) > 1 || std::abs(at.y() - placedAt_->y()) > 1);
}

void PlacementMemory::moved(QPoint at) {
    if (worked_ && elsewhere(at)) moved_ = true;
}

void PlacementMemory::hidden(QPoint at) {
    if (elsewhere(at)) leftElsewhere_ = true;
}

// ---- WindowPlacer ----

WindowPlacer::WindowPlacer(QWidget* window, Sizing sizing) : QObject(window), window_(window), sizing_(sizing) {
    setObjectName(QStringLiteral("windowPlacer"));
    if (!window_) return;
    // A window not shown yet opens on the screen the pointer is on.
    if (!window_->isVisible())
        if (QScreen* pointed = QGuiApplication::screenAt(QCursor::pos())) window_->setScreen(pointed);
    window_->installEventFilter(this);
    watchHandle();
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
    return availableArea(window_->screen());
}

QPoint WindowPlacer::frameTopLeft() const {
    // The window-system window's place is current also while the widget has
    // still to hear of a move.
    if (handle_) return handle_->framePosition();
    return window_->frameGeometry().topLeft();
}

void WindowPlacer::place() {
    queued_ = false;
    if (!window_ || placing_) return;
    const std::optional<QRect> area = available();
    if (!area || !area->isValid()) return;
    placing_ = true;
    const QMargins frame = frameMargins(*window_);
    const QSize extra(frame.left() + frame.right(), frame.top() + frame.bottom());
    if (sizing_ == Sizing::user) {
        // A window the user sizes is made to fit the area, its least size too.
        const QSize room(std::max(1, area->width() - extra.width()), std::max(1, area->height() - extra.height()));
        if (window_->minimumWidth() > room.width()) window_->setMinimumWidth(room.width());
        if (window_->minimumHeight() > room.height()) window_->setMinimumHeight(room.height());
        const QSize size = window_->size().boundedTo(room);
        if (size != window_->size()) window_->resize(size);
    }
    const QPoint at = frameTopLeft();
    const std::optional<QPoint> kept = memory_.keepsPlace() ? std::optional<QPoint>(at) : std::nullopt;
    const QRect target = placedFrame(window_->size() + extra, *area, kept);
    // The window itself goes inside its frame.
    const QPoint inside = target.topLeft() + QPoint(frame.left(), frame.top());
    if (inside != window_->geometry().topLeft()) window_->setGeometry(QRect(inside, window_->size()));
    memory_.placed(frame, target.topLeft());
    placing_ = false;
}

void WindowPlacer::schedulePlace() {
    // Once the event at hand has been handled by the window too.
    if (queued_) return;
    queued_ = true;
    QTimer::singleShot(0, this, [this] {
        if (queued_ && window_ && window_->isVisible()) place();
        queued_ = false;
    });
}

void WindowPlacer::scheduleRemap() {
    if (remapQueued_) return;
    remapQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        remapQueued_ = false;
        if (!window_ || !window_->isVisible() || !memory_.showsAnew(window_->height())) return;
        // Hidden and shown again: the compositor places the new surface.
        remapping_ = true;
        window_->hide();
        window_->show();
        remapping_ = false;
    });
}

void WindowPlacer::watchHandle() {
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    if (handle == handle_) return;
    if (handle_) handle_->removeEventFilter(this);
    disconnect(screenChanged_);
    handle_ = handle;
    if (!handle) return;
    handle->installEventFilter(this);
    screenChanged_ = connect(handle, &QWindow::screenChanged, this, [this] {
        followScreen();
        place();
    });
}

void WindowPlacer::followScreen() {
    QScreen* screen = handle_ ? handle_->screen() : nullptr;
    if (screen == screen_) return;
    disconnect(areaChanged_);
    screen_ = screen;
    if (screen) areaChanged_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] { place(); });
}

bool WindowPlacer::eventFilter(QObject* watched, QEvent* event) {
    if (!window_) return false;
    if (watched == window_) {
        switch (event->type()) {
        case QEvent::Show:
            watchHandle();
            followScreen();
            place();
            memory_.shown(window_->height());
            break;
        case QEvent::Hide:
            if (!remapping_) memory_.hidden(frameTopLeft());
            break;
        case QEvent::Resize:
            // The content's new size (the window's own frame changes come below).
            if (sizing_ != Sizing::content || !window_->isVisible() || placing_) break;
            if (onWayland() && memory_.showsAnew(window_->height())) scheduleRemap();
            else schedulePlace();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched != handle_) return false;
    if (isUserInput(*event)) {
        memory_.userInput();
        return false;
    }
    switch (event->type()) {
    case QEvent::Expose:
    case QEvent::Move:
    case QEvent::Resize:
        // What the window system says of the window: a frame that came or
        // changed places it again; otherwise someone moved it.
        if (!window_->isVisible() || placing_) break;
        if (memory_.needsPlacing(frameMargins(*window_))) schedulePlace();
        else if (event->type() == QEvent::Move) memory_.moved(frameTopLeft());
        break;
    default:
        break;
    }
    return false;
}

} // namespace tessaline
