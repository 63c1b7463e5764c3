// Plugs the popover's list sections into the menu view's places: problems,
// running and human reviews, watched projects, usage, the manual review
// section, runs, queue and re-reviews. Each section is a PopoverSectionView:
// the menu view hands it the plan on every redraw while it is shown.
#pragma once

namespace tessaline {

class AppModel;
class MenuView;

void plugListSections(MenuView& menu, AppModel& model);

} // namespace tessaline
