#include "views/detail/review_blocks.h"

#include "views/detail/detail_support.h"
#include "views/kit/appearance.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/lazy_column.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <utility>

namespace tessaline {

// ---- Plain text box ----

PlainTextBox::PlainTextBox(const QString& text, double size, const Ink& ink, QWidget* parent)
    : QPlainTextEdit(parent), ink_(ink) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(kitFont(size, QFont::Normal, FontDesign::monospaced));
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setBoxText(text);
}

void PlainTextBox::setBoxText(const QString& text) {
    const QString shown = plainLines(text);
    if (toPlainText() == shown) return;
    setPlainText(shown);
    updateGeometry();
}

void PlainTextBox::setMaxContentHeight(int maxHeight) {
    maxHeight_ = maxHeight;
    setVerticalScrollBarPolicy(maxHeight > 0 ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    updateGeometry();
}

QSize PlainTextBox::sizeHint() const {
    const int lines = std::max(1, document()->blockCount());
    const int lineHeight = fontMetrics().lineSpacing();
    // Lines are counted by blocks: the box never wraps.
    long long height = static_cast<long long>(lines) * lineHeight + 2;
    if (maxHeight_ > 0) height = std::min<long long>(height, maxHeight_);
    height = std::min<long long>(height, 1'000'000);
    return {100, static_cast<int>(height)};
}

QSize PlainTextBox::minimumSizeHint() const { return {40, sizeHint().height()}; }

void PlainTextBox::paintEvent(QPaintEvent* event) {
    const Appearance appearance = currentAppearance();
    if (paletteFor_ != appearance) {
        paletteFor_ = appearance;
        QPalette colours = palette();
        colours.setColor(QPalette::Text, resolveInk(ink_, appearance));
        colours.setColor(QPalette::Base, Qt::transparent);
        colours.setColor(QPalette::Highlight, Theme::brand().opacity(0.3).resolve(appearance));
        colours.setColor(QPalette::HighlightedText, resolveInk(ink_, appearance));
        setPalette(colours);
    }
    QPlainTextEdit::paintEvent(event);
}

// ---- Severity ----

namespace {

QFont severityFont() { return kitFont(11, QFont::Bold, FontDesign::monospaced); }

std::pair<ThemeColor, ThemeColor> severityColours(SeverityLook look) {
    switch (look) {
    case SeverityLook::p1: return {Theme::severityP1(), Theme::severityP1Ink()};
    case SeverityLook::p2: return {Theme::severityP2(), Theme::severityP2Ink()};
    case SeverityLook::p3: return {Theme::severityP3(), Theme::severityP3Ink()};
    case SeverityLook::neutral: break;
    }
    return {Theme::fill(), Theme::ink2()};
}

} // namespace

SeverityBadge::SeverityBadge(const SeverityPlan& plan, QWidget* parent) : QWidget(parent), plan_(plan) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleNameOf(this, qtext(plan.accessibleName));
}

QSize SeverityBadge::sizeHint() const {
    const QFontMetrics metrics(severityFont());
    // 7 left and right, 4 above and below, 1 above to line up with the title.
    return {metrics.horizontalAdvance(qtext(plan_.label)) + 14, metrics.height() + 8 + 1};
}

void SeverityBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    const auto [fill, ink] = severityColours(plan_.look);
    const QRectF rect(0, 1, width(), height() - 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill.resolve(appearance));
    painter.drawRoundedRect(rect, 6, 6);
    painter.setFont(severityFont());
    painter.setPen(ink.resolve(appearance));
    drawTextLine(painter, rect, Qt::AlignCenter, qtext(plan_.label));
}

// ---- Text ----

QWidget* makeMarkdown(const std::string& markdown, double size, QFont::Weight weight, const Ink& ink,
                      const LinkHandler& links) {
    auto* text = new InlineMarkdownText(qtext(markdown), size, weight, ink);
    if (links) text->setLinkHandler(links);
    setAccessibleNameOf(text, readingName(qtext(markdown)));
    return text;
}

// ---- Review text ----

namespace {

// The list's geometry: markers right-aligned in a column at least 14 wide,
// 2 from the left, their items 8 beyond.
constexpr int listLead = 2;
constexpr int markerGap = 8;

int markerColumn(const std::vector<ReviewTextPiece>& pieces) {
    int widest = 14;
    std::map<double, QFontMetrics> metrics;
    for (const ReviewTextPiece& piece : pieces) {
        if (!piece.marker) continue;
        auto found = metrics.find(piece.size);
        if (found == metrics.end()) found = metrics.emplace(piece.size, QFontMetrics(kitFont(piece.size))).first;
        widest = std::max(widest, found->second.horizontalAdvance(qtext(*piece.marker)));
    }
    return widest;
}

} // namespace

ReviewText::ReviewText(std::vector<ReviewTextPiece> pieces, const LinkHandler& links, QWidget* parent)
    : QTextBrowser(parent), pieces_(std::move(pieces)), links_(links) {
    makeReadingText(*this);
    document()->setUndoRedoEnabled(false);
    if (!pieces_.empty()) setAccessibleNameOf(this, readingName(qtext(pieces_.front().markdown)));
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Checked again: only what the document marked as openable reaches here.
        if (!isOpenableLink(url.toString())) return;
        emit linkOpened(url);
        if (links_) links_(url);
        else QDesktopServices::openUrl(url);
    });
    rebuild(currentAppearance());
}

void ReviewText::rebuild(Appearance appearance) {
    builtFor_ = appearance;
    const QColor ink = Theme::ink().resolve(appearance);
    setReadingPalette(*this, ink, appearance);

    measured_.clear();
    QTextDocument* doc = document();
    doc->clear();
    doc->setDefaultFont(kitFont(13.5));
    // The room above the first piece is the document's own: a first
    // block's top margin is not laid out.
    QTextFrameFormat root = doc->rootFrame()->frameFormat();
    root.setTopMargin(pieces_.empty() ? 0 : pieces_.front().spaceAtTop);
    doc->rootFrame()->setFrameFormat(root);
    const int column = markerColumn(pieces_);
    const QColor markerInk = Theme::ink2().resolve(appearance);
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    bool first = true;
    for (const ReviewTextPiece& piece : pieces_) {
        QTextBlockFormat block;
        block.setTopMargin(first ? 0 : piece.spaceBefore);
        QTextCharFormat plain;
        plain.setFont(kitFont(piece.size, piece.weight), QTextCharFormat::FontPropertiesAll);
        plain.setForeground(resolveInk(piece.ink, appearance));
        if (piece.marker) {
            // A hanging indent: the marker right-aligned at the column's end,
            // the item's lines beside it.
            const int textStart = listLead + column + markerGap;
            block.setLeftMargin(textStart);
            block.setTextIndent(-textStart);
            block.setTabPositions({QTextOption::Tab(listLead + column, QTextOption::RightTab),
                                   QTextOption::Tab(textStart, QTextOption::LeftTab)});
        }
        if (first) {
            cursor.setBlockFormat(block);
            cursor.setBlockCharFormat(plain);
        } else {
            cursor.insertBlock(block, plain);
        }
        first = false;
        if (piece.marker) {
            QTextCharFormat marker;
            marker.setFont(kitFont(piece.size), QTextCharFormat::FontPropertiesAll);
            marker.setForeground(markerInk);
            cursor.insertText(QStringLiteral("\t") + qtext(*piece.marker) + QStringLiteral("\t"), marker);
        }
        const QTextBlock start = cursor.block();
        insertInlineMarkdown(cursor, qtext(piece.markdown), piece.size, piece.weight,
                             resolveInk(piece.ink, appearance), appearance);
        // Line breaks inside a piece start blocks of their own: they follow
        // without the room above and line up with the piece's text.
        for (QTextBlock line = start.next(); line.isValid() && line.blockNumber() <= cursor.blockNumber();
             line = line.next()) {
            QTextBlockFormat format = line.blockFormat();
            format.setTopMargin(0);
            format.setTextIndent(0);
            QTextCursor(line).setBlockFormat(format);
        }
    }
    cursor.endEditBlock();
    if (viewport()->width() > 0) doc->setTextWidth(viewport()->width());
}

int ReviewText::heightForWidth(int width) const {
    // The document is laid out for the width asked, which is usually the one
    // it gets.
    return measured_.height(width, [this](int measuredWidth) {
        QTextDocument* doc = document();
        if (doc->textWidth() != measuredWidth) doc->setTextWidth(measuredWidth);
        return int(std::ceil(doc->size().height())) + inkRoom();
    });
}

int ReviewText::inkRoom() const {
    // The room below the last line for what it draws there (the document's
    // height ends at its descent): the largest that any piece's look needs,
    // each look measured once.
    std::set<std::pair<double, int>> looks;
    int room = 0;
    for (const ReviewTextPiece& piece : pieces_)
        if (looks.emplace(piece.size, int(piece.weight)).second)
            room = std::max(room, inlineMarkdownInkRoom(piece.size, piece.weight));
    return room;
}

QSize ReviewText::sizeHint() const {
    const int ideal = measured_.idealWidth([this] {
        // The ideal width of a long text is past the cap after its first
        // lines; measuring all of it would lay it all out once more.
        QTextDocument probe;
        probe.setDocumentMargin(0);
        QTextCursor cursor(&probe);
        QTextDocument* doc = document();
        int chars = 0;
        for (QTextBlock block = doc->begin(); block.isValid() && chars < 4000; block = block.next()) {
            if (block != doc->begin()) cursor.insertBlock(block.blockFormat(), block.charFormat());
            for (auto it = block.begin(); !it.atEnd(); ++it)
                cursor.insertText(it.fragment().text(), it.fragment().charFormat());
            chars += block.length();
        }
        return int(std::ceil(std::min(probe.idealWidth(), 480.0)));
    });
    // Layouts take the height from heightForWidth; a long text's hint is
    // estimated rather than laid out at one more width.
    const QTextDocument* doc = document();
    if (doc->characterCount() <= 20'000) return {ideal, heightForWidth(ideal)};
    const QFontMetrics metrics(kitFont(13.5));
    const long long lines =
        static_cast<long long>(doc->characterCount()) * metrics.averageCharWidth() / std::max(1, ideal) +
        doc->blockCount();
    return {ideal, static_cast<int>(std::min<long long>(lines * metrics.lineSpacing(), 1'000'000))};
}

QSize ReviewText::minimumSizeHint() const { return {40, QFontMetrics(kitFont(13.5)).height()}; }

void ReviewText::paintEvent(QPaintEvent* event) {
    if (builtFor_ != currentAppearance()) rebuild(currentAppearance());
    // A layout may have measured another width meanwhile.
    if (viewport()->width() > 0 && document()->textWidth() != viewport()->width())
        document()->setTextWidth(viewport()->width());
    QTextBrowser::paintEvent(event);
}

void ReviewText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    if (document()->textWidth() != viewport()->width()) document()->setTextWidth(viewport()->width());
    if (event->oldSize().width() != event->size().width()) updateGeometry();
}

// ---- Code ----

CodeBlock::CodeBlock(const CodeItem& code, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    text_ = new PlainTextBox(qtext(code.text), 12, Theme::ink());
    text_->setAccessibleName(QStringLiteral("Kód"));
    layout->addWidget(text_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CodeBlock::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    paintSurface(painter, QRectF(rect()), Theme::sunken().resolve(appearance), Theme::line().resolve(appearance), 10,
                 false, appearance);
}

// ---- Estimates ----

namespace {

// How much room text takes before it is laid out: a character of a font at
// its width in ordinary review prose, a line at the font's height.
struct TextMeasure {
    double charWidth = 7;
    double lineHeight = 17;
};

// The fonts' measures a review's estimates use, each measured once.
class Measures {
public:
    TextMeasure text(double size, QFont::Weight weight) {
        const auto key = std::pair(int(size * 4), int(weight));
        if (const auto found = text_.find(key); found != text_.end()) return found->second;
        static const QString sample =
            QStringLiteral("Změna opravuje zaokrouhlení ve výpočtu daně, viz `vat.ts` a šablonu.");
        const QFontMetricsF metrics(kitFont(size, weight));
        return text_.emplace(key, TextMeasure{metrics.horizontalAdvance(sample) / sample.size(), metrics.height()})
            .first->second;
    }

    int markerWidth(double size, const std::string& marker) {
        const auto key = std::pair(int(size * 4), marker);
        if (const auto found = markers_.find(key); found != markers_.end()) return found->second;
        return markers_.emplace(key, QFontMetrics(kitFont(size)).horizontalAdvance(qtext(marker))).first->second;
    }

    int codeLineHeight() {
        if (!codeLine_) codeLine_ = QFontMetrics(kitFont(12, QFont::Normal, FontDesign::monospaced)).lineSpacing();
        return *codeLine_;
    }

    const QFontMetrics& severity() {
        if (!severity_) severity_.emplace(severityFont());
        return *severity_;
    }

private:
    std::map<std::pair<int, int>, TextMeasure> text_;
    std::map<std::pair<int, std::string>, int> markers_;
    std::optional<int> codeLine_;
    std::optional<QFontMetrics> severity_;
};

// The characters of each line of a piece (UTF-8 continuation bytes are not
// characters).
std::vector<int> lineLengths(const std::string& text) {
    std::vector<int> lengths{0};
    for (const char byte : text) {
        if (byte == '\n') lengths.push_back(0);
        else if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++lengths.back();
    }
    return lengths;
}

// The room a run of pieces takes at a width, from their characters.
class TextEstimate {
public:
    TextEstimate(const std::vector<ReviewTextPiece>& pieces, Measures& measures) {
        int column = 14;
        for (const ReviewTextPiece& piece : pieces)
            if (piece.marker) column = std::max(column, measures.markerWidth(piece.size, *piece.marker));
        bool first = true;
        for (const ReviewTextPiece& piece : pieces) {
            Shape shape;
            shape.measure = measures.text(piece.size, piece.weight);
            shape.indent = piece.marker ? listLead + column + markerGap : 0;
            shape.space = first ? piece.spaceAtTop : piece.spaceBefore;
            shape.lines = lineLengths(piece.markdown);
            shapes_.push_back(std::move(shape));
            first = false;
        }
    }

    int operator()(int width) const {
        double height = 0;
        for (const Shape& shape : shapes_) {
            height += shape.space;
            const double room = std::max(20, width - shape.indent);
            const double perLine = std::max(1.0, std::floor(room / shape.measure.charWidth));
            long long lines = 0;
            // Words wrap before the line is full.
            for (const int length : shape.lines) lines += std::max(1LL, static_cast<long long>(std::ceil(length * 1.05 / perLine)));
            height += double(lines) * shape.measure.lineHeight;
        }
        return int(std::min(std::ceil(height), 8'000'000.0));
    }

private:
    struct Shape {
        TextMeasure measure;
        int indent = 0;
        int space = 0;
        std::vector<int> lines;
    };
    std::vector<Shape> shapes_;
};

} // namespace

// ---- Gathering ----

namespace {

// Gathers blocks top to bottom into rows: text in a row joins one
// ReviewText (a run longer than `chunkChars` is cut before a block that
// starts past it), code and findings stand on their own.
class RowGatherer {
public:
    RowGatherer(Measures& measures, const LinkHandler& links, int spacing, std::size_t chunkChars = 0)
        : measures_(measures), links_(links), spacing_(spacing), chunkChars_(chunkChars) {}

    void text(std::string markdown, double size, QFont::Weight weight, Ink ink, int extraSpace = 0) {
        startBlock();
        ReviewTextPiece piece;
        piece.markdown = std::move(markdown);
        piece.size = size;
        piece.weight = weight;
        piece.ink = std::move(ink);
        piece.spaceBefore = spacing_ + extraSpace;
        piece.spaceAtTop = extraSpace;
        add(std::move(piece));
    }

    void block(const BlockItem& item) {
        if (const auto* paragraph = std::get_if<ParagraphItem>(&item)) {
            text(paragraph->markdown, 13.5, QFont::Normal, Theme::ink());
        } else if (const auto* list = std::get_if<ListItem>(&item)) {
            // A list stays in one text, so its markers end in one column.
            startBlock();
            for (std::size_t i = 0; i < list->items.size(); ++i) {
                ReviewTextPiece piece;
                piece.markdown = list->items[i];
                piece.marker = i < list->markers.size() ? list->markers[i] : std::string();
                piece.ink = Theme::ink();
                // Items 4 apart, the list as far from its neighbours as a paragraph.
                piece.spaceBefore = i == 0 ? spacing_ : 4;
                add(std::move(piece));
            }
        } else {
            code(std::get<CodeItem>(item));
        }
    }

    void code(const CodeItem& code) {
        flush();
        chars_ += code.text.size();
        const int lines = 1 + int(std::count(code.text.begin(), code.text.end(), '\n'));
        const int lineHeight = measures_.codeLineHeight();
        // The box's lines and the block's padding, as the widgets measure them.
        const int height = int(std::min<long long>(static_cast<long long>(lines) * lineHeight + 2, 1'000'000)) + 20;
        rows_.push_back({[code] { return static_cast<QWidget*>(new CodeBlock(code)); },
                         [height](int) { return height; }});
    }

    void finding(const FindingItem& finding) {
        flush();
        RowGatherer inner(measures_, links_, 4);
        inner.findingContent(finding);
        chars_ += inner.chars_;
        const QFontMetrics& badge = measures_.severity();
        const int badgeWidth = badge.horizontalAdvance(qtext(finding.severity.label)) + 14;
        const int badgeHeight = badge.height() + 9;
        // Only the estimates of the card's own rows are kept: the card makes them itself.
        auto estimates = std::make_shared<std::vector<std::function<int(int)>>>();
        for (LazyColumn::Row& row : inner.rows_) estimates->push_back(std::move(row.estimate));
        LinkHandler links = links_;
        rows_.push_back({[finding, links] { return static_cast<QWidget*>(new FindingCard(finding, links)); },
                         [estimates, badgeWidth, badgeHeight](int width) {
                             const int room = width - 24 - badgeWidth - 10;
                             long long content = 0;
                             for (const auto& estimate : *estimates) content += estimate(room) + 4;
                             if (!estimates->empty()) content -= 4;
                             return int(std::min<long long>(std::max<long long>(content, badgeHeight), 8'000'000)) + 24;
                         }});
    }

    // A finding's title, blocks and suggestion.
    void findingContent(const FindingItem& finding) {
        text(finding.title, 13.5, QFont::DemiBold, Theme::ink());
        for (const auto& block : finding.blocks) this->block(block);
        if (finding.suggestion) text(*finding.suggestion, 13.5, QFont::Normal, Theme::ink3());
        flush();
    }

    void flush() {
        if (pieces_.empty()) return;
        auto pieces = std::make_shared<const std::vector<ReviewTextPiece>>(std::exchange(pieces_, {}));
        pendingChars_ = 0;
        LinkHandler links = links_;
        rows_.push_back({[pieces, links] { return static_cast<QWidget*>(new ReviewText(*pieces, links)); },
                         TextEstimate(*pieces, measures_)});
    }

    std::vector<LazyColumn::Row> takeRows() {
        flush();
        return std::exchange(rows_, {});
    }
    // The characters gathered so far.
    std::size_t chars() const { return chars_; }

private:
    void startBlock() {
        if (chunkChars_ > 0 && pendingChars_ >= chunkChars_) flush();
    }

    void add(ReviewTextPiece piece) {
        pendingChars_ += piece.markdown.size();
        chars_ += piece.markdown.size();
        pieces_.push_back(std::move(piece));
    }

    Measures& measures_;
    LinkHandler links_;
    int spacing_;
    std::size_t chunkChars_;
    std::size_t pendingChars_ = 0;
    std::size_t chars_ = 0;
    std::vector<ReviewTextPiece> pieces_;
    std::vector<LazyColumn::Row> rows_;
};

} // namespace

// ---- Findings ----

FindingCard::FindingCard(const FindingItem& finding, const LinkHandler& links, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new SeverityBadge(finding.severity), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    Measures measures;
    RowGatherer gather(measures, links, 4);
    gather.findingContent(finding);
    for (const LazyColumn::Row& made : gather.takeRows()) column->addWidget(made.make());
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FindingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    paintSurface(painter, QRectF(rect()), Theme::reviewFinding().resolve(appearance),
                 Theme::line().resolve(appearance), 10, false, appearance);
}

// ---- Body ----

namespace {

// Text in a row is cut into texts of about this many characters, so that
// one screen of a long review makes and lays out only a few of them.
constexpr std::size_t chunkChars = 3000;
// A review shorter than this is made whole at once.
constexpr std::size_t eagerChars = 32 * 1024;

} // namespace

void setReviewItems(LazyColumn& column, const std::vector<ReviewItem>& items, const LinkHandler& links) {
    Measures measures;
    RowGatherer gather(measures, links, 10, chunkChars);
    for (const ReviewItem& item : items) {
        if (const auto* paragraph = std::get_if<ParagraphItem>(&item)) gather.block(*paragraph);
        else if (const auto* list = std::get_if<ListItem>(&item)) gather.block(*list);
        else if (const auto* code = std::get_if<CodeItem>(&item)) gather.code(*code);
        else if (const auto* heading = std::get_if<HeadingItem>(&item))
            gather.text(heading->markdown, 13.5, QFont::Bold, Theme::ink(), 4);
        else gather.finding(std::get<FindingItem>(item));
    }
    const bool eager = gather.chars() < eagerChars;
    column.setRows(gather.takeRows(), eager);
}

} // namespace tessaline
