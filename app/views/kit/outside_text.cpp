#include "views/kit/outside_text.h"

#include "core/isolated_text.h"

#include <QAction>
#include <QStyleOptionMenuItem>
#include <QWidget>

namespace tessaline {

QString isolated(const QString& text) { return QString::fromStdString(isolated(text.toStdString())); }

QString plainForReading(const QString& text) {
    return QString::fromStdString(withoutDirectionControls(text.toStdString()));
}

void setAccessibleNameOf(QWidget* widget, const QString& name) {
    if (widget) widget->setAccessibleName(plainForReading(name));
}

void setAccessibleDescriptionOf(QWidget* widget, const QString& description) {
    if (widget) widget->setAccessibleDescription(plainForReading(description));
}

namespace {
constexpr const char* shownTextProperty = "tessalineShownText";
} // namespace

void OutsideTextMenu::setItemText(QAction* item, const QString& shown) {
    item->setText(plainForReading(shown));
    item->setProperty(shownTextProperty, shown);
}

void OutsideTextMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (!action) return;
    const QVariant shown = action->property(shownTextProperty);
    // Only while the item still holds the text it was given.
    if (shown.isValid() && plainForReading(shown.toString()) == action->text()) option->text = shown.toString();
}

} // namespace tessaline
