// Where the application's ordinary windows lie: wholly inside the available
// area of their screen (the screen less its panels), frame included,
// whatever their height. A window is centred once its content has its size:
// it is placed again whenever that size changes and once the window manager
// has framed it (a frame comes only after the window is shown), until the
// user works in it; from then on it keeps its place and is moved only as far
// as it must be to stay whole on the screen. Under Wayland the compositor
// places windows and keeps a window's top edge where it is when the window
// grows: a window that grows before the user works in it is shown anew, so
// that the compositor places it for its new height.
#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QScreen;
class QWidget;
class QWindow;

namespace tessaline {

// The frame of a window `frame` big on `available`: no larger than the area;
// centred in it, or at `kept` (the place it has and keeps), moved as little
// as needed to lie wholly inside.
QRect placedFrame(const QSize& frame, const QRect& available, std::optional<QPoint> kept);

// Under Wayland the compositor tells no panels (the available area is the
// whole output) and places windows itself: this much of the height is left
// for a panel.
inline constexpr int waylandPanelRoom = 48;

// The area windows may take on `screen`: its available area, less a panel's
// room under Wayland. Without a screen, none.
std::optional<QRect> availableArea(const QScreen* screen);

// What the window manager's frame (or the client-side decorations) adds
// around `window`, as it is now; nothing before the window is framed.
QMargins frameMargins(const QWidget& window);

// The height a window's content may take on `screen`: the available height
// less what the window manager's frame adds to the window (its title bar).
// Without a screen, none.
std::optional<int> roomHeight(const QWidget& window, const QScreen* screen);

// What a placer has seen of its window and what follows from it, without
// widgets: whether a frame that came is new (the window is placed again for
// it), and whether the window keeps its place. A move counts as the user's
// only after the user's own input on the window: before it, a move is the
// window manager's (taking the window in, framing it).
class PlacementMemory {
public:
    // Whether the window must be placed again for `frame`: before its first
    // placing, and whenever its frame differs from the one that placing
    // counted with (a window manager frames a shown window later).
    bool needsPlacing(const QMargins& frame) const { return !placedFor_ || *placedFor_ != frame; }
    // The window was placed with `frame` around it, its frame's top left at `at`.
    void placed(const QMargins& frame, QPoint at);
    // The user clicked, typed or scrolled in the window.
    void userInput() { worked_ = true; }
    // The window's frame stands at `at` now, placed there by someone else.
    void moved(QPoint at);
    // The window is hidden with its frame at `at`: shown again, it opens
    // where it stood when that is not where it was last placed.
    void hidden(QPoint at);
    // The window was shown `height` tall.
    void shown(int height) { shownHeight_ = height; }
    // Whether a window the compositor places (Wayland), now `height` tall,
    // is to be shown anew to be placed for that height: when it grew since
    // it was shown and the user has not worked in it.
    bool showsAnew(int height) const { return !worked_ && height > shownHeight_; }

    bool keepsPlace() const { return worked_ || moved_ || leftElsewhere_; }
    bool movedByUser() const { return moved_; }

private:
    bool elsewhere(QPoint at) const;

    std::optional<QMargins> placedFor_;
    std::optional<QPoint> placedAt_;
    bool worked_ = false;
    bool moved_ = false;
    bool leftElsewhere_ = false;
    int shownHeight_ = 0;
};

// Keeps one top-level window placed. It belongs to the window, watches the
// window and its own window-system window (QWindow), nothing else.
class WindowPlacer : public QObject {
    Q_OBJECT
public:
    enum class Sizing {
        content, // the window is as big as its content: placed again when that changes
        user,    // the user sizes it: made to fit the area, then left as sized
    };
    // The area the window must lie in; none when it has no screen.
    using AvailableOf = std::function<std::optional<QRect>(const QWidget& window)>;

    WindowPlacer(QWidget* window, Sizing sizing);

    // The placer of a window, if it has one.
    static WindowPlacer* of(const QWidget* window);

    // Where the area comes from; by default `availableArea` of the window's
    // screen. For tests.
    void setAvailableSource(AvailableOf availableOf);

    // Places the window now (it is also placed on its own when shown, when
    // its size or frame changes and when its screen's area changes).
    void place();

    bool keepsPlace() const { return memory_.keepsPlace(); }
    bool movedByUser() const { return memory_.movedByUser(); }
    const PlacementMemory& memory() const { return memory_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QRect> available() const;
    void followScreen();
    void watchHandle();
    void schedulePlace();
    void scheduleRemap();
    // The frame's top left as the window stands now.
    QPoint frameTopLeft() const;

    QPointer<QWidget> window_;
    QPointer<QWindow> handle_;
    Sizing sizing_;
    AvailableOf availableOf_;
    PlacementMemory memory_;
    bool placing_ = false;
    bool queued_ = false;
    bool remapQueued_ = false;
    bool remapping_ = false;
    QPointer<QScreen> screen_;
    QMetaObject::Connection areaChanged_;
    QMetaObject::Connection screenChanged_;
};

} // namespace tessaline
