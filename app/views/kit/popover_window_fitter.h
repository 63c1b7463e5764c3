// Keeps the popover window exactly as tall as its content. Qt does not shrink a
// top-level window when its content gets smaller, and a window that has grown
// must still fit the screen: the fitter watches the content's layout, the
// window's size, its showing, its activation and its screen, and after a short delay that
// merges a burst of changes into one pass, resizes the window to the height the
// content wants, rounded up to whole pixels and no taller than the screen's
// available area. The edge nearest the tray icon stays where it is.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QScreen;

namespace tessaline {

// What the fitter needs to know of the window's screen.
struct FitterScreen {
    QRect available;
    double scale = 1.0; // device pixels per logical pixel
};

class PopoverWindowFitter : public QObject {
    Q_OBJECT
public:
    using ScreenOf = std::function<std::optional<FitterScreen>(const QWidget& window)>;

    // `content` is the window's root view (or the window itself). The fitter
    // is owned by the window.
    PopoverWindowFitter(QWidget* window, QWidget* content);

    // Where the screen comes from; by default the window's own screen.
    void setScreenSource(ScreenOf screenOf);

    // The tray icon the window belongs to: the window is placed at it on every
    // pass. Without an anchor the window keeps its top edge.
    void setAnchor(std::optional<QRect> anchor);
    std::optional<QRect> anchor() const { return anchor_; }

    // Asks for one pass after the fitting delay; further requests until then
    // change nothing.
    void scheduleCheck();
    bool isCheckScheduled() const { return timer_.isActive(); }

    // One pass now; true when the window's geometry changed.
    bool fitWindow();

    // The window height the content asks for (before rounding and capping).
    double wantedHeight() const;

signals:
    // After every pass, with whether it moved or resized the window.
    void passed(bool changed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<FitterScreen> screen() const;
    void followScreen();

    QPointer<QWidget> window_;
    QPointer<QWidget> content_;
    ScreenOf screenOf_;
    std::optional<QRect> anchor_;
    QTimer timer_;
    QPointer<QScreen> followed_;
    QMetaObject::Connection screenChanged_;
    QMetaObject::Connection geometryChanged_;
};

} // namespace tessaline
