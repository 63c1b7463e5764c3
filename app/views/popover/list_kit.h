// What the popover's list sections share: the plan colours resolved to the
// theme, one merge-request row that shows an MRRowPlan and updates in place,
// and the frame of a section (heading, rows, notes under them).
#pragma once

#include "model/popover/row_plan.h"
#include "views/kit/captions.h"
#include "views/kit/theme.h"
#include "views/popover/mr_row_kit.h"

#include <QWidget>

#include <cstddef>
#include <optional>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class Chip;
class RowList;
class Tile;

// Lists longer than this make their rows as they come into sight; until a
// row of such a list is made, its rows are taken to be this tall.
inline constexpr std::size_t lazyListFrom = 12;
inline constexpr int runRowHeight = 52;
inline constexpr int queueRowHeight = 46;

const ThemeColor& themeColor(PlanColor color);
Tone themeTone(PlanTone tone);
QString qt(const std::string& text);
std::optional<QString> qt(const std::optional<std::string>& text);

// One merge-request row: a tile holding the link, the header (dot, eye,
// chips, number, title, trailing text) and the detail line (project chip,
// author line). Extra lines and icon buttons are added by the rows that need
// them.
class MRRow : public QWidget {
    Q_OBJECT
public:
    MRRow(AppModel& model, QWidget* parent = nullptr);

    void display(const MRRowPlan& plan);
    void setTone(Tone tone);
    // The texts of lines a row adds below the plan's (read with the row).
    void setExtraReadLines(const QStringList& lines);

    MRLink* link() const { return link_; }
    MRHeader* header() const { return header_; }
    MRLines* lines() const { return lines_; }
    MRDetail* detail() const { return detail_; }
    AuthorLine* authorLine() const { return author_; }
    TextBlock* trailingText() const { return trailing_; }
    Tile* tile() const { return tile_; }
    const MRRowPlan& plan() const { return plan_; }

private:
    void showMarkers(const MRRowPlan& plan);
    void describeLink();

    AppModel& model_;
    Tile* tile_;
    MRLink* link_;
    MRLines* lines_;
    MRHeader* header_;
    MRDetail* detail_;
    AuthorLine* author_;
    TextBlock* trailing_;
    std::vector<QWidget*> markers_;
    QStringList extraReadLines_;
    MRRowPlan plan_;
    bool shown_ = false;
};

// A section of the popover: 12 px of space above, a heading with trailing
// content, the rows 6 px apart, then notes. Hidden while it has nothing to show.
class ListSection : public QWidget {
    Q_OBJECT
public:
    ListSection(const QString& title, QWidget* parent = nullptr);

    SectionLabel* heading() const { return heading_; }
    // The heading's trailing content, laid out left to right.
    QHBoxLayout* trailingLayout() const { return trailing_; }
    QVBoxLayout* rowsLayout() const { return rows_; }
    // The widget the rows are in: a list the heading titles.
    RowList* rowList() const { return list_; }
    QVBoxLayout* notesLayout() const { return notes_; }
    QVBoxLayout* bodyLayout() const { return body_; }

private:
    SectionLabel* heading_;
    QHBoxLayout* trailing_;
    QVBoxLayout* body_;
    RowList* list_;
    QVBoxLayout* rows_;
    QVBoxLayout* notes_;
};

// Lets a heading's trailing content take the rest of the line, so what it
// puts after a stretch sits at the right edge.
void stretchTrailing(SectionLabel* heading, QWidget* trailing);

// A caption that shows a text, or hides while there is none.
class NoteLine : public Caption {
    Q_OBJECT
public:
    NoteLine(double size, const Ink& ink, QWidget* parent = nullptr);
    void showText(const std::optional<std::string>& text);
};

} // namespace tessaline
