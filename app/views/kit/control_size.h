// The control size a container hands down to the fields, buttons and rows in
// it: a widget uses the size set on itself or on the nearest ancestor.
#pragma once

class QEvent;
class QWidget;

namespace tessaline {

enum class ControlSize { regular, small, mini };

void setControlSize(QWidget* widget, ControlSize size);
ControlSize controlSize(const QWidget* widget);
// Small or mini.
bool isSmallControl(const QWidget* widget);
// The event setControlSize sends to every widget inside the container (and
// the container itself) once the new size is set, so that widgets that took
// their size when they were polished take it again.
bool isControlSizeChange(const QEvent* event);

} // namespace tessaline
