// A column of widgets, top to bottom, that makes each widget only when it
// comes near the part of the column that can be seen. Until then a row holds
// the room its estimate gives, so a very long column costs no more to show
// than its first screen. A short column makes every widget at once.
//
// The height of each row made is measured once per width and kept until the
// row's hints change (as a layout keeps its items'), so that a redraw that
// changed one row measures one row.
#pragma once

#include <QPointer>
#include <QWidget>
#include <QWidgetItemV2>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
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

    // Makes and estimates the rows of a column given by position (a keyed
    // list keeps its values itself): asked only while it is the column's
    // source, for rows not made yet. A source that goes away leaves every
    // column it was given to, whichever of the two goes first (a source
    // kept beside its column in a widget goes before the widget deletes
    // the column): the column asks it nothing after.
    class Source {
    public:
        Source() = default;
        Source(const Source&) = delete;
        Source& operator=(const Source&) = delete;
        virtual ~Source();
        // A new widget (without a parent) for the row at `index`.
        virtual QWidget* makeRow(std::size_t index) = 0;
        // The height of the row at `index` at `width`, before it is made.
        virtual int estimateRow(std::size_t index, int width) const = 0;

    protected:
        // Leaves every column it was given to, which lays itself out anew
        // without the rows not made. A source whose rows need members of its
        // own calls it first thing in its destructor, before they go.
        void leaveColumns();

    private:
        friend class LazyColumn;
        // The columns it was given to (those gone are null).
        std::vector<QPointer<LazyColumn>> columns_;
    };

    explicit LazyColumn(int spacing, QWidget* parent = nullptr);
    ~LazyColumn() override;

    // Replaces every row; `eager` makes them all at once. Widgets of the
    // old rows that no new row keeps are deleted; a widget kept keeps its
    // measured heights.
    void setRows(std::vector<Row> rows, bool eager);
    // The same for rows that `source` makes: `widgets` holds, for each row,
    // the widget made earlier that it keeps, or null for a row not made yet.
    // Until the next setRows, or until the source goes: from then on the
    // rows not made yet stay empty.
    void setRows(Source& source, const std::vector<QWidget*>& widgets, bool eager);
    // What the rows at `indexes` show changed. A row not made is estimated
    // again now; a made row is measured again once its hints changed, as
    // its change lays it out anew.
    void rowsChanged(const std::vector<int>& indexes);
    // The height of a made row at `width` (as the column measures it), or
    // null when `row` is not one of its rows.
    std::optional<int> heightOf(const QWidget* row, int width) const;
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
        QWidget* widget = nullptr;
        // Made (or tried): a row whose source gave no widget stays empty.
        bool made = false;
    };
    class OwnRows;

    void replaceSlots(std::vector<QWidget*> widgets, bool eager);
    bool canMake(std::size_t index) const { return !rows_[index].made && source_ && index < sourceRows_; }
    int rowHeight(const Slot& slot, std::size_t index, int width) const;
    int measure(const QWidget* widget, int width) const;
    // The widths of the column's size hint and minimum size hint: its
    // widest made row's.
    std::pair<int, int> hintWidths() const;
    // The top of each row at `width`, and the column's height after the last.
    const std::vector<int>& tops(int width) const;
    void make(std::size_t index);
    // The part of the column its ancestors leave visible.
    QRect shownRect() const;
    void followScrolling();
    void place();
    void heightsChanged();
    // The same, once something may have changed a row's height: the
    // column's hints change only when the tops of the widths laid out so
    // far or its hint's widths did.
    void heightsMayHaveChanged();
    // Scrolls the nearest scroll area by `distance` (rows above the sight
    // took another height than estimated).
    void scrollBy(int distance);
    // Makes the last row and gives its last stop the focus (Shift+Tab came
    // into the column from below while the rows at its end were not made).
    void focusLastRow();

    int spacing_;
    std::vector<Slot> rows_;
    // What each made row measured: its hints and its heights at the last
    // few widths asked, kept as a layout keeps them for its items (the row's
    // changes of hints forget them).
    std::unordered_map<const QWidget*, std::unique_ptr<QWidgetItemV2>> measures_;
    // What makes the rows not made yet, and how many rows it was given.
    Source* source_ = nullptr;
    std::size_t sourceRows_ = 0;
    std::unique_ptr<OwnRows> ownRows_;
    mutable std::map<int, std::vector<int>> tops_;
    std::pair<int, int> lastHintWidths_{-1, -1};
    std::vector<QPointer<QScrollBar>> followed_;
    int pendingScroll_ = 0;
    bool placing_ = false;
    std::optional<int> reach_;
};

} // namespace tessaline
