#include "views/kit/text_block.h"

#include "views/kit/surface.h"
#include "views/kit/outside_text.h"

#include <QAccessible>

#include <QEvent>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace tessaline {

QColor resolveInk(const Ink& ink, Appearance appearance) {
    if (const auto* color = std::get_if<ThemeColor>(&ink)) return color->resolve(appearance);
    return std::get<QColor>(ink);
}

TextBlock::TextBlock(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    installKitAccessibility();
    reshow();
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAttribute(Qt::WA_TranslucentBackground);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TextBlock::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    reshow();
    updateGeometry();
    update();
    if (QAccessible::isActive() && accessibleName().isEmpty()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

QString TextBlock::readText() const {
    return decoration_ ? QString() : plainForReading(text_).trimmed();
}

void TextBlock::reshow() {
    shown_ = wrap_ ? outsideLines(text_) : outsideLine(text_);
}

void TextBlock::setInk(const Ink& ink) {
    ink_ = ink;
    update();
}

void TextBlock::setTextFont(const QFont& font) {
    setFont(font);
    updateGeometry();
    update();
}

void TextBlock::setWrapping(bool wrap) {
    wrap_ = wrap;
    reshow();
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wrap);
    setSizePolicy(policy);
    updateGeometry();
    update();
}

void TextBlock::setMaxLines(int lines) {
    maxLines_ = std::max(0, lines);
    updateGeometry();
    update();
}

void TextBlock::setElideMode(Qt::TextElideMode mode) {
    elide_ = mode;
    updateGeometry();
    update();
}

void TextBlock::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

int TextBlock::lineHeight() const { return QFontMetrics(font()).height(); }

int laidOutLineHeight(const QFont& font, const QString& line) {
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine one = layout.createLine();
    one.setLineWidth(1e6);
    layout.endLayout();
    return int(std::ceil(one.height()));
}

int inkBelowLine(const QFont& font, const QString& line) {
    if (line.isEmpty()) return 0;
    const QFontMetricsF metrics(font);
    const int box = QFontMetrics(font).height();
    // The baseline as a line is drawn in its box (centred in it by its
    // fractional height, or at the top by a text layout: never lower; glyphs
    // are placed on whole pixels), and the glyphs' own bounds as the font
    // engine draws them (hinted, marks placed) from there down.
    const double baseline = std::round(metrics.ascent() + std::max(0.0, (box - metrics.height()) / 2));
    const double bottom = baseline + metrics.tightBoundingRect(line).bottom();
    return std::max(0, int(std::ceil(bottom - 1e-6)) - box);
}

void drawTextLine(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& line) {
    painter.drawText(box, int(alignment) | Qt::TextSingleLine | Qt::TextDontClip, line);
}

int inkRoomBelow(const QFont& font) {
    // Measured once per font: an underscore, and the letters that reach
    // lowest (descenders, a cedilla, an ogonek, a combining dot below).
    static QHash<QString, int> rooms;
    const QString key = font.key();
    if (const auto found = rooms.constFind(key); found != rooms.cend()) return *found;
    const int room = std::max(inkBelowLine(font, QStringLiteral("_")),
                              inkBelowLine(font, QStringLiteral("gjyqçąạ")));
    rooms.insert(key, room);
    return room;
}

QStringList TextBlock::visibleLines(int width) const {
    const QFontMetricsF metrics(font());
    QStringList lines;
    const QString& text = shown_;
    if (!wrap_) {
        lines << (elide_ == Qt::ElideNone ? text : metrics.elidedText(text, elide_, width));
        return lines;
    }
    // Each paragraph wraps on its own; the last allowed line takes the rest
    // of the text, elided.
    const QStringList paragraphs = text.split(u'\n');
    for (int p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(std::max(1, width));
            if (maxLines_ > 0 && lines.size() == maxLines_ - 1) {
                QString rest = paragraphs[p].mid(line.textStart());
                for (int q = p + 1; q < paragraphs.size(); ++q) rest += u' ' + paragraphs[q];
                const bool more = rest.size() > line.textLength() || p + 1 < paragraphs.size();
                lines << (more ? metrics.elidedText(rest, elide_ == Qt::ElideNone ? Qt::ElideRight : elide_, width)
                               : rest);
                layout.endLayout();
                return lines;
            }
            QString shown = paragraphs[p].mid(line.textStart(), line.textLength());
            while (shown.endsWith(u' ')) shown.chop(1);
            lines << shown;
        }
        layout.endLayout();
    }
    return lines;
}

int TextBlock::heightForWidth(int width) const {
    if (!wrap_) return lineHeight() + inkRoomBelow(font());
    if (Measured now{text_, font(), maxLines_}; !(now == measured_)) {
        measured_ = std::move(now);
        heights_.clear();
    }
    // The lines, and room for what the last one draws below its descent.
    return heights_.height(width, [this](int at) {
        const QStringList lines = visibleLines(at);
        return lines.isEmpty() ? 0 : int(lines.size()) * lineHeight() + inkRoomBelow(font());
    });
}

QSize TextBlock::sizeHint() const {
    const QFontMetricsF metrics(font());
    int widest = 0;
    for (const QString& paragraph : shown_.split(u'\n'))
        widest = std::max(widest, int(std::ceil(metrics.horizontalAdvance(paragraph))));
    if (!wrap_) return {widest + 1, heightForWidth(widest + 1)};
    // A wrapping block prefers its one-line width up to a readable measure.
    const int width = std::min(widest + 1, 420);
    return {width, heightForWidth(width)};
}

QSize TextBlock::minimumSizeHint() const {
    if (!wrap_ && elide_ == Qt::ElideNone) return sizeHint();
    if (!wrap_) return {QFontMetrics(font()).horizontalAdvance(QStringLiteral("…")) * 3, heightForWidth(0)};
    // A wrapping block breaks between words, so it needs its longest word
    // (up to a limit; longer words break anywhere).
    const QFontMetricsF metrics(font());
    double longest = 0;
    for (const QString& word : shown_.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        longest = std::max(longest, metrics.horizontalAdvance(word));
    return {int(std::ceil(std::min(longest, 160.0))), lineHeight()};
}

void TextBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(resolveInk(ink_, currentAppearance()));
    const QStringList lines = visibleLines(width());
    const int total = lines.isEmpty() ? 0 : int(lines.size()) * lineHeight() + inkRoomBelow(font());
    int y = 0;
    if (alignment_ & Qt::AlignVCenter) y = (height() - total) / 2;
    else if (alignment_ & Qt::AlignBottom) y = height() - total;
    const Qt::Alignment horizontal = alignment_ & Qt::AlignHorizontal_Mask;
    // Each line in its box, unclipped: what a glyph draws below the descent
    // ("_", a mark below) stays, over the next line's top or in the room
    // kept below the last.
    for (const QString& line : lines) {
        drawTextLine(painter, QRectF(0, y, width(), lineHeight()), horizontal | Qt::AlignVCenter, line);
        y += lineHeight();
    }
}

void TextBlock::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) updateGeometry();
    QWidget::changeEvent(event);
}

SelectableText::SelectableText(const QString& text, QWidget* parent) : QTextEdit(parent) {
    installKitAccessibility();
    setReadOnly(true);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setPlainText(outsideLines(text));
    nameByText(*this, named_, text);
}

void nameByText(QWidget& widget, QString& named, const QString& shown) {
    const QString name = widget.accessibleName();
    if (!name.isEmpty() && name != named) return;
    named = plainForReading(shown);
    if (name != named) widget.setAccessibleName(named);
}

QString SelectableText::readText() const {
    return plainForReading(toPlainText()).trimmed();
}

void SelectableText::setText(const QString& text) {
    nameByText(*this, named_, text);
    const QString shown = outsideLines(text);
    if (shown == toPlainText()) return;
    setPlainText(shown);
    updateGeometry();
}

void SelectableText::setInk(const Ink& ink) {
    ink_ = ink;
    update();
}

int SelectableText::heightForWidth(int width) const {
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    QTextOption option = copy->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    copy->setDefaultTextOption(option);
    const int frame = 2 * frameWidth();
    copy->setTextWidth(std::max(1, width - frame));
    double height = copy->size().height();
    if (maxLines_ > 0) {
        int lines = 0;
        for (QTextBlock block = copy->begin(); block.isValid() && lines < maxLines_; block = block.next()) {
            const QRectF box = copy->documentLayout()->blockBoundingRect(block);
            const QTextLayout* layout = block.layout();
            for (int i = 0; layout && i < layout->lineCount() && lines < maxLines_; ++i) {
                if (++lines == maxLines_) height = std::min(height, box.top() + layout->lineAt(i).rect().bottom());
            }
        }
    }
    return int(std::ceil(height)) + frame;
}

void SelectableText::setMaxLines(int lines) {
    lines = std::max(0, lines);
    if (lines == maxLines_) return;
    maxLines_ = lines;
    updateGeometry();
}

QSize SelectableText::sizeHint() const {
    std::unique_ptr<QTextDocument> copy(document()->clone());
    copy->setDefaultFont(font());
    // Up to a readable measure, like a wrapping TextBlock.
    const int width = std::min(int(std::ceil(copy->idealWidth())) + 1 + 2 * frameWidth(), 420);
    return {width, heightForWidth(width)};
}

QSize SelectableText::minimumSizeHint() const {
    // Any width will do: a word longer than the line breaks anywhere.
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(QStringLiteral("…")) * 3, metrics.height()};
}

void SelectableText::resizeEvent(QResizeEvent* event) {
    QTextEdit::resizeEvent(event);
    // A new width may need another height: the layout asks again.
    const int wanted = heightForWidth(width());
    if (wanted != laidOutHeight_) {
        laidOutHeight_ = wanted;
        updateGeometry();
    }
}

void SelectableText::changeEvent(QEvent* event) {
    QTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange) updateGeometry();
}

void SelectableText::paintEvent(QPaintEvent* event) {
    const QColor color = resolveInk(ink_, currentAppearance());
    if (palette().color(QPalette::Active, QPalette::Text) != color) {
        QPalette p = palette();
        p.setColor(QPalette::WindowText, color);
        p.setColor(QPalette::Text, color);
        p.setColor(QPalette::Base, Qt::transparent);
        setPalette(p);
    }
    QTextEdit::paintEvent(event);
}

} // namespace tessaline
