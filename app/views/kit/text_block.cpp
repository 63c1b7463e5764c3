#include "views/kit/text_block.h"

#include "views/kit/surface.h"
#include "views/kit/outside_text.h"

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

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
    shownTextChanged(this);
}

QString TextBlock::readText() const {
    if (decoration_) return {};
    if (sentences_) return joinedForReading(outsideLines(text_).split(u'\n'));
    return plainForReading(text_).trimmed();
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

namespace {

// Measuring what a font draws, rather than reckoning from its metrics or
// adding a margin meant to hold for every hinting: a line is painted into an
// image as the screens show it (their logical resolution, so that a font
// sized in points takes the same pixels, and their device pixel ratio),
// through the font engine and hinting the windows use, and the image's ink
// is read back. The metrics cannot tell where the hinted glyphs fall, nor
// that a line holding a character of a fallback font (the isolation marks
// around every outside text come from one) is laid out taller, which moves
// its baseline down in its box by a pixel or two, depending on the fonts
// installed: no fixed margin is sure to hold that.
struct Drawing {
    double dpi = 96;
    double ratio = 1;
    bool operator==(const Drawing&) const = default;
};

// How each screen shows text: its logical resolution and device pixel ratio,
// once for each distinct pair (96 dpi at ratio 1 without a screen).
std::vector<Drawing> screenDrawings() {
    std::vector<Drawing> drawings;
    for (const QScreen* screen : QGuiApplication::screens()) {
        Drawing drawing;
        if (screen->logicalDotsPerInchY() > 0) drawing.dpi = screen->logicalDotsPerInchY();
        if (screen->devicePixelRatio() > 0) drawing.ratio = screen->devicePixelRatio();
        if (std::find(drawings.begin(), drawings.end(), drawing) == drawings.end()) drawings.push_back(drawing);
    }
    if (drawings.empty()) drawings.push_back({});
    std::sort(drawings.begin(), drawings.end(), [](const Drawing& a, const Drawing& b) {
        return a.dpi != b.dpi ? a.dpi < b.dpi : a.ratio < b.ratio;
    });
    return drawings;
}

// How many pixels of ink `draw` puts below `height` (it draws from the top
// of a white ground of `width` in black).
int drawnInkBelow(const Drawing& drawing, const QFont& font, double width, int height,
                  const std::function<void(QPainter&)>& draw) {
    // Room for three times the height below: no font draws further down.
    const QSize logical(int(std::ceil(width)) + 8, 3 * height + 8);
    QImage image(logical * drawing.ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(drawing.ratio);
    const int dotsPerMeter = int(std::lround(drawing.dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        draw(painter);
    }
    int lowest = -1;
    for (int y = image.height() - 1; y >= 0 && lowest < 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((row[x] & 0xffffff) != 0xffffff) {
                lowest = y;
                break;
            }
        }
    }
    if (lowest < 0) return 0;
    // In the screen's pixels: a row of device pixels partly below counts whole.
    return std::max(0, int(std::ceil((lowest + 1) / drawing.ratio - 1e-6)) - height);
}

int inkBelowBox(const Drawing& drawing, const QFont& font, const QString& line) {
    const int box = QFontMetrics(font).height();
    const double width = QFontMetricsF(font).horizontalAdvance(line);
    return drawnInkBelow(drawing, font, width, box, [&](QPainter& painter) {
        drawTextLine(painter, QRectF(0, 0, width + 4, box), Qt::AlignLeft | Qt::AlignVCenter, line);
    });
}

// The same for a line a text layout or a document lays out from the top,
// as tall as its fonts (rounded up, as a document rounds its lines).
int inkBelowLaidOutLine(const Drawing& drawing, const QFont& font, const QString& line) {
    QTextLayout layout(line, font);
    layout.beginLayout();
    QTextLine one = layout.createLine();
    one.setLineWidth(1e6);
    one.setPosition({0, 0});
    layout.endLayout();
    return drawnInkBelow(drawing, font, one.naturalTextWidth(), int(std::ceil(one.height())),
                         [&](QPainter& painter) { layout.draw(&painter, {0, 0}); });
}

} // namespace

void drawTextLine(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& line) {
    painter.drawText(box, int(alignment) | Qt::TextSingleLine | Qt::TextDontClip, line);
}

namespace {

// The lowest reach of a font's ink below its line, as a line in its box or
// a laid-out line is measured: an underscore and the letters that reach
// lowest (descenders, a cedilla, an ogonek, a dot below, composed and
// combining), bare and between the isolation marks of outside text, on each
// of the screens (the largest). Measured once per font and set of screen
// resolutions, so that lines of the same font are equally tall.
int measuredRoom(const QFont& font, bool laidOut) {
    static QHash<QString, int> rooms;
    const std::vector<Drawing> drawings = screenDrawings();
    QString key = font.key() + (laidOut ? u'|' : u'@') + QString::number(int(font.hintingPreference()));
    for (const Drawing& drawing : drawings)
        key += u'@' + QString::number(drawing.dpi) + u'x' + QString::number(drawing.ratio);
    if (const auto found = rooms.constFind(key); found != rooms.cend()) return *found;
    const QString letters = QStringLiteral("_gjyqçąạa\u0323");
    int room = 0;
    for (const Drawing& drawing : drawings)
        for (const QString& sample : {letters, QChar(0x2068) + letters + QChar(0x2069)})
            room = std::max(room, laidOut ? inkBelowLaidOutLine(drawing, font, sample)
                                          : inkBelowBox(drawing, font, sample));
    rooms.insert(key, room);
    return room;
}

} // namespace

int inkRoomBelow(const QFont& font) { return measuredRoom(font, false); }

int inkRoomBelowLaidOut(const QFont& font) { return measuredRoom(font, true); }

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
    shownTextChanged(this);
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
    // The room the font keeps below the last line shown, for what that line
    // draws below it (the document's own height ends at its descent).
    return int(std::ceil(height)) + inkRoomBelowLaidOut(font()) + frame;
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
