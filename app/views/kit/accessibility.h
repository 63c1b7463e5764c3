// What assistive technologies read of the kit's own widgets, beyond what Qt
// reads of every widget: the title of a section heading is a heading, and
// the rows under it are a list that it titles (labelled-by, and label-for
// the other way); the frame of a text field, which only hands the focus to
// its editor, is no control of its own; a widget that paints a text of its
// own is static text named by that text; a checkable button is clicked by
// every action assistive technologies take on it.
#pragma once

#include <QString>

class QWidget;

namespace tessaline {

// A widget that paints a text of its own (not through a Qt text widget):
// assistive technologies read it as static text named by `readText`, unless
// an accessible name was given. Nothing to read (an empty text, a
// decoration) leaves it an unnamed part of the layout, which is skipped.
// A text given a name that does not say what it shows (a fixed title such as
// "Chyba" over a message) is described by what it shows, then by its own
// description, so that the text is heard all the same.
class PaintedText {
public:
    virtual ~PaintedText() = default;
    // The shown text as read: plain, on one line.
    virtual QString readText() const = 0;
};

// A checkable button whose click is what acts: the click either flips it
// and tells its owner, or only asks its owner, who then sets what it shows.
// Assistive technologies read it with its role and checked state as Qt does,
// and every action they may take on it (toggle, press) is a click, as the
// pointer's and Space's are; none flips the shown state behind its owner's
// back. A button of this kind derives from this class as well.
class ClickedToggle {
public:
    virtual ~ClickedToggle() = default;
    // Neither on nor off as far as the program knows: read as mixed.
    virtual bool stateUnknown() const { return false; }
};

// Whether a name says the shown text (both read plain, in any case): it
// holds the text, or it is the text cut for reading ("…" at its end), or the
// text is drawn cut and the name holds it whole.
bool nameSaysText(const QString& name, const QString& shown);

// A painted text's shown text changed: tells assistive technologies that
// what they read of it changed (its name, or its description when it was
// named otherwise).
void shownTextChanged(QWidget* widget);

// Installs the kit's accessibility factory once; the widgets that need it
// call it when they are made.
void installKitAccessibility();

} // namespace tessaline
