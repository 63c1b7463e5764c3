/*
 * Keeps a control size as a dynamic property on a widget and finds it by walking up from any
 * widget to the nearest one that carries it. Setting a size also notifies the widget and its
 * descendants, which look the size up again.
 */
#include "views/kit/control_size.h"

#include <QCoreApplication>
#include <QEvent>
#include <QVariant>
#include <QWidget>

namespace tessaline {

namespace {
constexpr auto property = "tessalineControlSize";

QEvent::Type controlSizeChangeType() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}
} // namespace

bool isControlSizeChange(const QEvent* event) { return event->type() == controlSizeChangeType(); }

void setControlSize(QWidget* widget, ControlSize size) {
    // Set before the events go out: they are delivered at once, and receivers call controlSize()
    // while handling them.
    widget->setProperty(property, int(size));
    // Descendants that exist already take the size again and measure
    // themselves anew.
    const auto children = widget->findChildren<QWidget*>();
    QEvent changed(controlSizeChangeType());
    QCoreApplication::sendEvent(widget, &changed);
    for (QWidget* child : children) {
        QEvent childChanged(controlSizeChangeType());
        QCoreApplication::sendEvent(child, &childChanged);
        child->updateGeometry();
        child->update();
    }
    widget->updateGeometry();
    widget->update();
}

ControlSize controlSize(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(property);
        // The nearest value wins, so a small row inside a mini panel stays small.
        if (value.isValid()) return ControlSize(value.toInt());
    }
    return ControlSize::regular;
}

bool isSmallControl(const QWidget* widget) { return controlSize(widget) != ControlSize::regular; }

} // namespace tessaline
