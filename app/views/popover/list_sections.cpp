/*
 * Creates nine list-section widgets without a parent and hands each to the menu view under its
 * kind, which makes the widget a child of that kind's holder.
 */
#include "views/popover/list_sections.h"

#include "model/app_model.h"
#include "model/popover/stored_run_filter.h"
#include "views/popover/menu_view.h"
#include "views/popover/overview_sections.h"
#include "views/popover/queue_sections.h"
#include "views/popover/review_section.h"
#include "views/popover/runs_sections.h"
#include "views/popover/usage_section.h"

namespace tessaline {

// The order of these calls does not set the order on screen, since the menu view laid out its
// holders in its constructor. Running this twice would replace the widgets and delete the first
// set.
void plugListSections(MenuView& menu, AppModel& model) {
    menu.setSectionWidget(PopoverSection::problems, new ProblemsSection(model));
    menu.setSectionWidget(PopoverSection::jobs, new JobsSection(model));
    menu.setSectionWidget(PopoverSection::humanReview, new HumanReviewSection(model));
    menu.setSectionWidget(PopoverSection::watch, new WatchSection(model));
    menu.setSectionWidget(PopoverSection::usage, new UsageSection(model, model.defaults()));
    menu.setSectionWidget(PopoverSection::review, new ReviewSection(model));
    menu.setSectionWidget(PopoverSection::runs, new RunsSection(model, StoredRunFilter::of(model)));
    menu.setSectionWidget(PopoverSection::queue, new QueueSection(model));
    menu.setSectionWidget(PopoverSection::rereview, new RereviewSection(model));
}

} // namespace tessaline
