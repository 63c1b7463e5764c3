// One paragraph of review text with inline Markdown: emphasis, strong,
// strikethrough, links and code spans set in a monospaced font 1.5 pixels
// smaller on a tinted band padded by a narrow no-break space on each side.
// Every run is inserted as plain text; only http, https and mailto links are
// clickable.
#pragma once

#include <functional>

#include "views/kit/fonts.h"
#include "views/kit/height_cache.h"
#include "views/kit/text_block.h"

#include <QTextBrowser>

#include <memory>
#include <optional>
#include <vector>

class QTextCursor;
class QTextDocument;

namespace tessaline {

// One span of the styled paragraph.
struct StyledSpan {
    QString text;
    bool code = false;    // a code run
    bool codePad = false; // the narrow space before or after a code run
    bool emphasis = false;
    bool strong = false;
    bool strikethrough = false;
    std::optional<QString> link; // only an openable address
    // The span's own font size, for code runs and their pads; the rest take
    // the paragraph's font.
    std::optional<double> fontPixels;
    FontDesign design = FontDesign::regular;
    bool operator==(const StyledSpan&) const = default;
};

// Whether a link may be opened: http, https or mailto, nothing else.
bool isOpenableLink(const QString& address);

// The paragraph as spans: code runs at size − 1.5, monospaced, each between
// two pads of U+202F at `size`.
std::vector<StyledSpan> styledMarkdown(const QString& markdown, double size);

// Inserts `markdown` at `cursor` in the paragraph's look for `appearance`:
// every run as plain characters (never read as markup), openable links as
// anchors in the brand ink, code runs monospaced on their tinted band.
// The palette of a read-only text of the kit: `ink` on a clear ground, the
// brand's selection.
void setReadingPalette(QWidget& text, const QColor& ink, Appearance appearance);

// A text browser made a read-only reading text: no frame, no scroll bars, no
// background, selectable, links reported rather than followed, its height
// following its width.
void makeReadingText(QTextBrowser& text);

void insertInlineMarkdown(QTextCursor& cursor, const QString& markdown, double size, QFont::Weight weight,
                          const QColor& ink, Appearance appearance);
// The room to keep below the last line of a document of such paragraphs at
// `size` and `weight` (its height ends at the last line's descent) for what
// that line draws below it: the largest of the fonts a paragraph sets.
int inlineMarkdownInkRoom(double size, QFont::Weight weight);

class InlineMarkdownText : public QTextBrowser {
    Q_OBJECT
public:
    InlineMarkdownText(const QString& markdown, double size, QFont::Weight weight, const Ink& ink,
                       QWidget* parent = nullptr);

    QString markdown() const { return markdown_; }
    // Who opens an activated link: the window that shows the text hands it
    // to the model (AppModel::openReviewLink), as every window opens links.
    // Without one a click opens nothing.
    void setLinkHandler(std::function<void(const QUrl&)> handler) { linkHandler_ = std::move(handler); }
    void setMarkdownText(const QString& markdown);

    // Builds the document shown for `appearance` (code backgrounds and ink
    // resolve per appearance).
    void rebuild(Appearance appearance);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // An openable link was activated (the link handler opens it).
    void linkOpened(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString markdown_;
    double size_;
    QFont::Weight weight_;
    Ink ink_;
    std::optional<Appearance> builtFor_;
    std::function<void(const QUrl&)> linkHandler_;
    // Measured heights by width and the ideal width, until the next rebuild.
    HeightCache measured_;
    QString named_;
};

} // namespace tessaline
