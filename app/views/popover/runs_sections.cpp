/*
 * Shows run records in two places, a list of problems and a tab of filtered runs grouped by day,
 * both made of the same row widget. A choice in the filter bar is emitted as a key and a value;
 * RunsSection writes it to the StoredRunFilter, builds a new plan from the stored values and
 * passes that down to the bar, the captions and the day groups. The bar thus shows the stored
 * filter and does not decide it. Coming into view, and a change of the runs while visible, also
 * store the time of the visit. The sections pass a memo of row plans when the popover redraws and
 * do without it in their own refresh().
 */
#include "views/popover/runs_sections.h"

#include "model/app_model.h"
#include "model/popover/lists_from_model.h"
#include "model/popover/stored_run_filter.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/row_list.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"

#include <QBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QResizeEvent>
#include <QSettings>

#include <chrono>

namespace tessaline {

// ---- Error line ----

RunErrorLine::RunErrorLine(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 0, 0); // room for the 11-pixel symbol and 5 px
    row->setSpacing(5);
    text_ = new TextBlock;
    text_->setTextFont(kitFont(12));
    text_->setWrapping(false);
    // A long error must not widen the row: the text's width hint is ignored and it takes whatever
    // width is left.
    text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    text_->setMinimumWidth(0);
    row->addWidget(text_, 1);
    hide();
}

QString RunErrorLine::text() const { return text_->text(); }

// The tone picks both the symbol and the ink. The text block draws itself, but the symbol is
// painted by this widget, so update() is needed to bring out a new one.
void RunErrorLine::display(const RunRowPlan::ErrorLine& line) {
    switch (line.tone) {
    case RunRecord::ErrorTone::failure:
        symbol_ = QStringLiteral("exclamationmark.triangle");
        ink_ = Theme::badInk();
        break;
    case RunRecord::ErrorTone::attention:
        symbol_ = QStringLiteral("info.circle");
        ink_ = Theme::holdInk();
        break;
    case RunRecord::ErrorTone::note:
        symbol_ = QStringLiteral("info.circle");
        ink_ = Theme::ink3();
        break;
    }
    text_->setText(qt(line.text));
    text_->setInk(ink_);
    setPlainHelp(this, qt(line.help));
    setAccessibleNameOf(this, qt(line.text));
    update();
}

void RunErrorLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the 11-pixel symbol on the text: a text 17 pixels high gives an offset of 3. A text
    // lower than the symbol gives 0, so the symbol does not start above it.
    const double top = std::max(0.0, (text_->geometry().height() - 11.0) / 2.0);
    // The ink is resolved at each paint, so a repaint after a change of appearance uses the right
    // colour.
    paintSymbol(painter, QRectF(0, text_->geometry().top() + top, 11, 11), symbol_,
                resolveInk(ink_, currentAppearance()));
}

// ---- Run row ----

RunRow::RunRow(AppModel& model, bool dismissible, QWidget* parent)
    : MRRow(model, parent), model_(model), dismissible_(dismissible) {
    dismiss_ = new RowIconButton(QStringLiteral("checkmark.circle"), qt(std::string(RunRowPlan::dismissHelp)), this);
    archive_ = new RowIconButton(QStringLiteral("folder"), qt(std::string(RunRowPlan::archiveHelp)), this);
    dimWhenDisabled(archive_);
    if (dismissible_)
        header()->setAccessoryButtons({dismiss_, archive_});
    else {
        // The button exists in both kinds of row, so dismissButton() is not null. Here no header
        // places it, and unless hidden it would lie over the row's corner.
        dismiss_->hide();
        header()->setAccessoryButtons({archive_});
    }
    error_ = new RunErrorLine;
    lines()->addLine(error_);
    connect(dismiss_, &QAbstractButton::clicked, this, [this] {
        // onDismiss is set by the owner after construction and may be empty; calling an empty
        // std::function would throw.
        if (onDismiss) onDismiss(run_);
    });
    connect(archive_, &QAbstractButton::clicked, this, [this] { model_.openArchive(run_); });
}

void RunRow::display(const RunRowPlan& plan) {
    // Both buttons act on this copy, so it has to change together with what the row shows.
    run_ = plan.run;
    archive_->setEnabled(plan.archiveEnabled);
    setTone(themeTone(plan.tone));
    MRRow::display(plan.row);
    if (plan.error) {
        error_->display(*plan.error);
        error_->show();
        setExtraReadLines({qt(plan.error->text)});
    } else {
        error_->hide();
        // Rows are filled again with other plans; without this a row would keep reading out an
        // error it no longer shows.
        setExtraReadLines({});
    }
}

// ---- Problems ----

ProblemsSection::ProblemsSection(AppModel& model, QWidget* parent)
    : ListSection(QStringLiteral("Problémy u review"), parent), model_(model),
      rows_(rowsLayout(), 0, {6, lazyListFrom, runRowHeight}, [](const RunRowPlan& row) { return row.row.key; },
            [this](const RunRowPlan&) {
                auto* row = new RunRow(model_, true);
                // The row only reports the click; the section passes the run on to the model.
                row->onDismiss = [this](const RunRecord& run) { model_.dismissProblem(run); };
                return row;
            },
            [](RunRow& row, const RunRowPlan& value) { row.display(value); }) {
    count_ = new Chip(QStringLiteral("0"), Tone::bad);
    trailingLayout()->addWidget(count_);
    trailingLayout()->addStretch(1);
    more_ = new NoteLine(11.5, Theme::ink3());
    notesLayout()->addWidget(more_);
    // Stays hidden until a plan says there is something to show.
    hide();
}

void ProblemsSection::apply(const ProblemsPlan& plan) {
    count_->setText(qt(plan.count));
    setAccessibleNameOf(count_, qt(plan.count));
    rows_.apply(plan.rows);
    more_->showText(plan.more);
    // Visibility is set after the contents, so the section appears with its new rows in place.
    setVisible(plan.visible());
}

// The memo in plans_ is handed over on this path, which runs at each redraw of the popover.
void ProblemsSection::apply(const PopoverPlan& plan, const PopoverContext& context) {
    apply(ListPlans::problems(model_, plan.search, context.calendar, &plans_));
}

void ProblemsSection::refresh(const MRSearch& search) {
    apply(ListPlans::problems(model_, search, Calendar::current()));
}

// ---- Filter bar ----

RunFilterBar::RunFilterBar(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(6);
    first_ = new QHBoxLayout;
    first_->setSpacing(RunFilterBarPlan::spacing);
    second_ = new QHBoxLayout;
    second_->setSpacing(RunFilterBarPlan::spacing);
    column->addLayout(first_);
    column->addLayout(second_);
    // Made in the bar: a box without a parent would be a window of its own.
    pillsBox_ = new QWidget(this);
    auto* pills = new QHBoxLayout(pillsBox_);
    pills->setContentsMargins(0, 0, 0, 0);
    pills->setSpacing(RunFilterBarPlan::spacing);
    // The pills are made once, one for each kind, and get their texts from the plan later. They
    // are matched by index, so plan_.pills must keep the order of allRunFilterKinds.
    for (const auto kind : allRunFilterKinds) {
        auto* pill = new ToggleChip(QString());
        pills->addWidget(pill);
        pills_.push_back(pill);
        // The index is worked out after push_back, so the first pill captures 0, the second 1 and
        // so on.
        connect(pill, &QAbstractButton::clicked, this, [this, index = pills_.size() - 1] {
            // The plan already holds the value to store if this pill is toggled, so the bar need
            // not combine the kinds itself. Before the first plan the list may be shorter than the
            // pills, hence the check.
            if (index < plan_.pills.size())
                emit stored(QStringLiteral("runsKinds"), qt(plan_.pills[index].storedWhenToggled));
        });
        (void)kind;
    }
}

// The actions capture the key and value themselves and do not look into plan_, so a changed item
// needs the menu filled again.
void RunFilterBar::fillMenu(ChipMenu* menu, const std::vector<RunFilterBarPlan::MenuItem>& items,
                            const QString& key, bool dividerAfterFirst) {
    menu->menu()->clear();
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Project names are outside text: one line, an ampersand no shortcut mark.
        QAction* action = menu->menu()->addAction(QString());
        OutsideTextMenu::setItemText(action, qt(items[i].title).replace(u'&', QStringLiteral("&&")));
        const QString value = qt(items[i].stored);
        connect(action, &QAction::triggered, this, [this, key, value] { emit stored(key, value); });
        // Sets the first entry apart from the rest; apply() asks for this in the project menu but
        // not in the period menu.
        if (i == 0 && dividerAfterFirst) menu->menu()->addSeparator();
    }
}

void RunFilterBar::apply(const RunFilterBarPlan& plan) {
    if (shown_ && plan == plan_) return;
    // Both comparisons need the old plan and so come before plan_ is replaced. They decide which
    // of the two menus is made again.
    const bool projectChanged = !shown_ || plan.projectMenu != plan_.projectMenu;
    const bool periodChanged = !shown_ || plan.periodText != plan_.periodText || plan.periods != plan_.periods;
    plan_ = plan;
    if (projectChanged) {
        // The chip's tone follows the choice, so a changed menu is made anew.
        delete project_;
        // A plan may have no project menu. The pointer then stays null, which arrange() takes as a
        // width of 0 and nothing to place.
        project_ = nullptr;
        if (plan.projectMenu) {
            project_ = new ChipMenu(qt(plan.projectMenu->text), themeTone(plan.projectMenu->tone), this);
            setPlainHelp(project_, qt(std::string(RunFilterBarPlan::projectHelp)));
            setAccessibleNameOf(project_, qt(std::string(RunFilterBarPlan::projectHelp)));
            fillMenu(project_, plan.projectMenu->items, QStringLiteral("runsProject"), true);
        }
    }
    if (periodChanged) {
        delete period_;
        period_ = new ChipMenu(qt(plan.periodText), Tone::neutral, this);
        setPlainHelp(period_, qt(std::string(RunFilterBarPlan::periodHelp)));
        setAccessibleNameOf(period_, qt(std::string(RunFilterBarPlan::periodHelp)));
        fillMenu(period_, plan.periods, QStringLiteral("runsPeriod"), false);
    }
    for (std::size_t i = 0; i < pills_.size() && i < plan.pills.size(); ++i) {
        const auto& pill = plan.pills[i];
        // A new text can change the pill's width, so the layout is told; an unchanged text skips
        // that work.
        if (pills_[i]->text() != qt(pill.text)) {
            pills_[i]->setText(qt(pill.text));
            setAccessibleNameOf(pills_[i], qt(pill.text));
            pills_[i]->updateGeometry();
        }
        setPlainHelp(pills_[i], qt(pill.help));
        // The click may have flipped the pill already; the plan has the last word on whether it is
        // on.
        pills_[i]->setChecked(pill.on);
        pills_[i]->update();
    }
    shown_ = true;
    // Called even when both menus were kept, because new pill texts can change whether everything
    // fits in one row.
    arrange(projectChanged || periodChanged);
}

// Compares the natural widths of the menus and pills with the width of the bar, then places them
// afresh if the number of rows changes or a menu was remade.
void RunFilterBar::arrange(bool remade) {
    std::vector<int> pillWidths;
    for (auto* pill : pills_) pillWidths.push_back(pill->sizeHint().width());
    // A bar that has no width yet is measured as if it were 388 pixels wide.
    const int available = width() > 0 ? width() : 388;
    const bool one = RunFilterBarPlan::fitsOneRow(project_ ? project_->sizeHint().width() : 0, pillWidths,
                                                  period_ ? period_->sizeHint().width() : 0, available);
    // oneRow_ starts as true, so without the count a bar that fits one row could return here
    // before anything was placed, for example on a resize ahead of the first plan.
    if (!remade && one == oneRow_ && first_->count() > 0) return;
    // Deleting the layout items taken out below leaves their widgets alive, and they are added
    // again further down. The old stretch and spacing go too, so they do not pile up.
    oneRow_ = one;
    while (first_->count() > 0) delete first_->takeAt(0);
    while (second_->count() > 0) delete second_->takeAt(0);
    if (project_) first_->addWidget(project_);
    if (one) first_->addWidget(pillsBox_);
    // The stretch pushes the period menu to the right end; the spacing after it keeps a gap when
    // the stretch has shrunk to nothing.
    first_->addStretch(1);
    first_->addSpacing(RunFilterBarPlan::minimumGap);
    if (period_) first_->addWidget(period_);
    if (!one) {
        second_->addWidget(pillsBox_);
        second_->addStretch(1);
    }
    // A child made while its parent is already on screen starts hidden, so a remade menu has to be
    // shown.
    if (project_) project_->show();
    if (period_) period_->show();
    pillsBox_->show();
}

void RunFilterBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Changing between one and two rows alters the bar's height and brings another resize;
    // reacting to the width alone keeps that from arranging again.
    if (event->size().width() != event->oldSize().width()) arrange();
}

void RunFilterBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // RunsSection takes this as a visit to the tab and stores its time.
    emit cameIntoView();
}

// ---- Days ----

RunDayGroup::RunDayGroup(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), layout_(new QVBoxLayout(this)), rowsLayout_(new QVBoxLayout),
      rows_(rowsLayout_, 0, {6, lazyListFrom, runRowHeight}, [](const RunRowPlan& row) { return row.row.key; },
            [this](const RunRowPlan&) { return new RunRow(model_, false); },
            [](RunRow& row, const RunRowPlan& value) { row.display(value); }) {
    // rows_ is built on rowsLayout_ in the initialiser list. That works because the header
    // declares rowsLayout_ first; members are initialised in the order of declaration.
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    rowsLayout_->setSpacing(6);
    list_ = new RowList(rowsLayout_, this);
    layout_->addWidget(list_);
}

QString RunDayGroup::title() const { return qt(title_); }

void RunDayGroup::display(const RunDayPlan& plan) {
    // The null test covers a first title that is empty, which would equal the default title_ and
    // leave the day without a heading.
    if (!heading_ || plan.title != title_) {
        delete heading_;
        heading_ = new SectionLabel(qt(plan.title));
        layout_->insertWidget(0, heading_);
        // The list is given the new label because the old one has just been deleted.
        list_->setHeading(heading_);
        title_ = plan.title;
    }
    rows_.apply(plan.rows);
}

// ---- Runs tab ----

RunsSection::RunsSection(AppModel& model, StoredRunFilter& stored, QWidget* parent)
    : QWidget(parent), model_(model), stored_(stored), daysLayout_(new QVBoxLayout), days_(daysLayout_) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new RunFilterBar;
    column->addWidget(bar_);
    // The empty caption keeps 12 px above it.
    emptyBox_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(emptyBox_);
    emptyColumn->setContentsMargins(0, 12, 0, 0);
    empty_ = new NoteLine(12, Theme::ink3());
    emptyColumn->addWidget(empty_);
    emptyBox_->hide();
    column->addWidget(emptyBox_);
    daysLayout_->setContentsMargins(0, 0, 0, 0);
    daysLayout_->setSpacing(0);
    column->addLayout(daysLayout_);
    more_ = new NoteLine(11.5, Theme::ink3());
    more_->setContentsMargins(0, 6, 0, 0);
    column->addWidget(more_);
    // As tall as its rows at the width it is given: a cap at its size hint (measured
    // at another width) would cut rows whose lines wrap.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);

    // The bar's key strings must stay equal to the StoredRunFilter constants: a key matching
    // neither kinds nor project is read as a period. A text that is no known period stores
    // nothing, though the refresh still runs.
    connect(bar_, &RunFilterBar::stored, this, [this](const QString& key, const QString& value) {
        const std::string text = value.toStdString();
        if (key == QLatin1String(StoredRunFilter::kindsKey))
            stored_.setKinds(text);
        else if (key == QLatin1String(StoredRunFilter::projectKey))
            stored_.setProject(text);
        else if (const auto period = fromRaw<RunFilter::Period>(text))
            stored_.setPeriod(*period);
        // Uses the search last applied, so changing the filter during a search keeps the search.
        refresh(search_);
    });
    connect(bar_, &RunFilterBar::cameIntoView, this, &RunsSection::markSeen);
    connect(&model_, &AppModel::runsChanged, this, [this] {
        // Runs that change while the tab is hidden have not been seen, so the time of the visit
        // stays as it was.
        if (isVisible()) markSeen();
    });
}

StoredRunFilterValues RunsSection::storedValues() const {
    StoredRunFilterValues values;
    values.period = std::string(rawValue(stored_.period()));
    values.project = stored_.project();
    values.kinds = stored_.kinds();
    return values;
}

void RunsSection::markSeen() {
    // The wall clock, not the model's: the visit happens now.
    const auto since = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // Seconds since the epoch with their fraction: 1500 milliseconds after it would be stored as
    // 1.5.
    stored_.setSeenAt(since);
}

// Passes the plan to the bar first, then to the captions and days. The box around the empty
// caption is hidden with it, otherwise its 12-pixel margin would remain above the days.
void RunsSection::apply(const RunsPlan& plan) {
    bar_->apply(plan.bar);
    empty_->showText(plan.empty);
    emptyBox_->setVisible(plan.empty.has_value());
    days_.apply(
        plan.days, [](const RunDayPlan& day) { return day.key; },
        [&](const RunDayPlan&) { return new RunDayGroup(model_); },
        [](RunDayGroup& group, const RunDayPlan& value) { group.display(value); });
    more_->showText(plan.more);
}

void RunsSection::apply(const PopoverPlan& plan, const PopoverContext& context) {
    // Kept for the filter handler, which refreshes later without a popover plan at hand.
    search_ = plan.search;
    // The plan lists the filter's runs on the runs tab and while searching.
    const bool listed = plan.tab == PopoverTab::runs || plan.search.isActive();
    // When the runs are listed, the popover's own lists and the memo are used. Otherwise the plan
    // is made from the model and the stored filter alone.
    apply(listed ? ListPlans::runs(model_, plan.lists, storedValues(), plan.search, context.calendar, &plans_)
                 : ListPlans::runs(model_, storedValues(), plan.search, context.calendar));
}

// Builds the plan without a popover redraw, so the calendar is taken as it is now and not from a
// context.
void RunsSection::refresh(const MRSearch& search) {
    search_ = search;
    apply(ListPlans::runs(model_, storedValues(), search, Calendar::current()));
}

} // namespace tessaline
