// The whole content of the popover, 420 wide: the update screen while the
// bot needs a newer application, else the header, a pending stop, the
// search, the problems, the tab bar, the search note and the selected tab's
// sections above the footer. It recomputes its plan once per event-loop turn
// after the model changes and updates its widgets in place.
//
// The list sections (jobs, human reviews, watched projects, usage, problems,
// runs, queue, re-reviews, manual review) are plugged in by kind:
//
//     menu.setSectionWidget(PopoverSection::jobs, new JobsSection(model));
//
// The widget is shown exactly while the plan lists its kind; when it is also
// a PopoverSectionView it is given the plan on every redraw while shown.
#pragma once

#include "model/popover/popover_plan.h"
#include "views/popover/popover_section.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <optional>
#include <vector>

class QAction;
class QScreen;
class QWindow;
class QVBoxLayout;

namespace tessaline {

class AppModel;
class FooterSection;
class HeaderSection;
class PauseSection;
class PendingStopSection;
class PopoverFrame;
class PopoverTabBar;
class SearchEmptyNote;
class SearchField;
class StoredRunFilter;
class UpdateRequiredSection;
class WindowHost;

class MenuView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 420;

    MenuView(AppModel& model, WindowHost& host, QWidget* parent = nullptr);
    ~MenuView() override;

    // Plugs a list section into its place (problems, jobs, humanReview, watch,
    // usage, review, runs, queue, rereview); the widget becomes the view's. A
    // second widget for a kind replaces the first.
    void setSectionWidget(PopoverSection kind, QWidget* widget);
    QWidget* sectionWidget(PopoverSection kind) const;
    // The updater's views: the postponed-update note (header and update
    // screen), the update button of the update screen, the menu item.
    void setUpdaterViews(QWidget* headerNote, QWidget* updateScreenNote, QWidget* updateNowButton,
                         QAction* checkForUpdates);

    // The plan the widgets show now.
    const PopoverPlan& plan() const { return plan_; }
    // The sections shown now, top to bottom.
    std::vector<PopoverSection> shownSections() const;

    PopoverTab tab() const;
    void selectTab(PopoverTab tab);
    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    double screenHeight() const { return screenHeight_; }
    void setScreenHeight(double height);

    // Runs the pending redraw now (tests and benchmarks); redraws count.
    void refreshNow();
    int redraws() const { return redraws_; }

    HeaderSection* header() const { return header_; }
    PendingStopSection* pendingStopSection() const { return pendingStop_; }
    SearchField* searchField() const { return search_; }
    PopoverTabBar* tabBar() const { return tabBar_; }
    SearchEmptyNote* searchNote() const { return note_; }
    PauseSection* pauseSection() const { return pause_; }
    FooterSection* footer() const { return footer_; }
    PopoverFrame* frame() const { return frame_; }
    PopoverFrame* updateFrame() const { return updateFrame_; }
    UpdateRequiredSection* updateSection() const { return update_; }

signals:
    // A redraw has been applied.
    void redrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    void followScreen();
    void takeScreen(QScreen* screen);
    QWidget* holder(PopoverSection kind) const;

    AppModel& model_;
    WindowHost& host_;
    StoredRunFilter& stored_;
    PopoverPlan plan_;
    QString searchText_;
    // What the field's searches keep from keystroke to keystroke.
    std::shared_ptr<MRSearch::Memory> searchMemory_ = MRSearch::newMemory();
    PopoverPlan::RunTallies tallies_;
    double screenHeight_;
    bool pending_ = false;
    bool remeasure_ = false;
    int redraws_ = 0;
    bool wasActive_ = false;
    QPointer<QWindow> followedWindow_;
    QPointer<QObject> frameWatcher_;
    QPointer<QScreen> followedScreen_;

    PopoverFrame* frame_;
    PopoverFrame* updateFrame_;
    HeaderSection* header_;
    PendingStopSection* pendingStop_;
    SearchField* search_;
    PopoverTabBar* tabBar_;
    SearchEmptyNote* note_;
    PauseSection* pause_;
    FooterSection* footer_;
    UpdateRequiredSection* update_;
    std::map<PopoverSection, QWidget*> holders_;
    std::map<PopoverSection, QPointer<QWidget>> plugged_;
};

} // namespace tessaline
