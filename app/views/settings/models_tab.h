// The Modely tab: the default provider of reviews and, for one provider at a
// time, the models, efforts, cost caps, time-outs and tools of both review
// passes. Every control edits the settings draft; the save bar writes it.
#pragma once

#include "model/settings/models_tab_plan.h"

#include <QWidget>

#include <map>
#include <string>

class QVBoxLayout;

namespace tessaline {

class AppModel;
class BudgetStepper;
class CardsPage;
class EffortPicker;
class ModelPicker;
class NoteList;
class PickerRow;
class SaveBar;
class SettingsDraft;
class StepperRow;
class SwitchRow;

class ModelsTab : public QWidget {
    Q_OBJECT
public:
    ModelsTab(AppModel& model, SettingsDraft& draft, QWidget* parent = nullptr);

    CardsPage* page() const { return page_; }
    SaveBar* saveBar() const { return saveBar_; }
    Provider shown() const { return editing_.shown(); }
    const ModelsTabPlan& plan() const { return plan_; }
    // How often the plan was computed (it passes over every run): only while
    // the page is shown, and once when it comes on screen after changes.
    int plansMade() const { return plansMade_; }
    // The shown provider's sections.
    QWidget* claudeSections() const { return claude_; }
    QWidget* codexSections() const { return codex_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Timeouts {
        StepperRow* soft = nullptr;
        StepperRow* hard = nullptr;
        double BotSettings::*softField = nullptr;
        double BotSettings::*hardField = nullptr;
    };
    struct Pass {
        ModelPicker* model = nullptr;
        EffortPicker* effort = nullptr;
        Timeouts timeouts;
    };

    void build();
    QWidget* buildClaude();
    QWidget* buildCodex();
    Pass buildPass(QVBoxLayout* card, Provider provider, std::string BotSettings::*model,
                   std::string BotSettings::*effort, double BotSettings::*soft, double BotSettings::*hard,
                   bool timeoutsNow);
    void addTimeouts(QVBoxLayout* card, Timeouts& timeouts);
    void sync();
    void syncCaps();
    void refresh();
    template <class Change> void edit(Change change);

    AppModel& model_;
    SettingsDraft& draft_;
    ModelsTabEditing editing_;
    ModelsTabPlan plan_;
    int plansMade_ = 0;
    // Changes came while the page was hidden.
    bool stale_ = true;
    CardsPage* page_ = nullptr;
    SaveBar* saveBar_ = nullptr;

    PickerRow* defaultProvider_ = nullptr;
    PickerRow* editedProvider_ = nullptr;
    NoteList* providerHints_ = nullptr;
    QWidget* claude_ = nullptr;
    QWidget* codex_ = nullptr;
    NoteList* claudeHints_ = nullptr;
    NoteList* codexHints_ = nullptr;

    Pass pass1_;
    BudgetStepper* pass1Cap_ = nullptr;
    Pass pass2_;
    ModelPicker* pass2OnP2_ = nullptr;
    ModelPicker* pass2Delta_ = nullptr;
    QVBoxLayout* pass2Caps_ = nullptr;
    std::map<std::string, BudgetStepper*> capRows_;
    SwitchRow* allowDocker_ = nullptr;
    SwitchRow* allowAgentTool_ = nullptr;
    Pass codexPass1_;
    Pass codexPass2_;
};

} // namespace tessaline
