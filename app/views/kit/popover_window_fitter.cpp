#include "views/kit/popover_window_fitter.h"

#include "core/popover_layout.h"
#include "views/kit/popover_placement.h"

#include <QEvent>
#include <QLayout>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace tessaline {

PopoverWindowFitter::PopoverWindowFitter(QWidget* window, QWidget* content)
    : QObject(window), window_(window), content_(content ? content : window) {
    timer_.setSingleShot(true);
    timer_.setInterval(int(std::lround(PopoverLayout::windowFitDelay * 1000)));
    connect(&timer_, &QTimer::timeout, this, [this] { fitWindow(); });
    if (window_) window_->installEventFilter(this);
    if (content_ && content_ != window_) content_->installEventFilter(this);
    if (window_ && window_->isVisible()) {
        followScreen();
        scheduleCheck();
    }
}

void PopoverWindowFitter::setScreenSource(ScreenOf screenOf) {
    screenOf_ = std::move(screenOf);
    scheduleCheck();
}

void PopoverWindowFitter::setAnchor(std::optional<QRect> anchor) {
    if (anchor_ == anchor) return;
    anchor_ = anchor;
    scheduleCheck();
}

void PopoverWindowFitter::scheduleCheck() {
    if (timer_.isActive()) return; // the pending pass will see the latest sizes
    timer_.start();
}

bool PopoverWindowFitter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::LayoutRequest:
    case QEvent::Resize:
        scheduleCheck();
        break;
    case QEvent::Show:
        if (watched == window_) followScreen();
        scheduleCheck();
        break;
    case QEvent::WindowActivate:
        // Brought back to the front: what changed while it was behind (the
        // screen's panels, its content) is fitted now.
        if (watched == window_) scheduleCheck();
        break;
    default:
        break;
    }
    return false;
}

// Follows the window's screen and that screen's available area.
void PopoverWindowFitter::followScreen() {
    if (!window_) return;
    QWindow* handle = window_->windowHandle();
    if (!handle) return;
    if (!screenChanged_)
        screenChanged_ = connect(handle, &QWindow::screenChanged, this, [this] {
            followScreen();
            scheduleCheck();
        });
    QScreen* screen = handle->screen();
    if (screen == followed_) return;
    disconnect(geometryChanged_);
    followed_ = screen;
    if (screen)
        geometryChanged_ =
            connect(screen, &QScreen::availableGeometryChanged, this, [this] { scheduleCheck(); });
}

std::optional<FitterScreen> PopoverWindowFitter::screen() const {
    if (!window_) return std::nullopt;
    if (screenOf_) return screenOf_(*window_);
    const QScreen* screen = window_->screen();
    if (!screen) return std::nullopt;
    return FitterScreen{screen->availableGeometry(), screen->devicePixelRatio()};
}

double PopoverWindowFitter::wantedHeight() const {
    if (!window_ || !content_) return 0;
    auto wanted = [](const QWidget& widget, int width) {
        return widget.hasHeightForWidth() ? widget.heightForWidth(width) : widget.sizeHint().height();
    };
    int height = 0;
    if (QLayout* layout = window_->layout()) {
        // The window's layout knows the content with its margins and
        // neighbours, also before a hidden window has placed it.
        height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(window_->width())
                                             : layout->totalSizeHint().height();
        if (wanted(*content_, window_->width()) <= 0) return 0; // the content is not laid out yet
    } else if (content_ == window_) {
        height = wanted(*window_, window_->width());
    } else {
        const int content = wanted(*content_, content_->width());
        if (content <= 0) return 0;
        height = content + std::max(0, window_->height() - content_->height());
    }
    return height > 0 ? double(height) : 0.0;
}

bool PopoverWindowFitter::fitWindow() {
    timer_.stop();
    if (!window_ || !content_) return false;
    const std::optional<FitterScreen> onScreen = screen();
    const double scale = onScreen ? onScreen->scale : window_->devicePixelRatioF();
    const QRect old = window_->geometry();
    int height = old.height();
    const double wanted = wantedHeight();
    if (const auto fitted = PopoverLayout::fittedWindowHeight(wanted, old.height(), scale)) {
        // Widgets are placed in whole logical pixels: round up, so that the
        // content always has its room and the next pass finds the window fitting.
        height = int(std::ceil(*fitted - 1e-9));
    } else if (wanted <= 0) {
        emit passed(false); // not laid out yet
        return false;
    }
    QRect wantedGeometry(old.topLeft(), QSize(old.width(), height));
    if (onScreen && onScreen->available.isValid()) {
        const QRect& available = onScreen->available;
        if (anchor_) {
            wantedGeometry = popoverGeometry(*anchor_, wantedGeometry.size(), available);
        } else {
            // The top edge stays; the window never reaches past the available area.
            wantedGeometry.setHeight(std::min(height, available.height()));
            const int bottomLimit = available.top() + available.height();
            if (wantedGeometry.top() + wantedGeometry.height() > bottomLimit)
                wantedGeometry.moveTop(bottomLimit - wantedGeometry.height());
            if (wantedGeometry.top() < available.top()) wantedGeometry.moveTop(available.top());
        }
    }
    const bool changed = wantedGeometry != old;
    if (changed) window_->setGeometry(wantedGeometry);
    emit passed(changed);
    return changed;
}

} // namespace tessaline
