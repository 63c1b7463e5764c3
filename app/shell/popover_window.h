// The popover: a frameless tool window (never a grabbing popup, which tray
// hosts and Wayland refuse) hanging from the tray icon, kept as tall as its
// content by the fitter. It closes on Escape, on a click of the icon and when
// the application stops being active.
#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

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

    QWidget* content() const { return content_; }
    PopoverWindowFitter* fitter() const { return fitter_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* content_;
    PopoverWindowFitter* fitter_;
    QElapsedTimer closedByItself_;
};

} // namespace tessaline
