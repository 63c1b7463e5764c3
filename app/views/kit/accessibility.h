// What assistive technologies read of the kit's own widgets, beyond what Qt
// reads of every widget: the title of a section heading is a heading, and
// the rows under it are a list that it titles (labelled-by, and label-for
// the other way); the frame of a text field, which only hands the focus to
// its editor, is no control of its own.
#pragma once

namespace tessaline {

// Installs the kit's accessibility factory once; the widgets that need it
// call it when they are made.
void installKitAccessibility();

} // namespace tessaline
