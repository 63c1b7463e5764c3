// The problem runs shown above the tabs, and the runs tab: its filter bar
// and the filtered runs grouped by day.
#pragma once

#include "core/mr_search.h"
#include "model/popover/runs_plan.h"
#include "views/popover/keyed_rows.h"
#include "views/popover/list_kit.h"
#include "views/popover/popover_section.h"

#include <QPointer>

#include <functional>
#include <string>

class QSettings;

namespace tessaline {

class AppModel;
class Chip;
class ChipMenu;
class RowIconButton;
class RowList;
class StoredRunFilter;
class ToggleChip;

// The error of a run: a symbol by its tone, then the explained text on one line.
class RunErrorLine : public QWidget {
    Q_OBJECT
public:
    explicit RunErrorLine(QWidget* parent = nullptr);
    void display(const RunRowPlan::ErrorLine& line);
    QString text() const;
    QString symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TextBlock* text_;
    QString symbol_;
    Ink ink_ = Theme::ink3();
};

class RunRow : public MRRow {
    Q_OBJECT
public:
    // Rows of the problems list can be dismissed; the others cannot.
    RunRow(AppModel& model, bool dismissible, QWidget* parent = nullptr);
    void display(const RunRowPlan& plan);
    // Called by the dismiss button (problems only).
    std::function<void(const RunRecord&)> onDismiss;
    RowIconButton* dismissButton() const { return dismiss_; }
    RowIconButton* archiveButton() const { return archive_; }
    RunErrorLine* errorLine() const { return error_; }

private:
    AppModel& model_;
    RowIconButton* dismiss_;
    RowIconButton* archive_;
    RunErrorLine* error_;
    RunRecord run_;
    bool dismissible_ = false;
};

// "Problémy u review", on every tab.
class ProblemsSection : public ListSection, public PopoverSectionView {
    Q_OBJECT
public:
    explicit ProblemsSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const ProblemsPlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh(const MRSearch& search);
    const LazyKeyedRows<std::string, RunRow, RunRowPlan>& rows() const { return rows_; }

private:
    AppModel& model_;
    Chip* count_;
    LazyKeyedRows<std::string, RunRow, RunRowPlan> rows_;
    RunRowMemo plans_;
    NoteLine* more_;
};

// The project menu, the kind pills and the period menu: one line when they
// fit, else two.
class RunFilterBar : public QWidget {
    Q_OBJECT
public:
    explicit RunFilterBar(QWidget* parent = nullptr);
    void apply(const RunFilterBarPlan& plan);
    bool isOneRow() const { return oneRow_; }
    ChipMenu* projectMenu() const { return project_; }
    ChipMenu* periodMenu() const { return period_; }
    ToggleChip* pill(int index) const { return pills_.at(std::size_t(index)); }

signals:
    // The user chose: the key of the stored value and what to store.
    void stored(const QString& key, const QString& value);
    void cameIntoView();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Lays the menus and pills out in one row or two; `remade` when the
    // menus were made anew and must be placed whatever the fit.
    void arrange(bool remade = false);
    void fillMenu(ChipMenu* menu, const std::vector<RunFilterBarPlan::MenuItem>& items, const QString& key,
                  bool dividerAfterFirst);

    QHBoxLayout* first_;
    QHBoxLayout* second_;
    QWidget* pillsBox_;
    ChipMenu* project_ = nullptr;
    ChipMenu* period_ = nullptr;
    std::vector<ToggleChip*> pills_;
    RunFilterBarPlan plan_;
    bool oneRow_ = true;
    bool shown_ = false;
};

// One day of the runs tab: its heading and its runs.
class RunDayGroup : public QWidget {
    Q_OBJECT
public:
    RunDayGroup(AppModel& model, QWidget* parent = nullptr);
    void display(const RunDayPlan& plan);
    const LazyKeyedRows<std::string, RunRow, RunRowPlan>& rows() const { return rows_; }
    QString title() const;

private:
    AppModel& model_;
    SectionLabel* heading_ = nullptr;
    QVBoxLayout* layout_;
    QVBoxLayout* rowsLayout_;
    RowList* list_;
    LazyKeyedRows<std::string, RunRow, RunRowPlan> rows_;
    std::string title_;
};

// The runs tab. The filter lives in the user defaults ("runsPeriod",
// "runsProject", "runsKinds"); showing the tab and every change of the runs
// while it is shown store the visit in "runsSeenAt".
class RunsSection : public QWidget, public PopoverSectionView {
    Q_OBJECT
public:
    RunsSection(AppModel& model, StoredRunFilter& stored, QWidget* parent = nullptr);
    void apply(const RunsPlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh(const MRSearch& search);
    StoredRunFilterValues storedValues() const;
    RunFilterBar* filterBar() const { return bar_; }
    NoteLine* emptyCaption() const { return empty_; }
    const KeyedRows<std::string, RunDayGroup>& days() const { return days_; }

private:
    void markSeen();

    AppModel& model_;
    StoredRunFilter& stored_;
    MRSearch search_;
    RunFilterBar* bar_;
    QWidget* emptyBox_;
    NoteLine* empty_;
    QVBoxLayout* daysLayout_;
    KeyedRows<std::string, RunDayGroup> days_;
    RunRowMemo plans_;
    NoteLine* more_;
};

} // namespace tessaline
