#include "views/kit/control_size.h"

#include <QVariant>
#include <QWidget>

namespace tessaline {

namespace {
constexpr auto property = "tessalineControlSize";
}

void setControlSize(QWidget* widget, ControlSize size) {
    widget->setProperty(property, int(size));
    // Descendants measure themselves anew.
    const auto children = widget->findChildren<QWidget*>();
    for (QWidget* child : children) child->updateGeometry();
    widget->updateGeometry();
    widget->update();
}

ControlSize controlSize(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant value = w->property(property);
        if (value.isValid()) return ControlSize(value.toInt());
    }
    return ControlSize::regular;
}

bool isSmallControl(const QWidget* widget) { return controlSize(widget) != ControlSize::regular; }

} // namespace tessaline
