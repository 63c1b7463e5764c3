/*
 * Lets the user override one watched project's provider, posting mode and models, under a line
 * that folds the choices away. Nothing edited here is held by the widgets: the user's changes go
 * to the draft under the project's key, and `sync()`, run on a change of the draft or the app
 * model, builds a fresh plan and pushes it back into the rows. Folded, only the summary line is
 * brought up to date; unfolded, the choice rows are filled and an editor for each provider the
 * plan covers is created, updated or dropped. The handlers of the provider and posting rows read
 * the plan stored by the last `sync()`, so a row's indexes and that plan have to stay in step.
 */
#include "views/settings/project_models_section.h"

#include "core/labels_costs.h"
#include "core/text.h"
#include "model/app_model.h"
#include "model/settings/projects_draft.h"
#include "views/kit/appearance.h"
#include "views/kit/captions.h"
#include "views/kit/cards.h"
#include "views/kit/control_size.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/settings/model_controls.h"

#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessaline {

namespace {

// The length goes along explicitly because a `string_view` need not end in a zero byte.
QString qt(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Measuring and painting both take the font from here; were they to differ, the summary would wrap
// at other places than its height was reckoned for.
QFont summaryFont() {
    return kitFont(11.5, QFont::Medium);
}

// Together these put the summary's left edge at 15, in the hints as well as in `textRect()`.
constexpr int chevronSize = 10;
constexpr int chevronGap = 5;

void applyModelField(ModelPicker* picker, const ProjectModelField& field) {
    picker->setInherited(field.inherited);
    picker->setValue(field.value);
}

void applyEffortField(EffortPicker* picker, const ProjectEffortField& field) {
    picker->setModels(field.models);
    picker->setInherited(field.inherited);
    picker->setSelection(field.value);
}

// Constructing the layout with `owner` installs it there, and a widget takes only one layout, so
// this is called once for each widget.
QVBoxLayout* column(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

// Hint lines in a row of their own.
Hints* rowNote(std::string_view text) {
    // Made without a parent: the layout it is added to gives it one.
    return new Hints(qt(text), Theme::ink3(), Hints::Placement::row);
}

// The rows of an override editor, each writing its field through `edit`.
template <class Override> class OverrideRows {
public:
    using Field = std::optional<std::string> Override::*;
    using Edit = std::function<void(const std::function<void(Override&)>&)>;

    // A builder that lives only as long as an editor's constructor. What it makes outlives it: the
    // rows belong to the layout's widget, and the connections carry their own copies of `edit` and
    // `field`. `Field` points at a member, so the same two functions serve every optional string
    // of either override type.
    OverrideRows(QWidget* owner, AppModel& model, Provider provider, Edit edit)
        : owner_(owner), model_(model), provider_(provider), edit_(std::move(edit)), layout_(column(owner)) {}

    QVBoxLayout* layout() const { return layout_; }

    void section(const char* title) {
        auto* label = new SectionLabel(QString::fromUtf8(title));
        label->setContentsMargins(0, 8, 0, 2);
        layout_->addWidget(label);
    }
    ModelPicker* picker(const char* title, Field field) {
        auto* row = new ModelPicker(model_, QString::fromUtf8(title), provider_);
        // `edit` and `field` are captured by copy, not through `this`, because the builder is gone
        // by the time the user picks anything. The inner change refers to `value` by reference, so
        // `edit` has to run it before returning and must not store it.
        QObject::connect(row, &ModelPicker::edited, owner_, [edit = edit_, field](const std::string& value) {
            edit([&](Override& o) { o.*field = nonBlank(value); });
        });
        layout_->addWidget(row);
        return row;
    }
    EffortPicker* effort(Field field) {
        auto* row = new EffortPicker(model_, provider_);
        QObject::connect(row, &EffortPicker::edited, owner_, [edit = edit_, field](const std::string& value) {
            edit([&](Override& o) { o.*field = nonBlank(value); });
        });
        layout_->addWidget(row);
        return row;
    }

private:
    // Also the context of the connections, which end when it is destroyed.
    QWidget* owner_;
    AppModel& model_;
    Provider provider_;
    Edit edit_;
    QVBoxLayout* layout_;
};

} // namespace

// ---- The disclosure line ----

DisclosureLine::DisclosureLine(QWidget* parent) : QAbstractButton(parent) {
    // A checkable button flips itself before it emits `clicked(bool)`, so the checked state
    // doubles as "unfolded" and the signal carries the new state.
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Without a layout of its own, the widget reports height for width through this flag; lacking
    // it, a wrapped summary would be given the height of one line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// The room for the summary, right of the chevron and 2 from the top: a width of 200 leaves 185 for
// the text. The height is practically unbounded so that it never limits the wrapping, and the
// width stays at least 1 however narrow the line gets.
QRectF DisclosureLine::textRect(int width) const {
    const double left = chevronSize + chevronGap;
    return QRectF(left, 2, std::max(1.0, width - left), 1e6);
}

// Wraps the text just as `paintEvent()` does and adds 2 above and 2 below: a wrapped height of
// 28.4 gives 29 + 4 = 33. An empty summary still gets the height of one line.
int DisclosureLine::heightForWidth(int width) const {
    const QFontMetricsF metrics(summaryFont());
    const QRectF bounds =
        metrics.boundingRect(textRect(width), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text());
    return int(std::ceil(std::max(bounds.height(), metrics.height()))) + 4;
}

// The size with the whole summary on one line; the last 2 are spare width, so that rounding does
// not push the last word onto a second line.
QSize DisclosureLine::sizeHint() const {
    const QFontMetricsF metrics(summaryFont());
    return {int(std::ceil(metrics.horizontalAdvance(text()))) + chevronSize + chevronGap + 2,
            int(std::ceil(metrics.height())) + 4};
}

// Lets the line shrink to 55 wide, where the summary wraps instead of holding the window open.
QSize DisclosureLine::minimumSizeHint() const {
    return {chevronSize + chevronGap + 40, sizeHint().height()};
}

void DisclosureLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    const QColor ink = Theme::ink2().resolve(appearance);
    const QFontMetricsF metrics(summaryFont());
    // The middle of the first line of text, not of the widget, so the chevron stays beside the
    // first line when the summary wraps.
    const double middle = 2 + metrics.height() / 2;
    painter.save();
    // The origin moves to the chevron's centre first, since the painter rotates about the origin.
    // A quarter turn back makes the downward chevron point right while folded, and the state saved
    // above is restored before the text is drawn.
    painter.translate(chevronSize / 2.0, middle);
    if (!isChecked()) painter.rotate(-90);
    paintSymbol(painter, QRectF(-chevronSize / 2.0, -chevronSize / 2.0, chevronSize, chevronSize),
                QStringLiteral("chevron.down"), ink);
    painter.restore();
    painter.setFont(summaryFont());
    painter.setPen(ink);
    painter.drawText(textRect(width()), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, text());
    if (hasFocus()) {
        QColor ring = Theme::brand().resolve(appearance);
        ring.setAlphaF(0.6);
        painter.setPen(QPen(ring, 1.5));
        painter.setBrush(Qt::NoBrush);
        // Inset by half of the 1.5 pen, so the whole stroke falls inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
    }
}

// ---- The inset panel ----

NestedRows::NestedRows(QWidget* parent) : QWidget(parent) {
    setControlSize(this, ControlSize::small);
    // The holder sits in no layout of the panel: `placeRows()` positions it by hand. That is why
    // the panel has to answer for its size hints, its height for width and its layout requests
    // itself.
    rowsHolder_ = new QWidget(this);
    rows_ = new QVBoxLayout(rowsHolder_);
    rows_->setContentsMargins(12, 0, 12, 0);
    rows_->setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

namespace {

// Whatever `placeRows()` takes off the height has to be added in every hint, or the rows would be
// squeezed by the difference.
constexpr int insets = NestedRows::bottomInset + NestedRows::topInset;

} // namespace

QSize NestedRows::sizeHint() const { return rowsHolder_->sizeHint() + QSize(0, insets); }

QSize NestedRows::minimumSizeHint() const { return rowsHolder_->minimumSizeHint() + QSize(0, insets); }

bool NestedRows::hasHeightForWidth() const { return rowsHolder_->hasHeightForWidth(); }

// The width is passed on whole, because the holder spans the panel and the 12 on either side are
// margins inside it. A negative answer means the rows do not depend on width, and their plain size
// hint is used.
int NestedRows::heightForWidth(int width) const {
    const int rows = rowsHolder_->heightForWidth(width);
    return (rows < 0 ? rowsHolder_->sizeHint().height() : rows) + insets;
}

bool NestedRows::event(QEvent* event) {
    // The rows' hints changed: so did the panel's.
    if (event->type() == QEvent::LayoutRequest) {
        // Passes the new hints on to the layout around the panel. The rows are also placed right
        // away, because a panel whose own size stays the same gets no resize event.
        updateGeometry();
        placeRows();
    }
    return QWidget::event(event);
}

void NestedRows::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeRows();
}

void NestedRows::placeRows() {
    // Clamped at zero, since a panel lower than its insets would give the holder a negative
    // height.
    rowsHolder_->setGeometry(0, topInset, width(), std::max(0, height() - insets));
}

void NestedRows::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    paintSurface(painter, QRectF(rect()), Theme::sunken().resolve(appearance), Theme::line().resolve(appearance), 10,
                 false, appearance);
}

// ---- A choice row ----

ChoiceRow::ChoiceRow(const QString& title, bool segmented, QWidget* parent) : QWidget(parent) {
    // Just one of the two controls is made, and `setChoices()` tells them apart by `segments_`.
    // Either way `chosen` carries the position in the list of titles.
    QWidget* control = nullptr;
    if (segmented) {
        segments_ = new SegmentedTabs({}, QVariant());
        segments_->setFocusPolicy(Qt::StrongFocus);
        connect(segments_, &SegmentedTabs::selectionChanged, this,
                [this](const QVariant& value) { emit chosen(value.toInt()); });
        control = segments_;
    } else {
        menu_ = new QComboBox;
        menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // `activated` comes only from the user's pick, not from `setCurrentIndex()`, so
        // `setChoices()` need not silence the menu as it does the segments.
        connect(menu_, &QComboBox::activated, this, [this](int index) { emit chosen(menu_->itemData(index).toInt()); });
        control = menu_;
    }
    setAccessibleNameOf(control, title);
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    footerHolder_ = new QWidget;
    column(footerHolder_);
    // Hidden until there is a footer, so that the empty holder takes no room.
    footerHolder_->setVisible(false);
    row_ = new LabeledCardRow(title, false, control, nullptr, footerHolder_, this);
    column(this)->addWidget(row_);
}

void ChoiceRow::setChoices(const std::vector<QString>& titles, int selected) {
    if (segments_) {
        QVector<SegmentedTabs::Segment> segments;
        for (int index = 0; index < int(titles.size()); ++index)
            segments.append({QVariant(index), titles[index], std::nullopt, false});
        // The segments are replaced only when their number or a title differs; a sync that changes
        // nothing here just sets the selection again.
        bool same = segments_->segments().size() == segments.size();
        for (int index = 0; same && index < segments.size(); ++index)
            same = segments_->segments()[index].title == segments[index].title;
        if (!same) segments_->setSegments(segments);
        // Keeps a selection set from the plan from going out as `chosen`, which would write it to
        // the draft as though the user had picked it. The block ends on return.
        const QSignalBlocker quiet(segments_);
        segments_->setSelection(QVariant(selected));
        return;
    }
    // Entries are renamed in place and missing ones appended: three titles against two entries
    // rename 0 and 1 and add 2. An entry's data is the position it was added at, so renaming
    // leaves it valid.
    for (int index = 0; index < int(titles.size()); ++index) {
        if (index < menu_->count()) {
            if (menu_->itemText(index) != titles[index]) menu_->setItemText(index, titles[index]);
        } else {
            menu_->addItem(titles[index], index);
        }
    }
    if (menu_->currentIndex() != selected) menu_->setCurrentIndex(selected);
}

void ChoiceRow::setFooter(const std::optional<QString>& text, bool warns) {
    const QString shown = text.value_or(QString());
    // The last test tells an empty text from none, as both leave `shown` empty: going from no
    // footer to "" still has to make one.
    if (shown == footerText_ && warns == footerWarns_ && (footer_ != nullptr) == text.has_value()) return;
    footerText_ = shown;
    footerWarns_ = warns;
    if (footer_) {
        // The old footer is destroyed only once control is back in the event loop, so the pointer
        // is cleared here and a new footer can take its place at once.
        footer_->deleteLater();
        footer_ = nullptr;
    }
    if (text) {
        footer_ = new Hints(*text, warns ? Theme::holdInk() : Theme::ink3(), Hints::Placement::footer, footerHolder_);
        footerHolder_->layout()->addWidget(footer_);
    }
    footerHolder_->setVisible(text.has_value());
}

// ---- The Claude editor ----

ProjectModelsEditor::ProjectModelsEditor(AppModel& model, ProjectsDraft& draft, std::string key, QWidget* parent)
    : QWidget(parent), model_(model), draft_(draft), key_(std::move(key)) {
    // The order of the calls below is the order of the rows on screen.
    OverrideRows<ModelOverride> rows(this, model_, Provider::claude,
                                     [this](const std::function<void(ModelOverride&)>& change) { edit(change); });
    QVBoxLayout* layout = rows.layout();
    rows.section("Průchod 1: hledání nálezů");
    pass1Model_ = rows.picker("Model", &ModelOverride::pass1Model);
    pass1Effort_ = rows.effort(&ModelOverride::pass1Effort);
    // Built by hand, because a cap is a number written through a setter of the override, while the
    // builder's rows write optional strings. A reset stores none, which removes the project's own
    // cap.
    pass1Cap_ = new BudgetStepper(QStringLiteral("Strop průchodu"));
    connect(pass1Cap_, &BudgetStepper::edited, this,
            [this](double usd) { edit([&](ModelOverride& o) { o.setPass1Cap(usd); }); });
    connect(pass1Cap_, &BudgetStepper::resetRequested, this,
            [this] { edit([](ModelOverride& o) { o.setPass1Cap(std::nullopt); }); });
    layout->addWidget(pass1Cap_);
    rows.section("Průchod 2: ověření a komentář");
    pass2Model_ = rows.picker("Model", &ModelOverride::pass2ModelDefault);
    pass2ModelOnP2_ = rows.picker("Model při vážném nálezu (P2)", &ModelOverride::pass2ModelOnP2);
    pass2ModelDelta_ = rows.picker("Model pro re-review", &ModelOverride::pass2ModelDelta);
    // Has to follow the re-review picker directly, since it explains that row.
    addHints(layout, new Hints(qt(Labels::modelDeltaHint), Theme::ink3(), Hints::Placement::attached));
    pass2Effort_ = rows.effort(&ModelOverride::pass2Effort);
    // Empty until `apply()` learns which caps there are; the holder keeps their place between the
    // effort row and the closing note.
    auto* caps = new QWidget(this);
    capsLayout_ = column(caps);
    layout->addWidget(caps);
    layout->addWidget(rowNote(ProjectClaudeEditorPlan::note));
}

void ProjectModelsEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Asked at each showing. Folding the section hides this editor along with its content, so
    // unfolding it comes through here again.
    model_.refreshModelCatalogIfNeeded(Provider::claude);
}

// The one way from this editor's rows to the draft; `key_` says which project is changed.
void ProjectModelsEditor::edit(const std::function<void(ModelOverride&)>& change) {
    draft_.edit<ModelOverride>(&WatchedProject::models, key_, change);
}

// Brings every row in line with the plan; `sync()` calls it on each pass while the section is
// unfolded, so it must cope with being run again on the same values.
void ProjectModelsEditor::apply(const ProjectClaudeEditorPlan& plan) {
    applyModelField(pass1Model_, plan.pass1Model);
    applyEffortField(pass1Effort_, plan.pass1Effort);
    pass1Cap_->setProjectCap(plan.pass1Cap.cap, plan.pass1Cap.costs);
    applyModelField(pass2Model_, plan.pass2Model);
    applyModelField(pass2ModelOnP2_, plan.pass2ModelOnP2);
    applyModelField(pass2ModelDelta_, plan.pass2ModelDelta);
    applyEffortField(pass2Effort_, plan.pass2Effort);

    // The pass-2 caps by budget key: a stepper stays with its key.
    std::vector<std::pair<std::string, BudgetStepper*>> kept;
    // Going from keys a, b to b, c keeps the stepper of b, makes one for c and leaves a behind for
    // deletion. Keeping a stepper matters because the user may be in the middle of pressing it
    // when the new plan arrives.
    for (const ProjectCapRow& cap : plan.pass2Caps) {
        BudgetStepper* stepper = nullptr;
        for (auto& [key, existing] : pass2Caps_)
            if (key == cap.key && existing) {
                stepper = existing;
                // `existing` refers into `pass2Caps_`, so this marks the stepper as taken: the
                // clean-up below passes over it, and no second row can claim it.
                existing = nullptr;
            }
        if (!stepper) {
            stepper = new BudgetStepper(qt(cap.title));
            // The key is copied into the handler, because `cap` belongs to a plan that the stepper
            // outlives.
            connect(stepper, &BudgetStepper::edited, this, [this, key = cap.key](double usd) {
                edit([&](ModelOverride& o) { o.setPass2Cap(usd, key); });
            });
            connect(stepper, &BudgetStepper::resetRequested, this, [this, key = cap.key] {
                edit([&](ModelOverride& o) { o.setPass2Cap(std::nullopt, key); });
            });
        }
        stepper->setProjectCap(cap.cap, cap.costs);
        kept.emplace_back(cap.key, stepper);
    }
    // Whatever is still set here has no row in the plan. `deleteLater()` keeps the stepper alive
    // until the event loop, should this be running inside one of its own signals.
    for (auto& [key, unused] : pass2Caps_)
        if (unused) unused->deleteLater();
    // Puts the kept steppers first, in the plan's order. With a, b on screen and b, c kept, b
    // moves to 0, then c, not yet in the layout, goes in at 1, and a is pushed to the end until it
    // is deleted. Those already in place are not touched.
    for (int index = 0; index < int(kept.size()); ++index) {
        if (capsLayout_->indexOf(kept[index].second) == index) continue;
        capsLayout_->removeWidget(kept[index].second);
        capsLayout_->insertWidget(index, kept[index].second);
    }
    pass2Caps_ = std::move(kept);
}

// ---- The Codex editor ----

ProjectCodexModelsEditor::ProjectCodexModelsEditor(AppModel& model, ProjectsDraft& draft, std::string key,
                                                   QWidget* parent)
    : QWidget(parent), model_(model), draft_(draft), key_(std::move(key)) {
    // All four fields are optional strings, so the builder makes every row and there are no caps
    // to match up in `apply()`.
    OverrideRows<CodexOverride> rows(this, model_, Provider::codex,
                                     [this](const std::function<void(CodexOverride&)>& change) { edit(change); });
    rows.section("Průchod 1: hledání nálezů");
    pass1Model_ = rows.picker("Model", &CodexOverride::pass1Model);
    pass1Effort_ = rows.effort(&CodexOverride::pass1Effort);
    rows.section("Průchod 2: ověření a komentář");
    pass2Model_ = rows.picker("Model", &CodexOverride::pass2Model);
    pass2Effort_ = rows.effort(&CodexOverride::pass2Effort);
    rows.layout()->addWidget(rowNote(ProjectCodexEditorPlan::note));
}

void ProjectCodexModelsEditor::edit(const std::function<void(CodexOverride&)>& change) {
    // Writes to `codexModels`, a separate member from the `models` the Claude editor changes.
    draft_.edit<CodexOverride>(&WatchedProject::codexModels, key_, change);
}

void ProjectCodexModelsEditor::apply(const ProjectCodexEditorPlan& plan) {
    applyModelField(pass1Model_, plan.pass1Model);
    applyEffortField(pass1Effort_, plan.pass1Effort);
    applyModelField(pass2Model_, plan.pass2Model);
    applyEffortField(pass2Effort_, plan.pass2Effort);
}

void ProjectCodexModelsEditor::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // `refreshCodex()` asks for this catalog too, together with the provider's status, which is
    // not asked for here.
    model_.refreshModelCatalogIfNeeded(Provider::codex);
}

// ---- The section ----

ProjectModelsSection::ProjectModelsSection(AppModel& model, ProjectsDraft& draft, std::string key, QWidget* parent)
    : QWidget(parent), model_(model), draft_(draft), key_(std::move(key)) {
    auto* layout = column(this);
    disclosure_ = new DisclosureLine(this);
    layout->addWidget(disclosure_);
    // `clicked` rather than `toggled`: `sync()` sets the checked state itself, and `toggled` would
    // send that back to the draft.
    connect(disclosure_, &QAbstractButton::clicked, this,
            [this](bool open) { draft_.setModelsOpen(key_, open); });

    // The content: the panel 8 below the line.
    content_ = new QWidget(this);
    auto* contentLayout = column(content_);
    // The gap belongs to the content, so it disappears with it when the section is folded.
    contentLayout->setContentsMargins(0, 8, 0, 0);
    panel_ = new NestedRows(content_);
    contentLayout->addWidget(panel_);
    layout->addWidget(content_);

    provider_ = new ChoiceRow(QStringLiteral("Provider"), false, panel_);
    postMode_ = new ChoiceRow(QStringLiteral("Odesílání"), true, panel_);
    mode_ = new ChoiceRow(QStringLiteral("Modely"), true, panel_);
    // These three stay for good; the editors that `sync()` creates are appended below them.
    panel_->rowsLayout()->addWidget(provider_);
    panel_->rowsLayout()->addWidget(postMode_);
    panel_->rowsLayout()->addWidget(mode_);

    // The index counts the options of the plan last shown, so it is looked up in `plan_`; one
    // outside the list is ignored.
    connect(provider_, &ChoiceRow::chosen, this, [this](int index) {
        if (index >= 0 && index < int(plan_.providerOptions.size()))
            draft_.setProvider(plan_.providerOptions[index].value, key_);
    });
    connect(postMode_, &ChoiceRow::chosen, this, [this](int index) {
        if (index >= 0 && index < int(plan_.postModeOptions.size()))
            draft_.setPostMode(plan_.postModeOptions[index].value, key_);
    });
    connect(mode_, &ChoiceRow::chosen, this, [this](int index) {
        // Relies on `own` being second in `ProjectModelsMode::allCases`, as does the selection set
        // in `sync()`. The effective provider decides which of the two sets of own models is
        // switched.
        const bool own = index == 1;
        if (plan_.effectiveProvider == Provider::codex) draft_.setOwnCodexModels(own, key_);
        else draft_.setOwnModels(own, key_);
    });

    connect(&draft_, &ProjectsDraft::changed, this, &ProjectModelsSection::sync);
    connect(&model_, &AppModel::changed, this, &ProjectModelsSection::sync);
    // Comes last, because it fills the widgets made above.
    sync();
}

bool ProjectModelsSection::expanded() const {
    // The draft remembers this by project key, so a section built anew for the same project starts
    // out as the old one was left.
    return draft_.modelsOpen(key_);
}

void ProjectModelsSection::refreshCodex() {
    model_.refreshModelCatalogIfNeeded(Provider::codex);
    model_.refreshProviderStatusIfNeeded();
}

void ProjectModelsSection::sync() {
    const std::optional<WatchedProject> project = draft_.project(key_);
    if (!project) return; // the row goes with it
    const bool open = expanded();
    const std::optional<StatusReport>& report = model_.report();
    ProjectModelsPlan::Inputs inputs;
    inputs.report = report ? &*report : nullptr;
    inputs.runs = open ? &model_.runs() : nullptr; // the costs are shown only while open
    inputs.defaultPath = model_.projectScope().defaultPath;
    inputs.codexWarning = model_.codexWarning();
    ProjectModelsPlan plan = ProjectModelsPlan::make(*project, inputs);

    const QString summary = qt(plan.summary);
    // Compared first, so that the many syncs that leave the summary alone cause no new layout or
    // repaint.
    if (disclosure_->text() != summary) {
        disclosure_->setText(summary);
        setAccessibleNameOf(disclosure_, summary);
        disclosure_->updateGeometry();
        disclosure_->update();
    }
    if (disclosure_->isChecked() != open) disclosure_->setChecked(open);
    // `isVisibleTo(this)` ignores whether the section itself is on screen; `isVisible()` would be
    // false in a hidden window and give the wrong answer there.
    if (content_->isVisibleTo(this) != open) content_->setVisible(open);

    // The Codex catalog and status when the open content shows Codex, on
    // opening and on a change of provider; the Claude catalog is asked for
    // by the Claude editor itself, when it is shown.
    const std::optional<Provider> looking = open ? std::optional<Provider>(plan.effectiveProvider) : std::nullopt;
    if (looking != refreshedFor_) {
        // Stored before the request, so that a sync set off by it finds nothing new and does not
        // ask again. Folding resets it to none, so unfolding on Codex asks afresh.
        refreshedFor_ = looking;
        if (looking == Provider::codex) refreshCodex();
    }

    if (!open) {
        // While folded the rows keep their old contents; the sync that unfolds the section fills
        // them before it returns.
        plan_ = std::move(plan);
        return;
    }

    std::vector<QString> titles;
    // The first option stays selected if none matches the plan's provider.
    int selected = 0;
    for (int index = 0; index < int(plan.providerOptions.size()); ++index) {
        titles.push_back(qt(plan.providerOptions[index].title));
        if (plan.providerOptions[index].value == plan.provider) selected = index;
    }
    provider_->setChoices(titles, selected);
    provider_->setFooter(plan.codexWarning ? std::optional<QString>(qt(*plan.codexWarning)) : std::nullopt, true);

    titles.clear();
    // Cleared again, or the provider's index would carry over when no posting mode matches.
    selected = 0;
    for (int index = 0; index < int(plan.postModeOptions.size()); ++index) {
        titles.push_back(qt(plan.postModeOptions[index].title));
        if (plan.postModeOptions[index].value == plan.postMode) selected = index;
    }
    postMode_->setChoices(titles, selected);
    postMode_->setFooter(qt(plan.postModeHint), false);

    titles.clear();
    for (ProjectModelsMode mode : ProjectModelsMode::allCases) titles.push_back(qt(mode.title()));
    mode_->setChoices(titles, plan.mode == ProjectModelsMode::own ? 1 : 0);
    mode_->setFooter(plan.inheritedHint ? std::optional<QString>(qt(*plan.inheritedHint)) : std::nullopt, false);

    // An editor exists exactly while the plan has a part for it. Dropping one clears the pointer
    // at once, though the widget itself lives until the event loop.
    if (!plan.claude && claude_) {
        claude_->deleteLater();
        claude_ = nullptr;
    }
    if (plan.claude && !claude_) {
        claude_ = new ProjectModelsEditor(model_, draft_, key_, panel_);
        panel_->rowsLayout()->addWidget(claude_);
    }
    // The two steps above leave `claude_` set only when `plan.claude` has a value, so it can be
    // dereferenced; the same goes for Codex below.
    if (claude_) claude_->apply(*plan.claude);
    if (!plan.codex && codex_) {
        codex_->deleteLater();
        codex_ = nullptr;
    }
    if (plan.codex && !codex_) {
        codex_ = new ProjectCodexModelsEditor(model_, draft_, key_, panel_);
        panel_->rowsLayout()->addWidget(codex_);
    }
    if (codex_) codex_->apply(*plan.codex);
    // Moved only now, as everything above still reads `plan`; from here on the choice rows look
    // their indexes up in it.
    plan_ = std::move(plan);
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_project_models_section.cpp"
