/*
 * Turns queue and re-review plans into widgets that stay in place between redraws. Each section
 * has two ways in: the popover's redraw hands over a ready plan with shared lists, and refresh()
 * derives one from the model with the given search. Both end in the apply() that takes the
 * section's own plan, which fills the texts, updates rows by key and sets the visibility last.
 * Clicks go straight to the model; the widgets change when the next plan is applied.
 */
#include "views/popover/queue_sections.h"

#include "model/app_model.h"
#include "model/popover/lists_from_model.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"
#include "views/kit/tile.h"

#include <QBoxLayout>

namespace tessaline {

// Fixed in both directions, with no wrapping or eliding, so a tight row takes the space from its
// neighbours instead.
QueueActionLabel::QueueActionLabel(const QString& text, const Ink& ink, QWidget* parent) : TextBlock(text, parent) {
    setTextFont(kitFont(12, QFont::DemiBold));
    setInk(ink);
    setWrapping(false);
    setElideMode(Qt::ElideNone);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QueueRow::QueueRow(AppModel& model, QWidget* parent) : MRRow(model, parent) {
    lines()->linesLayout()->setFixedIndent(16);
    detail()->setPlainProject(true);
}

// The ignored width policy and zero minimum keep a long message from widening the popover. What
// does not fit is not wrapped, so the row also carries a help text.
QueueFailureRow::QueueFailureRow(QWidget* parent) : Caption({}, 12, Theme::badInk(), FontDesign::regular, parent) {
    setWrapping(false);
    setContentsMargins(0, 1, 0, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setMinimumWidth(0);
}

void QueueFailureRow::display(const QueueFailurePlan& plan) {
    setText(qt(plan.text));
    setAccessibleNameOf(this, qt(plan.text));
    setPlainHelp(this, qt(plan.help));
}

// Members are initialised in the order the class declares them: failuresLayout_ has to stay
// declared before failures_, which is handed that pointer here. The layout has no parent until it
// is added to the notes layout below.
QueueSection::QueueSection(AppModel& model, QWidget* parent)
    : ListSection(QStringLiteral("Fronta"), parent), model_(model), failuresLayout_(new QVBoxLayout),
      rows_(rowsLayout(), 0, {6, lazyListFrom, queueRowHeight}, [](const QueueRowPlan& row) { return row.row.key; },
            [this](const QueueRowPlan&) { return new QueueRow(model_); },
            [](QueueRow& row, const QueueRowPlan& value) { row.display(value); }),
      failures_(failuresLayout_) {
    trailingLayout()->addStretch(1);
    stamp_ = new Caption({}, 11.5, Theme::ink3());
    stamp_->setWrapping(false);
    stamp_->setElideMode(Qt::ElideNone);
    trailingLayout()->addWidget(stamp_);
    refresh_ = new ThemeButton(QStringLiteral("Obnovit teď"), ThemeButton::Kind::secondary, true);
    setPlainHelp(refresh_, qt(std::string(QueuePlan::refreshHelp)));
    refresh_->setAccessibleName(QStringLiteral("Obnovit teď"));
    setAccessibleDescriptionOf(refresh_, qt(std::string(QueuePlan::refreshHelp)));
    trailingLayout()->addWidget(refresh_);
    connect(refresh_, &QAbstractButton::clicked, this, [this] { model_.fetchQueue(false); });

    // Cool-down, error and note come before the rows.
    auto* before = new QVBoxLayout;
    before->setSpacing(6);
    before->setContentsMargins(0, 0, 0, 0);
    cooldown_ = new NoteLine(11.5, Theme::ink3());
    before->addWidget(cooldown_);
    error_ = new SelectableText;
    error_->setInk(Theme::badInk());
    error_->setFont(kitFont(12));
    error_->setMaxLines(3);
    error_->hide();
    before->addWidget(error_);
    note_ = new NoteLine(12, Theme::ink3());
    before->addWidget(note_);
    // Position 1 relies on what the ListSection base has already put into the body layout; a
    // change of order there would move these notes.
    bodyLayout()->insertLayout(1, before);
    bodyLayout()->setSpacing(0);

    failuresLayout_->setSpacing(6);
    failuresLayout_->setContentsMargins(0, 6, 0, 0);
    notesLayout()->setContentsMargins(0, 6, 0, 0);
    notesLayout()->addLayout(failuresLayout_);
    more_ = new NoteLine(11.5, Theme::ink3());
    notesLayout()->addWidget(more_);
    summary_ = new NoteLine(11.5, Theme::ink3());
    summary_->setContentsMargins(0, 1, 0, 0);
    notesLayout()->addWidget(summary_);
    // Stays hidden until a plan asks for the section, so no empty heading shows before the first
    // apply().
    hide();
}

// Safe to repeat with the same plan: texts are overwritten, rows are matched by key, and optional
// parts are hidden when their value is absent.
void QueueSection::apply(const QueuePlan& plan) {
    stamp_->setText(plan.stamp ? qt(*plan.stamp) : QString());
    stamp_->setVisible(plan.stamp.has_value());
    // The title can change its length, so the button asks for a new layout, but only when the text
    // really differs.
    if (refresh_->text() != qt(plan.refreshTitle)) {
        refresh_->setText(qt(plan.refreshTitle));
        setAccessibleNameOf(refresh_, qt(plan.refreshTitle));
        refresh_->updateGeometry();
    }
    refresh_->setEnabled(plan.refreshEnabled);
    cooldown_->showText(plan.cooldown);
    // Without an error the old text stays in the hidden widget; it is overwritten before the
    // widget is shown again.
    if (plan.error) {
        error_->setText(qt(*plan.error));
        setPlainHelp(error_, qt(*plan.error));
        setAccessibleNameOf(error_, qt(*plan.error));
    }
    error_->setVisible(plan.error.has_value());
    note_->showText(plan.note);
    rows_.apply(plan.rows);
    // Rows are matched by the plan's key, so a failure that remains keeps its widget and gets only
    // new text. Two failures therefore need different keys.
    failures_.apply(
        plan.failures, [](const QueueFailurePlan& row) { return row.key; },
        [](const QueueFailurePlan&) { return new QueueFailureRow; },
        [](QueueFailureRow& row, const QueueFailurePlan& value) { row.display(value); });
    more_->showText(plan.more);
    summary_->showText(plan.summary);
    // Comes last, so a section that appears already holds the content of this plan.
    setVisible(plan.visible);
}

// Uses the lists and the moment shared by the whole drawing, so that this section agrees with the
// others, and passes its own memo plans_ along.
void QueueSection::apply(const PopoverPlan& plan, const PopoverContext& context) {
    apply(ListPlans::queue(model_, plan.lists, plan.search, context.now, context.calendar, &plans_));
}

// Runs outside a popover drawing: it reads the clock and calendar itself and passes neither shared
// lists nor the memo.
void QueueSection::refresh(const MRSearch& search) {
    apply(ListPlans::queue(model_, search, now(), Calendar::current()));
}

RereviewRow::RereviewRow(AppModel& model, QWidget* parent) : MRRow(model, parent), model_(model) {
    // The link and the action side by side inside the tile.
    auto* content = tile()->contentLayout();
    // removeWidget() only takes the link out of the layout; the widget lives on and is placed
    // again in the new row. Leaving it in both layouts would have them compete for its position.
    content->removeWidget(link());
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->setContentsMargins(0, 0, 0, 0);
    // Stretch 1 gives the link the spare width, while the action beside it keeps its own.
    row->addWidget(link(), 1);
    start_ = new ThemeButton(QStringLiteral("Znovu zkontrolovat"), ThemeButton::Kind::secondary, true);
    start_->setAccessibleName(QStringLiteral("Znovu zkontrolovat"));
    row->addWidget(start_, 0, Qt::AlignVCenter);
    running_ = new QueueActionLabel(QStringLiteral("běží"), Theme::brandInk());
    running_->hide();
    row->addWidget(running_, 0, Qt::AlignVCenter);
    // Adding the row to the tile's layout also gives the button and the label their parent widget,
    // as they were made without one.
    content->addLayout(row);
    connect(start_, &QAbstractButton::clicked, this, [this] {
        // Reads candidate_ at the moment of the click, not when the row was made, so a reused row
        // acts on the merge request it displayed last.
        model_.startReview(candidate_.decision.iid, candidate_.decision.project, true);
    });
}

// Stores the candidate for the click handler along with the visible texts; updating one without
// the other would start a review of a different merge request than the one shown.
void RereviewRow::display(const RereviewRowPlan& plan) {
    candidate_ = plan.candidate;
    MRRow::display(plan.row);
    // The label and the button share one place and exclude each other: with running true the label
    // shows and the button is hidden, with false the reverse.
    running_->setVisible(plan.running);
    start_->setVisible(!plan.running);
    start_->setEnabled(plan.buttonEnabled);
    setPlainHelp(start_, qt(plan.buttonHelp));
}

RereviewSection::RereviewSection(AppModel& model, QWidget* parent)
    : ListSection(QStringLiteral("K re-review"), parent), model_(model),
      rows_(rowsLayout(), 0, {6, lazyListFrom, queueRowHeight},
            [](const RereviewRowPlan& row) { return row.row.key; },
            [this](const RereviewRowPlan&) { return new RereviewRow(model_); },
            [](RereviewRow& row, const RereviewRowPlan& value) { row.display(value); }) {
    // The "0" is only a starting text; the chip stays hidden until a plan brings a count.
    count_ = new Chip(QStringLiteral("0"), Tone::neutral);
    count_->hide();
    trailingLayout()->addWidget(count_);
    trailingLayout()->addStretch(1);
    more_ = new NoteLine(11.5, Theme::ink3());
    notesLayout()->addWidget(more_);
    note_ = new NoteLine(11.5, Theme::ink3());
    note_->setContentsMargins(0, 1, 0, 0);
    notesLayout()->addWidget(note_);
    notesLayout()->setContentsMargins(0, 6, 0, 0);
    hide();
}

// A missing count hides the chip and leaves its old text, which the next count overwrites before
// the chip shows again.
void RereviewSection::apply(const RereviewPlan& plan) {
    if (plan.count) {
        count_->setText(qt(*plan.count));
        setAccessibleNameOf(count_, qt(*plan.count));
    }
    count_->setVisible(plan.count.has_value());
    rows_.apply(plan.rows);
    more_->showText(plan.more);
    note_->showText(plan.note);
    setVisible(plan.visible);
}

// Same path as in the queue section, with a separate memo for the re-review rows.
void RereviewSection::apply(const PopoverPlan& plan, const PopoverContext& context) {
    apply(ListPlans::rereview(model_, plan.lists, plan.search, context.now, context.calendar, &plans_));
}

// Derives the plan afresh at the current time, without the memo, and then goes through the same
// apply() as a redraw.
void RereviewSection::refresh(const MRSearch& search) {
    apply(ListPlans::rereview(model_, search, now(), Calendar::current()));
}

} // namespace tessaline
