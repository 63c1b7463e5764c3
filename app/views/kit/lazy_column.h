// A column of widgets, top to bottom, that makes each widget only when it
// comes near the part of the column that can be seen. Until then a row holds
// the room its estimate gives, so a very long column costs no more to show
// than its first screen. A short column makes every widget at once.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

class QScrollBar;

namespace tessaline {

class LazyColumn : public QWidget {
public:
    struct Row {
        std::function<QWidget*()> make;
        // The row's height at a width, before it is made.
        std::function<int(int width)> estimate;
        // A widget made earlier that this row keeps (setRows leaves it be).
        QWidget* widget = nullptr;
    };

    explicit LazyColumn(int spacing, QWidget* parent = nullptr);

    // Replaces every row; `eager` makes them all at once. Widgets of the
    // old rows that no new row keeps are deleted. `sameEstimates` tells that
    // a row not made yet is estimated as the row not made at its place
    // before: when every made row also stays at its place, the heights
    // known are kept (a kept row that changes its hints says so itself).
    void setRows(std::vector<Row> rows, bool eager, bool sameEstimates = false);
    int rowCount() const { return int(rows_.size()); }
    // The widget of a row, or null while it is not made.
    QWidget* rowWidget(int row) const;
    // How far beyond what can be seen rows are made, above and below: by
    // default a screen (at least 300 px), which keeps what is in sight in
    // place when the reader pages back over rows not made yet.
    void setReach(int pixels) { reach_ = pixels; }
    // Makes the rows that can be seen now (and those near them).
    void makeShownRows();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Slot {
        Row row;
        QWidget* widget = nullptr;
    };

    int rowHeight(const Slot& slot, int width) const;
    // The top of each row at `width`, and the column's height after the last.
    const std::vector<int>& tops(int width) const;
    void make(std::size_t index);
    // The part of the column its ancestors leave visible.
    QRect shownRect() const;
    void followScrolling();
    void place();
    void heightsChanged();
    // Scrolls the nearest scroll area by `distance` (rows above the sight
    // took another height than estimated).
    void scrollBy(int distance);
    // Makes the last row and gives its last stop the focus (Shift+Tab came
    // into the column from below while the rows at its end were not made).
    void focusLastRow();

    int spacing_;
    std::vector<Slot> rows_;
    mutable std::map<int, std::vector<int>> tops_;
    std::vector<QPointer<QScrollBar>> followed_;
    int pendingScroll_ = 0;
    bool placing_ = false;
    std::optional<int> reach_;
};

} // namespace tessaline
