#include "views/kit/outside_text.h"

#include <algorithm>

#include "core/isolated_text.h"

#include <QAction>
#include <QStyleOptionMenuItem>
#include <QTextBoundaryFinder>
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

QString plainLines(const QString& text) {
    return holdsControlsOrDirection(text) ? through(tessaline::plainLines, text) : text;
}

QString plainForReading(const QString& text) {
    return holdsControlsOrDirection(text) ? through(plainLine, text) : text;
}

namespace {

constexpr const char* ownDescriptionProperty = "tessalineOwnDescription";
constexpr const char* readingContextProperty = "tessalineReadingContext";

QString readPlain(const QString& text) { return plainForReading(text).trimmed(); }

// The reading context of the nearest widget from `widget` up that has one.
QString readingContextOf(const QWidget* widget) {
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        const QVariant context = at->property(readingContextProperty);
        if (context.isValid()) return context.toString();
    }
    return {};
}

// The widget's own description followed by its context.
void describe(QWidget* widget, const QString& own) {
    const QString context = readingContextOf(widget);
    QString description = own;
    if (!context.isEmpty() && !own.isEmpty()) {
        const QChar last = own.back();
        description += (last == u'.' || last == u'!' || last == u'?' || last == u':') ? QStringLiteral(" ")
                                                                                     : QStringLiteral(". ");
    }
    description += context;
    if (widget->accessibleDescription() != description) widget->setAccessibleDescription(description);
}

// A widget the keyboard reaches (its own focus, not handed on).
bool isControl(const QWidget* widget) {
    return widget->focusPolicy() != Qt::NoFocus && !widget->focusProxy();
}

// One space where a text has several in a row (what a control or a line
// break between two spaces leaves when read plain); a lone space of any
// kind stays as it is.
QString withSingleSpaces(const QString& text) {
    QString single;
    single.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSpace() || i + 1 >= text.size() || !text[i + 1].isSpace()) {
            single += text[i];
            continue;
        }
        while (i + 1 < text.size() && text[i + 1].isSpace()) ++i;
        single += u' ';
    }
    return single;
}

} // namespace

QString joinedForReading(const QStringList& parts) {
    QString joined;
    for (const QString& part : parts) {
        const QString plain = withSingleSpaces(readPlain(part));
        // Nothing but punctuation is nothing to read.
        const bool readable = std::any_of(plain.cbegin(), plain.cend(), [](QChar c) {
            return !c.isPunct() && !c.isSpace();
        });
        if (!readable) continue;
        if (!joined.isEmpty()) {
            const QChar last = joined.back();
            const bool ended = last == u'.' || last == u'!' || last == u'?' || last == QChar(0x2026);
            joined += ended ? QStringLiteral(" ") : QStringLiteral(". ");
        }
        joined += plain;
    }
    return joined;
}

void setAccessibleNameOf(QWidget* widget, const QString& name) {
    if (!widget) return;
    const QString plain = readPlain(name);
    if (widget->accessibleName() != plain) widget->setAccessibleName(plain);
}

void setAccessibleDescriptionOf(QWidget* widget, const QString& description) {
    if (!widget) return;
    const QString own = readPlain(description);
    widget->setProperty(ownDescriptionProperty, own);
    describe(widget, own);
}

void setWindowTitleOf(QWidget* window, const QString& title) {
    if (!window) return;
    const QString plain = readPlain(title);
    if (window->windowTitle() != plain) window->setWindowTitle(plain);
}

QString readingName(const QString& text) {
    const QString plain = readPlain(text);
    if (plain.size() <= readingLimit) return plain;
    // Cut between whole characters (a letter keeps its marks).
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, plain);
    int cut = 0;
    for (int count = 0; count < readingLimit; ++count) {
        const qsizetype next = graphemes.toNextBoundary();
        if (next < 0) return plain;
        cut = int(next);
    }
    if (cut >= plain.size()) return plain;
    return plain.left(cut).trimmed() + QChar(0x2026);
}

void setReadingContext(QWidget* root, const QString& context) {
    if (!root) return;
    const QString read = readingName(context);
    if (root->property(readingContextProperty) != QVariant(read)) root->setProperty(readingContextProperty, read);
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        const QVariant own = widget->property(ownDescriptionProperty);
        // A control keeps the description it was given; one never given one
        // is described by its context alone.
        if (own.isValid() || isControl(widget)) describe(widget, own.toString());
    }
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
