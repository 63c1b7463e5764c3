// Outside text in the widgets: drawn in an isolate of its own (the core's
// `isolated`), read plain. Accessible names and descriptions are read, not
// drawn: they never carry the isolation marks or the direction controls of
// the text they speak of, whoever built them.
#pragma once

#include <QMenu>
#include <QString>

class QWidget;

namespace tessaline {

// The core's `isolated` for Qt text (a std::string goes to the core's own).
QString isolated(const QString& text);

// The text as read: without the isolation marks and every other embedding,
// override or isolate control (the core's `withoutDirectionControls`).
QString plainForReading(const QString& text);

// The one way a widget's accessible name and description are set from a
// shown text.
void setAccessibleNameOf(QWidget* widget, const QString& name);
void setAccessibleDescriptionOf(QWidget* widget, const QString& description);

// A menu whose items may hold outside text: an item's text is what
// accessibility reads (plain); what the menu draws is the text as given.
class OutsideTextMenu : public QMenu {
public:
    using QMenu::QMenu;
    // Sets the item's text; `shown` may hold isolated outside text.
    static void setItemText(QAction* item, const QString& shown);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;
};

} // namespace tessaline
