#include "views/kit/surface.h"

#include "views/kit/outside_text.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace tessaline {

double dimmedOpacity(bool enabled) { return enabled ? enabledOpacity : disabledOpacity; }

QPainterPath shadowLipPath(const QRectF& rect, double radius) {
    const double r = std::max(0.0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    const double minX = rect.left(), maxX = rect.right(), maxY = rect.bottom();
    QPainterPath path;
    // Tangent arcs through the bottom corners, first along the surface's own
    // edge, then back along the same edge one pixel lower.
    path.moveTo(minX, maxY - r);
    path.arcTo(QRectF(minX, maxY - 2 * r, 2 * r, 2 * r), 180, 90);
    path.lineTo(maxX - r, maxY);
    path.arcTo(QRectF(maxX - 2 * r, maxY - 2 * r, 2 * r, 2 * r), 270, 90);
    path.lineTo(maxX, maxY - r + 1);
    path.arcTo(QRectF(maxX - 2 * r, maxY + 1 - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(minX + r, maxY + 1);
    path.arcTo(QRectF(minX, maxY + 1 - 2 * r, 2 * r, 2 * r), 270, -90);
    path.closeSubpath();
    return path;
}

QPainterPath surfacePath(const QRectF& rect, double radius) {
    const double r = std::max(0.0, std::min({radius, rect.width() / 2, rect.height() / 2}));
    QPainterPath path;
    path.addRoundedRect(rect, r, r);
    return path;
}

void paintSurface(QPainter& painter, const QRectF& rect, const QBrush& fill, const std::optional<QColor>& stroke,
                  double radius, bool lifted, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (lifted) {
        painter.setBrush(Theme::shadow().opacity(0.6).resolve(appearance));
        painter.drawPath(shadowLipPath(rect, radius));
    }
    painter.setBrush(fill);
    painter.drawPath(surfacePath(rect, radius));
    if (stroke) {
        // The whole line lies inside the shape: inset by half its width.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(*stroke, 1.0));
        painter.drawPath(surfacePath(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    }
    painter.restore();
}

namespace {

class DisabledDimmer : public QObject {
public:
    explicit DisabledDimmer(QWidget* widget) : QObject(widget), widget_(widget) { apply(); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::EnabledChange) apply();
        return false;
    }

private:
    void apply() {
        if (widget_->isEnabled()) {
            widget_->setGraphicsEffect(nullptr);
        } else if (!widget_->graphicsEffect()) {
            auto* effect = new QGraphicsOpacityEffect(widget_);
            effect->setOpacity(disabledOpacity);
            widget_->setGraphicsEffect(effect);
        }
    }
    QWidget* widget_;
};

} // namespace

void dimWhenDisabled(QWidget* widget) {
    if (!widget || widget->findChild<DisabledDimmer*>(QString(), Qt::FindDirectChildrenOnly)) return;
    widget->installEventFilter(new DisabledDimmer(widget));
}

QString plainToolTip(const QString& text) {
    // Nothing to read (only controls and breaks): no tooltip, so that none
    // stands in for an empty accessible description either.
    if (plainForReading(text).trimmed().isEmpty()) return {};
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + outsideLines(text).toHtmlEscaped() +
           QStringLiteral("</p>");
}

void setPlainHelp(QWidget* widget, const QString& text) {
    const QString tip = plainToolTip(text);
    if (widget->toolTip() != tip) widget->setToolTip(tip);
    // Each line of help is heard as a sentence of its own.
    setAccessibleDescriptionOf(widget, joinedForReading(text.split(u'\n')));
}

} // namespace tessaline
