#include "views/detail/review_blocks.h"

#include "views/detail/detail_support.h"
#include "views/kit/appearance.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/surface.h"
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

#include <cmath>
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
    if (toPlainText() == text) return;
    setPlainText(text);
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
    setAccessibleName(qtext(plan.accessibleName));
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
    painter.drawText(rect, Qt::AlignCenter, qtext(plan_.label));
}

// ---- Text ----

QWidget* makeMarkdown(const std::string& markdown, double size, QFont::Weight weight, const Ink& ink,
                      const LinkHandler& links) {
    auto* text = new InlineMarkdownText(qtext(markdown), size, weight, ink);
    if (links) text->setLinkHandler(links);
    text->setAccessibleName(qtext(markdown).left(200));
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
    if (!pieces_.empty()) setAccessibleName(qtext(pieces_.front().markdown).left(200));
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

    heights_.clear();
    idealWidth_.reset();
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
    width = std::max(1, width);
    // Layouts ask again and again for the same few widths; the document is
    // laid out for the width asked, which is usually the one it gets.
    if (const auto found = heights_.find(width); found != heights_.end()) return found->second;
    QTextDocument* doc = document();
    if (doc->textWidth() != width) doc->setTextWidth(width);
    const int height = int(std::ceil(doc->size().height()));
    if (heights_.size() > 16) heights_.clear();
    heights_.emplace(width, height);
    return height;
}

QSize ReviewText::sizeHint() const {
    if (!idealWidth_) {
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
        idealWidth_ = int(std::ceil(std::min(probe.idealWidth(), 480.0)));
    }
    // Layouts take the height from heightForWidth; a long text's hint is
    // estimated rather than laid out at one more width.
    const QTextDocument* doc = document();
    if (doc->characterCount() <= 20'000) return {*idealWidth_, heightForWidth(*idealWidth_)};
    const QFontMetrics metrics(kitFont(13.5));
    const long long lines = static_cast<long long>(doc->characterCount()) * metrics.averageCharWidth() /
                                std::max(1, *idealWidth_) + doc->blockCount();
    return {*idealWidth_, static_cast<int>(std::min<long long>(lines * metrics.lineSpacing(), 1'000'000))};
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

// ---- Gathering ----

namespace {

// Lays out blocks top to bottom: text in a row joins one ReviewText, code
// stands on its own.
class BlockGatherer {
public:
    BlockGatherer(QBoxLayout* layout, const LinkHandler& links, int spacing)
        : layout_(layout), links_(links), spacing_(spacing) {}

    void text(std::string markdown, double size, QFont::Weight weight, Ink ink, int extraSpace = 0) {
        ReviewTextPiece piece;
        piece.markdown = std::move(markdown);
        piece.size = size;
        piece.weight = weight;
        piece.ink = std::move(ink);
        piece.spaceBefore = spacing_ + extraSpace;
        piece.spaceAtTop = extraSpace;
        pieces_.push_back(std::move(piece));
    }

    void block(const BlockItem& item) {
        if (const auto* paragraph = std::get_if<ParagraphItem>(&item)) {
            text(paragraph->markdown, 13.5, QFont::Normal, Theme::ink());
        } else if (const auto* list = std::get_if<ListItem>(&item)) {
            for (std::size_t i = 0; i < list->items.size(); ++i) {
                ReviewTextPiece piece;
                piece.markdown = list->items[i];
                piece.marker = i < list->markers.size() ? list->markers[i] : std::string();
                piece.ink = Theme::ink();
                // Items 4 apart, the list as far from its neighbours as a paragraph.
                piece.spaceBefore = i == 0 ? spacing_ : 4;
                pieces_.push_back(std::move(piece));
            }
        } else {
            widget(new CodeBlock(std::get<CodeItem>(item)));
        }
    }

    void widget(QWidget* widget) {
        flush();
        layout_->addWidget(widget);
    }

    void flush() {
        if (pieces_.empty()) return;
        layout_->addWidget(new ReviewText(std::exchange(pieces_, {}), links_));
    }

private:
    QBoxLayout* layout_;
    LinkHandler links_;
    int spacing_;
    std::vector<ReviewTextPiece> pieces_;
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
    BlockGatherer gather(column, links, 4);
    gather.text(finding.title, 13.5, QFont::DemiBold, Theme::ink());
    for (const auto& block : finding.blocks) gather.block(block);
    if (finding.suggestion) gather.text(*finding.suggestion, 13.5, QFont::Normal, Theme::ink3());
    gather.flush();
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

void addReviewItems(QBoxLayout* layout, const std::vector<ReviewItem>& items, const LinkHandler& links) {
    BlockGatherer gather(layout, links, 10);
    for (const ReviewItem& item : items) {
        if (const auto* paragraph = std::get_if<ParagraphItem>(&item)) gather.block(*paragraph);
        else if (const auto* list = std::get_if<ListItem>(&item)) gather.block(*list);
        else if (const auto* code = std::get_if<CodeItem>(&item)) gather.block(*code);
        else if (const auto* heading = std::get_if<HeadingItem>(&item))
            gather.text(heading->markdown, 13.5, QFont::Bold, Theme::ink(), 4);
        else gather.widget(new FindingCard(std::get<FindingItem>(item), links));
    }
    gather.flush();
}

} // namespace tessaline
