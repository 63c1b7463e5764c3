/*
 * Gives the view tests their eyes and ears: it draws widgets into images, measures colours, finds
 * cut-off widgets, works out the reading order and inspects what a screen reader would hear. The
 * checking functions return lists of readable findings instead of failing by themselves, so an
 * empty list means that nothing was found. Keyboard walks are compared with an order derived from
 * geometry alone. Drawing goes through the shared appearance monitor and leaves it light, whatever
 * it was before.
 */
#include "views_test_support.h"

#include "views/kit/accessibility.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QTextBrowser>
#include <QMenu>
#include <QLayout>
#include <QPainter>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <set>

namespace tessaline::testing {

QImage render(QWidget& widget, Appearance appearance, QSize size, QColor background) {
    // Forced before measuring and drawing, because colours resolved without an explicit appearance
    // follow the monitor.
    AppearanceMonitor::instance().force(appearance);
    // A default QSize is -1 by -1 and therefore invalid, which means "use the widget's own size".
    // The hint's height can be too low for wrapped text, so it is raised to what the width calls
    // for.
    if (!size.isValid()) {
        size = widget.sizeHint();
        if (widget.hasHeightForWidth()) size.setHeight(std::max(size.height(), widget.heightForWidth(size.width())));
    }
    widget.resize(size);
    // A widget that was not shown has had no layout pass, so its children would still have their
    // old places.
    if (widget.layout()) widget.layout()->activate();
    // Takes the size the widget really got, since its minimum or maximum can override the one
    // asked for.
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    // Drawing only the children flag leaves out the window's own background, so the given
    // background shows wherever nothing is painted.
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    AppearanceMonitor::instance().force(Appearance::light);
    return image;
}

// The largest difference in any one channel, ignoring alpha: (10, 20, 30) and (12, 50, 30) are 30
// apart.
int distance(QColor a, QColor b) {
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

QColor over(QColor color, QColor background) {
    const double a = color.alphaF();
    return QColor::fromRgbF(float(color.redF() * a + background.redF() * (1 - a)),
                            float(color.greenF() * a + background.greenF() * (1 - a)),
                            float(color.blueF() * a + background.blueF() * (1 - a)));
}

QString savePicture(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(TESSA_VIEWS_PICTURES_DIR));
    // The directory macro has to be a string literal, since it is joined to "/" at compile time.
    const QString path = QStringLiteral(TESSA_VIEWS_PICTURES_DIR "/") + name + QStringLiteral(".png");
    image.save(path);
    return path;
}

std::vector<bool> inkRows(const QImage& image, QColor ground) {
    // One flag per pixel row. A row's scan stops at its first pixel more than 20 away from the
    // ground, so fainter smoothing does not count as ink.
    std::vector<bool> rows(std::size_t(image.height()), false);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width() && !rows[std::size_t(y)]; ++x)
            if (distance(image.pixelColor(x, y), ground) > 20) rows[std::size_t(y)] = true;
    return rows;
}

// Turns rows into a line that reads well in a failure message: blank, ink, ink becomes ".##".
std::string shown(const std::vector<bool>& rows) {
    std::string text;
    for (bool ink : rows) text += ink ? '#' : '.';
    return text;
}

std::string describe(const QWidget* widget) {
    // Null is accepted because the side-by-side listing passes it for the shorter list.
    if (!widget) return "(none)";
    std::ostringstream out;
    out << widget->metaObject()->className();
    if (!widget->accessibleName().isEmpty()) out << " \"" << widget->accessibleName().toStdString() << "\"";
    else if (!widget->objectName().isEmpty()) out << " #" << widget->objectName().toStdString();
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    out << " @" << at.x() << "," << at.y() << " " << widget->width() << "x" << widget->height();
    return out.str();
}

std::vector<std::string> clippedWidgets(const QWidget& root) {
    std::vector<std::string> cut;
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        // Separate windows are not bound by their parent's rect, and widgets that are hidden or
        // have no width show nothing that could be cut.
        if (widget->isWindow() || !widget->isVisibleTo(&root) || widget->width() <= 0) continue;
        const QWidget* parent = widget->parentWidget();
        // Content directly inside a scroll area's viewport may be larger than it, since the user
        // can scroll to the rest. Such a widget is excused from the bounds check, but not from the
        // height check below.
        const auto* area = parent->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
        const bool scrolled = area && area->viewport() == parent;
        if (!scrolled && widget->height() > 0 && !parent->rect().contains(widget->geometry()))
            cut.push_back(describe(widget) + " reaches past " + describe(parent));
        if (widget->hasHeightForWidth()) {
            // A widget that limits its own height is held only to that limit: if the text needs 48
            // and the maximum is 40, a height of 40 passes.
            const int wanted = std::min(widget->heightForWidth(widget->width()), widget->maximumHeight());
            if (widget->height() < wanted)
                cut.push_back(describe(widget) + " is " + std::to_string(widget->height()) + " tall of " +
                              std::to_string(wanted));
        }
    }
    return cut;
}

namespace {

bool isTabStop(const QWidget& window, const QWidget* widget) {
    // A widget with a focus proxy hands its focus on, so it is not counted as a stop itself.
    return widget->isVisibleTo(&window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) &&
           !widget->focusProxy() && !widget->isWindow();
}

} // namespace

// Rejects control characters, line breaks and tabs included, as well as line and paragraph
// separators and the invisible marks that change text direction. Empty text passes.
bool isPlainText(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029 || u == 0x061C ||
            u == 0x200E || u == 0x200F || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069))
            return false;
    }
    return true;
}

bool isTidyReading(const QString& text) {
    const auto space = [](QChar c) { return c.isSpace(); };
    const auto mark = [](QChar c) { return c == u'.' || c == u',' || c == u':' || c == u';'; };
    if (!text.isEmpty() && (space(text.front()) || space(text.back()))) return false;
    // Starts at the second character because each mark is judged by what stands before it. "Stav ,
    // nic" fails at the comma.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if (!mark(text[i])) continue;
        // A mark after white space: what stands alone or was left untrimmed.
        if (space(text[i - 1])) return false;
        // A sentence's end after a mark that led on to something blank.
        if (text[i] == u'.') {
            // A full stop straight after another kind of mark fails, as in "Stav:.", where nothing
            // followed the colon. Repeated full stops pass, so "..." is accepted.
            qsizetype before = i - 1;
            while (before > 0 && space(text[before])) --before;
            if (text[before] != u'.' && mark(text[before])) return false;
        }
    }
    return true;
}

namespace {

void collect(QAccessibleInterface* node, std::set<QAccessibleInterface*>& seen, QStringList& found) {
    // The set keeps a node from being visited twice, so a node reached by two routes is reported
    // once and a loop in the tree cannot recurse for ever. Null children end here too.
    if (!node || !node->isValid() || !seen.insert(node).second) return;
    const QObject* object = node->object();
    // Some accessible nodes have no object behind them. Their finding then carries only the role
    // number.
    const QString what = QString::number(int(node->role())) + QStringLiteral(" ") +
                         (object ? QString::fromLatin1(object->metaObject()->className()) : QString());
    for (const auto kind : {QAccessible::Name, QAccessible::Description}) {
        const QString text = node->text(kind);
        // A tooltip read for want of a description comes as markup.
        if (isPlainText(text) && isTidyReading(text) && !text.startsWith(QStringLiteral("<p style="))) continue;
        const QString label = kind == QAccessible::Name ? QStringLiteral(" name: ") : QStringLiteral(" description: ");
        found << what + label + text;
    }
    for (int i = 0; i < node->childCount(); ++i) collect(node->child(i), seen, found);
}

} // namespace

namespace {

// Whether `a` is read before `b`: a widget before what it holds; else the
// two children of their nearest common ancestor that hold them decide by
// their places there: the upper one first, unless they share a line (one
// starts above the middle of the other), then the left one.
bool readBefore(const QWidget* a, const QWidget* b) {
    if (a->isAncestorOf(b)) return true;
    if (b->isAncestorOf(a)) return false;
    std::vector<const QWidget*> above;
    // The chain starts with the widget itself and goes up to its topmost parent. Walking up from
    // the other widget until it meets this chain finds the nearest common ancestor.
    for (const QWidget* widget = a; widget; widget = widget->parentWidget()) above.push_back(widget);
    const QWidget* holderOfB = b;
    const QWidget* common = b->parentWidget();
    while (common && std::find(above.begin(), above.end(), common) == above.end()) {
        holderOfB = common;
        common = common->parentWidget();
    }
    const QWidget* holderOfA = a;
    while (holderOfA->parentWidget() != common) holderOfA = holderOfA->parentWidget();
    // Both rects belong to children of the same parent, so their coordinates can be compared
    // directly.
    const QRect ra = holderOfA->geometry();
    const QRect rb = holderOfB->geometry();
    // With heights of 20, tops at 0 and 30 are separate lines, so the upper one goes first. Tops
    // at 0 and 5 share a line, because 5 is above the first one's middle at 9, and the left edge
    // decides.
    if (rb.top() >= ra.center().y() && ra.top() < rb.center().y()) return true;
    if (ra.top() >= rb.center().y() && rb.top() < ra.center().y()) return false;
    if (ra.left() != rb.left()) return ra.left() < rb.left();
    return ra.top() < rb.top();
}

} // namespace

std::vector<QWidget*> readingOrder(QWidget& window) {
    // Built by insertion because the comparison can run in a circle, which std::sort does not
    // allow. With heights of 20, take tops 0, 5 and 12 at x = 100, 50 and 0: the third goes before
    // the second, the second before the first, yet the first before the third.
    std::vector<QWidget*> ordered;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!isTabStop(window, widget)) continue;
        // Placed after the last widget it is not read before.
        auto at = ordered.end();
        while (at != ordered.begin() && readBefore(widget, *(at - 1))) --at;
        ordered.insert(at, widget);
    }
    return ordered;
}

std::vector<QWidget*> tabWalk(QWidget& window, std::size_t limit) {
    std::vector<QWidget*> walked;
    const std::vector<QWidget*> expected = readingOrder(window);
    if (expected.empty()) return walked;
    // Focus is reported only within the active window, so without this the walk would find no
    // focused widget.
    QApplication::setActiveWindow(&window);
    expected.front()->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    // Records where focus really landed, which may differ from the widget it was given to.
    QWidget* first = QApplication::focusWidget();
    if (!first) return walked;
    walked.push_back(first);
    // The walk normally ends when Tab returns to its start. The limit ends it when focus gets
    // caught among later widgets and never comes back to the first.
    while (walked.size() < limit) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == first) break;
        walked.push_back(now);
    }
    return walked;
}

std::string sideBySide(const std::vector<QWidget*>& walked, const std::vector<QWidget*>& expected) {
    std::ostringstream out;
    // Runs to the longer length, so surplus stops on either side are listed against "(none)".
    // Lines that differ start with "!!".
    for (std::size_t i = 0; i < std::max(walked.size(), expected.size()); ++i) {
        const QWidget* a = i < walked.size() ? walked[i] : nullptr;
        const QWidget* b = i < expected.size() ? expected[i] : nullptr;
        out << (a == b ? "   " : "!! ") << i << ": " << describe(a) << (a == b ? "" : "   | expected " + describe(b))
            << "\n";
    }
    return out.str();
}

std::string undoneTexts(QLineEdit& editor) {
    const QLineEdit::EchoMode echo = editor.echoMode();
    // Qt restricts undo while a field hides its text, so the field is switched to normal echo to
    // reach its whole history. The old mode is put back at the end, but the text stays undone.
    editor.setEchoMode(QLineEdit::Normal);
    QStringList texts;
    // Collects the text after each undo step, joined by "|", so a test can look for something that
    // should not be recoverable. With no history the result is empty, and the cap ends a history
    // that never runs out.
    for (int step = 0; step < 1000 && editor.isUndoAvailable(); ++step) {
        QTest::keyClick(&editor, Qt::Key_Z, Qt::ControlModifier);
        texts << editor.text();
    }
    editor.setEchoMode(echo);
    return texts.join(u'|').toStdString();
}

QStringList namesNotPlain(QWidget* root) {
    QStringList found;
    std::set<QAccessibleInterface*> seen;
    collect(QAccessible::queryAccessibleInterface(root), seen, found);
    // Menus are visited on their own in case the walk from the root does not reach them. The
    // shared set prevents double findings when it does.
    for (QMenu* menu : root->findChildren<QMenu*>())
        collect(QAccessible::queryAccessibleInterface(menu), seen, found);
    return found;
}

QStringList paintedTextsNotHeard(QWidget* root) {
    QStringList found;
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        // A cross-cast from the widget class, which gives null for widgets that do not paint their
        // own text.
        const auto* painted = dynamic_cast<const PaintedText*>(widget);
        if (!painted || !widget->isVisibleTo(root)) continue;
        const QString shown = painted->readText();
        if (shown.isEmpty()) continue;
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
        // Reported and skipped, because the lines below read the name and description through this
        // node.
        if (!node) {
            found << QString::fromStdString(describe(widget)) + QStringLiteral(" is not read at all");
            continue;
        }
        const QString name = node->text(QAccessible::Name);
        const QString description = node->text(QAccessible::Description);
        // Hearing the text in either place is enough, and letter case does not matter in the
        // description.
        if (nameSaysText(name, shown) || description.contains(shown, Qt::CaseInsensitive)) continue;
        found << QString::fromStdString(describe(widget)) + QStringLiteral(" named \"") + name +
                     QStringLiteral("\", described \"") + description + QStringLiteral("\", shows \"") + shown +
                     QStringLiteral("\"");
    }
    return found;
}

QStringList markupOrLinkTexts(QWidget* root) {
    QStringList found;
    const Qt::TextInteractionFlags links = Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        // A label has to be set to plain text explicitly. Qt's default, which guesses the format
        // from the content, is reported too, because text that looks like markup would be rendered
        // as such.
        if (label->textFormat() != Qt::PlainText || label->openExternalLinks() ||
            (label->textInteractionFlags() & links))
            found << QString::fromStdString(describe(label)) + QStringLiteral(": ") + label->text();
    }
    for (QTextEdit* editor : root->findChildren<QTextEdit*>()) {
        // Null for an ordinary text editor, which has no links to open, so only its acceptance of
        // rich text counts there.
        auto* browser = qobject_cast<QTextBrowser*>(editor);
        if (editor->acceptRichText() || (browser && (browser->openLinks() || browser->openExternalLinks())))
            found << QString::fromStdString(describe(editor)) + QStringLiteral(": ") + editor->toPlainText();
    }
    return found;
}

} // namespace tessaline::testing
