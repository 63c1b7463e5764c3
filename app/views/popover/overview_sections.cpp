/*
 * Fills the popover's sections for running reviews, human reviews and watched projects from plans
 * that ListPlans computes from the model. Each section has an apply that takes its own plan and
 * does the drawing; the overload for the popover's shared plan and context and refresh both only
 * compute a plan and hand it on. Rows are matched by key, so a row widget outlives a reload and
 * display must bring it fully up to date. Sections start hidden, and each apply decides last
 * whether its section shows.
 */
#include "views/popover/overview_sections.h"

#include "model/app_model.h"
#include "model/popover/lists_from_model.h"
#include "views/kit/chips.h"
#include "views/kit/dots.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"

#include <QBoxLayout>

namespace tessaline {

// ---- Running reviews ----

JobsSection::JobsSection(AppModel& model, QWidget* parent)
    : ListSection(QStringLiteral("Právě recenzuje"), parent), model_(model), rows_(rowsLayout()) {
    // NoteLine is made without a parent; adding it to the notes layout is what gives it an owner.
    // The same holds for the widgets built in the other constructors here.
    more_ = new NoteLine(11.5, Theme::ink3());
    notesLayout()->addWidget(more_);
    hide();
}

void JobsSection::apply(const JobsPlan& plan) {
    // The three functions give a row's key, make a widget for a key that has none yet, and write
    // the plan into the widget. A new JobRow gets only the model, so everything specific to a
    // merge request has to arrive through display.
    rows_.apply(
        plan.rows, [](const MRRowPlan& row) { return row.key; }, [&](const MRRowPlan&) { return new JobRow(model_); },
        [](JobRow& row, const MRRowPlan& value) { row.display(value); });
    more_->showText(plan.more);
    setVisible(plan.visible());
}

// Takes the time and calendar from the shared context, where refresh reads the clock itself. Only
// the search is used from the popover's plan.
void JobsSection::apply(const PopoverPlan& plan, const PopoverContext& context) {
    apply(ListPlans::jobs(model_, plan.search, context.now, context.calendar));
}

void JobsSection::refresh(const MRSearch& search) {
    apply(ListPlans::jobs(model_, search, now(), Calendar::current()));
}

// ---- Human reviews ----

HumanReviewRow::HumanReviewRow(AppModel& model, QWidget* parent) : MRRow(model, parent), model_(model) {
    done_ = new RowIconButton(QStringLiteral("checkmark.circle"), qt(std::string(HumanReviewPlan::doneHelp)));
    header()->setAccessoryButtons({done_});
    // The handler reads item_ when clicked, not when connected, so a row that was given another
    // plan since marks the item it shows now.
    connect(done_, &QAbstractButton::clicked, this, [this] { model_.markHumanReviewDone(item_); });
}

// Keeps item_ in step with the visible row; without this assignment the done button would act on
// the previous item.
void HumanReviewRow::display(const HumanReviewRowPlan& plan) {
    item_ = plan.item;
    MRRow::display(plan.row);
}

HumanReviewSection::HumanReviewSection(AppModel& model, QWidget* parent)
    : ListSection(QStringLiteral("Chce i lidské review"), parent), model_(model), rows_(rowsLayout()) {
    count_ = new Chip(QStringLiteral("0"), Tone::neutral);
    trailingLayout()->addWidget(count_);
    trailingLayout()->addStretch(1);
    more_ = new NoteLine(11.5, Theme::ink3());
    notesLayout()->addWidget(more_);
    hide();
}

void HumanReviewSection::apply(const HumanReviewPlan& plan) {
    count_->setText(qt(plan.count));
    // The accessible name is set along with the text so that both give the same count after every
    // update.
    setAccessibleNameOf(count_, qt(plan.count));
    rows_.apply(
        plan.rows, [](const HumanReviewRowPlan& row) { return row.row.key; },
        [&](const HumanReviewRowPlan&) { return new HumanReviewRow(model_); },
        [](HumanReviewRow& row, const HumanReviewRowPlan& value) { row.display(value); });
    more_->showText(plan.more);
    setVisible(plan.visible());
}

void HumanReviewSection::apply(const PopoverPlan& plan, const PopoverContext& context) {
    apply(ListPlans::humanReview(model_, plan.search, context.now, context.calendar));
}

void HumanReviewSection::refresh(const MRSearch& search) {
    apply(ListPlans::humanReview(model_, search, now(), Calendar::current()));
}

// ---- Watched projects ----

WatchRow::WatchRow(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    line_ = new QWidget;
    auto* row = new QHBoxLayout(line_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    dotHolder_ = new QWidget;
    dotHolder_->setFixedSize(8, 8);
    // The holder keeps a fixed 8 × 8 place in the row, so replacing the dot in display never
    // shifts the name.
    new QHBoxLayout(dotHolder_);
    dotHolder_->layout()->setContentsMargins(0, 0, 0, 0);
    row->addWidget(dotHolder_, 0, Qt::AlignVCenter);
    name_ = new TextBlock;
    name_->setTextFont(kitFont(12.5, QFont::Medium));
    name_->setInk(Theme::ink());
    name_->setWrapping(false);
    name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(name_, 0, Qt::AlignVCenter);
    detail_ = new TextBlock;
    detail_->setTextFont(kitFont(12));
    detail_->setInk(Theme::ink3());
    detail_->setWrapping(false);
    // Ignored plus the stretch of 1 lets the detail take whatever width is left, whatever its text
    // would like, and with a minimum of 0 it can shrink away before the count is squeezed.
    detail_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    detail_->setMinimumWidth(0);
    row->addWidget(detail_, 1, Qt::AlignVCenter);
    row->addSpacing(8);
    trailing_ = new TextBlock;
    trailing_->setTextFont(kitFont(12));
    trailing_->setWrapping(false);
    trailing_->setElideMode(Qt::ElideNone);
    trailing_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(trailing_, 0, Qt::AlignVCenter);
    column->addWidget(line_);
    problems_ = new QVBoxLayout;
    // 16 is the dot's 8 plus the row spacing of 8, so problem lines start under the name.
    problems_->setContentsMargins(16, 0, 0, 0);
    problems_->setSpacing(2);
    column->addLayout(problems_);
}

QString WatchRow::nameText() const { return name_->text(); }
// Asks isHidden, not isVisible: the count still reads correctly while the section or the popover
// around it is not on screen.
QString WatchRow::trailingText() const { return trailing_->isHidden() ? QString() : trailing_->text(); }

void WatchRow::display(const WatchRowPlan& plan) {
    // shown_ covers the first call, when plan_ is still a default value and a plan equal to it
    // would otherwise be skipped with nothing drawn.
    if (shown_ && plan == plan_) return;
    if (!shown_ || plan.dot != plan_.dot) {
        // The dot is rebuilt instead of updated, and only when its plan changed. Deleting the
        // widget also takes it out of the holder's layout.
        delete dot_;
        const Ink ink = themeColor(plan.dot.color);
        dot_ = new QueueDot(plan.dot.kind != DotPlan::Kind::ring, ink, dotHolder_);
        dotHolder_->layout()->addWidget(dot_);
        dot_->show();
    }
    name_->setText(qt(plan.name));
    detail_->setText(qt(plan.detail));
    setPlainHelp(line_, qt(plan.help));
    // Read as one element: name, detail and count.
    setAccessibleNameOf(line_,
                        qt(plan.name + ", " + plan.detail + (plan.trailing ? ", " + *plan.trailing : "")));
    setAccessibleDescriptionOf(line_, qt(plan.help));
    if (plan.trailing) {
        trailing_->setText(qt(*plan.trailing));
        trailing_->setInk(themeColor(plan.trailingColor));
        trailing_->setTextFont(kitFont(12, QFont::Normal, FontDesign::regular));
        trailing_->show();
    } else {
        trailing_->hide();
    }
    if (!shown_ || plan.problems != plan_.problems) {
        // Index 0 is taken repeatedly because the layout shrinks with each call. A layout item
        // does not own its widget, so both are deleted, the widget first while the item can still
        // name it.
        while (QLayoutItem* item = problems_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const auto& problem : plan.problems) {
            // An attached line of the row: a line break of the bot's text is a space.
            auto* text = new SelectableText(outsideLine(qt(problem.text)));
            text->setInk(themeColor(problem.color));
            text->setFont(kitFont(11.5));
            text->setMaxLines(2);
            // The line is cut to two lines, so the tooltip and the accessible name carry the
            // problem's text without the flattening.
            setPlainHelp(text, qt(problem.text));
            setAccessibleNameOf(text, qt(problem.text));
            problems_->addWidget(text);
        }
    }
    // Stored last, since the comparisons above need the plan that was shown before.
    plan_ = plan;
    shown_ = true;
}

WatchSection::WatchSection(AppModel& model, QWidget* parent)
    : ListSection(QStringLiteral("Hlídané projekty"), parent), model_(model), rows_(rowsLayout()) {
    rowsLayout()->setSpacing(5);
    trailingLayout()->addStretch(1);
    stamp_ = new Caption({}, 11.5, Theme::ink3());
    stamp_->setWrapping(false);
    stamp_->setElideMode(Qt::ElideNone);
    trailingLayout()->addWidget(stamp_);
    hide();
}

void WatchSection::apply(const WatchPlan& plan) {
    stamp_->setText(plan.stamp ? qt(*plan.stamp) : QString());
    // Without a stamp the caption is hidden as well as emptied, so it takes no room in the header.
    stamp_->setVisible(plan.stamp.has_value());
    rows_.apply(
        plan.rows, [](const WatchRowPlan& row) { return row.key; }, [](const WatchRowPlan&) { return new WatchRow; },
        [](WatchRow& row, const WatchRowPlan& value) { row.display(value); });
    setVisible(plan.visible);
}

// The popover's plan is left unnamed because the search does not narrow the watched projects;
// refresh takes no search for the same reason.
void WatchSection::apply(const PopoverPlan&, const PopoverContext& context) {
    apply(ListPlans::watch(model_, context.now, context.calendar));
}

void WatchSection::refresh() { apply(ListPlans::watch(model_, now(), Calendar::current())); }

} // namespace tessaline
