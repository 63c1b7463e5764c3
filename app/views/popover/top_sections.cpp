/*
 * Builds the widgets at the top of the popover and on the update screen, and fills them from plan
 * structs. Constructors lay the widgets out once, mostly with empty texts, and connect the
 * controls; apply() then copies a plan into them and shows or hides the optional parts. Clicks go
 * the other way, to the model or the window host, and the shown state follows from what the model
 * then holds. HeaderSection keeps its last plan, so that it can apply it again when its cap menu
 * is replaced.
 */
#include "views/popover/top_sections.h"

#include <QPointer>

#include <QAccessible>

#include "core/text.h"
#include "model/app_model.h"
#include "views/kit/captions.h"
#include "views/kit/chips.h"
#include "views/kit/control_size.h"
#include "views/kit/dots.h"
#include "views/kit/fonts.h"
#include "views/kit/marks.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/tile.h"
#include "views/popover/usage_section.h"
#include "views/window_host.h"

#include <QBoxLayout>
#include <QCoreApplication>
#include <QPainter>
#include <QShortcut>

#include <cmath>

namespace tessaline {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Neither wraps nor elides, and the fixed size policy holds it at its size hint, so a stretching
// neighbour in the same row has to give way instead.
TextBlock* oneLine(const QString& text, double size, const Ink& ink, QWidget* parent,
                   QFont::Weight weight = QFont::Normal) {
    auto* block = new TextBlock(text, parent);
    block->setTextFont(kitFont(size, weight));
    block->setInk(ink);
    block->setWrapping(false);
    block->setElideMode(Qt::ElideNone);
    block->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return block;
}

// The counterpart of oneLine for texts that may take several lines. The policy must carry
// height-for-width, or the layouts would not ask how tall the text becomes at the width they give
// it.
TextBlock* wrapping(const QString& text, double size, const Ink& ink, int maxLines, QWidget* parent,
                    QFont::Weight weight = QFont::Normal) {
    auto* block = new TextBlock(text, parent);
    block->setTextFont(kitFont(size, weight));
    block->setInk(ink);
    block->setMaxLines(maxLines);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    block->setSizePolicy(policy);
    return block;
}

// The help repeats the whole text, which the block itself may cut at its line limit. The text is
// set first because readText() below is asked about what the block holds by then.
void setTextAndHelp(TextBlock* block, const QString& text) {
    block->setText(text);
    setPlainHelp(block, text);
    // Named and described as the block reads what it shows.
    setAccessibleNameOf(block, block->readText());
    setAccessibleDescriptionOf(block, block->readText());
}

} // namespace

// ---- SymbolImage ----

SymbolImage::SymbolImage(const QString& symbol, double size, const Ink& ink, QWidget* parent)
    : QWidget(parent), symbol_(symbol), size_(size), ink_(ink) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// No updateGeometry() is needed: the size hint depends on size_ alone, so another symbol takes the
// same room.
void SymbolImage::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

// A square 15 % larger than the nominal size, rounded up to whole pixels: 13 gives 14.95 and so
// 15, 22 gives 25.3 and so 26.
QSize SymbolImage::sizeHint() const {
    const int side = int(std::ceil(size_ * 1.15));
    return {side, side};
}

void SymbolImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height());
    // The largest centred square, whatever shape the widget was given. In the 32 x 26 icon of the
    // update screen the side is 26 and the box starts at x = 3, y = 0.
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    // The ink is resolved at each paint, not stored as a colour, so a repaint after a change of
    // appearance picks up the new one.
    paintSymbol(painter, box, symbol_, resolveInk(ink_, currentAppearance()));
}

// ---- BotSwitch ----

BotSwitch::BotSwitch(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleNameOf(this, QString::fromUtf8(HeaderPlan::switchName));
    dimWhenDisabled(this);
    // Checkable, so assistive technologies read it as a switch with a state;
    // the checked state only follows setOn (see nextCheckState).
    setCheckable(true);
    // The request is worked out from on_, not from the checked flag that clicked() carries. With
    // an unknown state the two differ: on_ may be true while the button is unchecked, and the
    // click then asks for off.
    connect(this, &QAbstractButton::clicked, this, [this] { emit switchRequested(!on_); });
}

// QAbstractButton calls this during a click, before clicked() is emitted, and its own version
// would flip a checkable button. Left empty, the checked flag stays as setOn put it.
void BotSwitch::nextCheckState() {}

// Takes the state from the owner and emits no switchRequested, so showing a state can't start
// another request. isChecked() is compared too, because the checked flag can also be set through
// the base class.
void BotSwitch::setOn(bool on, bool known) {
    // An unknown state is never checked: on = true with known = false keeps on_ true for the next
    // click but leaves the button unchecked.
    const bool checked = on && known;
    if (on == on_ && known == known_ && isChecked() == checked) return;
    on_ = on;
    known_ = known;
    setChecked(checked);
    setAccessibleDescriptionOf(this, !known ? QStringLiteral("stav nejde zjistit")
                                     : on   ? QStringLiteral("zapnuto")
                                            : QStringLiteral("vypnuto"));
    // Going from a known off to unknown leaves the checked flag false, so setChecked has nothing
    // to announce. This event tells assistive technologies that the mixed state may have changed.
    QAccessibleStateChangeEvent event(this, [] {
        QAccessible::State changed;
        changed.checkStateMixed = true;
        return changed;
    }());
    QAccessible::updateAccessibility(&event);
    update();
}

void BotSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    // One pixel in from the 30 x 18 size hint on each side, which leaves room for the focus ring:
    // its outline runs from 0.5 to 29.5, and the 1 px pen then just fills the width.
    const QRectF track(1, 1, 28, 16);
    painter.setPen(Qt::NoPen);
    const bool shownOn = on_ && known_;
    painter.setBrush(shownOn ? Theme::brand().resolve(appearance) : Theme::lineStrong().resolve(appearance));
    painter.drawRoundedRect(track, 8, 8);
    // Not known: the knob stands in the middle, on neither side.
    const qreal knobLeft = !known_ ? track.center().x() - 7 : shownOn ? track.right() - 15 : track.left() + 1;
    const QRectF knob(knobLeft, track.top() + 1, 14, 14);
    painter.setBrush(QColor(Qt::white));
    painter.drawEllipse(knob);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Theme::brand().resolve(appearance), 1));
        painter.drawRoundedRect(track.adjusted(-0.5, -0.5, 0.5, 0.5), 8.5, 8.5);
    }
}

const ThemeColor& statusInkColor(StatusInk ink) {
    switch (ink) {
    case StatusInk::good: return Theme::good();
    case StatusInk::ink3: return Theme::ink3();
    case StatusInk::warn: return Theme::warn();
    case StatusInk::bad: return Theme::bad();
    }
    // Reached by a value outside the enumerators; it falls back to the same ink as ink3.
    return Theme::ink3();
}

// ---- HeaderSection ----

HeaderSection::HeaderSection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    title->addWidget(new BrandMark(15, this), 0, Qt::AlignVCenter);
    auto* name = oneLine(QStringLiteral("Tessaline"), 14, Theme::ink(), this, QFont::DemiBold);
    QFont nameFont = kitFont(14, QFont::DemiBold, FontDesign::regular, -0.14);
    name->setTextFont(nameFont);
    title->addWidget(name, 0, Qt::AlignVCenter);
    chip_ = new Chip({}, Tone::neutral, false, false, ChipSize::regular, this);
    chip_->hide();
    title->addWidget(chip_, 0, Qt::AlignVCenter);
    title->addStretch(1);
    switch_ = new BotSwitch(this);
    title->addWidget(switch_, 0, Qt::AlignVCenter);
    connect(switch_, &BotSwitch::switchRequested, this, [this](bool on) {
        // Taken before the call, as the section may be destroyed while switchBot runs. The pointer
        // is local to the lambda, so testing it afterwards touches neither this nor model_.
        QPointer<BotSwitch> shown(switch_);
        model_.switchBot(on);
        // What the model holds now (the choice, once a step towards it is
        // under way), at once rather than at the next redraw. The stop
        // question may have been open meanwhile.
        if (shown) shown->setOn(model_.botSwitchOn(), model_.botSwitchKnown());
    });
    stack->addLayout(title);

    stack->addSpacing(6);
    auto* status = new QHBoxLayout;
    status->setSpacing(8);
    dot_ = new StatusDot(Theme::good(), this);
    status->addWidget(dot_, 0, Qt::AlignTop);
    // The status takes the free width of its row and wraps to two lines at most, while the day row
    // beside it keeps its natural size.
    status_ = wrapping({}, 13, Theme::ink2(), 2, this);
    status->addWidget(status_, 1, Qt::AlignTop);
    dayRow_ = new QWidget(this);
    dayLayout_ = new QHBoxLayout(dayRow_);
    dayLayout_->setContentsMargins(8, 1, 0, 0);
    dayLayout_->setSpacing(4);
    day_ = oneLine({}, 12, Theme::ink3(), dayRow_);
    dayLayout_->addWidget(day_, 0, Qt::AlignVCenter);
    capDot_ = oneLine(QStringLiteral("·"), 12, Theme::ink3(), dayRow_);
    capDot_->hide();
    dayLayout_->addWidget(capDot_, 0, Qt::AlignVCenter);
    // The daily review cap and the menu that changes it.
    capMenu_ = new CapMenu(model_, CapMenu::Style::caption, dayRow_);
    capMenu_->hide();
    dayLayout_->addWidget(capMenu_, 0, Qt::AlignVCenter);
    dayRow_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    status->addWidget(dayRow_, 0, Qt::AlignTop);
    stack->addLayout(status);

    week_ = wrapping({}, 12, Theme::ink3(), 0, this);
    setPlainHelp(week_, QString::fromUtf8(HeaderPlan::weekHelp));
    week_->hide();
    stack->addWidget(week_);

    // An empty layout that holds the place of the postponed note, between the week line and the
    // error line, until setPostponedUpdateNote fills it.
    postponed_ = new QVBoxLayout;
    postponed_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(postponed_);

    error_ = wrapping({}, 12, Theme::badInk(), 3, this);
    error_->hide();
    stack->addWidget(error_);

    // The blocks for unreadable files sit in a widget of their own, so that apply can hide them as
    // a group and add or delete blocks without touching the rest of the stack.
    readErrors_ = new QWidget(this);
    readErrorsLayout_ = new QVBoxLayout(readErrors_);
    readErrorsLayout_->setContentsMargins(0, 0, 0, 0);
    readErrorsLayout_->setSpacing(3);
    readErrors_->hide();
    stack->addWidget(readErrors_);
}

// Swaps the menu built in the constructor for another widget, which the day row then owns. Null is
// allowed and leaves the row without a menu. The last plan is applied again so that the newcomer
// gets its visibility, and the dot before it is set to match.
void HeaderSection::setCapMenu(QWidget* capMenu) {
    if (capMenu == capMenu_) return;
    if (capMenu_) capMenu_->deleteLater();
    capMenu_ = capMenu;
    if (capMenu_) dayLayout_->addWidget(capMenu_, 0, Qt::AlignVCenter);
    apply(plan_);
}

// Adds the note and hands it to the layout's parent. Nothing is replaced: a second call puts
// another note below the first. Null is ignored.
void HeaderSection::setPostponedUpdateNote(QWidget* note) {
    if (note) {
        note->setFont(kitFont(12));
        postponed_->addWidget(note);
    }
}

void HeaderSection::apply(const HeaderPlan& plan) {
    // setCapMenu passes plan_ itself, which makes this a plain self-assignment; the rest of the
    // method reads the parameter either way.
    plan_ = plan;
    if (plan.postMode) {
        chip_->setText(qs(plan.postMode->text));
        chip_->setTone(plan.postMode->live ? Tone::good : Tone::neutral);
        setPlainHelp(chip_, qs(plan.postMode->tooltip));
        setAccessibleNameOf(chip_, qs(plan.postMode->text));
        chip_->show();
    } else {
        chip_->hide();
    }
    switch_->setOn(plan.switchOn, plan.switchKnown);
    switch_->setEnabled(plan.switchEnabled);
    setPlainHelp(switch_, qs(plan.switchHelp));
    dot_->setColor(statusInkColor(plan.statusInk));
    setTextAndHelp(status_, qs(plan.statusText));
    // The cap menu and its dot are children of this row, so without a day line they stay out of
    // sight even when plan.capMenu is true.
    dayRow_->setVisible(plan.dayLine.has_value());
    if (plan.dayLine) day_->setText(qs(*plan.dayLine));
    // The dot separates the day line from the menu, so it needs both the plan's consent and a menu
    // to stand before.
    capDot_->setVisible(plan.capMenu && capMenu_);
    if (capMenu_) {
        // A CapMenu gets its plan here, made from the model's current report rather than from the
        // header plan. Any other widget given through setCapMenu is just shown or hidden and has
        // to fill itself.
        if (auto* cap = qobject_cast<CapMenu*>(capMenu_); cap && plan.capMenu)
            cap->apply(CapMenuPlan::make(BotSettings::dailyCap(), model_.report()));
        capMenu_->setVisible(plan.capMenu);
    }
    week_->setVisible(plan.weekLine.has_value());
    if (plan.weekLine) {
        week_->setText(qs(*plan.weekLine));
        setAccessibleNameOf(week_, week_->text());
    }
    error_->setVisible(plan.errorLine.has_value());
    if (plan.errorLine) setTextAndHelp(error_, qs(*plan.errorLine));
    // Each file its own block of up to three lines, as the error line above
    // has: one long name (a log's path from the agent) leaves the others
    // their room.
    const std::size_t count = plan.readErrorLines.size();
    // Existing blocks are reused by position. Going from three lines to one deletes the last two
    // and gives the first its new text below; deleting a block also takes it out of the layout.
    while (readErrorLines_.size() > count) {
        delete readErrorLines_.back();
        readErrorLines_.pop_back();
    }
    while (readErrorLines_.size() < count) {
        auto* line = wrapping({}, 12, Theme::badInk(), 3, readErrors_);
        readErrorsLayout_->addWidget(line);
        readErrorLines_.push_back(line);
    }
    for (std::size_t at = 0; at < count; ++at) setTextAndHelp(readErrorLines_[at], qs(plan.readErrorLines[at]));
    readErrors_->setVisible(count > 0);
}

// ---- PendingStopSection ----

PendingStopSection::PendingStopSection(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setControlSize(this, ControlSize::small);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 12, 0, 0);
    auto* tile = new Tile(Tone::hold, this);
    outer->addWidget(tile);
    tile->contentLayout()->setSpacing(8);
    auto* labelRow = new QHBoxLayout;
    labelRow->setSpacing(6);
    labelRow->addWidget(new SymbolImage(QStringLiteral("stop.circle"), 13, Theme::holdInk(), tile), 0, Qt::AlignTop);
    label_ = wrapping({}, 13, Theme::holdInk(), 0, tile, QFont::DemiBold);
    labelRow->addWidget(label_, 1);
    tile->contentLayout()->addLayout(labelRow);
    // Both buttons share one parent, so that apply can enable or disable them with a single call.
    buttons_ = new QWidget(tile);
    auto* row = new QHBoxLayout(buttons_);
    row->setContentsMargins(22, 0, 0, 0);
    row->setSpacing(8);
    stop_ = new ThemeButton({}, ThemeButton::Kind::secondary, true, false, buttons_);
    keep_ = new ThemeButton({}, ThemeButton::Kind::secondary, true, false, buttons_);
    row->addWidget(stop_);
    row->addWidget(keep_);
    row->addStretch(1);
    tile->contentLayout()->addWidget(buttons_);
    connect(stop_, &QAbstractButton::clicked, this, [this] { model_.stopPendingNow(); });
    // Keeping the bot on makes the same call as turning on the header's switch.
    connect(keep_, &QAbstractButton::clicked, this, [this] { model_.switchBot(true); });
}

// Refills label and buttons from the plan. The accessible names are set after the texts, as they
// are read back from the widgets.
void PendingStopSection::apply(const PendingStopPlan& plan) {
    label_->setText(qs(plan.label));
    setAccessibleNameOf(label_, label_->text());
    stop_->setText(qs(plan.stopTitle));
    setAccessibleNameOf(stop_, stop_->text());
    setPlainHelp(stop_, qs(plan.stopHelp));
    keep_->setText(qs(plan.keepTitle));
    setAccessibleNameOf(keep_, keep_->text());
    buttons_->setEnabled(plan.enabled);
}

// ---- UpdateRequiredSection ----

UpdateRequiredSection::UpdateRequiredSection(QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(10);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    icon_ = new SymbolImage(QStringLiteral("arrow.down.circle.fill"), 22, Theme::warn(), this);
    // Wider than the symbol's own 26 px hint, so the symbol stands centred with 3 px on either
    // side.
    icon_->setFixedSize(32, 26);
    top->addWidget(icon_, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = wrapping({}, 14, Theme::ink(), 0, this, QFont::DemiBold);
    text_ = wrapping({}, 12.5, Theme::ink2(), 0, this);
    texts->addWidget(title_);
    texts->addWidget(text_);
    top->addLayout(texts, 1);
    stack->addLayout(top);
    message_ = new SelectableText({}, this);
    message_->setFont(kitFont(13));
    message_->setInk(Theme::ink());
    message_->hide();
    stack->addWidget(message_);
    updateRow_ = new QHBoxLayout;
    updateRow_->setSpacing(8);
    // The stretch stays last and keeps the row left-aligned; setUpdateNowButton therefore inserts
    // at index 0 instead of appending.
    updateRow_->addStretch(1);
    stack->addLayout(updateRow_);
    note_ = wrapping(QString::fromUtf8(UpdateRequiredPlan::reviewsFinish), 11.5, Theme::ink3(), 0, this);
    note_->hide();
    stack->addWidget(note_);
    postponed_ = new QVBoxLayout;
    postponed_->setContentsMargins(0, 0, 0, 0);
    stack->addLayout(postponed_);
}

// Null is ignored. A second button would go in front of the first, not take its place.
void UpdateRequiredSection::setUpdateNowButton(QWidget* button) {
    if (button) updateRow_->insertWidget(0, button);
}

void UpdateRequiredSection::setPostponedUpdateNote(QWidget* note) {
    if (!note) return;
    note->setFont(kitFont(11.5));
    postponed_->addWidget(note);
}

void UpdateRequiredSection::apply(const UpdateRequiredPlan& plan) {
    icon_->setSymbol(qs(plan.symbol));
    title_->setText(qs(plan.title));
    setAccessibleNameOf(title_, title_->text());
    text_->setText(qs(plan.text));
    setAccessibleNameOf(text_, text_->text());
    message_->setVisible(plan.message.has_value());
    // Set just when the text differs, so applying the same plan again does not reset a message the
    // user may be selecting from. Without a message the old text stays in the hidden block.
    if (plan.message && message_->text() != qs(*plan.message)) message_->setText(qs(*plan.message));
    note_->setVisible(plan.reviewsFinishNote);
}

// ---- Buttons ----

QuitButton::QuitButton(AppModel& model, WindowHost& host, QWidget* parent)
    : ThemeButton(QString::fromUtf8(FooterTexts::quit), Kind::secondary, true, false, parent) {
    setAccessibleNameOf(this, text());
    setPlainHelp(this, QString::fromUtf8(FooterTexts::quitHelp));
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    shortcut->setContext(Qt::WindowShortcut);
    // The shortcut goes through click(), so the keyboard and the pointer take the same path and a
    // disabled button ignores both.
    connect(shortcut, &QShortcut::activated, this, &QAbstractButton::click);
    // The model is watched through a QPointer and may go before the button. The host is captured
    // by reference and has to outlive it.
    QPointer<AppModel> owner(&model);
    connect(this, &QAbstractButton::clicked, this, [owner, &host] {
        // The host is asked first. If requestQuit() returns true, nothing more happens here;
        // otherwise the model decides, and any reply but terminateNow leaves the application
        // running.
        if (!owner || host.requestQuit()) return;
        // Later: the model quits through the shell once the reviews are done.
        if (owner->terminateReply() == AppModel::TerminateReply::terminateNow) QCoreApplication::quit();
    });
}

SettingsButton::SettingsButton(WindowHost& host, QWidget* parent)
    : ThemeButton(QString::fromUtf8(FooterTexts::settings), Kind::secondary, true, false, parent) {
    setAccessibleNameOf(this, text());
    // The host is held by reference and must live as long as the button can be clicked.
    connect(this, &QAbstractButton::clicked, this, [&host] { host.showSettings(); });
}

UpdateRequiredFooter::UpdateRequiredFooter(AppModel& model, WindowHost& host, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new SettingsButton(host, this));
    auto* log = new ThemeButton(QString::fromUtf8(FooterTexts::openLog), ThemeButton::Kind::secondary, true, false, this);
    setAccessibleNameOf(log, log->text());
    // The model is the context object of the connection, so Qt drops the connection when the model
    // is destroyed and the captured reference is not used after that.
    connect(log, &QAbstractButton::clicked, &model, [&model] { model.openLog(); });
    row->addWidget(log);
    row->addStretch(1);
    row->addWidget(new QuitButton(model, host, this));
}

} // namespace tessaline
