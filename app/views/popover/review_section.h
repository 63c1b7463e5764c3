// "Zrecenzovat ručně": the menus of open and own merge requests, the number
// field with its project picker and start button, why a start is blocked,
// and one outcome tile per finished manual review.
#pragma once

#include "model/popover/review_plan.h"
#include "views/popover/keyed_rows.h"
#include "views/popover/list_kit.h"
#include "views/popover/popover_section.h"

#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QMenu;

namespace tessaline {

class AppModel;
class SelectableText;
class ThemeButton;
class ThemeTextField;

// A menu entry that starts a review of one merge request; '&' in outside
// text is shown as itself, never as a mnemonic.
QString reviewMenuItemText(const ReviewMenuItemPlan& item);

// A full-width secondary button titled "<title>" that opens its menu.
class ReviewMenu : public QWidget {
    Q_OBJECT
public:
    ReviewMenu(AppModel& model, QWidget* parent = nullptr);
    void apply(const ReviewMenuPlan& plan);
    ThemeButton* button() const { return button_; }
    QMenu* menu() const { return menu_; }

private:
    AppModel& model_;
    ThemeButton* button_;
    QMenu* menu_;
    QAction* all_ = nullptr;
    std::vector<QAction*> items_; // one a plan item, in order
    ReviewMenuPlan plan_;
    bool shown_ = false;
};

class ReviewOutcomeTile : public QWidget {
    Q_OBJECT
public:
    ReviewOutcomeTile(AppModel& model, QWidget* parent = nullptr);
    void display(const ReviewOutcomePlan& plan);
    ThemeButton* closeButton() const { return close_; }

private:
    AppModel& model_;
    TextBlock* heading_;
    QVBoxLayout* lines_;
    SelectableText* summary_;
    ThemeButton* close_;
    ReviewOutcomePlan plan_;
    bool shown_ = false;
};

class ReviewSection : public ListSection, public PopoverSectionView {
    Q_OBJECT
public:
    explicit ReviewSection(AppModel& model, QWidget* parent = nullptr);
    void apply(const ReviewPlan& plan);
    void apply(const PopoverPlan& plan, const PopoverContext& context) override;
    void refresh();

    ReviewMenu* openMenu() const { return open_; }
    ReviewMenu* ownMenu() const { return own_; }
    QComboBox* projectPicker() const { return picker_; }
    ThemeTextField* numberField() const { return field_; }
    ThemeButton* startButton() const { return start_; }
    NoteLine* blockedCaption() const { return blocked_; }
    const KeyedRows<std::string, ReviewOutcomeTile>& outcomes() const { return outcomes_; }
    const ReviewPlan& plan() const { return plan_; }

private:
    void start();

    AppModel& model_;
    std::string iidText_;
    std::optional<std::string> chosenProject_;
    ReviewMenu* open_;
    ReviewMenu* own_;
    QComboBox* picker_;
    ThemeTextField* field_;
    ThemeButton* start_;
    NoteLine* blocked_;
    QVBoxLayout* outcomesLayout_;
    KeyedRows<std::string, ReviewOutcomeTile> outcomes_;
    ReviewMenuMemos menuPlans_;
    ReviewPlan plan_;
};

} // namespace tessaline
