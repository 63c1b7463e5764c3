// The parts of an archived review: a finding as a card with its severity
// mark, and the blocks of review text (paragraphs of inline Markdown, bullet
// and numbered lists, code that scrolls sideways).
#pragma once

#include "model/detail/review_plan.h"
#include "views/kit/height_cache.h"
#include "views/kit/text_block.h"

#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QUrl;

namespace tessaline {

class LazyColumn;

// Opens a link of review text.
using LinkHandler = std::function<void(const QUrl&)>;

// Plain text in a read-only box that never wraps; its colours follow the
// appearance. Used for code and the review's raw text, which come from
// outside: shown character after character as written, its lines and tabs
// kept, without the direction controls and marks that would reorder what is
// drawn and the control characters that draw nothing; assistive
// technologies read what is shown.
class PlainTextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    PlainTextBox(const QString& text, double size, const Ink& ink, QWidget* parent = nullptr);
    void setBoxText(const QString& text);
    // As tall as its lines, up to `maxHeight` (0: no limit).
    void setMaxContentHeight(int maxHeight);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Ink ink_;
    int maxHeight_ = 0;
    std::optional<Appearance> paletteFor_;
};

// The severity mark: the label in bold monospaced 11 px on its colour.
class SeverityBadge : public QWidget {
    Q_OBJECT
public:
    explicit SeverityBadge(const SeverityPlan& plan, QWidget* parent = nullptr);
    const SeverityPlan& plan() const { return plan_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SeverityPlan plan_;
};

// One stretch of review text: a paragraph, a heading or a list item, with
// its look and the room above it.
struct ReviewTextPiece {
    std::string markdown;
    std::optional<std::string> marker; // a list item's "1.", "•"
    double size = 13.5;
    QFont::Weight weight = QFont::Normal;
    Ink ink = Theme::ink();
    int spaceBefore = 0;   // after another piece
    int spaceAtTop = 0;    // as the first piece
    bool operator==(const ReviewTextPiece&) const = default;
};

// Review text in a row — paragraphs, headings and list items — drawn from one
// read-only document instead of a widget per paragraph, so a long review is
// built and laid out once. Runs are inserted as plain characters; only http,
// https and mailto links open, through the link handler.
class ReviewText : public QTextBrowser {
    Q_OBJECT
public:
    explicit ReviewText(std::vector<ReviewTextPiece> pieces, const LinkHandler& links = {},
                        QWidget* parent = nullptr);
    const std::vector<ReviewTextPiece>& pieces() const { return pieces_; }
    void rebuild(Appearance appearance);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void linkOpened(const QUrl& url);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int inkRoom() const;

    std::vector<ReviewTextPiece> pieces_;
    LinkHandler links_;
    std::optional<Appearance> builtFor_;
    HeightCache measured_;
};

// Code: its lines unwrapped, scrolling sideways, on a sunken surface.
class CodeBlock : public QWidget {
    Q_OBJECT
public:
    explicit CodeBlock(const CodeItem& code, QWidget* parent = nullptr);
    PlainTextBox* textBox() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlainTextBox* text_;
};

// A finding: the severity mark beside its title, blocks and suggestion.
class FindingCard : public QWidget {
    Q_OBJECT
public:
    FindingCard(const FindingItem& finding, const LinkHandler& links, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A paragraph of inline Markdown in the review's look.
QWidget* makeMarkdown(const std::string& markdown, double size, QFont::Weight weight, const Ink& ink,
                      const LinkHandler& links);
// The rows of a review's body: text in a row shares a ReviewText (a long run
// is cut between blocks into several), code and findings stand on their own.
// A long review's rows are made as they come near the part that can be seen.
void setReviewItems(LazyColumn& column, const std::vector<ReviewItem>& items, const LinkHandler& links);

} // namespace tessaline
