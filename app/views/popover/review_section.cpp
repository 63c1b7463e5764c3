/*
 * Draws the manual review part of the popover from plan values and turns clicks into calls on the
 * model. The menus and tiles remember the last plan they were given: an equal plan is skipped, and
 * their handlers read the remembered plan at the time of the click, so a reused widget acts on
 * what it now shows. Typing a number or picking a project stores that input in the section and
 * builds a new plan from it through refresh(), which ends in the same apply() as a redraw of the
 * popover. The stored plan is replaced after the comparisons with it are done, an order the
 * updates rely on.
 */
#include "views/popover/review_section.h"

#include "model/app_model.h"
#include "model/popover/lists_from_model.h"
#include "views/kit/fields.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/theme_button.h"
#include "views/kit/tile.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>

namespace tessaline {

// Qt menus spell a literal ampersand as two: "Q&A" becomes "Q&&A" here and is drawn as "Q&A"
// again.
QString reviewMenuItemText(const ReviewMenuItemPlan& item) {
    QString text = qt(item.label);
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

// ---- Menus ----

ReviewMenu::ReviewMenu(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    button_ = new ThemeButton({}, ThemeButton::Kind::secondary, false, true);
    row->addWidget(button_);
    menu_ = new OutsideTextMenu(this);
    connect(button_, &QAbstractButton::clicked, this, [this] {
        // popup() takes screen coordinates, hence the mapping; the menu opens 2 pixels under the
        // button's lower left corner. An empty menu stays closed.
        if (!menu_->isEmpty()) menu_->popup(button_->mapToGlobal(QPoint(0, button_->height() + 2)));
    });
}

// Takes one of three ways: an equal plan returns at once, a plan of the same shape changes the
// existing actions in place, and a different shape clears the menu and builds it again.
void ReviewMenu::apply(const ReviewMenuPlan& plan) {
    if (shown_ && plan == plan_) return;
    // Shape means which entries exist, not what they say: three items with one renamed are updated
    // in place, three items growing to four force a rebuild. The "more" entry is compared by its
    // text because no pointer to its action is kept for a later change.
    const bool sameShape = shown_ && plan.allLabel.has_value() == plan_.allLabel.has_value() &&
                           plan.items.size() == plan_.items.size() && plan.more == plan_.more;
    // The test of shown_ matters for the first plan, which may equal the default plan_ although
    // the button has no title yet.
    if (!shown_ || plan.title != plan_.title || plan.help != plan_.help || plan.enabled != plan_.enabled) {
        button_->setText(qt(plan.title));
        setAccessibleNameOf(button_, qt(plan.title));
        setPlainHelp(button_, qt(plan.help));
        button_->setEnabled(plan.enabled);
    }
    if (sameShape) {
        // The menu is closed while the popover redraws: the items that
        // changed take their new texts in place.
        if (plan.allLabel && (plan.allLabel != plan_.allLabel || plan.allEnabled != plan_.allEnabled)) {
            // The same shape means the previous plan had this label too, so all_ points to a live
            // action here.
            all_->setText(qt(*plan.allLabel).replace(QLatin1Char('&'), QStringLiteral("&&")));
            all_->setEnabled(plan.allEnabled);
        }
        for (std::size_t i = 0; i < plan.items.size(); ++i) {
            if (plan.items[i] == plan_.items[i]) continue;
            OutsideTextMenu::setItemText(items_[i], reviewMenuItemText(plan.items[i]));
            items_[i]->setEnabled(plan.items[i].enabled);
        }
        shown_ = true;
        // Must follow the loop, which finds the changed items by comparing with the old plan. From
        // here on the click handlers see the new items.
        plan_ = plan;
        return;
    }
    shown_ = true;
    plan_ = plan;
    // clear() deletes the actions the menu owns, so all_ and items_ are reset before anything can
    // use the old pointers.
    menu_->clear();
    all_ = nullptr;
    items_.clear();
    if (plan.allLabel) {
        all_ = menu_->addAction(qt(*plan.allLabel).replace(QLatin1Char('&'), QStringLiteral("&&")));
        all_->setEnabled(plan.allEnabled);
        connect(all_, &QAction::triggered, this, [this] { model_.startOwnReviews(); });
        menu_->addSeparator();
    }
    // An item starts the review of what the menu shows at that index now.
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        QAction* action = menu_->addAction(QString());
        OutsideTextMenu::setItemText(action, reviewMenuItemText(plan.items[i]));
        action->setEnabled(plan.items[i].enabled);
        // Capturing the index rather than the merge request lets the in-place branch above swap
        // items without connecting again.
        connect(action, &QAction::triggered, this, [this, i] {
            if (i < plan_.items.size()) model_.startReview(plan_.items[i].iid, plan_.items[i].project, false);
        });
        items_.push_back(action);
    }
    // A disabled line that only informs. It is left out of items_, so that items_[i] keeps
    // matching plan.items[i].
    if (plan.more) menu_->addAction(qt(*plan.more))->setEnabled(false);
}

// ---- Outcome tile ----

ReviewOutcomeTile::ReviewOutcomeTile(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 8, 0, 0);
    auto* tile = new Tile(Tone::neutral);
    outer->addWidget(tile);
    auto* column = tile->contentLayout();
    column->setSpacing(2);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    heading_ = new TextBlock;
    heading_->setTextFont(kitFont(12, QFont::DemiBold));
    heading_->setInk(Theme::ink());
    heading_->setWrapping(false);
    header->addWidget(heading_, 0, Qt::AlignVCenter);
    header->addStretch(1);
    close_ = new ThemeButton(QStringLiteral("Zavřít"), ThemeButton::Kind::secondary, true);
    close_->setAccessibleName(QStringLiteral("Zavřít"));
    header->addWidget(close_, 0, Qt::AlignVCenter);
    column->addLayout(header);
    lines_ = new QVBoxLayout;
    lines_->setSpacing(2);
    column->addLayout(lines_);
    summary_ = new SelectableText;
    summary_->setFont(kitFont(12));
    summary_->setInk(Theme::ink());
    column->addWidget(summary_);
    // The run is read from plan_ at the click, so a tile that has been given another plan
    // dismisses the one it shows.
    connect(close_, &QAbstractButton::clicked, this, [this] { model_.dismissReview(plan_.run); });
}

void ReviewOutcomeTile::display(const ReviewOutcomePlan& plan) {
    if (shown_ && plan == plan_) return;
    heading_->setText(qt(plan.heading));
    setAccessibleDescriptionOf(close_, qt(plan.heading));
    // takeAt() hands over the layout item, and deleting that does not delete its widget, so the
    // caption goes first. An empty layout returns null, which ends the loop.
    while (QLayoutItem* item = lines_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& line : plan.lines) {
        auto* caption = new Caption(qt(line), 11, Theme::ink3());
        caption->setWrapping(false);
        // With its width hint ignored and no minimum width, a long unwrapped line cannot push the
        // popover wider.
        caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        caption->setMinimumWidth(0);
        lines_->addWidget(caption);
    }
    summary_->setText(plan.summary ? qt(*plan.summary) : QString());
    summary_->setVisible(plan.summary.has_value());
    plan_ = plan;
    shown_ = true;
}

// ---- Section ----

ReviewSection::ReviewSection(AppModel& model, QWidget* parent)
    : ListSection(QStringLiteral("Zrecenzovat ručně"), parent), model_(model), outcomesLayout_(new QVBoxLayout),
      outcomes_(outcomesLayout_) {
    auto* menus = new QHBoxLayout;
    menus->setSpacing(8);
    open_ = new ReviewMenu(model);
    own_ = new ReviewMenu(model);
    own_->hide();
    // Equal stretch shares the row between the two menus; while own_ is hidden, open_ gets the
    // full width.
    menus->addWidget(open_, 1);
    menus->addWidget(own_, 1);
    rowsLayout()->addLayout(menus);

    auto* number = new QHBoxLayout;
    number->setSpacing(8);
    number->setContentsMargins(0, 2, 0, 0);
    picker_ = new QComboBox;
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    picker_->setAccessibleName(QStringLiteral("Projekt"));
    setPlainHelp(picker_, qt(std::string(ReviewPlan::projectHelp)));
    picker_->hide();
    number->addWidget(picker_);
    field_ = new ThemeTextField(qt(std::string(ReviewPlan::fieldTitle)));
    field_->setFixedWidth(96);
    setAccessibleNameOf(field_->editor(), qt(std::string(ReviewPlan::fieldTitle)));
    number->addWidget(field_);
    start_ = new ThemeButton(qt(std::string(ReviewPlan::buttonTitle)), ThemeButton::Kind::primary, false, true);
    setAccessibleNameOf(start_, qt(std::string(ReviewPlan::buttonTitle)));
    number->addWidget(start_, 1);
    rowsLayout()->addLayout(number);

    blocked_ = new NoteLine(11.5, Theme::ink2());
    blocked_->setContentsMargins(0, 4, 0, 0);
    rowsLayout()->addWidget(blocked_);
    rowsLayout()->setSpacing(8);
    outcomesLayout_->setSpacing(0);
    outcomesLayout_->setContentsMargins(0, 0, 0, 0);
    notesLayout()->addLayout(outcomesLayout_);

    // Each edit builds the plan again, so the button and the blocked note follow the number as it
    // is typed.
    connect(field_->editor(), &QLineEdit::textEdited, this, [this](const QString& text) {
        iidText_ = text.toStdString();
        refresh();
    });
    connect(field_->editor(), &QLineEdit::returnPressed, this, &ReviewSection::start);
    connect(start_, &QAbstractButton::clicked, this, &ReviewSection::start);
    // activated() comes from the user's choice alone. currentIndexChanged() would also fire while
    // apply() fills the picker, overwriting chosenProject_ and entering refresh() again.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && std::size_t(index) < plan_.projects.size()) chosenProject_ = plan_.projects[std::size_t(index)].path;
        refresh();
    });
}

// returnPressed arrives even while the button is disabled, so its state is tested here and not
// left to the widget.
void ReviewSection::start() {
    // Enter and the button start only a typed number the gate lets through;
    // the model asks the gate again itself.
    if (!plan_.iid || !plan_.buttonEnabled) return;
    model_.startReview(*plan_.iid, plan_.project, false);
}

void ReviewSection::apply(const ReviewPlan& plan) {
    open_->apply(plan.openMenu);
    if (plan.ownMenu) own_->apply(*plan.ownMenu);
    own_->setVisible(plan.ownMenu.has_value());
    // Refilling loses the user's selection, so it happens only when the entries differ. The first
    // item added to an empty picker becomes current, and the loop below then moves the selection
    // to the plan's project.
    if (plan.projects != plan_.projects || picker_->count() != int(plan.projects.size())) {
        picker_->clear();
        // An item is read as it is drawn: plain.
        for (const auto& entry : plan.projects)
            picker_->addItem(plainForReading(qt(entry.label)), qt(entry.path));
    }
    picker_->setVisible(!plan.projects.empty());
    if (plan.project) {
        for (std::size_t i = 0; i < plan.projects.size(); ++i) {
            if (plan.projects[i].path == *plan.project && picker_->currentIndex() != int(i))
                picker_->setCurrentIndex(int(i));
        }
    }
    start_->setEnabled(plan.buttonEnabled);
    setPlainHelp(start_, qt(plan.buttonHelp));
    blocked_->showText(plan.blocked);
    // The functions give the key of an outcome, make a tile for it and fill the tile.
    outcomes_.apply(
        plan.outcomes, [](const ReviewOutcomePlan& o) { return o.key; },
        [&](const ReviewOutcomePlan&) { return new ReviewOutcomeTile(model_); },
        [](ReviewOutcomeTile& tile, const ReviewOutcomePlan& value) { tile.display(value); });
    // Stored last because the project comparison above needs the old plan. start() and the picker
    // handler read it from now on.
    plan_ = plan;
    show();
}

// A redraw of the popover passes in its queue and the menu memos, together with the number and
// project kept in this section, so the user's input outlives the redraw.
void ReviewSection::apply(const PopoverPlan& plan, const PopoverContext&) {
    apply(ListPlans::review(model_, plan.lists.queue, iidText_, chosenProject_, &menuPlans_));
}

// Used between redraws, after the user's own input: it has no popover plan at hand and asks for
// the review plan without the queue and the memos.
void ReviewSection::refresh() { apply(ListPlans::review(model_, iidText_, chosenProject_)); }

} // namespace tessaline
