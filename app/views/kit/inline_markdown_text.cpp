/*
 * Turns inline Markdown into a read-only document whose clicked links are reported, not followed.
 * The parsed runs become styled spans, and each span is inserted at a cursor with one character
 * format. The widget builds its document again from the stored Markdown when new text is set or
 * when a paint finds another appearance than the one built for. Heights and the ideal width are
 * measured on clones and kept until the next rebuild, so new content has to go through it.
 */
#include "views/kit/inline_markdown_text.h"

#include "core/inline_markdown.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace tessaline {

bool isOpenableLink(const QString& address) {
    // Strict parsing turns a malformed address down instead of repairing it.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    // A mailto address has no host, so its path must hold something: a bare "mailto:" is refused
    // here, as a web address without a host is below.
    if (scheme == QLatin1String("mailto")) return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

std::vector<StyledSpan> styledMarkdown(const QString& markdown, double size) {
    const StyledText runs = InlineMarkdown::attributed(markdown.toStdString());
    std::vector<StyledSpan> spans;
    spans.reserve(runs.size());
    for (const StyledRun& run : runs) {
        StyledSpan span;
        span.text = QString::fromStdString(run.text);
        span.emphasis = run.emphasis;
        span.strong = run.strong;
        span.strikethrough = run.strikethrough;
        if (run.link) {
            const QString address = QString::fromUtf8(run.link->data(), static_cast<qsizetype>(run.link->size()));
            // A run whose address fails the test keeps its text but gets no link, so it is set
            // like the words around it.
            if (isOpenableLink(address)) span.link = address;
        }
        if (!run.code) {
            spans.push_back(std::move(span));
            continue;
        }
        // At size 13 the code is set at 11.5 while both pads stay at 13. The pads carry a font
        // size too, because that is what gives a span the tinted band when it is inserted.
        span.code = true;
        span.fontPixels = size - 1.5;
        span.design = FontDesign::monospaced;
        StyledSpan pad;
        pad.text = QString(QChar(0x202F));
        pad.codePad = true;
        pad.fontPixels = size;
        spans.push_back(pad);
        spans.push_back(std::move(span));
        spans.push_back(pad);
    }
    return spans;
}

void insertInlineMarkdown(QTextCursor& cursor, const QString& markdown, double size, QFont::Weight weight,
                          const QColor& ink, Appearance appearance) {
    // The few formats a paragraph uses are made once, not per run.
    const QFont base = kitFont(size, weight);
    const QColor codeBackground = Theme::reviewCode().resolve(appearance);
    const QColor linkInk = Theme::brandInk().resolve(appearance);
    for (const StyledSpan& span : styledMarkdown(markdown, size)) {
        QTextCharFormat format;
        format.setForeground(ink);
        if (span.fontPixels) {
            format.setFont(kitFont(*span.fontPixels, QFont::Normal, span.design), QTextCharFormat::FontPropertiesAll);
            format.setBackground(codeBackground);
        } else {
            format.setFont(base, QTextCharFormat::FontPropertiesAll);
        }
        // These come after setFont, which writes all font properties and would otherwise undo
        // them.
        if (span.strong) format.setFontWeight(QFont::Bold);
        if (span.emphasis) format.setFontItalic(true);
        if (span.strikethrough) format.setFontStrikeOut(true);
        if (span.link) {
            format.setAnchor(true);
            format.setAnchorHref(*span.link);
            // Replaces the paragraph ink set above; a link inside code keeps its band.
            format.setForeground(linkInk);
            format.setFontUnderline(true);
            format.setToolTip(plainToolTip(isolated(*span.link)));
        }
        // Plain insertion: the text is never read as markup.
        cursor.insertText(span.text, format);
    }
}

int inlineMarkdownInkRoom(double size, QFont::Weight weight) {
    // Each font a paragraph sets, regular or strong, underlined as a link
    // (the underline may lie below every glyph), and its code runs.
    QFont base = kitFont(size, weight);
    QFont strong = kitFont(size, QFont::Bold);
    int room = std::max({inkRoomBelowLaidOut(base), inkRoomBelowLaidOut(strong),
                         inkRoomBelowLaidOut(kitFont(size - 1.5, QFont::Normal, FontDesign::monospaced))});
    base.setUnderline(true);
    strong.setUnderline(true);
    return std::max({room, inkRoomBelowLaidOut(base), inkRoomBelowLaidOut(strong)});
}

void makeReadingText(QTextBrowser& text) {
    text.setFrameShape(QFrame::NoFrame);
    // Stops the browser from loading a clicked address as its own document; anchorClicked is still
    // emitted.
    text.setOpenLinks(false);
    text.setOpenExternalLinks(false);
    text.setUndoRedoEnabled(false);
    text.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    text.setAutoFillBackground(false);
    text.viewport()->setAutoFillBackground(false);
    // Without a margin the document's size is that of its text, so measured heights need no
    // correction.
    text.document()->setDocumentMargin(0);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // QWidget answers hasHeightForWidth from this flag unless a subclass overrides it or a layout
    // is set.
    policy.setHeightForWidth(true);
    text.setSizePolicy(policy);
}

namespace {

// What the paragraph reads as, without its markers.
QString plainText(const QString& markdown, double size) {
    QString plain;
    for (const StyledSpan& span : styledMarkdown(markdown, size))
        if (!span.codePad) plain += span.text;
    return plain;
}

} // namespace

InlineMarkdownText::InlineMarkdownText(const QString& markdown, double size, QFont::Weight weight, const Ink& ink,
                                       QWidget* parent)
    : QTextBrowser(parent), markdown_(markdown), size_(size), weight_(weight), ink_(ink) {
    makeReadingText(*this);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        // Checked again: only what the document marked as openable reaches here.
        if (!isOpenableLink(url.toString())) return;
        // The signal goes out first, then the handler, so a click reaches both.
        emit linkOpened(url);
        if (linkHandler_) linkHandler_(url);
    });
    rebuild(currentAppearance());
    nameByText(*this, named_, plainText(markdown_, size_));
}

void InlineMarkdownText::setMarkdownText(const QString& markdown) {
    markdown_ = markdown;
    rebuild(currentAppearance());
    nameByText(*this, named_, plainText(markdown_, size_));
    // The rebuild only drops the old measurements; this makes the layout above ask for the new
    // ones.
    updateGeometry();
}

void setReadingPalette(QWidget& text, const QColor& ink, Appearance appearance) {
    QPalette p = text.palette();
    p.setColor(QPalette::Text, ink);
    p.setColor(QPalette::Base, Qt::transparent);
    // The selection is a translucent tint of the brand, so the text over it can keep its ink.
    p.setColor(QPalette::Highlight, Theme::brand().opacity(0.3).resolve(appearance));
    p.setColor(QPalette::HighlightedText, ink);
    text.setPalette(p);
}

void InlineMarkdownText::rebuild(Appearance appearance) {
    // paintEvent compares against this; left unset, each paint would rebuild the document.
    builtFor_ = appearance;
    const QColor ink = resolveInk(ink_, appearance);
    const QFont base = kitFont(size_, weight_);
    setReadingPalette(*this, ink, appearance);

    measured_.clear();
    QTextDocument* doc = document();
    doc->clear();
    doc->setDefaultFont(base);
    QTextCursor cursor(doc);
    insertInlineMarkdown(cursor, markdown_, size_, weight_, ink, appearance);
    // Before the viewport has a width, -1 leaves the lines unwrapped; resizeEvent sets the real
    // width later.
    doc->setTextWidth(viewport()->width() > 0 ? viewport()->width() : -1);
}

int InlineMarkdownText::heightForWidth(int width) const {
    // Measuring clones the document, so the answers are kept until the text
    // is built again.
    return measured_.height(width, [this](int measuredWidth) {
        // A clone takes the trial width, so the document on screen is not wrapped anew while
        // layouts probe. A text 33.2 high with an ink room of 2 gives 34 + 2 = 36.
        std::unique_ptr<QTextDocument> copy(document()->clone());
        copy->setTextWidth(measuredWidth);
        return int(std::ceil(copy->size().height())) + inlineMarkdownInkRoom(size_, weight_);
    });
}

QSize InlineMarkdownText::sizeHint() const {
    const int ideal = measured_.idealWidth([this] {
        std::unique_ptr<QTextDocument> copy(document()->clone());
        // A long paragraph asks for at most 480 and wraps there: 612.4 gives 480, 212.3 gives 213.
        return int(std::ceil(std::min(copy->idealWidth(), 480.0)));
    });
    return {ideal, heightForWidth(ideal)};
}

// One line of the normal-weight font, not the wrapped height, so a layout may go below the size
// hint.
QSize InlineMarkdownText::minimumSizeHint() const { return {40, QFontMetrics(kitFont(size_)).height()}; }

void InlineMarkdownText::paintEvent(QPaintEvent* event) {
    // Done before the base class paints, so this very frame shows the new colours.
    if (builtFor_ != currentAppearance()) rebuild(currentAppearance());
    QTextBrowser::paintEvent(event);
}

void InlineMarkdownText::resizeEvent(QResizeEvent* event) {
    QTextBrowser::resizeEvent(event);
    document()->setTextWidth(viewport()->width());
    // Only a new width changes the wrapping; announcing a change of height alone would send the
    // layout round again for the same answer.
    if (event->oldSize().width() != event->size().width()) updateGeometry();
}

} // namespace tessaline
