// The queue tab: the newest queue ("Fronta") with its refresh button, notes,
// rows, failures and summary; the merge requests with new commits since the
// bot's review ("K re-review").
#pragma once

#include "core/mr_search.h"
#include "model/popover/queue_plan.h"
#include "views/popover/keyed_rows.h"
#include "views/popover/list_kit.h"
#include "views/popover/popover_section.h"

#include <string>

namespace tessaline {

class AppModel;
class Chip;
class SelectableText;
class ThemeButton;

// An action word at the right of a row: 12 px semibold, never shortened.
class QueueActionLabel : public TextBlock {
    Q_OBJECT
public:
    QueueActionLabel(const QString& text, const Ink& ink, QWidget* parent = nullptr);
};

// Its second line starts 16 px in and names the project as plain text.
class QueueRow : public MRRow {
    Q_OBJECT
public:
    explicit QueueRow(AppModel& model, QWidget* parent = nullptr);
    void display(const QueueRowPlan& plan) { MRRow::display(plan.row); }
};

// "<subject> chyba: <message>" in bad ink, one line.
class QueueFailureRow : public Caption {
    Q_OBJECT
public:
    explicit QueueFailureRow(QWidget* parent = nullptr);
    void display(const QueueFailurePlan& plan);
};

class QueueSection : public ListSection, public PopoverSectionView {
    Q_OBJECT
public:
    explicit QueueSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const QueuePlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh(const MRSearch& search);
    ThemeButton* refreshButton() const { return refresh_; }
    const LazyKeyedRows<std::string, QueueRow, QueueRowPlan>& rows() const { return rows_; }
    NoteLine* cooldownCaption() const { return cooldown_; }
    NoteLine* noteCaption() const { return note_; }
    NoteLine* summaryCaption() const { return summary_; }
    SelectableText* errorText() const { return error_; }

private:
    AppModel& model_;
    Caption* stamp_;
    ThemeButton* refresh_;
    NoteLine* cooldown_;
    SelectableText* error_;
    NoteLine* note_;
    QVBoxLayout* failuresLayout_;
    LazyKeyedRows<std::string, QueueRow, QueueRowPlan> rows_;
    KeyedRows<std::string, QueueFailureRow> failures_;
    QueueRowMemo plans_;
    NoteLine* more_;
    NoteLine* summary_;
};

class RereviewRow : public MRRow {
    Q_OBJECT
public:
    explicit RereviewRow(AppModel& model, QWidget* parent = nullptr);
    void display(const RereviewRowPlan& plan);
    ThemeButton* startButton() const { return start_; }
    QueueActionLabel* runningLabel() const { return running_; }

private:
    AppModel& model_;
    ThemeButton* start_;
    QueueActionLabel* running_;
    RereviewCandidate candidate_;
};

class RereviewSection : public ListSection, public PopoverSectionView {
    Q_OBJECT
public:
    explicit RereviewSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const RereviewPlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh(const MRSearch& search);
    Chip* countChip() const { return count_; }
    const LazyKeyedRows<std::string, RereviewRow, RereviewRowPlan>& rows() const { return rows_; }
    NoteLine* noteCaption() const { return note_; }

private:
    AppModel& model_;
    Chip* count_;
    LazyKeyedRows<std::string, RereviewRow, RereviewRowPlan> rows_;
    RereviewRowMemo plans_;
    NoteLine* more_;
    NoteLine* note_;
};

} // namespace tessaline
