// The Bot tab: profile tiles, posting, the human-review check, caps and
// throughput, active hours, the merge-request filter (all edits of the
// settings draft, written by the save bar) and launch at login (at once).
#pragma once

#include "model/settings/settings_draft.h"

#include <QWidget>

#include <memory>

class QLineEdit;

namespace tessaline {

class AppModel;
class CardsPage;
class OptionalValueRow;
class PickerRow;
class SaveBar;
class StepperRow;
class SwitchRow;
class SwitchToggle;
class ThemeButton;
class ThemeTextField;

// The tab holds model_ and draft_ by reference, so both must outlive it, while login_ is part of
// the tab itself and dies with it.
class BotTab : public QWidget {
    Q_OBJECT
public:
    BotTab(AppModel& model, SettingsDraft& draft, LoginItemHost& login, QWidget* parent = nullptr);

    CardsPage* page() const { return page_; }
    SaveBar* saveBar() const { return saveBar_; }
    // Hands out a reference into the tab, valid only while the tab lives.
    const LaunchAtLoginSwitch& launchAtLogin() const { return login_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void sync();
    void syncLogin();
    // A template so that each row can pass its own lambda without wrapping it in a function type.
    // The change is taken by value and goes straight to the shared draft, so nothing edited is
    // kept in the tab's own fields.
    template <class Change> void edit(Change change) { draft_.edit(change); }

    AppModel& model_;
    SettingsDraft& draft_;
    LaunchAtLoginSwitch login_;
    // This and the widget pointers below start as null, so page() and saveBar() return null until
    // the pointers are assigned.
    CardsPage* page_ = nullptr;
    SaveBar* saveBar_ = nullptr;

    QWidget* profileTiles_ = nullptr;
    PickerRow* mode_ = nullptr;
    SwitchRow* approve_ = nullptr;
    SwitchRow* humanReview_ = nullptr;
    QWidget* humanReviewGroup_ = nullptr;
    SwitchRow* countFiles_ = nullptr;
    StepperRow* maxFiles_ = nullptr;
    PickerRow* scope_ = nullptr;
    OptionalValueRow* fiveHour_ = nullptr;
    OptionalValueRow* sevenDay_ = nullptr;
    OptionalValueRow* codexFiveHour_ = nullptr;
    OptionalValueRow* codexSevenDay_ = nullptr;
    OptionalValueRow* daily_ = nullptr;
    OptionalValueRow* weeklyBudget_ = nullptr;
    StepperRow* concurrency_ = nullptr;
    StepperRow* maxPerTick_ = nullptr;
    SwitchRow* activeHours_ = nullptr;
    QWidget* hoursRow_ = nullptr;
    ThemeTextField* hoursStart_ = nullptr;
    ThemeTextField* hoursEnd_ = nullptr;
    StepperRow* quietPeriod_ = nullptr;
    SwitchRow* waitForPipeline_ = nullptr;
    SwitchRow* skipDrafts_ = nullptr;
    SwitchRow* reviewOwnMrs_ = nullptr;
    SwitchRow* autoRereview_ = nullptr;
    SwitchToggle* loginSwitch_ = nullptr;
    QWidget* loginError_ = nullptr;
};

} // namespace tessaline
