/*
 * Provides the frame and the rows that settings pages are put together from: a centred column of
 * cards with an optional header and bottom bar, switches, steppers, path texts and the save bar.
 * Setters show a value without signalling, while a user's click, step or key press changes the
 * state first and then emits, so a page can write settings back from its change handler without a
 * loop. Widgets painted here resolve theme colours at each paint. SaveBar ties the draft to
 * SaveRow: buttons call the draft, and the draft's changes come back through sync as one State.
 */
#include "views/settings/page_controls.h"

#include <QTextCharFormat>
#include <QTextCursor>

#include "model/app_model.h"
#include "model/settings/model_controls.h"
#include "model/settings/settings_draft.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/tile.h"

#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tessaline {

namespace {

// A widget that holds the centred column: at most columnWidth wide plus the
// padding on either side.
QWidget* pageColumn(QWidget* parent, QVBoxLayout*& inner, int top, int bottom) {
    // inner is handed back for the caller to fill. The maximum width counts the 16 of padding on
    // both sides, hence the 32, so the content itself gets at most columnWidth.
    auto* row = new QWidget(parent);
    auto* centre = new QHBoxLayout(row);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(0);
    auto* column = new QWidget(row);
    column->setMaximumWidth(CardsPage::columnWidth + 32);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    inner = new QVBoxLayout(column);
    inner->setContentsMargins(16, top, 16, bottom);
    inner->setSpacing(16);
    centre->addStretch(0);
    // The column has the only stretch factor, so it takes the full width until it reaches its
    // maximum; what is left over is then shared by the two outer stretches, which centres it.
    centre->addWidget(column, 1);
    centre->addStretch(0);
    return row;
}

} // namespace

// ---- CardsPage and BottomBar ----

CardsPage::CardsPage(bool scrolls, QWidget* header, QWidget* bar, QWidget* parent) : QWidget(parent) {
    // From top to bottom: header with its line, the cards, the bar. The cards' area alone has a
    // stretch factor, so the bar stays at the bottom edge and does not scroll with the cards.
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    if (header) {
        QVBoxLayout* inner = nullptr;
        auto* holder = pageColumn(this, inner, 12, 12);
        inner->addWidget(header);
        stack->addWidget(holder);
        // The line widget merely holds the place. paintEvent looks it up by this object name and
        // paints its rectangle, so the name must be the same in both.
        auto* line = new QWidget(this);
        line->setFixedHeight(1);
        line->setObjectName(QStringLiteral("headerLine"));
        stack->addWidget(line);
    }
    QVBoxLayout* inner = nullptr;
    if (scrolls) {
        scroll_ = new QScrollArea(this);
        // Tab goes to what the page holds (the page follows it), not to the page.
        scroll_->setFocusPolicy(Qt::NoFocus);
        scroll_->setFrameShape(QFrame::NoFrame);
        // The content follows the viewport's width, so the column can centre itself there and the
        // page scrolls vertically only.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll_->viewport()->setAutoFillBackground(false);
        auto* content = new QWidget;
        content->setAutoFillBackground(false);
        auto* contentLayout = new QVBoxLayout(content);
        contentLayout->setContentsMargins(0, 0, 0, 0);
        contentLayout->addWidget(pageColumn(content, inner, 16, 16));
        // Keeps the cards at the top when they are shorter than the viewport.
        contentLayout->addStretch(1);
        scroll_->setWidget(content);
        content->setAutoFillBackground(false); // setWidget turned it on; the page paints the ground
        stack->addWidget(scroll_, 1);
    } else {
        auto* column = pageColumn(this, inner, 16, 16);
        stack->addWidget(column, 1);
    }
    cards_ = inner;
    if (bar) stack->addWidget(bar);
}

// Gives the tab its layout, so the tab must not have one yet: a widget takes only one. Page and
// layout belong to the tab.
CardsPage* CardsPage::filling(QWidget* tab, QWidget* bar) {
    auto* page = new CardsPage(true, nullptr, bar, tab);
    auto* outer = new QVBoxLayout(tab);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    return page;
}

void CardsPage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    painter.fillRect(rect(), Theme::background().resolve(appearance));
    // Just direct children are searched, so that the line of a page nested further down is not
    // taken for this one's. Without a header there is no line to find.
    if (auto* line = findChild<QWidget*>(QStringLiteral("headerLine"), Qt::FindDirectChildrenOnly))
        painter.fillRect(line->geometry(), Theme::line().resolve(appearance));
}

BottomBar::BottomBar(QWidget* parent) : QWidget(parent) {
    content_ = new QVBoxLayout(this);
    // The extra 1 at the top is the height of the line that paintEvent draws there; without it the
    // content would sit 11 below the line instead of 12.
    content_->setContentsMargins(16, 12 + 1, 16, 12);
    content_->setSpacing(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void BottomBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    painter.fillRect(rect(), Theme::panel().resolve(appearance));
    painter.fillRect(QRect(0, 0, width(), 1), Theme::line().resolve(appearance));
}

Hints* pageHints(const QString& text, QWidget* parent) {
    return new Hints(text, Theme::ink3(), Hints::Placement::page, parent);
}

// ---- SwitchToggle and SwitchRow ----

SwitchToggle::SwitchToggle(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleNameOf(this, title);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Shows a state without telling anyone: the blocker mutes toggled, and clicked is not sent by
// setChecked. Listeners that want the user's choice connect to clicked.
void SwitchToggle::setOn(bool on) {
    if (isChecked() == on) return;
    const QSignalBlocker quiet(this);
    setChecked(on);
    update();
}

QSize SwitchToggle::sizeHint() const { return QSize(int(Theme::switchColumn()) - 4, 20); }

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Appearance appearance = currentAppearance();
    painter.setOpacity(dimmedOpacity(isEnabled()));
    // At the hinted height of 20 the track is 18 high with a radius of 9. The knob is then 14
    // across and keeps 2 from the track's edge: switched off, it starts at x = 1 + 2 = 3.
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    const double radius = track.height() / 2;
    const QColor fill = isChecked() ? Theme::brand().resolve(appearance) : Theme::lineStrong().resolve(appearance);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    const QRectF knobRect(x, track.top() + 2, knob, knob);
    // The faint shadow lies 0.6 lower and is drawn before the white knob, which covers all but its
    // lower rim.
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(knobRect.translated(0, 0.6));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knobRect);
    if (hasFocus()) {
        QPen ring(Theme::brand().opacity(0.5).resolve(appearance), 2);
        painter.setPen(ring);
        // Without clearing the brush the ring's rectangle would be filled white, over track and
        // knob.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius + 1, radius + 1);
    }
}

SwitchRow::SwitchRow(const QString& title, const std::optional<QString>& hint, QWidget* parent)
    : LabeledCardRow(title, false, new SwitchToggle(title),  nullptr,
                     hint ? new Hints(*hint, Theme::ink3(), Hints::Placement::footer) : nullptr, parent) {
    // The cast relies on the control handed to the base class just above being a SwitchToggle;
    // change the two together.
    toggle_ = static_cast<SwitchToggle*>(labeledRow()->control());
}

// ---- Stepper and StepperRow ----

namespace {

class StepButton : public ThemeButton {
public:
    StepButton(const QString& text, const QString& name, QWidget* parent)
        : ThemeButton(text, Kind::secondary, true, false, parent) {
        setAccessibleNameOf(this, name);
        setFocusPolicy(Qt::StrongFocus);
        // Holding the button keeps sending clicked, and so keeps stepping, until updateButtons
        // disables it at the end of the range.
        setAutoRepeat(true);
    }
    // The width is fixed so that minus and plus come out equally wide; the height stays that of
    // the other theme buttons.
    QSize sizeHint() const override { return QSize(24, ThemeButton::sizeHint().height()); }
    QSize minimumSizeHint() const override { return sizeHint(); }
};

} // namespace

Stepper::Stepper(const QString& title, double lower, double upper, double step, QWidget* parent)
    : QWidget(parent), lower_(lower), upper_(upper), step_(step) {
    setAccessibleNameOf(this, title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    down_ = new StepButton(QStringLiteral("−"), QStringLiteral("Méně: ") + title, this);
    up_ = new StepButton(QStringLiteral("+"), QStringLiteral("Více: ") + title, this);
    row->addWidget(down_);
    row->addWidget(up_);
    connect(down_, &QAbstractButton::clicked, this, [this] { press(false); });
    connect(up_, &QAbstractButton::clicked, this, [this] { press(true); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    updateButtons();
}

// Empty when there is no step to take in that direction. press and updateButtons both ask here, so
// a button is enabled exactly when pressing it would change something.
std::optional<double> Stepper::next(double value, double lower, double upper, double step, bool up) {
    return steppedValue(value, lower, upper, step, up);
}

// Sends no signal and takes the value as it is, without fitting it to the range or the step.
void Stepper::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    updateButtons();
}

// The new value is stored before stepped goes out. A listener that answers by calling setValue
// with the same value, as a page syncing from its draft does, meets the early return there.
void Stepper::press(bool up) {
    const auto next = Stepper::next(value_, lower_, upper_, step_, up);
    if (!next) return;
    value_ = *next;
    updateButtons();
    emit stepped(value_);
}

void Stepper::updateButtons() {
    down_->setEnabled(next(value_, lower_, upper_, step_, false).has_value());
    up_->setEnabled(next(value_, lower_, upper_, step_, true).has_value());
}

// Up and plus raise, down and minus lower. The key is consumed even at the end of the range, where
// press does nothing, so it does not go on to the parent widget.
void Stepper::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Plus) {
        press(true);
        return;
    }
    if (event->key() == Qt::Key_Down || event->key() == Qt::Key_Minus) {
        press(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

StepperRow::StepperRow(const QString& title, double lower, double upper, double step, bool inSwitchColumn,
                       QWidget* parent)
    : LabeledCardRow(title, inSwitchColumn, new Stepper(title, lower, upper, step), nullptr, nullptr, parent) {
    // The stepper was created in the base class's arguments, before this object's members existed,
    // so it is fetched from the children afterwards.
    stepper_ = findChild<Stepper*>();
}

// A title may carry the current value and change with each step, as the time-out rows' titles do.
// The accessible names of the text and the stepper have to follow it.
void StepperRow::setTitle(const QString& title) {
    if (labeledRow()->titleBlock()->text() == title) return;
    labeledRow()->titleBlock()->setText(title);
    setAccessibleNameOf(labeledRow()->titleBlock(), title);
    setAccessibleNameOf(stepper_, title);
}

QString StepperRow::title() const { return labeledRow()->titleBlock()->text(); }

// ---- OptionalValueRow ----

OptionalValueRow::OptionalValueRow(const QString& title, double fallback, double lower, double upper, double step,
                                   Display display, const std::optional<QString>& hint, QWidget* parent)
    : LabeledCardRow(title, true, new QWidget, new SwitchToggle(title),
                     hint ? new Hints(*hint, Theme::ink3(), Hints::Placement::footer) : nullptr, parent),
      fallback_(fallback), display_(std::move(display)) {
    // The control handed to the base class is an empty holder, and the toggle goes into the switch
    // column. Both were made in the base class's arguments and are looked up again here.
    toggle_ = findChild<SwitchToggle*>();
    // Finds the holder as the first item of the layout around the switch column. This depends on
    // how the labelled row arranges its parts: if the control is no longer first there, this line
    // must change too.
    QWidget* holder = switchColumnWidget()->parentWidget()->layout()->itemAt(0)->widget();
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    off_ = new Caption(QStringLiteral("bez stropu"), 13, Theme::ink3(), FontDesign::regular, holder);
    off_->setWrapping(false);
    shown_ = new Caption(QString(), 13, Theme::ink2(), FontDesign::regular, holder);
    shown_->setWrapping(false);
    stepper_ = new Stepper(title, lower, upper, step, holder);
    row->addWidget(off_);
    row->addWidget(shown_);
    row->addWidget(stepper_);
    // The button has already flipped itself when clicked arrives. switched turns the new state and
    // the fallback into the value, the row shows it, and only then is edited sent.
    connect(toggle_, &QAbstractButton::clicked, this, [this](bool on) {
        setValue(switched(on, fallback_));
        emit edited(value_);
    });
    // The stepper already holds the new value, so value_ and the caption are all that needs
    // updating.
    connect(stepper_, &Stepper::stepped, this, [this](double value) {
        value_ = value;
        shown_->setText(display_(value));
        emit edited(value_);
    });
    value_ = 0; // differs from none, so that setValue shows the off state
    setValue(std::nullopt);
}

void OptionalValueRow::setValue(std::optional<double> value) {
    // Equal values are not enough to stop: the toggle must also agree. If value_ is empty and the
    // toggle was just clicked on, setting an empty value again still has to switch it back off.
    if (value == value_ && value_.has_value() == toggle_->isChecked()) return;
    value_ = value;
    // setOn is silent, so showing a value does not run the clicked handler and send edited.
    toggle_->setOn(value.has_value());
    off_->setVisible(!value);
    shown_->setVisible(value.has_value());
    stepper_->setVisible(value.has_value());
    if (value) {
        shown_->setText(display_(*value));
        stepper_->setValue(*value);
    }
}

QString OptionalValueRow::shownText() const { return value_ ? shown_->text() : off_->text(); }

// ---- Paths ----

PathText::PathText(const QString& text, QWidget* parent) : TextBlock(text, parent) {
    setTextFont(kitFont(11, QFont::Normal, FontDesign::monospaced));
    setInk(Theme::ink3());
    setWrapping(false);
    setElideMode(Qt::ElideMiddle);
    setPlainHelp(this, text);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

PathsHint::PathsHint(const std::vector<QString>& pieces, const std::vector<int>& pathsAt, QWidget* parent)
    : SelectableText(QString(), parent) {
    setFont(kitFont(11));
    setInk(Theme::ink3());
    setPieces(pieces, pathsAt);
}

// pathsAt holds indices into pieces. With the pieces "in ", "/a/b", " now" and pathsAt {1}, the
// middle one is isolated and set in the monospaced font, the others go in as they are.
void PathsHint::setPieces(const std::vector<QString>& pieces, const std::vector<int>& pathsAt) {
    QString plain;
    for (const QString& piece : pieces) plain += piece;
    // The second condition lets the first call through: plain_ starts out empty, so empty pieces
    // would otherwise count as already shown.
    if (plain == plain_ && !text().isEmpty()) return;
    plain_ = plain;
    // Built character by character: the paths are outside text, never markup,
    // and each is isolated so that its direction cannot reorder what follows.
    clear();
    // Both formats are given explicitly. Text inserted without one would take over the format at
    // the cursor, and what follows a path would be monospaced as well.
    QTextCharFormat normal;
    QTextCharFormat path;
    path.setFontFamilies({kitFont(11, QFont::Normal, FontDesign::monospaced).family()});
    QTextCursor cursor(document());
    for (int index = 0; index < int(pieces.size()); ++index) {
        if (std::find(pathsAt.begin(), pathsAt.end(), index) != pathsAt.end())
            cursor.insertText(isolated(pieces[index]), path);
        else
            cursor.insertText(pieces[index], normal);
    }
    updateGeometry();
    // The accessible name is the joined pieces, without what isolated does to the paths for
    // display.
    setAccessibleNameOf(this, plain);
}

PathNote::PathNote(const QString& prefix, const QString& path, QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setNote(prefix, path);
}

// Size and painting both derive from the two strings, so a change needs a new layout as well as a
// repaint; equal strings need neither.
void PathNote::setNote(const QString& prefix, const QString& path) {
    if (prefix == prefix_ && path == path_) return;
    prefix_ = prefix;
    path_ = path;
    setAccessibleNameOf(this, prefix + path);
    setPlainHelp(this, prefix + path);
    updateGeometry();
    update();
}

// The path gets what the prefix leaves: in a width of 200 with a prefix 60 wide, that is 140. If
// the prefix alone is wider than the widget, the room is 0, not negative.
QString PathNote::shownPath() const {
    const QFontMetricsF regular(kitFont(11));
    const QFontMetricsF mono(kitFont(11, QFont::Normal, FontDesign::monospaced));
    const double room = std::max(0.0, width() - regular.horizontalAdvance(prefix_));
    return mono.elidedText(path_, Qt::ElideMiddle, room);
}

QSize PathNote::sizeHint() const {
    const QFontMetricsF regular(kitFont(11));
    const QFontMetricsF mono(kitFont(11, QFont::Normal, FontDesign::monospaced));
    // The line, and the fonts' room below it for what they draw past the
    // descent (an underscore, a mark below).
    const int room = std::max(inkRoomBelow(kitFont(11)), inkRoomBelow(kitFont(11, QFont::Normal, FontDesign::monospaced)));
    // Rounded up because the advances are fractional: 60.3 + 140.4 gives 201. At 200 the path
    // would be shortened although the layout granted the full hint.
    return QSize(int(std::ceil(regular.horizontalAdvance(prefix_) + mono.horizontalAdvance(path_))),
                 lineBoxHeight() + room);
}

// The taller of the two fonts decides, so prefix and path can be centred in the same box.
int PathNote::lineBoxHeight() const {
    const QFontMetricsF regular(kitFont(11));
    const QFontMetricsF mono(kitFont(11, QFont::Normal, FontDesign::monospaced));
    return int(std::ceil(std::max(regular.height(), mono.height())));
}

// The line can shrink to any width, since both of its parts are shortened when painted; the height
// is never given up.
QSize PathNote::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

// The prefix comes first and is cut at its right end if it does not fit; the path starts where the
// prefix, as drawn, ends. Both are centred in the line box and not in the widget's full height, so
// the room sizeHint adds stays below the text.
void PathNote::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Theme::ink3().resolve(currentAppearance()));
    const QFont regular = kitFont(11);
    const QFont mono = kitFont(11, QFont::Normal, FontDesign::monospaced);
    const QFontMetricsF metrics(regular);
    const QString prefix = QFontMetricsF(regular).elidedText(prefix_, Qt::ElideRight, width());
    painter.setFont(regular);
    const int box = lineBoxHeight();
    drawTextLine(painter, QRectF(0, 0, width(), box), Qt::AlignLeft | Qt::AlignVCenter, prefix);
    const double x = metrics.horizontalAdvance(prefix);
    painter.setFont(mono);
    drawTextLine(painter, QRectF(x, 0, std::max(0.0, width() - x), box), Qt::AlignLeft | Qt::AlignVCenter,
                 shownPath());
}

// ---- ProblemsBox, SaveRow and SaveBar ----

ProblemsBox::ProblemsBox(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* tile = new Tile(Tone::bad, this);
    outer->addWidget(tile);
    lines_ = new QVBoxLayout;
    lines_->setContentsMargins(0, 0, 0, 0);
    lines_->setSpacing(2);
    tile->contentLayout()->addLayout(lines_);
    auto* title = new TextBlock(QString::fromUtf8(heading), tile);
    title->setTextFont(kitFont(11.5, QFont::DemiBold));
    title->setInk(Theme::badInk());
    // The heading stays item 0 of lines_ for good. setProblems counts on that: it clears from item
    // 1 onwards.
    lines_->addWidget(title);
    setProblems({});
}

void ProblemsBox::setProblems(const std::vector<std::string>& problems) {
    // A full box has the heading and one line per problem, so 3 problems make 4 items. With the
    // same problems and the right count, the lines, and any text selected in them, are left alone.
    if (problems == problems_ && lines_->count() == int(problems.size()) + 1) return;
    problems_ = problems;
    // Taking item 1 moves the next one up, so the index stays the same until the heading alone is
    // left. takeAt hands over the item, and deleting that does not delete its widget, so both are
    // deleted.
    while (lines_->count() > 1) {
        auto* item = lines_->takeAt(1);
        delete item->widget();
        delete item;
    }
    for (const auto& problem : problems) {
        auto* line = new SelectableText(QString::fromStdString(problem));
        line->setFont(kitFont(11));
        line->setInk(Theme::badInk());
        lines_->addWidget(line);
    }
}

QStringList ProblemsBox::lines() const {
    QStringList found;
    for (const auto& problem : problems_) found << QString::fromStdString(problem);
    return found;
}

// Problems and notice start hidden and saving starts disabled; the first setState decides what the
// row shows. With defaultAction, Return and the keypad's Enter save as well.
SaveRow::SaveRow(const QString& configPath, bool defaultAction, QWidget* parent)
    : QWidget(parent), defaultAction_(defaultAction) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(8);
    problems_ = new ProblemsBox(this);
    problems_->hide();
    stack->addWidget(problems_);
    notice_ = new QWidget(this);
    noticeLayout_ = new QVBoxLayout(notice_);
    noticeLayout_->setContentsMargins(0, 0, 0, 0);
    notice_->hide();
    stack->addWidget(notice_);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    path_ = new PathText(configPath, this);
    row->addWidget(path_, 1);
    row->addSpacing(8);
    saved_ = new Chip(QStringLiteral("Uloženo"), Tone::good, true);
    saved_->hide();
    row->addWidget(saved_, 0, Qt::AlignVCenter);
    reload_ = new ThemeButton(QStringLiteral("Načíst znovu"), ThemeButton::Kind::secondary);
    reload_->setAccessibleName(QStringLiteral("Načíst znovu"));
    row->addWidget(reload_, 0, Qt::AlignVCenter);
    save_ = new ThemeButton(QStringLiteral("Uložit"), ThemeButton::Kind::primary);
    save_->setAccessibleName(QStringLiteral("Uložit"));
    save_->setEnabled(false);
    row->addWidget(save_, 0, Qt::AlignVCenter);
    stack->addLayout(row);
    connect(reload_, &QAbstractButton::clicked, this, &SaveRow::reloadClicked);
    connect(save_, &QAbstractButton::clicked, this, &SaveRow::saveClicked);
    if (defaultAction_) {
        for (auto key : {Qt::Key_Return, Qt::Key_Enter}) {
            auto* shortcut = new QShortcut(QKeySequence(key), this);
            // Window context makes the keys work wherever the focus is in the window, not just
            // inside this row.
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this] {
                // The shortcut does not pass through the button, so it has to check for itself
                // that the row is on screen and saving is possible.
                if (isVisible() && save_->isEnabled()) emit saveClicked();
            });
        }
    }
}

void SaveRow::setConfigPath(const QString& path) {
    if (path_->text() == path) return;
    path_->setText(path);
    // PathText sets its help text only when constructed, so a new path needs it renewed here.
    setPlainHelp(path_, path);
}

// Shows the complete state and may be called as often as you like: parts that did not change keep
// their widgets.
void SaveRow::setState(const State& state) {
    problems_->setProblems(state.problems);
    problems_->setVisible(!state.problems.empty());
    if (state.notice != shownNotice_) {
        shownNotice_ = state.notice;
        // takeAt returns null once the layout is empty, which ends the loop.
        while (auto* item = noticeLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        if (state.notice) noticeLayout_->addWidget(new ResultHint(QString::fromStdString(*state.notice), true));
    }
    notice_->setVisible(state.notice.has_value());
    saved_->setVisible(state.saved);
    const QString title = state.saving ? QStringLiteral("Ukládám…") : QStringLiteral("Uložit");
    if (save_->text() != title) {
        save_->setText(title);
        // The two titles differ in width, so the layout must measure the button again.
        save_->updateGeometry();
    }
    // Whether the button can be pressed depends on canSave alone; saving changes just its title,
    // so a caller that wants it disabled meanwhile must say so in canSave.
    save_->setEnabled(state.canSave);
}

SaveBar::SaveBar(AppModel& model, SettingsDraft& draft, QWidget* parent)
    : BottomBar(parent), model_(model), draft_(draft) {
    row_ = new SaveRow(QString::fromStdString(model.environment().paths.configFile()), true, this);
    contentLayout()->addWidget(row_);
    // Both buttons only start something in the draft. What comes of it returns through changed and
    // sync, not from these calls.
    connect(row_, &SaveRow::reloadClicked, this, [this] { draft_.load(true); });
    connect(row_, &SaveRow::saveClicked, this, [this] { draft_.save(); });
    connect(&draft_, &SettingsDraft::changed, this, &SaveBar::sync);
    connect(&model_, &AppModel::environmentChanged, this, &SaveBar::sync);
    sync();
}

void SaveBar::sync() {
    row_->setConfigPath(QString::fromStdString(model_.environment().paths.configFile()));
    // State is filled by position: problems, notice, saved, saving, canSave. The last three are
    // all flags, so swapping two of them would still compile. The bar has no notice to show and
    // passes none.
    row_->setState({draft_.problems(), std::nullopt, draft_.saved(), draft_.saving(), draft_.canSave()});
}

} // namespace tessaline

// The meta-object code of the header's classes.
#include "moc_page_controls.cpp"
