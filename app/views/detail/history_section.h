// The run history of the detail window: a labelled list of the bot's runs on
// the merge request, newest first, one row per run. Rows are kept by key; a
// long history makes its rows as they come into sight. Clicking a row shows
// its review in the pane, and each row has buttons for its archive folder and
// its log.
#pragma once

#include "model/detail/history_plan.h"
#include "views/kit/accessibility.h"
#include "views/popover/keyed_rows.h"

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QVBoxLayout;

namespace tessaline {

class AppModel;
class Caption;
class Chip;
class RowList;
class TextBlock;
class Tile;

// A small button showing one symbol, its help as tooltip and accessible name.
class HistoryIconButton : public QAbstractButton {
    Q_OBJECT
public:
    HistoryIconButton(const QString& symbol, const QString& help, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {24, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
};

// A line of parts, each in its own colour, wrapped onto at most two lines;
// a longer text ends the second line with "…". The parts are plain text.
class StyledLine : public QWidget, public PaintedText {
    Q_OBJECT
public:
    static constexpr int maxLines = 2;

    explicit StyledLine(QWidget* parent = nullptr);
    void setParts(const std::vector<DetailsPart>& parts);
    QString plainText() const;
    QString readText() const override;
    // The lines drawn at a width, the last one elided when the text needs more.
    QStringList visibleLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Shown {
        QString text;
        int start = 0; // where the line starts in the whole text
    };
    std::vector<Shown> shownLines(int width) const;
    int lineHeight() const;
    int drawnHeight(const QString& line) const;

    std::vector<DetailsPart> parts_;
    QString text_;
    // Where each part stands in the text, with its tone.
    struct Range {
        int start = 0;
        int length = 0;
        std::optional<PlanTone> tone;
    };
    std::vector<Range> ranges_;
};

class HistoryRow : public QWidget {
    Q_OBJECT
public:
    HistoryRow(AppModel& model, const HistoryRowPlan& plan, QWidget* parent = nullptr);
    void apply(const HistoryRowPlan& plan);
    const HistoryRowPlan& plan() const { return plan_; }
    HistoryIconButton* folderButton() const { return folder_; }
    HistoryIconButton* logButton() const { return log_; }
    Tile* tile() const { return tile_; }

    // The run's id and where it stands in the runs.
    std::function<void(const std::string& runId, std::size_t position)> showLog;

    // Shows this run in the review pane (a click, Space or Enter).
    void select();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    AppModel& model_;
    HistoryRowPlan plan_;
    Tile* tile_;
    TextBlock* heading_;
    Chip* publishable_;
    Chip* verdict_;
    StyledLine* details_;
    Caption* error_;
    HistoryIconButton* folder_;
    HistoryIconButton* log_;
};

class HistorySection : public QWidget {
    Q_OBJECT
public:
    // Histories longer than this make their rows as they come into sight;
    // until then a row is taken to be `rowHeight` tall.
    static constexpr std::size_t eagerRows = 12;
    static constexpr int rowHeight = 58;

    explicit HistorySection(AppModel& model, QWidget* parent = nullptr);
    void apply(const HistoryPlan& plan);

    // The row of the first run with the id, null while it is not made.
    HistoryRow* row(const std::string& runId) const;
    // The rows made, in order.
    std::vector<HistoryRow*> rows() const;
    // How many runs the rows show, made or not.
    std::size_t rowCount() const { return rows_->size(); }
    const LazyKeyedRows<std::string, HistoryRow, HistoryRowPlan>& keyedRows() const { return *rows_; }
    Chip* countChip() const { return count_; }
    Caption* emptyCaption() const { return empty_; }

    std::function<void(const std::string& runId, std::size_t position)> showLog;

private:
    AppModel& model_;
    Chip* count_;
    Caption* empty_;
    RowList* list_;
    QVBoxLayout* rowsLayout_;
    std::unique_ptr<LazyKeyedRows<std::string, HistoryRow, HistoryRowPlan>> rows_;
};

} // namespace tessaline
