/*
 * Shows the content in a window at the tray icon and decides when it closes. openAt() places and
 * shows it, then sets focusWanted_; requestFocus() spends that flag once, either at once or from
 * eventFilter() when the window is first exposed. Lost focus closes it through closeByItself(),
 * which starts the timer that toggleAt() consults. Escape and the icon's click use dismiss()
 * directly and leave that timer alone.
 */
#include "shell/popover_window.h"

#include "shell/x11_activation.h"
#include "views/kit/popover_placement.h"
#include "views/kit/popover_window_fitter.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace tessaline {

namespace {

QScreen* screenAt(const QRect& anchor) {
    // The centre of the anchor decides, so an icon at the edge of two screens belongs to the one
    // holding its middle.
    if (QScreen* screen = QGuiApplication::screenAt(anchor.center())) return screen;
    return QGuiApplication::primaryScreen(); // may be none
}

// The widget whose window `window` is, if it is one of the application's.
QWidget* widgetOf(const QWindow* window) {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->windowHandle() == window) return widget;
    return nullptr;
}

} // namespace

PopoverWindow::PopoverWindow(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), content_(content),
      focusRequest_([](QWidget& window) { X11Activation::activate(window); }) {
    setObjectName(QStringLiteral("popoverWindow"));
    setWindowTitle(QStringLiteral("Tessaline"));
    setAccessibleName(QStringLiteral("Tessaline"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    fitter_ = new PopoverWindowFitter(this, content_);
    // Covers focus leaving for another program; the focus signal below also covers the
    // application's own windows.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible()) closeByItself();
    });
    // Another window took the focus: the popover goes, as a popup does.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
        if (isVisible() && !keepsOpenFor(focused)) closeByItself();
    });
}

bool PopoverWindow::keepsOpenFor(const QWindow* window) const {
    // No window means the focus has left the application's windows, which closes the popover.
    if (!window) return false;
    const QWindow* own = windowHandle();
    if (window == own) return true;
    if (window->type() == Qt::Popup || window->type() == Qt::ToolTip) return true;
    // The whole chain is walked, so a dialog opened from the popover's own dialog keeps it open
    // too.
    for (const QWindow* parent = window->transientParent(); parent; parent = parent->transientParent())
        if (parent == own) return true;
    // A dialog may have a parent widget without a transient parent set on its window, so the
    // widget chain is tried as well.
    if (const QWidget* widget = widgetOf(window))
        for (const QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget())
            if (parent == this) return true;
    return false;
}

void PopoverWindow::openAt(const QRect& anchor) {
    fitter_->setAnchor(anchor);
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (QScreen* screen = screenAt(anchor)) setGeometry(popoverGeometry(anchor, size, screen->availableGeometry()));
    else resize(size);
    show();
    raise();
    activateWindow();
    // Once on screen, the window manager is asked for the focus as the user's
    // own request: the tray's click was one, whichever tray reported it.
    focusWanted_ = true;
    // The window handle is looked up after show(), which creates it on the first opening.
    if (QWindow* handle = windowHandle()) {
        handle->removeEventFilter(this);
        handle->installEventFilter(this);
        // A window already on screen may get no further expose event, so the request is made here.
        if (handle->isExposed()) requestFocus();
    }
    // On Wayland the compositor places the window; the fitter works from
    // where it really is.
    fitter_->scheduleCheck();
}

void PopoverWindow::requestFocus() {
    if (!focusWanted_) return;
    // Cleared before the checks below, so an opening that needs no request does not leave one
    // behind for a later expose.
    focusWanted_ = false;
    if (isActiveWindow() || !isVisible() || !focusRequest_) return;
    focusRequest_(*this);
}

bool PopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed() && focusWanted_)
        requestFocus();
    return QWidget::eventFilter(watched, event);
}

void PopoverWindow::toggleAt(const QRect& anchor) {
    if (isVisible()) {
        dismiss();
        return;
    }
    // The click that took the focus away also reaches the icon: 120 ms after the closing it is
    // ignored, from 300 ms on it opens the popover. The timer is invalid until the first such
    // closing.
    if (closedByItself_.isValid() && closedByItself_.elapsed() < reopenGuardMs) return;
    openAt(anchor);
}

void PopoverWindow::dismiss() {
    focusWanted_ = false;
    hide();
}

void PopoverWindow::closeByItself() {
    dismiss();
    closedByItself_.start();
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessaline
