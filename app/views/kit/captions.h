// Text lines of the kit: captions, hint lines under controls, the outcome line
// of an action and the upper-case section label.
#pragma once

#include "views/kit/fonts.h"
#include "views/kit/text_block.h"

#include <QWidget>

class QBoxLayout;
class QVBoxLayout;
class QHBoxLayout;

namespace tessaline {

// Plain text of a given size, ink and design, regular weight, wrapping.
class Caption : public TextBlock {
    Q_OBJECT
public:
    Caption(const QString& text, double size, const Ink& ink, FontDesign design = FontDesign::regular,
            QWidget* parent = nullptr);
};

// An 11-pixel caption in `tint` that grows to show all its lines.
class Hint : public Caption {
    Q_OBJECT
public:
    Hint(const QString& text, const Ink& tint, QWidget* parent = nullptr);
};

// The outcome of an action: an error in badInk that can be selected and
// copied, or a success in goodInk.
class ResultHint : public QWidget {
    Q_OBJECT
public:
    ResultHint(const QString& text, bool isError, QWidget* parent = nullptr);
    bool isError() const { return isError_; }
    QString text() const;

private:
    bool isError_;
    QWidget* line_ = nullptr;
};

// A stack of hint lines 5 pixels apart, placed by where it stands.
class Hints : public QWidget {
    Q_OBJECT
public:
    enum class Placement { footer, attached, beneath, row, page };

    explicit Hints(Placement placement, QWidget* parent = nullptr);
    // The usual single line.
    Hints(const QString& text, const Ink& tint, Placement placement, QWidget* parent = nullptr);

    Placement placement() const { return placement_; }
    // Space above the stack: −2 for attached hints (pulled up to the control
    // they explain), else 0. The layout that holds the stack keeps it
    // (addHints): a stack cannot reach above the room it is given without
    // its lines being cut.
    int topSpace() const;
    void addHint(QWidget* line);
    QVBoxLayout* linesLayout() const { return lines_; }

private:
    Placement placement_;
    QVBoxLayout* lines_ = nullptr;
};

// Adds the stack to a vertical layout with its space above.
void addHints(QBoxLayout* layout, Hints* hints);

// A section heading: the title in 11-pixel semibold capitals (Czech rules),
// 0.8 pixels of letter spacing, in ink3, then optional trailing content.
class SectionLabel : public QWidget {
    Q_OBJECT
public:
    explicit SectionLabel(const QString& title, QWidget* trailing = nullptr, QWidget* parent = nullptr);
    // The text as shown.
    QString shownTitle() const;
    static QString upperCased(const QString& title);

private:
    TextBlock* title_ = nullptr;
};

} // namespace tessaline
