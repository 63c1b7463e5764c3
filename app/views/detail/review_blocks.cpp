#include "views/detail/review_blocks.h"

#include "views/detail/detail_support.h"
#include "views/kit/appearance.h"
#include "views/kit/fonts.h"
#include "views/kit/inline_markdown_text.h"
#include "views/kit/surface.h"
#include "views/kit/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QVBoxLayout>

#include <cmath>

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

// ---- Lists ----

BulletList::BulletList(const ListItem& list, const LinkHandler& links, QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    QFont markerFont = kitFont(13.5);
    for (std::size_t i = 0; i < list.items.size(); ++i) {
        auto* marker = new TextBlock(qtext(list.markers[i]));
        marker->setTextFont(markerFont);
        marker->setInk(Theme::ink2());
        marker->setWrapping(false);
        marker->setElideMode(Qt::ElideNone);
        marker->setAlignment(Qt::AlignRight | Qt::AlignTop);
        marker->setMinimumWidth(14);
        marker->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        grid->addWidget(marker, int(i), 0, Qt::AlignTop | Qt::AlignRight);
        grid->addWidget(makeMarkdown(list.items[i], 13.5, QFont::Normal, Theme::ink(), links), int(i), 1);
    }
    grid->setColumnStretch(1, 1);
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

// ---- Findings ----

FindingCard::FindingCard(const FindingItem& finding, const LinkHandler& links, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(10);
    row->addWidget(new SeverityBadge(finding.severity), 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(makeMarkdown(finding.title, 13.5, QFont::DemiBold, Theme::ink(), links));
    for (const auto& block : finding.blocks) column->addWidget(makeBlock(block, links));
    if (finding.suggestion)
        column->addWidget(makeMarkdown(*finding.suggestion, 13.5, QFont::Normal, Theme::ink3(), links));
    row->addLayout(column, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void FindingCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    paintSurface(painter, QRectF(rect()), Theme::reviewFinding().resolve(appearance),
                 Theme::line().resolve(appearance), 10, false, appearance);
}

// ---- Elements ----

QWidget* makeBlock(const BlockItem& item, const LinkHandler& links) {
    if (const auto* paragraph = std::get_if<ParagraphItem>(&item))
        return makeMarkdown(paragraph->markdown, 13.5, QFont::Normal, Theme::ink(), links);
    if (const auto* list = std::get_if<ListItem>(&item)) return new BulletList(*list, links);
    return new CodeBlock(std::get<CodeItem>(item));
}

QWidget* makeReviewItem(const ReviewItem& item, const LinkHandler& links) {
    if (const auto* paragraph = std::get_if<ParagraphItem>(&item)) return makeBlock(*paragraph, links);
    if (const auto* list = std::get_if<ListItem>(&item)) return makeBlock(*list, links);
    if (const auto* code = std::get_if<CodeItem>(&item)) return makeBlock(*code, links);
    if (const auto* heading = std::get_if<HeadingItem>(&item)) {
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 4, 0, 0);
        layout->addWidget(makeMarkdown(heading->markdown, 13.5, QFont::Bold, Theme::ink(), links));
        holder->setObjectName(QStringLiteral("reviewHeading"));
        return holder;
    }
    return new FindingCard(std::get<FindingItem>(item), links);
}

} // namespace tessaline
