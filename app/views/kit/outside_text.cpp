#include "views/kit/outside_text.h"

#include "core/isolated_text.h"

#include <QAction>
#include <QStyleOptionMenuItem>
#include <QWidget>

#include <string>
#include <string_view>

namespace tessaline {

namespace {

// Whether `text` holds a character that the core's one-line and lines forms
// change (a control character, U+2028, U+2029); most texts hold none and
// are taken as they are.
bool holdsControls(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029) return true;
    }
    return false;
}

// The same, with the direction controls and marks the plain form leaves out.
bool holdsControlsOrDirection(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x061C ||
            u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

QString through(std::string (*core)(std::string_view), const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return QString::fromStdString(core(std::string_view(bytes.constData(), std::size_t(bytes.size()))));
}

} // namespace

QString isolated(const QString& text) { return QString::fromStdString(isolated(text.toStdString())); }

QString outsideLine(const QString& text) {
    return holdsControls(text) ? through(oneLine, text) : text;
}

QString isolatedLine(const QString& text) {
    return isolated(outsideLine(text));
}

QString outsideLines(const QString& text) {
    return holdsControls(text) ? through(tessaline::outsideLines, text) : text;
}

QString plainForReading(const QString& text) {
    return holdsControlsOrDirection(text) ? through(plainLine, text) : text;
}

void setAccessibleNameOf(QWidget* widget, const QString& name) {
    if (!widget) return;
    const QString plain = plainForReading(name);
    if (widget->accessibleName() != plain) widget->setAccessibleName(plain);
}

void setAccessibleDescriptionOf(QWidget* widget, const QString& description) {
    if (!widget) return;
    const QString plain = plainForReading(description);
    if (widget->accessibleDescription() != plain) widget->setAccessibleDescription(plain);
}

void setWindowTitleOf(QWidget* window, const QString& title) {
    if (!window) return;
    const QString plain = plainForReading(title);
    if (window->windowTitle() != plain) window->setWindowTitle(plain);
}

namespace {
constexpr const char* shownTextProperty = "tessalineShownText";
} // namespace

void OutsideTextMenu::setItemText(QAction* item, const QString& shown) {
    item->setText(plainForReading(shown));
    item->setProperty(shownTextProperty, outsideLine(shown));
}

void OutsideTextMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    if (!action) return;
    const QVariant shown = action->property(shownTextProperty);
    // Only while the item still holds the text it was given.
    if (shown.isValid() && plainForReading(shown.toString()) == action->text())
        option->text = shown.toString();
}

} // namespace tessaline
