#include "views/popover/list_sections.h"

#include "model/app_model.h"
#include "views/popover/overview_sections.h"
#include "views/popover/queue_sections.h"
#include "views/popover/review_section.h"
#include "views/popover/runs_sections.h"
#include "views/popover/usage_section.h"

#include <QTimer>

namespace tessaline {

PopoverListSections::PopoverListSections(AppModel& model, QSettings& defaults, QObject* parent)
    : QObject(parent), model_(model) {
    problems = new ProblemsSection(model);
    jobs = new JobsSection(model);
    humanReview = new HumanReviewSection(model);
    watch = new WatchSection(model);
    usage = new UsageSection(model, defaults);
    review = new ReviewSection(model);
    runs = new RunsSection(model, defaults);
    queue = new QueueSection(model);
    rereview = new RereviewSection(model);
    queueReview = new ReviewSection(model);
    connect(&model, &AppModel::changed, this, &PopoverListSections::schedule);
    refresh();
}

PopoverListSections::~PopoverListSections() {
    const QList<QWidget*> sections{problems, jobs, humanReview, watch, usage, review, runs, queue, rereview, queueReview};
    for (QWidget* section : sections) {
        if (section && !section->parent()) delete section;
    }
}

void PopoverListSections::setSearch(const MRSearch& search) {
    if (search == search_) return;
    search_ = search;
    refresh();
}

void PopoverListSections::schedule() {
    if (scheduled_) return;
    scheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        scheduled_ = false;
        refresh();
    });
}

void PopoverListSections::refresh() {
    if (problems) problems->refresh(search_);
    if (jobs) jobs->refresh(search_);
    if (humanReview) humanReview->refresh(search_);
    if (watch) watch->refresh();
    if (usage) usage->refresh();
    if (review) review->refresh();
    if (runs) runs->refresh(search_);
    if (queue) queue->refresh(search_);
    if (rereview) rereview->refresh(search_);
    if (queueReview) queueReview->refresh();
}

} // namespace tessaline
