// The control size a container hands down to the fields, buttons and rows in
// it: a widget uses the size set on itself or on the nearest ancestor.
#pragma once

class QWidget;

namespace tessaline {

enum class ControlSize { regular, small, mini };

void setControlSize(QWidget* widget, ControlSize size);
ControlSize controlSize(const QWidget* widget);
// Small or mini.
bool isSmallControl(const QWidget* widget);

} // namespace tessaline
