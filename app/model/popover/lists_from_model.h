// The popover lists' plans computed from the model's published state, the
// popover's search and the current time and calendar.
#pragma once

#include "model/app_model.h"
#include "model/popover/jobs_plan.h"
#include "model/popover/popover_plan.h"
#include "model/popover/queue_plan.h"
#include "model/popover/review_plan.h"
#include "model/popover/runs_plan.h"
#include "model/popover/usage_plan.h"

namespace tessaline::ListPlans {

// The model's catalogs in the shape the texts take them.
std::vector<std::optional<ModelCatalog>> catalogs(const AppModel& model);
// DryRunReport::newest of the manual dry run and queue.json.
NewestQueue newestQueue(const AppModel& model);
// The bot's jobs merged with the application's running reviews.
std::vector<BotState::InProgressJob> runningJobs(const AppModel& model);

JobsPlan jobs(const AppModel& model, const MRSearch& search, Date wallNow, const Calendar& calendar);
HumanReviewPlan humanReview(const AppModel& model, const MRSearch& search, Date wallNow, const Calendar& calendar);
WatchPlan watch(const AppModel& model, Date wallNow, const Calendar& calendar);
UsagePlan usage(const AppModel& model, std::string_view revealedText, const Calendar& calendar);
// A list given a memo keeps its rows' plans in it between drawings.
ProblemsPlan problems(const AppModel& model, const MRSearch& search, const Calendar& calendar,
                      RunRowMemo* memo = nullptr);
RunsPlan runs(const AppModel& model, const StoredRunFilterValues& stored, const MRSearch& search,
              const Calendar& calendar);
// The same from the lists of the popover's plan: the runs its filter kept are
// taken as they are when the stored filter is still the plan's.
RunsPlan runs(const AppModel& model, const PopoverLists& lists, const StoredRunFilterValues& stored,
              const MRSearch& search, const Calendar& calendar, RunRowMemo* memo = nullptr);
QueuePlan queue(const AppModel& model, const MRSearch& search, Date wallNow, const Calendar& calendar);
RereviewPlan rereview(const AppModel& model, const MRSearch& search, Date wallNow, const Calendar& calendar);
ReviewPlan review(const AppModel& model, std::string_view iidText, const std::optional<std::string>& chosenProject);

// The same over the lists of one drawing (PopoverPlan::lists): its newest
// queue, running jobs and re-review candidates are taken as they are.
QueuePlan queue(const AppModel& model, const PopoverLists& lists, const MRSearch& search, Date wallNow,
                const Calendar& calendar, QueueRowMemo* memo = nullptr);
RereviewPlan rereview(const AppModel& model, const PopoverLists& lists, const MRSearch& search, Date wallNow,
                      const Calendar& calendar, RereviewRowMemo* memo = nullptr);
ReviewPlan review(const AppModel& model, const NewestQueue& newest, std::string_view iidText,
                  const std::optional<std::string>& chosenProject, ReviewMenuMemos* memos = nullptr);

} // namespace tessaline::ListPlans
