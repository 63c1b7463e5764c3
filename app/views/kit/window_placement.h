// Where the application's ordinary windows lie: wholly inside the available
// area of their screen (the screen less its panels), frame included,
// whatever their height. A window is centred once its content has its size:
// it is placed again whenever that size changes, until the user works in it
// or moves it; from then on it keeps its place and is moved only as far as it
// must be to stay whole on the screen.
#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <functional>
#include <optional>

class QScreen;
class QWidget;

namespace tessaline {

// The frame of a window `frame` big on `available`: no larger than the area;
// centred in it, or at `kept` (the place it has and keeps), moved as little
// as needed to lie wholly inside.
QRect placedFrame(const QSize& frame, const QRect& available, std::optional<QPoint> kept);

// The height a window's content may take on `screen`: the available height
// less what the window manager's frame adds to the window (its title bar).
// Without a screen, none.
std::optional<int> roomHeight(const QWidget& window, const QScreen* screen);

// Keeps one top-level window placed. It belongs to the window.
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

    // Where the area comes from; by default the window's screen's available
    // area. For tests.
    void setAvailableSource(AvailableOf availableOf);

    // Places the window now (it is also placed on its own when shown, when
    // its size or frame changes and when its screen's area changes).
    void place();

    // The user moved the window, or worked in it: it keeps its place.
    bool keepsPlace() const { return moved_ || settled_; }
    bool movedByUser() const { return moved_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QRect> available() const;
    void followScreen();
    void watchForWork(bool watch);

    QPointer<QWidget> window_;
    Sizing sizing_;
    AvailableOf availableOf_;
    bool placing_ = false;
    bool moved_ = false;
    bool settled_ = false;
    bool watchingWork_ = false;
    std::optional<QPoint> expected_; // the frame's place last set here
    QSize frameExtra_;               // what the frame added at the last placing
    QPointer<QScreen> screen_;
    QMetaObject::Connection areaChanged_;
    QMetaObject::Connection screenChanged_;
};

} // namespace tessaline
