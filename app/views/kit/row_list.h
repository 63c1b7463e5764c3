// The rows of a section under its heading. Laid out as the column the rows
// were in (a vertical box with no margins of its own); assistive
// technologies read it as a list that the heading titles.
#pragma once

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tessaline {

class SectionLabel;

class RowList : public QWidget {
    Q_OBJECT
public:
    // The rows go into `rows` (a new box when none is given), which the list
    // takes as its layout.
    explicit RowList(QVBoxLayout* rows = nullptr, QWidget* parent = nullptr);

    QVBoxLayout* rowsLayout() const { return rows_; }
    // The heading above the rows, which names the list (labelled-by). A
    // section that makes its heading anew sets it again.
    void setHeading(SectionLabel* heading);
    SectionLabel* heading() const { return heading_; }

private:
    QVBoxLayout* rows_;
    QPointer<SectionLabel> heading_;
};

} // namespace tessaline
