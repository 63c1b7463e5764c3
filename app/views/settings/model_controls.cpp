/*
 * Form rows for choosing a model, an effort and a budget, with the small buttons and the footer
 * notes they share. Each row keeps its inputs, has a plan object work out from them what to show,
 * and then brings its widgets in line with that plan. In the two pickers, setters and catalog
 * changes end in refresh(), and only a choice or typing by the user emits edited(), so an owner
 * may write values back without causing a loop. The budget row passes on its stepper's and reset
 * button's signals and redraws when its owner sets a value.
 */
#include "views/settings/model_controls.h"

#include "model/app_model.h"
#include "views/kit/captions.h"
#include "views/kit/fields.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/theme.h"
#include "views/settings/page_controls.h"

#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace tessaline {

namespace {

// The length comes from the view, so the text need not end in a null character.
QString qtext(std::string_view text) {
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// A row of controls without margins.
QWidget* controlRow(std::initializer_list<QWidget*> widgets) {
    // The holder starts without a parent and the caller must give it one; the widgets become its
    // children once the layout is installed on it and takes them.
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    for (QWidget* widget : widgets)
        row->addWidget(widget, 0, Qt::AlignVCenter);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return holder;
}

// Changes the visible title and its accessible name together, so a screen reader never reads an
// older title than the one drawn. An equal title returns early and costs no new layout.
void retitle(LabeledCardRow& row, const QString& title) {
    TextBlock* block = row.labeledRow()->titleBlock();
    if (block->text() == title) return;
    block->setText(title);
    setAccessibleNameOf(block, title);
}

// Used for both measuring and painting in MenuButton: 6 + 9 = 15 pixels are added to the width and
// taken off the text again. Changing only one side would cut the title or leave a hole.
constexpr double chevronSize = 9;
constexpr double chevronGap = 6;

} // namespace

// ---- Buttons ----

SymbolButton::SymbolButton(const QString& symbol, const QString& accessibleName, QWidget* parent)
    : ThemeButton(QString(), Kind::secondary, false, false, parent), symbol_(symbol) {
    setAccessibleNameOf(this, accessibleName);
}

QSize SymbolButton::sizeHint() const {
    // The size comes from the face height alone, because the button's text is empty and gives
    // nothing to measure.
    const int side = int(faceHeight(isSmall()));
    return {side + 4, side + 1};
}

void SymbolButton::paintLabel(QPainter& painter, const QRectF& label, const QColor& ink) {
    const double side = 14;
    const QPointF centre = label.center();
    // Centres the square on the label: with a centre at (20, 12) and a side of 14 it starts at
    // (13, 5).
    paintSymbol(painter, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), symbol_, ink);
}

MenuButton::MenuButton(const QString& title, QWidget* parent)
    : ThemeButton(title, Kind::secondary, false, false, parent) {}

QSize MenuButton::sizeHint() const {
    const QSize text = ThemeButton::sizeHint();
    // The width is rounded up, so a fractional chevron or gap could not squeeze the title.
    return {text.width() + int(std::ceil(chevronGap + chevronSize)), text.height()};
}

void MenuButton::paintLabel(QPainter& painter, const QRectF& label, const QColor& ink) {
    // Leaves room for the chevron at the right edge: in a label 100 wide the text gets 0 to 85,
    // the gap 85 to 91 and the chevron 91 to 100.
    const QRectF textRect = label.adjusted(0, 0, -(chevronGap + chevronSize), 0);
    const QFont font = faceFont(isSmall());
    painter.setFont(font);
    painter.setPen(ink);
    // The extra half pixel keeps a title that just fits from being elided over a rounding
    // difference in the measured width.
    drawTextLine(painter, textRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(font).elidedText(text(), Qt::ElideRight, textRect.width() + 0.5));
    const QRectF chevron(label.right() - chevronSize, label.center().y() - chevronSize / 2, chevronSize,
                         chevronSize);
    paintSymbol(painter, chevron, QStringLiteral("chevron.down"), ink);
}

// ---- NoteList ----

NoteList::NoteList(Hints::Placement placement, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    hints_ = new Hints(placement, this);
    stack->addWidget(hints_);
    // Hidden from the start, which matches the empty notes_: setNotes() with an empty list returns
    // early and would not hide it.
    hide();
}

void NoteList::setNotes(const std::vector<ChoiceNote>& notes) {
    if (notes == notes_) return;
    notes_ = notes;
    // Keeps one Hint for each note and reuses those already there. Going from three notes to one
    // deletes the last two and gives the first its new text; going back to three adds two.
    // Deleting a Hint also takes it out of its parent and layout.
    while (lines_.size() > notes.size()) {
        delete lines_.back();
        lines_.pop_back();
    }
    while (lines_.size() < notes.size()) {
        lines_.push_back(new Hint(QString(), Theme::ink3()));
        hints_->addHint(lines_.back());
    }
    // Both loops above have made the lengths equal, so one index serves both lists. Text and ink
    // are set on every line, since a reused one may still carry the tone of an earlier note.
    for (std::size_t at = 0; at < notes.size(); ++at) {
        lines_[at]->setText(QString::fromStdString(notes[at].text));
        lines_[at]->setInk(notes[at].tone == ChoiceNote::Tone::warning ? Theme::holdInk() : Theme::ink3());
    }
    setVisible(!notes.empty());
}

void NoteList::setNote(const std::optional<ChoiceNote>& note) {
    // No note becomes an empty list, which hides the whole widget.
    setNotes(note ? std::vector<ChoiceNote>{*note} : std::vector<ChoiceNote>{});
}

QString NoteList::text() const {
    // Only the first line is returned, even when several notes are shown.
    return lines_.empty() ? QString() : lines_.front()->text();
}

// ---- ModelPicker ----

ModelPicker::ModelPicker(AppModel& model, const QString& title, Provider provider, QWidget* parent)
    : LabeledCardRow(title, false, nullptr, nullptr, new NoteList(Hints::Placement::footer), parent),
      model_(model), provider_(provider) {
    // The NoteList was created inside the call to the base constructor, where no pointer to it
    // could be kept, so it is fetched back as a child. refresh() uses it unchecked.
    footer_ = findChild<NoteList*>();
    field_ = new ThemeTextField(QStringLiteral("Název modelu"), QString());
    field_->setFixedWidth(180);
    field_->hide();
    button_ = new MenuButton(QString());
    setAccessibleNameOf(button_, title);
    menu_ = new QMenu(button_);
    QWidget* control = controlRow({field_, button_});
    control->setParent(this);
    // An unchecked cast: the widget that holds the title block must be laid out by a QHBoxLayout.
    // A change to that layout in the labeled row breaks this line without a compile error.
    auto* line = static_cast<QHBoxLayout*>(labeledRow()->titleBlock()->parentWidget()->layout());
    line->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);

    // popup() returns at once, so the rest of the window keeps running while the menu is open, two
    // pixels below the button.
    connect(button_, &QAbstractButton::clicked, this,
            [this] { menu_->popup(button_->mapToGlobal(QPoint(0, button_->height() + 2))); });
    // textEdited fires for the user's typing only. With textChanged, the setText() in refresh()
    // would come back here as an edit.
    connect(field_->editor(), &QLineEdit::textEdited, this,
            [this](const QString& text) { store(ModelPickerState::typed(text.toStdString())); });
    field_->editor()->installEventFilter(this);
    connect(field_->editor(), &QLineEdit::returnPressed, this, [this] {
        state_.submit();
        refresh();
    });
    // The plan is made from the catalog and from its error, so a change of either one can alter
    // the menu, the label or the note.
    connect(&model_, &AppModel::catalogByProviderChanged, this, &ModelPicker::refresh);
    connect(&model_, &AppModel::catalogErrorByProviderChanged, this, &ModelPicker::refresh);
    refresh();
}

bool ModelPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_->editor() && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Accepting the override claims Return and the keypad's Enter for the line edit, so they
        // arrive as key presses and lead to returnPressed instead of setting off a shortcut bound
        // to the same key.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) event->accept();
    }
    return LabeledCardRow::eventFilter(watched, event);
}

void ModelPicker::setValue(const std::string& value) {
    // Also ends the round trip of an edit: store() has already set value_, so an owner that writes
    // the same value back stops here.
    if (value == value_) return;
    value_ = value;
    refresh();
}

void ModelPicker::setInherited(const std::optional<std::string>& inherited, InheritedTitle title) {
    // There is no early return here, unlike in the other setters, so each call refreshes, even
    // with the same arguments.
    inherited_ = inherited;
    inheritedTitle_ = std::move(title);
    refresh();
}

void ModelPicker::setProvider(Provider provider) {
    if (provider == provider_) return;
    provider_ = provider;
    refresh();
}

void ModelPicker::choose(const ModelPickerPlan::Item& item) {
    store(state_.choose(item));
}

void ModelPicker::startTyping() {
    state_.startTyping();
    // Must come before the focus: refresh() makes the field visible, and it fills in the current
    // value only while the field does not have the focus.
    refresh();
    field_->editor()->setFocus(Qt::OtherFocusReason);
}

void ModelPicker::store(const std::string& value) {
    // The value is set and shown before the signal goes out, so a listener sees the picker in its
    // new state and may call setValue() from its handler.
    value_ = value;
    refresh();
    emit edited(value);
}

void ModelPicker::refresh() {
    // The local copy keeps the catalog alive while make() reads it through a pointer; null tells
    // make() that there is no catalog.
    const std::optional<ModelCatalog> catalog = model_.catalog(provider_);
    ModelPickerPlan plan = ModelPickerPlan::make(
        catalog ? &*catalog : nullptr, model_.catalogError(provider_), value_, inherited_, inheritedTitle_);
    // Compared before the new plan replaces plan_. menuBuilt_ covers the first run: a plan without
    // sections equals the empty one, yet the menu still needs its entry for typing a name.
    const bool menuChanged = !menuBuilt_ || plan.sections != plan_.sections;
    plan_ = std::move(plan);
    if (menuChanged) rebuildMenu();

    // The label may name a model as written in the configuration: one line.
    const QString label = outsideLine(QString::fromStdString(plan_.label));
    if (button_->text() != label) {
        button_->setText(label);
        setAccessibleDescriptionOf(button_, label);
        // sizeHint() depends on the title, so the layout has to measure the button again.
        button_->updateGeometry();
    }
    field_->editor()->setPlaceholderText(QString::fromStdString(plan_.placeholder));
    const QString text = QString::fromStdString(value_);
    // The field is left alone while it has the focus, because what the user typed may differ from
    // the stored value and setText() would replace it and move the cursor.
    if (field_->text() != text && !field_->editor()->hasFocus()) field_->setText(text);
    field_->setVisible(state_.typing());
    footer_->setNote(plan_.note);
}

void ModelPicker::rebuildMenu() {
    menuBuilt_ = true;
    menu_->clear();
    auto* group = new QActionGroup(menu_);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    bool first = true;
    for (const ModelPickerPlan::Section& section : plan_.sections) {
        // A heading brings its own divider. A section without one gets a plain separator, except
        // at the top of the menu, where nothing stands above it.
        if (!section.heading.empty())
            menu_->addSection(QString::fromStdString(section.heading));
        else if (!first)
            menu_->addSeparator();
        first = false;
        for (const ModelPickerPlan::Item& item : section.items) {
            // Catalog names are plain text: an ampersand is no shortcut mark.
            QAction* action = menu_->addAction(
                outsideLine(QString::fromStdString(item.title)).replace(u'&', QStringLiteral("&&")));
            action->setCheckable(true);
            action->setChecked(item.checked);
            group->addAction(action);
            // The item is captured by copy: refresh() replaces plan_ even when the menu is kept,
            // and a reference into the old sections would dangle.
            connect(action, &QAction::triggered, this, [this, item] { choose(item); });
        }
    }
    // With no sections the custom entry stands alone and needs no separator above it.
    if (!first) menu_->addSeparator();
    QAction* custom = menu_->addAction(qtext(ModelChoices::customTitle));
    connect(custom, &QAction::triggered, this, &ModelPicker::startTyping);
}

// ---- EffortPicker ----

EffortPicker::EffortPicker(AppModel& model, Provider provider, QWidget* parent)
    : LabeledCardRow(qtext(EffortPickerPlan::title), false, nullptr, nullptr,
                     new NoteList(Hints::Placement::footer), parent),
      model_(model), provider_(provider) {
    footer_ = findChild<NoteList*>();
    menu_ = new QComboBox(this);
    menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setAccessibleNameOf(menu_, qtext(EffortPickerPlan::title));
    menu_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* line = static_cast<QHBoxLayout*>(labeledRow()->titleBlock()->parentWidget()->layout());
    line->addWidget(menu_, 0, Qt::AlignVCenter | Qt::AlignRight);
    // activated reports the user's choice only, not setCurrentIndex(), and it also fires when the
    // current item is picked again, so edited() may repeat the same tag.
    connect(menu_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= int(plan_.options.size())) return;
        // The tag is copied out before refresh(), which replaces plan_ and its options.
        selection_ = plan_.options[std::size_t(index)].tag;
        refresh();
        emit edited(selection_);
    });
    // Only the catalog is watched, since the effort plan takes no catalog error.
    connect(&model_, &AppModel::catalogByProviderChanged, this, &EffortPicker::refresh);
    refresh();
}

void EffortPicker::setModels(const std::vector<std::string>& models) {
    // The comparison includes the order, so the same models in another order cause a refresh.
    if (models == models_) return;
    models_ = models;
    refresh();
}

void EffortPicker::setSelection(const std::string& selection) {
    if (selection == selection_) return;
    selection_ = selection;
    refresh();
}

void EffortPicker::setInherited(const std::optional<std::string>& inherited) {
    if (inherited == inherited_) return;
    inherited_ = inherited;
    refresh();
}

void EffortPicker::setProvider(Provider provider) {
    if (provider == provider_) return;
    provider_ = provider;
    refresh();
}

void EffortPicker::refresh() {
    const std::optional<ModelCatalog> catalog = model_.catalog(provider_);
    EffortPickerPlan plan =
        EffortPickerPlan::make(catalog ? &*catalog : nullptr, provider_, models_, selection_, inherited_);
    // The list is refilled only when the options differ, which leaves it untouched when just the
    // selection or the note changed. built_ makes the first run fill it in any case.
    if (!built_ || plan.options != plan_.options) {
        const QSignalBlocker quiet(menu_);
        menu_->clear();
        // Efforts come from the catalog or the configuration: an item is drawn
        // on one line and read as it is drawn (a picker is read by its
        // current item), plain.
        for (const EffortPickerPlan::Option& option : plan.options)
            menu_->addItem(plainForReading(QString::fromStdString(option.title)),
                           QString::fromStdString(option.tag));
    }
    built_ = true;
    plan_ = std::move(plan);
    // Looks for the plan's selection, which make() works out, not for selection_. Without a match
    // the index stays -1 and the box shows no current item; if two options had the same tag, the
    // last would win.
    int index = -1;
    for (std::size_t at = 0; at < plan_.options.size(); ++at)
        if (plan_.options[at].tag == plan_.selection) index = int(at);
    if (menu_->currentIndex() != index) {
        const QSignalBlocker quiet(menu_);
        menu_->setCurrentIndex(index);
    }
    // Applies to the whole row, so the title and the footer are disabled along with the box.
    setEnabled(plan_.enabled);
    footer_->setNote(plan_.note);
}

// ---- BudgetStepper ----

BudgetStepper::BudgetStepper(const QString& title, QWidget* parent)
    : LabeledCardRow(title, false, nullptr, nullptr, new NoteList(Hints::Placement::footer), parent),
      title_(title) {
    footer_ = findChild<NoteList*>();
    reset_ = new SymbolButton(QStringLiteral("arrow.uturn.backward"), qtext(BudgetStepperPlan::resetName));
    reset_->hide();
    stepper_ =
        new Stepper(title, BudgetStepperPlan::lower, BudgetStepperPlan::upper, BudgetStepperPlan::step);
    QWidget* control = controlRow({reset_, stepper_});
    control->setParent(this);
    auto* line = static_cast<QHBoxLayout*>(labeledRow()->titleBlock()->parentWidget()->layout());
    line->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    // One signal feeds the next, so a step does not run display(): the title, the reset button and
    // the footer follow once the owner calls setValue() or setProjectCap().
    connect(stepper_, &Stepper::stepped, this, &BudgetStepper::edited);
    connect(reset_, &QAbstractButton::clicked, this, &BudgetStepper::resetRequested);
    // Shows a budget of 0 without known costs, so the title, names and footer are filled before
    // the owner sets a value.
    display(BudgetStepperPlan::make(title.toStdString(), 0, std::nullopt), 0);
}

void BudgetStepper::setValue(double usd, const std::optional<PassCosts>& costs) {
    // Always starts from title_, the title given at construction. The one on screen may already
    // have been rewritten by an earlier plan.
    display(BudgetStepperPlan::make(title_.toStdString(), usd, costs), usd);
}

void BudgetStepper::setProjectCap(const ModelOverride::ShownCap& cap, const std::optional<PassCosts>& costs) {
    // The plan gets the whole cap, the stepper only its number.
    display(BudgetStepperPlan::make(title_.toStdString(), cap, costs), cap.value);
}

void BudgetStepper::display(const BudgetStepperPlan& plan, double value) {
    plan_ = plan;
    retitle(*this, QString::fromStdString(plan.title));
    setAccessibleNameOf(stepper_, QString::fromStdString(plan.accessibleName));
    stepper_->setValue(value);
    reset_->setVisible(plan.showsReset);
    setPlainHelp(reset_, QString::fromStdString(plan.resetTooltip));
    // A note is passed every time, so this footer stays visible, unlike the pickers' footers,
    // which hide when their plan has no note.
    footer_->setNote(
        ChoiceNote{plan.footer, plan.footerWarns ? ChoiceNote::Tone::warning : ChoiceNote::Tone::info});
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_model_controls.cpp"
