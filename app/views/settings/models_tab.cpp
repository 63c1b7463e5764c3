/*
 * Builds the settings page for the review models and keeps its controls in step with the settings
 * draft. A control's signal goes through edit into draft_; the draft's changed signal leads to
 * sync, which makes a new plan_ and writes settings and plan back into the controls. Which
 * provider is being edited lives in editing_ and belongs to the view, apart from the draft's
 * default provider. While the page is hidden, sync merely sets stale_ and showEvent catches up.
 * build has to run before sync, which uses the widgets without checking them for null.
 */
#include "views/settings/models_tab.h"

#include "core/labels_costs.h"
#include "core/project_models_editing.h"
#include "model/app_model.h"
#include "model/settings/settings_draft.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/settings/model_controls.h"
#include "views/settings/page_controls.h"

#include <QShowEvent>
#include <QVBoxLayout>

#include <span>

namespace tessaline {

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// An option's data is the provider's raw value, the string that providerOf parses and showProvider
// selects by; the three must agree on it.
QVector<PickerRow::Option> providerOptions() {
    QVector<PickerRow::Option> options;
    for (Provider provider : allProviders)
        options.append({qtext(title(provider)), qtext(rawValue(provider))});
    return options;
}

// Empty when fromRaw knows no provider by that string; the handlers check for this and then change
// nothing.
std::optional<Provider> providerOf(const QVariant& value) {
    return fromRaw<Provider>(value.toString().toStdString());
}

void showProvider(PickerRow* row, Provider provider) {
    // Without the blocker, a provider shown by sync could come back through selectionChanged as if
    // the user had chosen it.
    const QSignalBlocker quiet(row);
    row->setSelection(qtext(rawValue(provider)));
}

// A provider's sections: a column of elements 16 apart, its hint lines first.
QWidget* sectionStack(QVBoxLayout*& layout, NoteList*& hints) {
    // Created without a parent: build adds it to the page's layout, which adopts it. layout and
    // hints are handed back through the reference parameters.
    auto* stack = new QWidget;
    layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    hints = new NoteList(Hints::Placement::page);
    layout->addWidget(hints);
    return stack;
}

SettingsCard* card(QVBoxLayout* stack, std::string_view title, const char* symbol) {
    auto* result = new SettingsCard(qtext(title), QString::fromLatin1(symbol));
    stack->addWidget(result);
    return result;
}

// A card that holds only hint lines beneath its title.
void hintsCard(QVBoxLayout* stack, std::span<const std::string_view> texts) {
    SettingsCard* caps = card(stack, ModelsTabTexts::capsCard, "timer");
    auto* hints = new Hints(Hints::Placement::beneath);
    for (std::string_view text : texts)
        hints->addHint(new Hint(qtext(text), Theme::ink3()));
    caps->contentLayout()->addWidget(hints);
}

} // namespace

// The change is a callable that takes BotSettings&. It captures its values by copy, so it does not
// depend on how long the signal's arguments live.
template <class Change> void ModelsTab::edit(Change change) {
    draft_.edit(change);
}

// The order matters: the widgets exist before a signal can reach sync. The page is not visible
// yet, so the closing sync just leaves it marked stale and the first showEvent fills it.
ModelsTab::ModelsTab(AppModel& model, SettingsDraft& draft, QWidget* parent)
    : QWidget(parent), model_(model), draft_(draft), editing_(draft.settings().provider) {
    build();
    connect(&draft_, &SettingsDraft::changed, this, &ModelsTab::sync);
    connect(&model_, &AppModel::reportChanged, this, &ModelsTab::sync);
    connect(&model_, &AppModel::runsChanged, this, &ModelsTab::sync);
    connect(&model_, &AppModel::catalogByProviderChanged, this, &ModelsTab::sync);
    connect(&model_, &AppModel::catalogErrorByProviderChanged, this, &ModelsTab::sync);
    connect(&model_, &AppModel::providerStatusChanged, this, &ModelsTab::sync);
    connect(&model_, &AppModel::providerStatusErrorChanged, this, &ModelsTab::sync);
    sync();
}

void ModelsTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. The page counted as visible all that time, so sync never stopped running and there
    // is nothing to catch up on.
    if (event->spontaneous()) return;
    // sync goes first because it may move editing_ to another provider, and refresh asks for the
    // provider that is shown.
    if (stale_) sync();
    refresh();
}

// Asks the model to renew the catalog the shown provider needs and, where the plan wants it, the
// provider status. The answers arrive through the model's signals connected to sync, so nothing is
// awaited here.
void ModelsTab::refresh() {
    if (!isVisible()) return; // the next showing asks
    const ModelsTabRefresh wanted = ModelsTabRefresh::make(editing_.shown(), draft_.settings().provider);
    model_.refreshModelCatalogIfNeeded(wanted.catalog);
    if (wanted.providerStatus) model_.refreshProviderStatusIfNeeded();
}

void ModelsTab::build() {
    saveBar_ = new SaveBar(model_, draft_);
    page_ = CardsPage::filling(this, saveBar_);
    QVBoxLayout* cards = page_->cardsLayout();

    // Provider recenzí
    auto* provider = new SettingsCard(qtext(ModelsTabTexts::providerCard), QStringLiteral("bolt"));
    providerHints_ = new NoteList(Hints::Placement::footer);
    defaultProvider_ = new PickerRow(qtext(ModelsTabTexts::defaultProvider), providerOptions(), QVariant(),
                                     true, providerHints_);
    connect(defaultProvider_, &PickerRow::selectionChanged, this, [this](const QVariant& value) {
        if (auto chosen = providerOf(value)) edit([chosen](BotSettings& s) { s.provider = *chosen; });
    });
    editedProvider_ =
        new PickerRow(qtext(ModelsTabTexts::editedProvider), providerOptions(), QVariant(), true);
    // Switches the view and leaves the draft alone. As no draft signal follows, sync is called by
    // hand; refresh is called only if the shown provider really changed.
    connect(editedProvider_, &PickerRow::selectionChanged, this, [this](const QVariant& value) {
        const auto chosen = providerOf(value);
        if (!chosen) return;
        const Provider before = editing_.shown();
        editing_.choose(*chosen);
        sync();
        if (editing_.shown() != before) refresh();
    });
    provider->contentLayout()->addWidget(defaultProvider_);
    provider->contentLayout()->addWidget(editedProvider_);
    cards->addWidget(provider);

    // Both providers' sections are built once and stay in the layout; sync shows one and hides the
    // other.
    claude_ = buildClaude();
    codex_ = buildCodex();
    cards->addWidget(claude_);
    cards->addWidget(codex_);
}

// softField and hardField must be set before the call, because the handlers copy the member
// pointers when they are connected. Soft steps by 5 from 5 to 180, hard by 5 from 5 to 240.
void ModelsTab::addTimeouts(QVBoxLayout* card, Timeouts& timeouts) {
    // The starting titles are the prefixes without their last two characters; sync replaces them
    // with timeoutTitle, which gets the whole prefix and the value.
    timeouts.soft =
        new StepperRow(qtext(softTimeoutPrefix.substr(0, softTimeoutPrefix.size() - 2)), 5, 180, 5);
    timeouts.hard =
        new StepperRow(qtext(hardTimeoutPrefix.substr(0, hardTimeoutPrefix.size() - 2)), 5, 240, 5);
    for (auto [row, field] :
         {std::pair{timeouts.soft, timeouts.softField}, std::pair{timeouts.hard, timeouts.hardField}}) {
        // The init capture gives the lambda its own copy of the member pointer, which outlives the
        // loop's binding.
        connect(row->stepper(), &Stepper::stepped, this,
                [this, field = field](double value) { edit([field, value](BotSettings& s) { s.*field = value; }); });
        card->addWidget(row);
    }
}

// Builds the controls that the passes of both providers share; the member pointers say which
// settings they write. With timeoutsNow false the effort picker is created but not placed, and the
// time-outs are not created at all: the caller must add both, after putting its own rows in
// between. sync reads the time-out rows of all four passes, so neither step may be left out.
ModelsTab::Pass ModelsTab::buildPass(QVBoxLayout* card, Provider provider, std::string BotSettings::*model,
                                     std::string BotSettings::*effort, double BotSettings::*soft,
                                     double BotSettings::*hard, bool timeoutsNow) {
    Pass pass;
    pass.model = new ModelPicker(model_, qtext(ModelsTabTexts::model), provider);
    connect(pass.model, &ModelPicker::edited, this, [this, model](const std::string& value) {
        edit([model, value](BotSettings& s) { s.*model = value; });
    });
    card->addWidget(pass.model);
    pass.effort = new EffortPicker(model_, provider);
    connect(pass.effort, &EffortPicker::edited, this, [this, effort](const std::string& value) {
        edit([effort, value](BotSettings& s) { s.*effort = value; });
    });
    pass.timeouts.softField = soft;
    pass.timeouts.hardField = hard;
    if (timeoutsNow) {
        card->addWidget(pass.effort);
        addTimeouts(card, pass.timeouts);
    }
    return pass;
}

QWidget* ModelsTab::buildClaude() {
    QVBoxLayout* stack = nullptr;
    QWidget* sections = sectionStack(stack, claudeHints_);

    // Průchod 1
    QVBoxLayout* first = card(stack, ModelsTabTexts::pass1Card, "magnifyingglass")->contentLayout();
    pass1_ = buildPass(first, Provider::claude, &BotSettings::pass1Model, &BotSettings::pass1Effort,
                       &BotSettings::pass1SoftTimeoutMin, &BotSettings::pass1HardTimeoutMin, false);
    // The cap stands between effort and time-outs, which is why buildPass was told to leave those
    // two to this method.
    first->addWidget(pass1_.effort);
    pass1Cap_ = new BudgetStepper(qtext(ModelsTabTexts::pass1Cap));
    connect(pass1Cap_, &BudgetStepper::edited, this,
            [this](double usd) { edit([usd](BotSettings& s) { s.pass1BudgetUsd = usd; }); });
    first->addWidget(pass1Cap_);
    addTimeouts(first, pass1_.timeouts);

    // Průchod 2
    QVBoxLayout* second = card(stack, ModelsTabTexts::pass2Card, "checkmark.seal")->contentLayout();
    pass2_ = buildPass(second, Provider::claude, &BotSettings::pass2ModelDefault, &BotSettings::pass2Effort,
                       &BotSettings::pass2SoftTimeoutMin, &BotSettings::pass2HardTimeoutMin, false);
    pass2OnP2_ = new ModelPicker(model_, qtext(ModelsTabTexts::modelOnP2), Provider::claude);
    connect(pass2OnP2_, &ModelPicker::edited, this, [this](const std::string& value) {
        edit([value](BotSettings& s) { s.pass2ModelOnP2 = value; });
    });
    second->addWidget(pass2OnP2_);
    // The re-review model is written by setReReviewModel and read back by reReviewModel in sync,
    // not through a field of its own; keep the two paired.
    pass2Delta_ = new ModelPicker(model_, qtext(ModelsTabTexts::reReviewModel), Provider::claude);
    connect(pass2Delta_, &ModelPicker::edited, this, [this](const std::string& value) {
        edit([value](BotSettings& s) { setReReviewModel(s, value); });
    });
    second->addWidget(pass2Delta_);
    second->addWidget(new Hints(qtext(Labels::modelDeltaHint), Theme::ink3(), Hints::Placement::beneath));
    second->addWidget(pass2_.effort);
    // The cap rows get a container of their own, so that syncCaps can count layout positions from
    // 0 whatever rows stand around it.
    auto* caps = new QWidget;
    pass2Caps_ = new QVBoxLayout(caps);
    pass2Caps_->setContentsMargins(0, 0, 0, 0);
    pass2Caps_->setSpacing(0);
    second->addWidget(caps);
    addTimeouts(second, pass2_.timeouts);

    hintsCard(stack, ModelsTabTexts::claudeCaps);

    // Nástroje druhého průchodu
    SettingsCard* tools = card(stack, ModelsTabTexts::toolsCard, "wrench.and.screwdriver");
    allowDocker_ = new SwitchRow(qtext(ModelsTabTexts::allowDocker));
    allowAgentTool_ = new SwitchRow(qtext(ModelsTabTexts::allowAgentTool));
    for (auto [row, field] : {std::pair{allowDocker_, &BotSettings::allowDocker},
                              std::pair{allowAgentTool_, &BotSettings::allowAgentTool}}) {
        // clicked comes from the user's action and not from setChecked, so the setOn calls in sync
        // do not lead back here.
        connect(row->toggle(), &QAbstractButton::clicked, this,
                [this, field = field](bool on) { edit([field, on](BotSettings& s) { s.*field = on; }); });
        tools->contentLayout()->addWidget(row);
    }
    return sections;
}

QWidget* ModelsTab::buildCodex() {
    QVBoxLayout* stack = nullptr;
    QWidget* sections = sectionStack(stack, codexHints_);
    codexPass1_ =
        buildPass(card(stack, ModelsTabTexts::codexPass1Card, "magnifyingglass")->contentLayout(),
                  Provider::codex, &BotSettings::codexPass1Model, &BotSettings::codexPass1Effort,
                  &BotSettings::codexPass1SoftTimeoutMin, &BotSettings::codexPass1HardTimeoutMin, true);
    codexPass2_ =
        buildPass(card(stack, ModelsTabTexts::codexPass2Card, "checkmark.seal")->contentLayout(),
                  Provider::codex, &BotSettings::codexPass2Model, &BotSettings::codexPass2Effort,
                  &BotSettings::codexPass2SoftTimeoutMin, &BotSettings::codexPass2HardTimeoutMin, true);
    hintsCard(stack, ModelsTabTexts::codexCaps);
    return sections;
}

void ModelsTab::sync() {
    // A hidden page waits until it is shown.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    ++plansMade_;
    const BotSettings& s = draft_.settings();
    // follow comes before shown is read: when the draft's default provider makes the edited one
    // move, the plan and the rows below must already be those of the new provider.
    if (editing_.follow(s.provider)) refresh();
    const Provider shown = editing_.shown();
    // The local optional keeps the catalog alive while make reads it through a pointer. A missing
    // catalog or report is passed as null.
    const std::optional<ModelCatalog> catalog = model_.catalog(shown);
    const auto& report = model_.report();
    plan_ = ModelsTabPlan::make(s, shown, catalog ? &*catalog : nullptr, model_.catalogError(shown),
                                model_.codexWarning(), report ? &*report : nullptr, model_.runs());

    showProvider(defaultProvider_, s.provider);
    showProvider(editedProvider_, shown);
    providerHints_->setNotes(plan_.providerHints);
    claude_->setVisible(shown == Provider::claude);
    codex_->setVisible(shown == Provider::codex);

    // Time-outs are set for all four passes, hidden ones too. The value appears in the row's
    // title, so title and stepper are updated together.
    for (const Pass* pass : {&pass1_, &pass2_, &codexPass1_, &codexPass2_}) {
        const Timeouts& t = pass->timeouts;
        t.soft->setTitle(QString::fromStdString(timeoutTitle(softTimeoutPrefix, s.*t.softField)));
        t.soft->stepper()->setValue(s.*t.softField);
        t.hard->setTitle(QString::fromStdString(timeoutTitle(hardTimeoutPrefix, s.*t.hardField)));
        t.hard->stepper()->setValue(s.*t.hardField);
    }
    // The remaining rows are filled for the shown provider alone. The other provider's rows keep
    // what they had until it is chosen, when sync runs again.
    if (shown == Provider::codex) {
        codexHints_->setNotes(plan_.pageHints);
        codexPass1_.model->setValue(s.codexPass1Model);
        codexPass1_.effort->setModels({s.codexPass1Model});
        codexPass1_.effort->setSelection(s.codexPass1Effort);
        codexPass2_.model->setValue(s.codexPass2Model);
        codexPass2_.effort->setModels({s.codexPass2Model});
        codexPass2_.effort->setSelection(s.codexPass2Effort);
        return;
    }
    claudeHints_->setNotes(plan_.pageHints);
    pass1_.model->setValue(s.pass1Model);
    pass1_.effort->setModels({s.pass1Model});
    pass1_.effort->setSelection(s.pass1Effort);
    pass1Cap_->setValue(s.pass1BudgetUsd, plan_.pass1Costs);
    pass2_.model->setValue(s.pass2ModelDefault);
    pass2OnP2_->setValue(s.pass2ModelOnP2);
    // An empty re-review model stands for pass2ModelOnP2, so the inherited value is renewed here
    // whenever that setting may have changed.
    pass2Delta_->setInherited(s.pass2ModelOnP2, &Labels::asSeriousFindingTitle);
    pass2Delta_->setValue(reReviewModel(s));
    pass2_.effort->setModels(s.pass2Models());
    pass2_.effort->setSelection(s.pass2Effort);
    syncCaps();
    allowDocker_->setOn(s.allowDocker);
    allowAgentTool_->setOn(s.allowAgentTool);
}

// Brings the cap rows in line with plan_.pass2Caps. Say the rows are A and B and the plan now has
// B and C: B is found at position 1 and moved to 0, C is created at 1, and A, left over in
// capRows_, is deleted. The plan's keys must be distinct, as kept holds one row for each.
void ModelsTab::syncCaps() {
    // Rows are kept by budget key: a row whose key stays keeps its widget.
    std::map<std::string, BudgetStepper*> kept;
    int at = 0;
    for (const ModelsTabPlan::Cap& cap : plan_.pass2Caps) {
        BudgetStepper* row = nullptr;
        if (auto found = capRows_.find(cap.key); found != capRows_.end()) {
            row = found->second;
            capRows_.erase(found);
        } else {
            row = new BudgetStepper(QString::fromStdString(cap.title));
            // The key is copied into the handler because cap belongs to plan_, which the next sync
            // replaces while the row lives on.
            connect(row, &BudgetStepper::edited, this, [this, key = cap.key](double usd) {
                edit([key, usd](BotSettings& s) { setPass2Cap(s, key, usd); });
            });
        }
        // A new row has index -1 and is always inserted; a kept row moves only if its place
        // changed.
        if (pass2Caps_->indexOf(row) != at) pass2Caps_->insertWidget(at, row);
        row->setValue(cap.value, cap.costs);
        kept[cap.key] = row;
        ++at;
    }
    // Rows in use were taken out of capRows_ above, so what is left has no cap in the plan.
    // Deleting a widget also takes it out of its layout.
    for (auto& [key, row] : capRows_)
        delete row;
    capRows_ = std::move(kept);
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_models_tab.cpp"
