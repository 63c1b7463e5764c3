// What a list section plugged into the popover's body is told on every
// redraw: the plan of the whole popover (the search, the selected tab, the
// lists derived once per drawing) and the moment and calendar it was made
// for. A section widget that is also a PopoverSectionView gets apply() while
// it is shown; it updates its rows in place (KeyedRows).
#pragma once

#include "core/date.h"
#include "model/popover/popover_plan.h"

namespace tessaline {

class AppModel;
class StoredRunFilter;

struct PopoverContext {
    AppModel& model;
    StoredRunFilter& storedRunFilter;
    Date now; // the wall clock of this drawing
    Calendar calendar;
};

class PopoverSectionView {
public:
    virtual ~PopoverSectionView() = default;
    virtual void apply(const PopoverPlan& plan, const PopoverContext& context) = 0;
};

} // namespace tessaline
