// The popover's list sections, made for a model and kept current: each one
// redraws from the model's state on its coarse change (one pass per turn of
// the event loop) with the popover's search. The popover frame places them
// in its tabs:
//
//     overview: jobs, humanReview, watch + usage (not while searching), review
//     runs:     runs
//     queue:    queue, rereview, queueReview
//     above the tabs on every tab: problems
#pragma once

#include "core/mr_search.h"

#include <QObject>
#include <QPointer>

class QSettings;

namespace tessaline {

class AppModel;
class HumanReviewSection;
class JobsSection;
class ProblemsSection;
class QueueSection;
class RereviewSection;
class ReviewSection;
class RunsSection;
class UsageSection;
class WatchSection;

class PopoverListSections : public QObject {
    Q_OBJECT
public:
    // `defaults` holds the runs filter, "runsSeenAt" and the revealed
    // providers; it must outlive the sections.
    PopoverListSections(AppModel& model, QSettings& defaults, QObject* parent = nullptr);
    // Deletes the sections that no frame took.
    ~PopoverListSections() override;

    // The widgets have no parent until the frame takes them.
    QPointer<ProblemsSection> problems;
    QPointer<JobsSection> jobs;
    QPointer<HumanReviewSection> humanReview;
    QPointer<WatchSection> watch;
    QPointer<UsageSection> usage;
    QPointer<ReviewSection> review;
    QPointer<RunsSection> runs;
    QPointer<QueueSection> queue;
    QPointer<RereviewSection> rereview;
    QPointer<ReviewSection> queueReview;

    void setSearch(const MRSearch& search);
    // Redraws every section now.
    void refresh();

private:
    void schedule();

    AppModel& model_;
    MRSearch search_;
    bool scheduled_ = false;
};

} // namespace tessaline
