#include "shell/popover_window.h"

#include "views/kit/popover_placement.h"
#include "views/kit/popover_window_fitter.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace tessaline {

namespace {

QScreen* screenAt(const QRect& anchor) {
    if (QScreen* screen = QGuiApplication::screenAt(anchor.center())) return screen;
    return QGuiApplication::primaryScreen(); // may be none
}

} // namespace

PopoverWindow::PopoverWindow(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), content_(content) {
    setObjectName(QStringLiteral("popoverWindow"));
    setWindowTitle(QStringLiteral("Tessaline"));
    setAccessibleName(QStringLiteral("Tessaline"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);
    fitter_ = new PopoverWindowFitter(this, content_);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible()) {
            dismiss();
            closedByItself_.start();
        }
    });
}

void PopoverWindow::openAt(const QRect& anchor) {
    fitter_->setAnchor(anchor);
    QSize size = sizeHint().expandedTo(minimumSizeHint());
    if (QScreen* screen = screenAt(anchor)) setGeometry(popoverGeometry(anchor, size, screen->availableGeometry()));
    else resize(size);
    show();
    raise();
    activateWindow();
    // On Wayland the compositor places the window; the fitter works from
    // where it really is.
    fitter_->scheduleCheck();
}

void PopoverWindow::toggleAt(const QRect& anchor) {
    if (isVisible()) {
        dismiss();
        return;
    }
    if (closedByItself_.isValid() && closedByItself_.elapsed() < reopenGuardMs) return;
    openAt(anchor);
}

void PopoverWindow::dismiss() { hide(); }

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tessaline
