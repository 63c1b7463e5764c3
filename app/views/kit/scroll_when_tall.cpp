#include "views/kit/scroll_when_tall.h"

#include "views/kit/theme.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tessaline {

QSizeF cappedSize(std::optional<double> proposedWidth, QSizeF content, double maxHeight) {
    return {proposedWidth ? *proposedWidth : content.width(), std::min(maxHeight, content.height())};
}

ScrollWhenTall::ScrollWhenTall(double maxHeight, QWidget* content, QWidget* parent)
    : QScrollArea(parent), maxHeight_(maxHeight) {
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Tab goes to what the content holds (the scroller follows it), not to
    // the scroller.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);
    restyleScrollBar();
    connect(&AppearanceMonitor::instance(), &AppearanceMonitor::changed, this, &ScrollWhenTall::restyleScrollBar);
    if (content) setContent(content);
}

void ScrollWhenTall::restyleScrollBar() {
    // A slim rounded thumb without arrows, in the tertiary ink.
    const QColor thumb = Theme::ink3().opacity(0.45).resolve(currentAppearance());
    verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical{background:transparent;width:10px;margin:2px 2px 2px 2px;}"
                       "QScrollBar::handle:vertical{background:rgba(%1,%2,%3,%4);border-radius:3px;min-height:28px;}"
                       "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0px;border:none;background:none;}"
                       "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
            .arg(thumb.red())
            .arg(thumb.green())
            .arg(thumb.blue())
            .arg(QString::number(thumb.alphaF(), 'f', 3)));
}

void ScrollWhenTall::setContent(QWidget* content) {
    if (widget()) widget()->removeEventFilter(this);
    setWidget(content);
    // After setWidget, which turns the filling on: the surface below shows through.
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
    updateGeometry();
}

void ScrollWhenTall::setMaxHeight(double maxHeight) {
    maxHeight_ = maxHeight;
    updateGeometry();
}

int ScrollWhenTall::contentHeight(int width) const {
    const QWidget* content = widget();
    if (!content) return 0;
    if (content->hasHeightForWidth() && width > 0) return content->heightForWidth(width);
    return content->sizeHint().height();
}

bool ScrollWhenTall::scrolls() const {
    return contentHeight(viewport()->width()) > int(std::floor(maxHeight_));
}

int ScrollWhenTall::contentHintWidth() const {
    const QWidget* content = widget();
    // A plain widget's hint is its layout's: its width alone, without the
    // height at that width, which would have every row measured at a width
    // the content never takes.
    if (const QLayout* layout = content->layout(); layout && content->metaObject() == &QWidget::staticMetaObject) {
        const QMargins margins = content->contentsMargins();
        return layout->sizeHint().width() + margins.left() + margins.right();
    }
    return content->sizeHint().width();
}

QSize ScrollWhenTall::sizeHint() const {
    if (!widget()) return {0, 0};
    const int hintWidth = contentHintWidth();
    // The content's height at the width it has: beside the scroll bar
    // while that shows.
    int width = hintWidth;
    if (isVisible() || testAttribute(Qt::WA_Resized))
        width = verticalScrollBar()->isVisible() ? viewport()->width() : this->width();
    const QSizeF size = cappedSize(std::nullopt, QSizeF(hintWidth, contentHeight(width)), maxHeight_);
    return {int(std::ceil(size.width())), int(std::floor(size.height()))};
}

QSize ScrollWhenTall::minimumSizeHint() const { return {0, sizeHint().height()}; }

bool ScrollWhenTall::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

} // namespace tessaline
