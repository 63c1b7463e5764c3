// The parts of an archived review: a finding as a card with its severity
// mark, and the blocks of review text (paragraphs of inline Markdown, bullet
// and numbered lists, code that scrolls sideways).
#pragma once

#include "model/detail/review_plan.h"
#include "views/kit/text_block.h"

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QUrl;

namespace tessaline {

// Opens a link of review text.
using LinkHandler = std::function<void(const QUrl&)>;

// Plain text in a read-only box that never wraps; its colours follow the
// appearance. Used for code and the review's raw text.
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

// A list: markers right-aligned in one column, the items beside them.
class BulletList : public QWidget {
    Q_OBJECT
public:
    BulletList(const ListItem& list, const LinkHandler& links, QWidget* parent = nullptr);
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
// The widget of one body element.
QWidget* makeReviewItem(const ReviewItem& item, const LinkHandler& links);
QWidget* makeBlock(const BlockItem& item, const LinkHandler& links);

} // namespace tessaline
