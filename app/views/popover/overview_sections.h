// The overview tab's lists: the reviews running now, the merge requests that
// also want a human review, and the watched projects' health.
#pragma once

#include "core/mr_search.h"
#include "model/popover/jobs_plan.h"
#include "views/popover/keyed_rows.h"
#include "views/popover/list_kit.h"
#include "views/popover/popover_section.h"

#include <string>

namespace tessaline {

class AppModel;
class Chip;
class QueueDot;
class RowIconButton;

class JobRow : public MRRow {
    Q_OBJECT
public:
    using MRRow::MRRow;
};

// "Právě recenzuje".
class JobsSection : public ListSection, public PopoverSectionView {
    Q_OBJECT
public:
    explicit JobsSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const JobsPlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    // The plan from the model's state now, with the popover's search.
    void refresh(const MRSearch& search);
    const KeyedRows<std::string, JobRow>& rows() const { return rows_; }

private:
    AppModel& model_;
    KeyedRows<std::string, JobRow> rows_;
    NoteLine* more_;
};

class HumanReviewRow : public MRRow {
    Q_OBJECT
public:
    explicit HumanReviewRow(AppModel& model, QWidget* parent = nullptr);
    void display(const HumanReviewRowPlan& plan);
    RowIconButton* doneButton() const { return done_; }

private:
    AppModel& model_;
    RowIconButton* done_;
    DryRunReport::HumanReviewItem item_;
};

// "Chce i lidské review" with the count of the shown items.
class HumanReviewSection : public ListSection, public PopoverSectionView {
    Q_OBJECT
public:
    explicit HumanReviewSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const HumanReviewPlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh(const MRSearch& search);
    Chip* countChip() const { return count_; }
    const KeyedRows<std::string, HumanReviewRow>& rows() const { return rows_; }

private:
    AppModel& model_;
    Chip* count_;
    KeyedRows<std::string, HumanReviewRow> rows_;
    NoteLine* more_;
};

// One watched project: its health dot, name, detail and count, then its
// problems indented under it.
class WatchRow : public QWidget {
    Q_OBJECT
public:
    explicit WatchRow(QWidget* parent = nullptr);
    void display(const WatchRowPlan& plan);
    QString nameText() const;
    QString trailingText() const;
    const WatchRowPlan& plan() const { return plan_; }

private:
    QWidget* line_;
    QWidget* dotHolder_;
    QWidget* dot_ = nullptr;
    TextBlock* name_;
    TextBlock* detail_;
    TextBlock* trailing_;
    QVBoxLayout* problems_;
    WatchRowPlan plan_;
    bool shown_ = false;
};

// "Hlídané projekty" with the queue's stamp.
class WatchSection : public ListSection, public PopoverSectionView {
    Q_OBJECT
public:
    explicit WatchSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const WatchPlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh();
    const KeyedRows<std::string, WatchRow>& rows() const { return rows_; }

private:
    AppModel& model_;
    Caption* stamp_;
    KeyedRows<std::string, WatchRow> rows_;
};

} // namespace tessaline
