// Outside text in the widgets: drawn in an isolate of its own (the core's
// `isolated`), on one line where a place shows one line (the core's
// `oneLine`), read plain (the core's `plainLine`). Accessible names and
// descriptions are read, not drawn, and window titles are drawn by the window
// manager: those built from outside text are set through the setters here,
// which leave the isolation marks, the direction controls and every control
// character out.
#pragma once

#include <QMenu>
#include <QString>

class QWidget;

namespace tessaline {

// The core's `isolated` for Qt text (a std::string goes to the core's own).
QString isolated(const QString& text);
// The core's `oneLine`, `isolatedLine` and `outsideLines` for Qt text.
QString outsideLine(const QString& text);
QString isolatedLine(const QString& text);
QString outsideLines(const QString& text);

// The core's `plainLines` for Qt text: several lines of outside text shown
// exactly as written (code, a raw text) and read as shown.
QString plainLines(const QString& text);

// The text as read: the core's `plainLine` (no isolation marks, no direction
// control, no control character, line breaks as spaces).
QString plainForReading(const QString& text);

// Parts of a text that is read (a row's lines, then its help lines) as one
// text, each a sentence of its own: read plain, without spaces around it and
// with one space wherever it had several, a part with nothing left to read
// left out; ". " between two parts, or a space after one that ends a
// sentence already (".", "!", "?", "…"). The parts are read as they were
// made: a lead-in with nothing after it comes without its colon from the
// text that made it.
QString joinedForReading(const QStringList& parts);

// The one way a widget's accessible name and description and a window's
// title are set from a shown text: read plain, without spaces around it.
void setAccessibleNameOf(QWidget* widget, const QString& name);
// A control under a widget given a reading context (setReadingContext) is
// described by its own description followed by that context.
void setAccessibleDescriptionOf(QWidget* widget, const QString& description);
void setWindowTitleOf(QWidget* window, const QString& title);

// How many characters of an outside text a name or description reads.
inline constexpr int readingLimit = 200;
// Outside text as a name or description is read: plain, without spaces
// around it, and at most `readingLimit` characters (whole characters, as
// the eye sees them), a longer one cut and ended with "…": a name is read
// at every focus.
QString readingName(const QString& text);

// What the controls under `root` belong to (a project a row of settings is
// about), read after each control's own description, so that controls that
// repeat in every row (a switch, a field) tell which row they are in. The
// context is read as `readingName` reads it. Controls added under `root`
// later take it when they are described, or when this is called again.
void setReadingContext(QWidget* root, const QString& context);

// A menu whose items may hold outside text: an item's text is what
// accessibility reads (plain); what the menu draws is the text as given, on
// one line.
class OutsideTextMenu : public QMenu {
public:
    using QMenu::QMenu;
    // Sets the item's text; `shown` may hold isolated outside text.
    static void setItemText(QAction* item, const QString& shown);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace tessaline
