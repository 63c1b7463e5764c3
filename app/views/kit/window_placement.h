// Where the application's ordinary windows lie: wholly inside the available
// area of their screen (the screen less its panels), frame included,
// whatever their height. A window is centred once its content has its size:
// it is placed again whenever that size changes and once the window manager
// has framed it (a frame comes only after the window is shown), until the
// user works in it, moves it or closes it; from then on it keeps its place
// and is moved only as far as it must be to stay whole on the screen. A
// maximized or full-screen window is left to the window manager. Under Wayland the compositor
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
#include <vector>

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
// it), whose a move is, and where the window is kept.
//
// A move is the user's when it comes once the frame has settled (the window
// was placed for the frame it has), while no placing of ours is queued or
// under way, to a place none of our placings asked for: a title-bar drag
// sends the program no input, and a window manager's own shift comes while
// it maps and frames the window. A window the user moved, worked in, or
// closed and opens again keeps its place: the one it was last placed at,
// moved to, or seen at when it was hidden, moved in as far as the screen
// needs. A maximized or full-screen window is the window manager's: it is
// neither placed nor are its moves or sizes counted, and restored it goes
// back to its place and size, also when it was closed maximized and opened
// again.
class PlacementMemory {
public:
    // Whether the window must be placed again for `frame`: before its first
    // placing, and whenever its frame differs from the one that placing
    // counted with (a window manager frames a shown window later). Never
    // while the window manager has it, nor for a frame midway through
    // framing (a side less than nothing).
    bool needsPlacing(const QMargins& frame) const {
        return !leftAlone_ && isFrame(frame) && !isFrameAlone(frame) && (!placedFor_ || *placedFor_ != frame);
    }
    // The window was placed with `frame` around it, its frame's top left at
    // `at`; `asked` when the window system was asked to move it there (it
    // reports the move later).
    void placed(const QMargins& frame, QPoint at, bool asked);
    // The user clicked, typed or scrolled in the window.
    void userInput() { worked_ = true; }
    // The window system reports the window's frame at `at`, `frame` around
    // it; `placingOurs` while a placing of ours is queued or under way.
    void moved(QPoint at, const QMargins& frame, bool placingOurs);
    // The window is `size` big (itself, without its frame), `frame` around
    // it: its own size while neither maximized nor full screen, placed or
    // sized by the user.
    void sized(QSize size, const QMargins& frame);
    // The window is hidden with its frame at `at`, `frame` around it: shown
    // again, it keeps its place.
    void hidden(QPoint at, const QMargins& frame);
    // Maximized or full screen (`alone`): the window manager places and
    // sizes the window. `frame` is the frame around it as the state changes.
    void leftAlone(bool alone, const QMargins& frame);
    bool isLeftAlone() const { return leftAlone_; }
    // The window was shown `height` tall.
    void shown(int height) { shownHeight_ = height; }
    // Whether the window, its frame at `frameRect` with `frame` around the
    // window, has come out of `available` by a size the window system or the
    // program gave it, and is to be fitted back in: only once it has been
    // placed for that frame and while the window manager does not have it.
    // A size it was fitted back from is not fitted back again should the
    // window come back to it with no other size in between than the one it
    // was fitted to: a window system or a layout that insists on it is not
    // fought.
    // A frame that stood out of the area already at the size before
    // (`before`, at the same place: the user put it partly off the screen)
    // is left there while its size would fit.
    bool outgrows(const QRect& frameRect, const QRect& before, const QMargins& frame, const QRect& available);
    // A placing asked the window to be `size` big, smaller than it was.
    void fitted(QSize size) { fittedTo_ = size; }
    // Whether a window the compositor places (Wayland), now `height` tall,
    // is to be shown anew to be placed for that height: when it grew since
    // it was shown and the user has not worked in it.
    bool showsAnew(int height) const { return !worked_ && height > shownHeight_; }

    bool keepsPlace() const { return worked_ || moved_ || reopened_; }
    // Where the window's frame is kept, when it keeps its place.
    std::optional<QPoint> keptAt() const { return keepsPlace() ? place_ : std::nullopt; }
    bool movedByUser() const { return moved_; }
    // Where the window itself goes and how big it is once it is no longer
    // maximized or full screen: its place and size from before, moved in
    // (and made smaller) as far as `available` needs. None before it was
    // placed and sized.
    std::optional<QRect> normalGeometry(const QRect& available) const;

    // A frame as a window manager gives it: no side less than nothing.
    static bool isFrame(const QMargins& frame) {
        return frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
    }

private:
    bool settledIn(const QMargins& frame) const { return !leftAlone_ && placedFor_ && *placedFor_ == frame; }
    // Whether the window's own top left `at` is where one of our placings
    // asked it to go and it has still to report; the reports up to it are
    // then in. (Not its frame's: the frame may come between.)
    bool reportOfOurs(QPoint at);
    // Whether the window had `frame` around it while maximized or full
    // screen: restored, it reports that frame while the window manager
    // restores its size (a placing then would keep it as big as the screen).
    bool isFrameAlone(const QMargins& frame) const;
    void seenAlone(const QMargins& frame);

    std::optional<QMargins> placedFor_;
    // Where the window's frame stands as far as we know: last placed, moved
    // to by the user, or seen when hidden.
    std::optional<QPoint> place_;
    // The window's own size while neither maximized nor full screen.
    std::optional<QSize> size_;
    // Where our placings asked the window itself to go, whose report is
    // still to come, oldest first.
    std::vector<QPoint> asked_;
    // The frames the window had while maximized or full screen (the window
    // manager's frame of a maximized window has no sides).
    std::vector<QMargins> framesAlone_;
    // The size the window came out of the area with and was fitted back
    // from, and the size it was fitted to until the window system reports it.
    std::optional<QSize> outgrown_;
    std::optional<QSize> fittedTo_;
    bool worked_ = false;
    bool moved_ = false;
    bool reopened_ = false;
    bool leftAlone_ = false;
    int shownHeight_ = 0;
};

// Keeps one top-level window placed. It belongs to the window, watches the
// window and its own window-system window (QWindow), nothing else.
class WindowPlacer : public QObject {
    Q_OBJECT
public:
    enum class Sizing {
        content, // the window is as big as its content: placed again when that changes
        user,    // the user sizes it: made to fit the area, and again whenever a size it
                 // is given takes it out; any size within the area is left as it is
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
    // its size or frame changes and when its screen's area changes; a window
    // the user sizes, when a size it is given takes it out of the area).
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
    // Shown again maximized or full screen: given its normal place and size
    // (under Wayland its size) before the window system maps it.
    void restoreNormalGeometry();
    // The frame's top left as the window stands now.
    QPoint frameTopLeft() const;
    // The window's size as its window system has it, once it has shown the
    // window: a size the window system reports is passed on to the widget
    // only when it differs from the one reported before, so the widget may
    // still hold a size it asked for that the window manager undid while
    // framing the window. Before that, the widget's own.
    QSize systemSize() const;
    // A window the user sizes, now `size` big, is placed again should that
    // take its frame out of the area.
    void fitIfOutgrown(QSize size, QSize before);
    // Maximized or full screen: the window manager's to place and size.
    bool leftToWindowManager() const;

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
