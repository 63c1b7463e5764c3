/*
 * Shows usage per provider, nested as section, provider view, window row and, within a row, a
 * meter and a cap menu. Plans travel down this chain, and the levels below the section compare a
 * new plan with the one they hold, to rebuild just the widgets that differ. Choices travel up: a
 * toggle rewrites the revealed value in QSettings and signals the section, which reads it back and
 * makes a new plan. A chosen cap is written to the model's settings, and the menu moves its check
 * mark once a new plan arrives.
 */
#include "views/popover/usage_section.h"

#include "model/app_model.h"
#include "model/popover/lists_from_model.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/meter_bar.h"
#include "views/kit/outside_text.h"
#include "views/kit/provider_logo.h"
#include "views/kit/row_list.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"

#include <QActionGroup>
#include <QBoxLayout>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QMenu>
#include <QPainter>
#include <QSettings>

namespace tessaline {

// ---- Toggle ----

UsageToggle::UsageToggle(const UsageTogglePlan& plan, QWidget* parent) : QAbstractButton(parent), plan_(plan) {
    setText(qt(plan.title));
    setFont(kitFont(11));
    setPlainHelp(this, qt(plan.help));
    setAccessibleNameOf(this, qt(plan.label));
    // Focus comes by Tab and not by a click, so the focus underline in paintEvent doesn't appear
    // for pointer users.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Follows the font and the text, with 2 px to spare in width; the fixed size policy makes this the
// toggle's actual size in its row.
QSize UsageToggle::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2, metrics.height()};
}

void UsageToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(Theme::ink3().resolve());
    drawTextLine(painter, rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        painter.setPen(QPen(Theme::brand().resolve(), 1));
        // Half a pixel up, so that the 1 px pen covers the bottom row exactly: at a height of 14
        // the line lies at 13.5 and fills 13 to 14.
        painter.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
    }
}

// ---- Cap menu ----

namespace {

// A small caption that opens a menu when pressed (the header's daily cap).
class CaptionMenuButton : public QAbstractButton {
public:
    // The menu is a child of the button and is deleted with it, so a pointer taken from menu() is
    // good for the button's lifetime.
    explicit CaptionMenuButton(QWidget* parent = nullptr) : QAbstractButton(parent), menu_(new QMenu(this)) {
        setFont(kitFont(11.5));
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this, [this] {
            // popup() returns at once, without waiting for a choice; the choice comes later
            // through the action's triggered signal. An empty menu is not opened.
            if (!menu_->isEmpty()) menu_->popup(mapToGlobal(QPoint(0, height() + 2)));
        });
    }
    QMenu* menu() const { return menu_; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(text()) + 2, metrics.height() + 2};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(Theme::ink2().resolve());
        drawTextLine(painter, rect(), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QMenu* menu_;
};

} // namespace

// Starts as an empty row: the button and its menu are first made by apply, and until then menu_ is
// null, which showChecks allows for.
CapMenu::CapMenu(AppModel& model, Style style, QWidget* parent)
    : QWidget(parent), model_(model), style_(style), menu_(nullptr) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString CapMenu::label() const { return qt(plan_.label); }

// Writes the value of one entry to the settings. It does nothing for an index outside the plan, a
// plan without a cap, a value the plan does not write, or a cap without a settings field. plan_
// itself is left alone, so the menu shows the new value when apply brings it.
void CapMenu::choose(int index) {
    if (index < 0 || std::size_t(index) >= plan_.items.size() || !plan_.cap) return;
    const auto value = plan_.items[std::size_t(index)].value;
    if (!plan_.writes(value)) return;
    const auto keyPath = plan_.cap->keyPath;
    if (!keyPath) return;
    // Field pointer and value are captured as copies, so the change does not depend on plan_,
    // which apply may replace.
    model_.updateSettings([keyPath, value](BotSettings& settings) { settings.*keyPath = value; });
}

// Puts the check marks back to what the plan says. Action i belongs to item i because apply adds
// them in that order; the loop stops at the end of the shorter list.
void CapMenu::showChecks() {
    if (!menu_) return;
    const QList<QAction*> actions = menu_->actions();
    for (qsizetype i = 0; i < actions.size() && std::size_t(i) < plan_.items.size(); ++i)
        actions[i]->setChecked(plan_.items[std::size_t(i)].selected);
}

void CapMenu::apply(const CapMenuPlan& plan) {
    // An equal plan keeps the button, and with it a menu that may be open. shown_ is tested too,
    // as the first plan could equal the default one and still needs its button built.
    if (shown_ && plan == plan_) {
        // A choice the model did not take leaves the plan as it was.
        showChecks();
        return;
    }
    // Stored before the entries are built, since their handlers look items up in plan_ by index
    // and the two have to match.
    plan_ = plan;
    shown_ = true;
    // Any difference rebuilds the button with its whole menu. The caption's menu goes with its
    // button, so both branches below set menu_ anew.
    delete button_;
    if (style_ == Style::chip) {
        auto* chip = new ChipMenu(qt(plan.label), plan.reached ? Tone::hold : Tone::neutral);
        button_ = chip;
        menu_ = chip->menu();
    } else {
        auto* caption = new CaptionMenuButton;
        caption->setText(qt(plan.label));
        button_ = caption;
        menu_ = caption->menu();
    }
    setPlainHelp(button_, qt(plan.help));
    setAccessibleNameOf(button_, qt(plan.label));
    setAccessibleDescriptionOf(button_, qt(plan.help));
    menu_->setTitle(plan.cap ? qt(plan.cap->title) : QString());
    // The group is exclusive by default, so Qt checks the clicked entry and unchecks the former
    // one before triggered is emitted. With the first entry selected and the third clicked,
    // showChecks moves the mark back to the first, and choose then asks for the third.
    auto* group = new QActionGroup(menu_);
    for (std::size_t i = 0; i < plan.items.size(); ++i) {
        QAction* action = menu_->addAction(qt(plan.items[i].text));
        action->setCheckable(true);
        action->setChecked(plan.items[i].selected);
        group->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] {
            // The entry checked is the report's value, until a new report says otherwise.
            showChecks();
            choose(int(i));
        });
    }
    layout()->addWidget(button_);
    button_->show();
    // The size is fixed to the hint, which changes with the label, so the parent layout has to be
    // told.
    updateGeometry();
}

// ---- Window row ----

WindowRow::WindowRow(AppModel& model, QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    // Title, meter and percentage share this widget, so that one help text covers them; the cap
    // menu stays outside with its own.
    line_ = new QWidget;
    auto* inner = new QHBoxLayout(line_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    title_ = new TextBlock;
    title_->setTextFont(kitFont(12.5));
    title_->setInk(Theme::ink());
    title_->setWrapping(false);
    title_->setFixedWidth(64);
    inner->addWidget(title_, 0, Qt::AlignVCenter);
    // Left empty here: display puts a new meter into the slot whenever its values change.
    meterSlot_ = new QHBoxLayout;
    meterSlot_->setContentsMargins(0, 0, 0, 0);
    inner->addLayout(meterSlot_, 1);
    auto* percentBox = new QWidget;
    // 72 px, or what "zbývá 100 %" needs in the application's font.
    percentBox->setMinimumWidth(72);
    auto* percentRow = new QHBoxLayout(percentBox);
    percentRow->setContentsMargins(0, 0, 0, 0);
    percentRow->setSpacing(4);
    percentRow->addStretch(1);
    leftWord_ = new TextBlock(QStringLiteral("zbývá"));
    leftWord_->setTextFont(kitFont(12.5));
    leftWord_->setInk(Theme::ink3());
    leftWord_->setWrapping(false);
    leftWord_->setElideMode(Qt::ElideNone);
    percentRow->addWidget(leftWord_);
    percent_ = new TextBlock;
    percent_->setTextFont(kitFont(12.5));
    percent_->setWrapping(false);
    percent_->setElideMode(Qt::ElideNone);
    percentRow->addWidget(percent_);
    inner->addWidget(percentBox, 0, Qt::AlignVCenter);
    row->addWidget(line_, 1);
    auto* capBox = new QWidget;
    // A fixed width, filled or not, so that the meters of rows with and without a cap menu end at
    // the same place.
    capBox->setFixedWidth(96);
    auto* capRow = new QHBoxLayout(capBox);
    capRow->setContentsMargins(0, 0, 0, 0);
    capRow->addStretch(1);
    cap_ = new CapMenu(model, CapMenu::Style::chip);
    capRow->addWidget(cap_);
    // Stands in for the cap menu in rows without one; display shows one of the two.
    capPlaceholder_ = new QWidget;
    capPlaceholder_->setFixedSize(1, 1);
    capRow->addWidget(capPlaceholder_);
    row->addWidget(capBox, 0, Qt::AlignVCenter);
    column->addLayout(row);
    note_ = new NoteLine(11.5, Theme::ink3());
    note_->setWrapping(false);
    // The title's 64 px plus the row's spacing of 8, so the note starts below the meter's left
    // edge.
    note_->setContentsMargins(72, 0, 0, 0);
    column->addWidget(note_);
}

QString WindowRow::percentText() const { return percent_->text(); }
// isHidden() looks at the note's own flag and not at its parents, so the text is also returned
// while the window around it is not on screen.
QString WindowRow::noteText() const { return note_->isHidden() ? QString() : note_->text(); }

// Shrinks the font size in proportion until the title fits its 64 px column, but not below 85 %. A
// title 70 px wide at 12.5 gets 12.5 * 64 / 70, about 11.4; one of 80 px would need 10 and gets
// 10.625. From about 75 px on, the title stays wider than its column.
double WindowRow::titlePixels(const QString& title) {
    constexpr double size = 12.5;
    constexpr double column = 64;
    const double natural = QFontMetricsF(kitFont(size)).horizontalAdvance(title);
    if (natural <= column) return size;
    return std::max(size * 0.85, size * column / natural);
}

// Compares the new plan with plan_ throughout, so plan_ must be replaced at the very end; assigned
// earlier, no difference would be found and the old meter would stay.
void WindowRow::display(const WindowRowPlan& plan) {
    if (shown_ && plan == plan_) return;
    if (!shown_ || plan.title != plan_.title) title_->setTextFont(kitFont(titlePixels(qt(plan.title))));
    title_->setText(qt(plan.title));
    setPlainHelp(line_, qt(plan.help));
    // The meter takes these values in its constructor, so a change in one of them means a new
    // meter. A field added to that constructor belongs in this test as well.
    if (!shown_ || plan.fraction != plan_.fraction || plan.over != plan_.over || plan.reserve != plan_.reserve ||
        plan.mark != plan_.mark || plan.spokenValue != plan_.spokenValue || plan.outdated != plan_.outdated) {
        delete meter_;
        meter_ = new MeterBar(plan.fraction, plan.over, plan.reserve, plan.mark, qt(plan.spokenValue));
        if (plan.outdated) {
            // The effect dims the whole meter of an outdated reading and is owned by it, so it
            // goes when the meter is next rebuilt.
            auto* veil = new QGraphicsOpacityEffect(meter_);
            veil->setOpacity(0.35);
            meter_->setGraphicsEffect(veil);
        }
        meterSlot_->addWidget(meter_, 1, Qt::AlignVCenter);
    }
    // Set on each changed plan, outside the rebuild, because the summary and the help can change
    // while the meter's own values stay the same.
    setAccessibleNameOf(meter_, qt(plan.spokenSummary));
    setPlainHelp(meter_, qt(plan.help));
    percent_->setText(qt(plan.percent));
    percent_->setInk(themeColor(plan.percentColor));
    // Without a cap plan the menu is hidden and keeps its last content; the next plan with a cap
    // brings it up to date before it is shown.
    if (plan.capMenu) {
        cap_->apply(*plan.capMenu);
        cap_->show();
        capPlaceholder_->hide();
    } else {
        cap_->hide();
        capPlaceholder_->show();
    }
    note_->setInk(themeColor(plan.noteColor));
    note_->showText(plan.note);
    plan_ = plan;
    shown_ = true;
}

// ---- One provider ----

ProviderUsageView::ProviderUsageView(AppModel& model, QSettings& defaults, QWidget* parent)
    : QWidget(parent), model_(model), defaults_(defaults), layout_(new QVBoxLayout(this)),
      windowsLayout_(new QVBoxLayout), windows_(windowsLayout_) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    noUsage_ = new NoteLine(11.5, Theme::ink3());
    layout_->addWidget(noUsage_);
    windowsLayout_->setSpacing(6);
    windowsList_ = new RowList(windowsLayout_, this);
    layout_->addWidget(windowsList_);
    stale_ = new NoteLine(11.5, Theme::holdInk());
    stale_->setContentsMargins(0, 6, 0, 0);
    layout_->addWidget(stale_);
}

void ProviderUsageView::display(const ProviderUsagePlan& plan) {
    // The heading is rebuilt just when its text or its toggles change; otherwise the toggles
    // survive, along with any keyboard focus on them.
    if (!heading_ || plan.heading != plan_.heading || plan.toggles != plan_.toggles) {
        delete heading_;
        // The toggles were children of the deleted heading's trailing widget, so the list would
        // otherwise hold dangling pointers.
        toggles_.clear();
        auto* trailing = new QWidget;
        trailing_ = new QHBoxLayout(trailing);
        trailing_->setContentsMargins(0, 0, 0, 0);
        trailing_->setSpacing(6);
        trailing->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        auto* logo = new ProviderLogo(plan.provider, 11);
        logo->setInk(Theme::ink3());
        trailing_->addWidget(logo);
        trailing_->addStretch(1);
        trailing_->addSpacing(8);
        for (const auto& togglePlan : plan.toggles) {
            auto* toggle = new UsageToggle(togglePlan);
            // togglePlan is copied into the handler, as the plan it refers to belongs to the
            // caller and may be gone by the time of a click.
            connect(toggle, &QAbstractButton::clicked, this, [this, togglePlan] {
                // The setting is read at the click and not when the toggle is built, so one
                // toggle's change builds on what another has stored since.
                const auto text = defaults_.value(qt(std::string(UsageProviders::revealedDefaultsKey))).toString();
                defaults_.setValue(qt(std::string(UsageProviders::revealedDefaultsKey)),
                                   qt(UsagePlan::toggled(text.toStdString(), togglePlan)));
                emit revealedChanged();
            });
            trailing_->addWidget(toggle);
            toggles_.push_back(toggle);
        }
        heading_ = new SectionLabel(qt(plan.heading), trailing);
        stretchTrailing(heading_, trailing);
        // The first place in the layout, above the no-usage note, since a rebuilt heading would
        // otherwise land at the bottom.
        layout_->insertWidget(0, heading_);
        windowsList_->setHeading(heading_);
    }
    noUsage_->showText(plan.noUsage ? std::optional(std::string(ProviderUsagePlan::noUsageNote)) : std::nullopt);
    // Rows are matched by their key. The second function makes an empty row for a window, and the
    // third fills a row from its plan.
    windows_.apply(
        plan.windows, [](const WindowRowPlan& row) { return row.key; },
        [&](const WindowRowPlan&) { return new WindowRow(model_); },
        [](WindowRow& row, const WindowRowPlan& value) { row.display(value); });
    stale_->showText(plan.stale);
    plan_ = plan;
    shown_ = true;
}

// ---- Section ----

UsageSection::UsageSection(AppModel& model, QSettings& defaults, QWidget* parent)
    : QWidget(parent), model_(model), defaults_(defaults), layout_(new QVBoxLayout(this)), providers_(layout_) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // As tall as its rows at the width it is given: a cap at its size hint (measured
    // at another width) would cut rows whose lines wrap.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

// Provider views are matched by the provider's raw value. The section hides itself when the plan
// has no providers and comes back with the first plan that has some.
void UsageSection::apply(const UsagePlan& plan) {
    providers_.apply(
        plan.providers, [](const ProviderUsagePlan& p) { return std::string(rawValue(p.provider)); },
        [&](const ProviderUsagePlan&) {
            auto* view = new ProviderUsageView(model_, defaults_);
            // Queued on purpose: the signal is emitted inside a toggle's click handler, and the
            // refresh may delete the heading that holds this very toggle. The click has to finish
            // first.
            connect(view, &ProviderUsageView::revealedChanged, this, &UsageSection::refresh, Qt::QueuedConnection);
            return view;
        },
        [](ProviderUsageView& view, const ProviderUsagePlan& value) { view.display(value); });
    setVisible(!plan.providers.empty());
}

// Of the popover's arguments, the calendar alone is used; the usage plan is made afresh from the
// model and the stored revealed value. With nothing stored yet, that value is an empty string.
void UsageSection::apply(const PopoverPlan&, const PopoverContext& context) {
    const auto revealed = defaults_.value(qt(std::string(UsageProviders::revealedDefaultsKey))).toString();
    apply(ListPlans::usage(model_, revealed.toStdString(), context.calendar));
}

// Runs after a toggle, when no popover context is at hand, so it takes the current calendar.
// Otherwise it takes the same path as the apply above.
void UsageSection::refresh() {
    const auto revealed = defaults_.value(qt(std::string(UsageProviders::revealedDefaultsKey))).toString();
    apply(ListPlans::usage(model_, revealed.toStdString(), Calendar::current()));
}

} // namespace tessaline
