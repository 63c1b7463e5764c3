#include "views/kit/window_placement.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QResizeEvent>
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

namespace {

// The window's own top left in a frame at `at`: what the window system
// moves and reports, whatever the frame.
QPoint inside(QPoint at, const QMargins& frame) { return at + QPoint(frame.left(), frame.top()); }

// What a frame adds to the size of the window inside it.
QSize frameExtent(const QMargins& frame) {
    return QSize(frame.left() + frame.right(), frame.top() + frame.bottom());
}

// Within a pixel: rounding, not a move.
bool near(QPoint a, QPoint b) { return std::abs(a.x() - b.x()) <= 1 && std::abs(a.y() - b.y()) <= 1; }

// The reports of moves still awaited that are kept: enough for the placings
// of one burst of changes.
constexpr std::size_t awaitedReports = 8;

} // namespace

void PlacementMemory::placed(const QMargins& frame, QPoint at, bool asked) {
    placedFor_ = frame;
    std::erase(framesAlone_, frame);
    place_ = at;
    if (!asked) return;
    if (asked_.size() == awaitedReports) asked_.erase(asked_.begin());
    asked_.push_back(inside(at, frame));
}

bool PlacementMemory::reportOfOurs(QPoint at) {
    // A window reports its moves in the order they were asked for.
    const auto found = std::find_if(asked_.begin(), asked_.end(), [at](QPoint asked) { return near(at, asked); });
    if (found == asked_.end()) return false;
    asked_.erase(asked_.begin(), found + 1);
    return true;
}

bool PlacementMemory::isFrameAlone(const QMargins& frame) const {
    return std::find(framesAlone_.begin(), framesAlone_.end(), frame) != framesAlone_.end();
}

void PlacementMemory::seenAlone(const QMargins& frame) {
    // The frame it was placed for is its own, whatever it is told along the way.
    if (!isFrame(frame) || (placedFor_ && *placedFor_ == frame) || isFrameAlone(frame)) return;
    if (framesAlone_.size() == awaitedReports) framesAlone_.erase(framesAlone_.begin());
    framesAlone_.push_back(frame);
}

void PlacementMemory::leftAlone(bool alone, const QMargins& frame) {
    if (leftAlone_ || alone) seenAlone(frame);
    leftAlone_ = alone;
}

void PlacementMemory::moved(QPoint at, const QMargins& frame, bool placingOurs) {
    if (leftAlone_) {
        seenAlone(frame);
        return;
    }
    if (reportOfOurs(inside(at, frame)) || placingOurs || !settledIn(frame)) return;
    if (place_ && near(at, *place_)) return;
    moved_ = true;
    place_ = at;
}

void PlacementMemory::sized(QSize size, const QMargins& frame) {
    // Not while maximized, nor midway through maximizing or restoring.
    if (settledIn(frame)) size_ = size;
}

std::optional<QRect> PlacementMemory::normalGeometry(const QRect& available) const {
    if (!place_ || !placedFor_ || !size_) return std::nullopt;
    const QMargins& frame = *placedFor_;
    const QSize extra = frameExtent(frame);
    const QRect placed = placedFrame(*size_ + extra, available, *place_);
    return QRect(inside(placed.topLeft(), frame), placed.size() - extra);
}

void PlacementMemory::hidden(QPoint at, const QMargins& frame) {
    // Seen in the frame it was placed for; otherwise (maximized, midway
    // through framing) where it last stood.
    if (settledIn(frame)) place_ = at;
    if (place_) reopened_ = true;
    outgrown_.reset();
    fittedTo_.reset();
}

bool PlacementMemory::outgrows(const QRect& frameRect, const QRect& before, const QMargins& frame,
                               const QRect& available) {
    if (!settledIn(frame)) return false;
    const QSize size = frameRect.size() - frameExtent(frame);
    if (available.contains(frameRect)) {
        // The size it was fitted to, reported back (give or take a pixel);
        // any other is the user's or the window manager's, and the window
        // may outgrow the area anew.
        const bool fitted = fittedTo_ && std::abs(fittedTo_->width() - size.width()) <= 1 &&
                            std::abs(fittedTo_->height() - size.height()) <= 1;
        if (fitted) fittedTo_.reset();
        else outgrown_.reset();
        return false;
    }
    // Out of the area, but not by this size: a window the user put partly
    // off the screen stays there as long as its size would fit.
    const bool fits = frameRect.width() <= available.width() && frameRect.height() <= available.height();
    if (!available.contains(before) && fits) return false;
    if (outgrown_ == size) return false;
    outgrown_ = size;
    return true;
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

QSize WindowPlacer::systemSize() const {
    return handle_ && handle_->isVisible() ? handle_->size() : window_->size();
}

QPoint WindowPlacer::frameTopLeft() const {
    // The window-system window's place is current also while the widget has
    // still to hear of a move.
    if (handle_) return handle_->framePosition();
    return window_->frameGeometry().topLeft();
}

bool WindowPlacer::leftToWindowManager() const {
    // The window-system window hears of a new state first.
    const Qt::WindowStates states = handle_ ? handle_->windowStates() : window_->windowState();
    return states & (Qt::WindowMaximized | Qt::WindowFullScreen);
}

void WindowPlacer::place() {
    queued_ = false;
    if (!window_ || placing_) return;
    // A maximized window moved or sized would be the window manager's new
    // normal place and size (and no longer maximized).
    memory_.leftAlone(leftToWindowManager(), frameMargins(*window_));
    if (memory_.isLeftAlone()) return;
    const std::optional<QRect> area = available();
    if (!area || !area->isValid()) return;
    const QMargins frame = frameMargins(*window_);
    if (!PlacementMemory::isFrame(frame)) return; // midway through framing: its frame is still to come
    placing_ = true;
    const QSize extra = frameExtent(frame);
    // As big as its content, or as the window system has it.
    QSize size = window_->size();
    if (sizing_ == Sizing::user) {
        // A window the user sizes is made to fit the area, its least size too.
        const QSize room(std::max(1, area->width() - extra.width()), std::max(1, area->height() - extra.height()));
        if (window_->minimumWidth() > room.width()) window_->setMinimumWidth(room.width());
        if (window_->minimumHeight() > room.height()) window_->setMinimumHeight(room.height());
        const QSize current = systemSize();
        size = current.boundedTo(room);
        if (size != current) memory_.fitted(size);
    }
    // Centred, or where it is kept (not where it says it is: shown again,
    // a window reports passing places while the window manager frames it).
    const QRect target = placedFrame(size + extra, *area, memory_.keptAt());
    // The window itself goes inside its frame.
    const QRect geometry(inside(target.topLeft(), frame), size);
    const bool asked = geometry.topLeft() != window_->geometry().topLeft();
    if (geometry != window_->geometry()) window_->setGeometry(geometry);
    // The widget passes on only what differs from what it holds itself: a
    // size it holds that the window system does not have would stay.
    if (handle_ && handle_->isVisible() && handle_->size() != size) handle_->resize(size);
    memory_.placed(frame, target.topLeft(), asked);
    memory_.sized(size, frame);
    placing_ = false;
}

void WindowPlacer::restoreNormalGeometry() {
    // Closed while maximized or full screen, a window keeps that state and
    // the place and size it had in it, and the window system maps it with
    // them when it is shown again: the window manager, or the compositor,
    // would take them, as big as the screen, for the ones to restore. So the
    // window is given its normal place and size first and is maximized from
    // there. Under Wayland the compositor places windows itself: only the
    // size is given back.
    if (!leftToWindowManager()) return;
    const std::optional<QRect> area = available();
    if (!area || !area->isValid()) return;
    std::optional<QRect> normal = memory_.normalGeometry(*area);
    if (!normal) return;
    if (onWayland()) normal->moveTopLeft(window_->geometry().topLeft());
    if (*normal == window_->geometry()) return;
    const Qt::WindowStates states = window_->windowState();
    placing_ = true;
    window_->setGeometry(*normal);
    // The widget takes a geometry set to it for the end of its maximized
    // state; its window-system window keeps the state, and so must the
    // widget.
    window_->setWindowState(states);
    placing_ = false;
}

void WindowPlacer::fitIfOutgrown(QSize size, QSize before) {
    // A placing under way or to come fits it anyway.
    if (sizing_ != Sizing::user || placing_ || queued_) return;
    const std::optional<QRect> area = available();
    if (!area || !area->isValid()) return;
    const QMargins frame = frameMargins(*window_);
    const QPoint at = frameTopLeft();
    if (!before.isValid()) before = QSize(0, 0); // the first size it is given
    if (memory_.outgrows(QRect(at, size + frameExtent(frame)), QRect(at, before + frameExtent(frame)), frame, *area))
        schedulePlace();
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
            // Sent before the window system shows the window.
            watchHandle();
            followScreen();
            restoreNormalGeometry();
            place();
            memory_.shown(window_->height());
            break;
        case QEvent::Hide:
            if (!remapping_) memory_.hidden(frameTopLeft(), frameMargins(*window_));
            break;
        case QEvent::Resize:
            // The size to give back once restored, unless the window
            // manager gave this one.
            if (!leftToWindowManager()) memory_.sized(window_->size(), frameMargins(*window_));
            if (!window_->isVisible() || placing_ || memory_.isLeftAlone()) break;
            if (sizing_ == Sizing::user) {
                // A size the program gave it, its least size raised above
                // it among them (the window system's sizes come below, and
                // the widget hears of them after).
                if (!event->spontaneous())
                    fitIfOutgrown(window_->size(), static_cast<QResizeEvent*>(event)->oldSize());
                break;
            }
            // The content's new size (the window's own frame changes come below).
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
    case QEvent::WindowStateChange:
        // Restored, the window manager gives it back its place and size,
        // which it tells of after the state: placed now, it would be placed
        // as big as the screen.
        memory_.leftAlone(leftToWindowManager(), frameMargins(*window_));
        break;
    case QEvent::Expose:
    case QEvent::Move:
    case QEvent::Resize: {
        // What the window system says of the window: a frame that came or
        // changed places it again; otherwise a move may be the user's.
        if (!window_->isVisible() || placing_) break;
        const QMargins frame = frameMargins(*window_);
        // Maximized by the program, the window is reported in its new place
        // before its new state is told.
        if (leftToWindowManager() != memory_.isLeftAlone()) memory_.leftAlone(leftToWindowManager(), frame);
        if (memory_.needsPlacing(frame)) {
            schedulePlace();
            break;
        }
        if (event->type() == QEvent::Move || memory_.isLeftAlone())
            memory_.moved(frameTopLeft(), frame, queued_ || remapQueued_);
        // A size the window system gave it: a window manager restoring one
        // it had before, for instance.
        if (event->type() == QEvent::Resize && !memory_.isLeftAlone())
            fitIfOutgrown(static_cast<QResizeEvent*>(event)->size(), static_cast<QResizeEvent*>(event)->oldSize());
        break;
    }
    default:
        break;
    }
    return false;
}

} // namespace tessaline
