// Plain text in the kit's look: one font, one ink, wrapped to the width it is
// given or kept on one line, optionally limited to a number of lines with the
// last one elided. The text is never interpreted as markup; a control
// character in it is never drawn (on one line a line break shows as a space,
// in a wrapping block it starts a new line). Assistive technologies read the
// block as static text named by what it shows (read plain), unless it is a
// decoration.
#pragma once

#include "views/kit/accessibility.h"
#include "views/kit/height_cache.h"
#include "views/kit/theme.h"

#include <QFont>
#include <QPainter>
#include <QLabel>
#include <QTextEdit>
#include <QWidget>

#include <variant>

namespace tessaline {

// The room the kit keeps below the last line of text in `font` drawn in its
// box (drawTextLine), whatever the text: enough for an underscore and a mark
// below, bare or in the isolation marks of outside text, so that lines of
// the same font are equally tall. Measured by drawing, as each screen shows
// it (the largest room), once per font and set of screen resolutions.
int inkRoomBelow(const QFont& font);
// The same for a line laid out from the top, as tall as its text layout
// says (a document's lines, a QTextLayout drawn line by line).
int inkRoomBelowLaidOut(const QFont& font);
// How tall `line` (one line, in `font`) is when laid out for painting: a
// character drawn from a fallback font can make it taller than `font` says.
int laidOutLineHeight(const QFont& font, const QString& line);
// Draws one line of text in `box` as the kit draws every painted text: never
// clipped to the box, so nothing a font draws below its descent is cut.
void drawTextLine(QPainter& painter, const QRectF& box, Qt::Alignment alignment, const QString& line);

// A theme colour resolved at paint time, or a fixed colour (plain white).
using Ink = std::variant<ThemeColor, QColor>;
QColor resolveInk(const Ink& ink, Appearance appearance);

class TextBlock : public QWidget, public PaintedText {
    Q_OBJECT
public:
    explicit TextBlock(const QString& text = {}, QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    // What is drawn: the text on one line, or its lines, without controls.
    QString shownText() const { return shown_; }

    // A decoration (a separating dot) is drawn but not read.
    void setDecoration(bool decoration) { decoration_ = decoration; }
    bool isDecoration() const { return decoration_; }
    QString readText() const override;
    // Each line of the text read as a sentence of its own, not run together
    // with the next: for lines that each tell one thing (a list of failures).
    void setLinesReadAsSentences(bool sentences) { sentences_ = sentences; }

    void setInk(const Ink& ink);
    Ink ink() const { return ink_; }
    void setTextFont(const QFont& font);

    // Wrapping onto further lines (the default) or one line.
    void setWrapping(bool wrap);
    bool wrapping() const { return wrap_; }
    // 0: as many lines as the text needs.
    void setMaxLines(int lines);
    int maxLines() const { return maxLines_; }
    // How a one-line text or the last allowed line is shortened when it does
    // not fit; Qt::ElideNone lets a one-line block ask for its full width.
    void setElideMode(Qt::TextElideMode mode);
    void setAlignment(Qt::Alignment alignment);

    // The lines shown at `width` (after the line limit and eliding).
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap_; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int lineHeight() const;
    void reshow();

    QString text_;
    QString shown_;
    bool decoration_ = false;
    bool sentences_ = false;
    Ink ink_ = Theme::ink();
    bool wrap_ = true;
    int maxLines_ = 0;
    Qt::TextElideMode elide_ = Qt::ElideRight;
    Qt::Alignment alignment_ = Qt::AlignLeft | Qt::AlignTop;
    // The heights measured for the text, font and line limit they were
    // measured with: layouts ask again for the same widths.
    struct Measured {
        QString text;
        QFont font;
        int maxLines = 0;
        bool operator==(const Measured&) const = default;
    };
    mutable Measured measured_;
    mutable HeightCache heights_;
};

// Plain text that can be selected and copied (error outcomes), in a themed
// ink. It wraps between words and, where a word (an address, a token) is
// longer than the line, anywhere, like TextBlock; it grows to show every
// line and never asks for more width than it is given.
// Names a reading text by what it shows unless it was named otherwise: the
// accessible name becomes `shown` while it is empty or still the text named
// last (`named` keeps that).
void nameByText(QWidget& widget, QString& named, const QString& shown);

//
// Assistive technologies read it as static text named by its plain text (the
// isolation marks of the document are drawn, not read).
class SelectableText : public QTextEdit, public PaintedText {
    Q_OBJECT
public:
    explicit SelectableText(const QString& text = {}, QWidget* parent = nullptr);
    QString text() const { return toPlainText(); }
    QString readText() const override;
    void setText(const QString& text);
    void setInk(const Ink& ink);
    // Shows at most so many lines (0: all); the rest stays in the text, to
    // select or read in the help.
    void setMaxLines(int lines);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    Ink ink_ = Theme::ink();
    int maxLines_ = 0;
    int laidOutHeight_ = -1;
    QString named_;
};

} // namespace tessaline
