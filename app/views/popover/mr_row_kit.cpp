/*
 * Builds, measures and paints the parts a merge-request row is put together from. A link fills the
 * row's tile and turns clicks and keys into one of two model calls, depending on the modifiers
 * held. Inside it a lines layout stacks the header and the lines below, indenting the later ones
 * to where the header's number starts. The detail line shows the project as a chip or plain name,
 * and the author line breaks, elides and colours its own text. Setters mostly return early on an
 * unchanged value, so a row can be refreshed in place; a change that alters a size has to drop the
 * cached measures or invalidate the layout.
 */
#include "views/popover/mr_row_kit.h"

#include "core/labels.h"
#include "model/app_model.h"
#include "views/kit/accessibility.h"
#include "views/kit/chips.h"
#include "views/kit/fonts.h"
#include "views/kit/outside_text.h"
#include "views/kit/surface.h"
#include "views/kit/symbols.h"
#include "views/kit/tile.h"

#include <QAccessible>
#include <QBoxLayout>
#include <QEnterEvent>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tessaline {

// ---- MRLink ----

MRLink::MRLink(AppModel& model, std::int64_t iid, std::optional<std::string> project, const QString& help,
               QWidget* parent)
    : QAbstractButton(parent), model_(model), iid_(iid), project_(std::move(project)) {
    // The margins keep the content clear of the hover fill's edge: the link's rect is larger than
    // its content by the outset, and mrRowTile() takes the same outset off the tile's own margins.
    content_ = new QVBoxLayout(this);
    content_->setContentsMargins(hoverOutset());
    content_->setSpacing(2);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAttribute(Qt::WA_Hover);
    setAccessibleNameOf(this, QString::fromStdString(Labels::mr(iid_)));
    setHelp(help);
    // setHelp() returns early when the help is empty, as help_ starts out empty, so the
    // description is set here for that case too.
    describe();
    connect(this, &QAbstractButton::clicked, this, &MRLink::open);
}

// Points an existing row at another merge request. open() reads iid_ and project_ at the time of
// the click, so nothing needs reconnecting; only the accessible name has to follow.
void MRLink::setTarget(std::int64_t iid, std::optional<std::string> project) {
    iid_ = iid;
    project_ = std::move(project);
    setAccessibleNameOf(this, QString::fromStdString(Labels::mr(iid_)));
}

void MRLink::setHelp(const QString& help) {
    if (help == help_) return;
    help_ = help;
    setPlainHelp(this, help);
    describe();
}

void MRLink::setReadLines(const QStringList& lines) {
    if (lines == readLines_) return;
    readLines_ = lines;
    describe();
}

// Read when the row takes the focus: the row's own lines, then the lines of
// its help (the title, "Klik: …"), each a sentence.
void MRLink::describe() {
    setAccessibleDescriptionOf(this, joinedForReading(readLines_ + outsideLines(help_).split(u'\n')));
}

// Control alone decides, whatever other modifiers are held with it; on macOS Qt reports the
// Command key as this modifier.
MRLink::Opening MRLink::openingFor(Qt::KeyboardModifiers modifiers) {
    return modifiers.testFlag(Qt::ControlModifier) ? Opening::browser : Opening::detail;
}

// Reached through the clicked signal, so mouse, keyboard and programmatic clicks all end here. The
// event handlers below must have stored the modifiers before the signal goes out.
void MRLink::open() {
    const Opening opening = openingFor(clickModifiers_);
    // Used up before the model is called, so a click that comes without an input event opens the
    // detail.
    clickModifiers_ = {};
    if (opening == Opening::browser)
        model_.openMergeRequest(iid_, project_);
    else
        model_.openDetail(iid_, project_, true);
    emit opened(opening);
}

void MRLink::paintEvent(QPaintEvent*) {
    // Keyboard focus gets the same fill as hovering; without it a focused row would show no sign
    // of the focus here.
    if (!hovering_ && !hasFocus()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::fill().resolve(currentAppearance()));
    painter.drawPath(surfacePath(QRectF(rect()), 6));
}

void MRLink::enterEvent(QEnterEvent* event) {
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MRLink::leaveEvent(QEvent* event) {
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// The modifiers held at the moment of a click decide; they are kept only
// while that click runs, so a later click of another kind (an assistive
// technology pressing the button) never inherits them.
void MRLink::mouseReleaseEvent(QMouseEvent* event) {
    // The base class emits clicked from within its release handler, so the modifiers have to be in
    // place before it is called.
    clickModifiers_ = event->modifiers();
    QAbstractButton::mouseReleaseEvent(event);
    // Needed besides the reset in open(): a release outside the button emits no click, and the
    // modifiers would otherwise stay for the next one.
    clickModifiers_ = {};
}

void MRLink::keyPressEvent(QKeyEvent* event) {
    // Return and Enter click at once on the press, and the event does not go on to the base class.
    // Space is left to the base class, which clicks on its release.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        clickModifiers_ = event->modifiers();
        click();
        clickModifiers_ = {};
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MRLink::keyReleaseEvent(QKeyEvent* event) {
    // An auto-repeated release is not the real one and makes no click, so its modifiers are not
    // taken.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) clickModifiers_ = event->modifiers();
    QAbstractButton::keyReleaseEvent(event);
    clickModifiers_ = {};
}

// Puts the link in a neutral tile so that the content sits 10 px from the sides and 7 px from the
// top and bottom, while the hover fill reaches further out. With a left outset of 4, for example,
// the tile would give 6 and the link's own margin the other 4.
Tile* mrRowTile(MRLink* link, QWidget* parent) {
    auto* tile = new Tile(Tone::neutral, parent);
    const QMargins outset = MRLink::hoverOutset();
    tile->contentLayout()->setContentsMargins(10 - outset.left(), 7 - outset.top(), 10 - outset.right(),
                                              7 - outset.bottom());
    tile->contentLayout()->addWidget(link);
    return tile;
}

// ---- Texts ----

WhenText::WhenText(const QString& text, QWidget* parent) : Caption(text, 12, Theme::ink3(), FontDesign::regular, parent) {
    // A fixed size without wrapping or eliding keeps the text whole; on a narrow line the title
    // shrinks instead.
    setWrapping(false);
    setElideMode(Qt::ElideNone);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

MRNumber::MRNumber(std::int64_t iid, QWidget* parent) : TextBlock({}, parent), iid_(iid) {
    setTextFont(kitFont(13, QFont::DemiBold));
    setInk(Theme::ink());
    setWrapping(false);
    setElideMode(Qt::ElideNone);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setText(QString::fromStdString(Labels::mr(iid)));
}

void MRNumber::setIid(std::int64_t iid) {
    iid_ = iid;
    setText(QString::fromStdString(Labels::mr(iid)));
}

// ---- MRLines ----

MRLinesLayout::MRLinesLayout(int spacing, QWidget* parent) : QLayout(parent), lineSpacing_(spacing) {
    // The measuring and placing below work on the bare rect and never add margins, so these have
    // to stay zero.
    setContentsMargins(0, 0, 0, 0);
}

// A QLayout subclass owns its items and has to delete them itself. Deleting a widget's item leaves
// the widget alone; that belongs to its parent.
MRLinesLayout::~MRLinesLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void MRLinesLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

// Qt walks a layout by index until it gets null, so an index out of range must return null rather
// than fail.
QLayoutItem* MRLinesLayout::itemAt(int index) const {
    return index >= 0 && index < int(items_.size()) ? items_[std::size_t(index)] : nullptr;
}

// The item passes to the caller, who has to delete it; the destructor no longer sees it.
QLayoutItem* MRLinesLayout::takeAt(int index) {
    if (index < 0 || index >= int(items_.size())) return nullptr;
    QLayoutItem* item = items_[std::size_t(index)];
    items_.erase(items_.begin() + index);
    return item;
}

// Without a value the indent is again taken from the first line.
void MRLinesLayout::setFixedIndent(std::optional<int> indent) {
    if (indent == fixedIndent_) return;
    fixedIndent_ = indent;
    invalidate();
}

// A fixed indent wins over the first line's guide, and a negative one counts as 0. The guide is
// asked anew on each call, so markers that come or go move the lines at the next layout pass.
int MRLinesLayout::indent() const {
    if (items_.empty()) return 0;
    if (fixedIndent_) return std::max(0, *fixedIndent_);
    // An item that holds no widget gives null here, which the cast passes through, and the indent
    // is then 0.
    if (auto* guide = dynamic_cast<MRNumberGuide*>(items_.front()->widget())) return std::max(0, guide->mrNumberGuide());
    return 0;
}

int MRLinesLayout::lineHeight(QLayoutItem* item, int width) const {
    if (item->hasHeightForWidth()) return item->heightForWidth(std::max(0, width));
    return item->sizeHint().height();
}

// Hidden lines take neither height nor spacing: with a spacing of 2, two shown lines of 16 and a
// hidden one give 16 + 16 + 2 = 34. The subtraction is held at 0 for when nothing is shown.
QSize MRLinesLayout::sizeHint() const {
    const int in = indent();
    int width = 0, height = 0, shown = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isEmpty()) continue;
        const int own = i == 0 ? 0 : in;
        const QSize size = items_[i]->sizeHint();
        width = std::max(width, own + size.width());
        height += size.height();
        ++shown;
    }
    return {width, height + lineSpacing_ * std::max(0, shown - 1)};
}

QSize MRLinesLayout::minimumSize() const {
    int width = 0, height = 0, shown = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isEmpty()) continue;
        width = std::max(width, items_[i]->minimumSize().width());
        height += items_[i]->minimumSize().height();
        ++shown;
    }
    return {width, height + lineSpacing_ * std::max(0, shown - 1)};
}

// One wrapping line is enough to make the height of the whole stack depend on its width.
bool MRLinesLayout::hasHeightForWidth() const {
    return std::any_of(items_.begin(), items_.end(), [](QLayoutItem* item) { return item->hasHeightForWidth(); });
}

// Indented lines wrap in what the indent leaves: at a width of 380 and an indent of 40 they are
// measured at 340. Measuring them at the full width could give too little height for their text.
int MRLinesLayout::heightForWidth(int width) const {
    const int in = indent();
    int height = 0, shown = 0;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (items_[i]->isEmpty()) continue;
        const int own = i == 0 ? 0 : in;
        height += lineHeight(items_[i], std::max(0, width - own));
        ++shown;
    }
    return height + lineSpacing_ * std::max(0, shown - 1);
}

// Gives each shown line the height it needs at its width, top to bottom. Spare height stays empty
// below the last line instead of being shared out.
void MRLinesLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const int in = indent();
    int y = rect.y();
    bool first = true;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const int own = first ? 0 : in;
        const int width = std::max(0, rect.width() - own);
        const int height = lineHeight(item, width);
        item->setGeometry(QRect(rect.x() + own, y, width, height));
        y += height + lineSpacing_;
        first = false;
    }
}

MRLines::MRLines(int spacing, QWidget* parent) : QWidget(parent) {
    layout_ = new MRLinesLayout(spacing, this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// The first line added matters most: it stays unindented and is the one asked for the number's
// position.
void MRLines::addLine(QWidget* line) { layout_->addWidget(line); }

// ---- MRHeader ----

MRHeader::MRHeader(std::int64_t iid, const std::optional<QString>& title, QWidget* parent) : QWidget(parent) {
    // From left to right: markers, number, title, spacer, trailing content, and room for the
    // accessory buttons. The spacings of 8 here and between the markers are also written into
    // mrNumberGuide() and have to change together with it.
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(8);
    markers_ = new QHBoxLayout;
    markers_->setSpacing(8);
    row_->addLayout(markers_);
    number_ = new MRNumber(iid, this);
    row_->addWidget(number_, 0, Qt::AlignVCenter);
    title_ = new TextBlock({}, this);
    title_->setTextFont(kitFont(13));
    title_->setInk(Theme::ink());
    title_->setWrapping(false);
    title_->setElideMode(Qt::ElideRight);
    // The title gives way to everything else on the line.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    title_->setMinimumWidth(0);
    row_->addWidget(title_, 1);
    // With the title hidden, this spacer takes the spare width and so keeps the trailing content
    // at the right edge.
    row_->addItem(new QSpacerItem(4, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(8);
    row_->addLayout(trailing_);
    // An empty widget that only keeps space free in the layout; the buttons are placed over it by
    // hand. It is hidden at a count of 0 so that it does not cost the row's spacing either.
    accessoryRoom_ = new QWidget(this);
    accessoryRoom_->setFixedSize(0, 1);
    accessoryRoom_->hide();
    row_->addWidget(accessoryRoom_, 0, Qt::AlignVCenter);
    setTitle(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MRHeader::setIid(std::int64_t iid) { number_->setIid(iid); }

// A missing title hides the text block, while an empty one still counts as a title. The help gets
// the title as it came, since the line itself may be elided.
void MRHeader::setTitle(const std::optional<QString>& title) {
    title_->setText(title ? isolatedLine(*title) : QString());
    setPlainHelp(title_, title ? *title : QString());
    title_->setVisible(title.has_value());
}

// Can be called without any buttons, to keep the room free before they exist. The minimum height
// of 22 is the height of a button, so a low text line does not cut them.
void MRHeader::reserveAccessories(int count) {
    count = std::max(0, count);
    if (count == accessories_) return;
    accessories_ = count;
    accessoryRoom_->setFixedSize(accessoryWidth(count), 1);
    accessoryRoom_->setVisible(count > 0);
    setMinimumHeight(count > 0 ? 22 : 0);
    placeAccessories();
}

void MRHeader::setAccessoryButtons(const std::vector<QWidget*>& buttons) {
    // Takes over the buttons as children. An old one that is not in the new list is deleted if it
    // is still a child of this header; one that has moved to another parent is left alone.
    // deleteLater() lets a button be replaced from within its own click.
    for (QWidget* old : buttons_) {
        if (std::find(buttons.begin(), buttons.end(), old) == buttons.end() && old && old->parent() == this)
            old->deleteLater();
    }
    buttons_ = buttons;
    for (QWidget* button : buttons_) {
        button->setParent(this);
        // Changing a widget's parent hides it, so it has to be shown again.
        button->show();
    }
    reserveAccessories(int(buttons_.size()));
    // reserveAccessories() returns early when the count is unchanged, and new buttons in place of
    // as many old ones would then get no position.
    placeAccessories();
}

// The x at which the number starts, worked out from size hints so that it is right even before the
// header is laid out. Two shown markers 8 and 14 wide give 22, plus 8 between them and 8 before
// the number: 38. Without shown markers it is 0.
int MRHeader::mrNumberGuide() const {
    int x = 0;
    int shown = 0;
    for (int i = 0; i < markers_->count(); ++i) {
        QLayoutItem* item = markers_->itemAt(i);
        if (item->isEmpty()) continue;
        x += item->sizeHint().width();
        ++shown;
    }
    if (shown > 0) x += 8 * (shown - 1) + 8;
    return x;
}

void MRHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAccessories();
}

// Works from the right edge inwards, so the last button in the list is the rightmost. Each is 22
// wide with 2 px between: at a width of 300, two buttons start at 278 and 254.
void MRHeader::placeAccessories() {
    int right = width();
    for (auto it = buttons_.rbegin(); it != buttons_.rend(); ++it) {
        (*it)->setGeometry(right - 22, (height() - 22) / 2, 22, 22);
        (*it)->raise();
        right -= 24;
    }
}

// ---- MRDetail ----

MRDetail::MRDetail(AppModel& model, const std::optional<std::string>& project, QWidget* parent)
    : QWidget(parent), model_(model) {
    setFont(kitFont(12));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    chip_ = new Chip({}, Tone::brand, false, false, ChipSize::regular, this);
    chip_->hide();
    row->addWidget(chip_, 0, Qt::AlignTop);
    plainName_ = new TextBlock({}, this);
    plainName_->setTextFont(kitFont(12));
    plainName_->setInk(Theme::ink3());
    plainName_->setWrapping(false);
    plainName_->setElideMode(Qt::ElideNone);
    plainName_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    plainName_->hide();
    row->addWidget(plainName_, 0, Qt::AlignTop);
    plainDot_ = new TextBlock(QStringLiteral("·"), this);
    plainDot_->setDecoration(true);
    plainDot_->setTextFont(kitFont(12));
    plainDot_->setInk(Theme::ink3());
    plainDot_->setWrapping(false);
    plainDot_->setElideMode(Qt::ElideNone);
    plainDot_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    plainDot_->hide();
    row->addWidget(plainDot_, 0, Qt::AlignTop);
    content_ = new QHBoxLayout;
    content_->setSpacing(6);
    row->addLayout(content_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Comes last because it shows and hides the chip, name and dot made above.
    setProject(project);
}

namespace {
// A third of the popover's width of 420; the chip's maximum width in setProject() is the same
// number and has to change with it.
constexpr double plainNameWidth = 140;
} // namespace

void MRDetail::setProject(const std::optional<std::string>& project) {
    project_ = project;
    // The scope is read on each call and not followed, so a change of scope shows once this is
    // called again.
    const ProjectScope scope = model_.projectScope();
    const std::optional<std::string> chip = scope.chip(project);
    // Where the scope has no chip for the project, all three widgets hide and the content moves to
    // the left edge.
    if (!chip) {
        chip_->hide();
        plainName_->hide();
        plainDot_->hide();
        return;
    }
    const QString help = QString::fromStdString(scope.details(project));
    if (plain_) {
        chip_->hide();
        // Shortened here, so a short name keeps its own width and a long one
        // never takes more than a third of the row.
        const QString name = QFontMetricsF(plainName_->font())
                                 .elidedText(QString::fromStdString(*chip), Qt::ElideRight, plainNameWidth);
        plainName_->setText(isolated(name));
        setPlainHelp(plainName_, help);
        // Assistive technology gets the full name even where the shown one is shortened.
        setAccessibleNameOf(plainName_, QString::fromStdString(*chip));
        plainName_->show();
        plainDot_->show();
        return;
    }
    plainName_->hide();
    plainDot_->hide();
    chip_->setText(QString::fromStdString(*scope.isolatedChip(project)));
    setPlainHelp(chip_, help);
    // A long name never widens the row beyond a third of the popover.
    chip_->setMaximumWidth(140);
    chip_->show();
}

// Null while no chip is shown. isHidden() tells of the widget's own state, so the chip is also
// found while the popover around it is off screen.
Chip* MRDetail::chip() const { return chip_->isHidden() ? nullptr : chip_; }

// Runs setProject() again with the stored project, which swaps the chip for the plain name and dot
// or back.
void MRDetail::setPlainProject(bool plain) {
    if (plain == plain_) return;
    plain_ = plain;
    layout()->setSpacing(plain ? 4 : 6);
    setProject(project_);
}

TextBlock* MRDetail::plainProject() const { return plainName_->isHidden() ? nullptr : plainName_; }

// ---- AuthorLine ----

AuthorLine::AuthorLine(const std::optional<QString>& author, const std::optional<QString>& detail,
                       const Ink& detailInk, int lines, QWidget* parent)
    : QWidget(parent), author_(author), detail_(detail), detailInk_(detailInk), lines_(std::max(1, lines)) {
    installKitAccessibility();
    setFont(kitFont(12));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the size policy says so; without this, wrapped
    // text would get the height of the size hint.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void AuthorLine::setTexts(const std::optional<QString>& author, const std::optional<QString>& detail) {
    if (author == author_ && detail == detail_) return;
    author_ = author;
    detail_ = detail;
    measuresChanged();
    // The text is painted by the widget itself, so a screen reader learns of a change only through
    // this event.
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

// Colour does not affect any measure, so a repaint is enough and the cached heights stay.
void AuthorLine::setDetailInk(const Ink& ink) {
    detailInk_ = ink;
    update();
}

void AuthorLine::setLines(int lines) {
    // At least one, because visibleLines() stops at index lines_ - 1 and would never meet -1.
    lines = std::max(1, lines);
    if (lines == lines_) return;
    lines_ = lines;
    measuresChanged();
}

// The cache has to be empty before updateGeometry(), which makes the layouts ask for the height
// again. Anything new that affects line breaks or heights must come through here.
void AuthorLine::measuresChanged() {
    heights_.clear();
    updateGeometry();
    update();
}

void AuthorLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) measuresChanged();
}

// Either part may be missing; with neither, a question mark keeps the line from being empty. Both
// parts are isolated, so the direction of one's script does not reorder the other.
QString AuthorLine::text() const {
    const QString author = author_ ? isolatedLine(*author_) : QString();
    const QString detail = detail_ ? isolatedLine(*detail_) : QString();
    if (author_ && detail_) return author + QStringLiteral(" · ") + detail;
    if (author_) return author;
    if (detail_) return detail;
    return QStringLiteral("?");
}

QString AuthorLine::plainText() const { return plainForReading(text()); }

std::vector<AuthorLine::Run> AuthorLine::runs() const {
    const QString full = text();
    if (author_ && detail_) {
        // Counted back from the end, which puts the separator in the author's run. For "ab · cde",
        // leaving out any isolating characters, the length is 8 and the detail 3, so the author's
        // run is 0 to 5 and the detail's 5 to 8.
        const int authorEnd = int(full.size()) - int(isolatedLine(*detail_).size());
        return {{0, authorEnd, false}, {authorEnd, int(full.size()) - authorEnd, true}};
    }
    return {{0, int(full.size()), detail_.has_value() && !author_}};
}

// Breaks the text for both measuring and painting, so the height asked for fits what is drawn.
// Lines before the last allowed one are exact slices of the text, which paintEvent() relies on to
// find its place.
QStringList AuthorLine::visibleLines(int width) const {
    const QString full = text();
    QTextLayout layout(full, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList shown;
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1, width));
        // The last allowed line takes all the remaining text and elides it if it goes on past this
        // line. With lines_ at 1 that is already the first line.
        if (int(shown.size()) == lines_ - 1) {
            const QString rest = full.mid(line.textStart());
            shown << (rest.size() > line.textLength()
                          ? QFontMetricsF(font()).elidedText(rest, Qt::ElideRight, std::max(1, width))
                          : rest);
            break;
        }
        shown << full.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return shown;
}

// A line is as tall as it is when painted: a character drawn from another
// font can make it taller than the widget's own font says, and measuring by
// the font alone would let the next line or the row's edge cut its
// descenders.
int AuthorLine::lineHeight(const QString& line) const {
    return std::max(QFontMetrics(font()).height(), laidOutLineHeight(font(), line));
}

int AuthorLine::heightForWidth(int width) const {
    // The callback computes the height for a width, and heights_ keeps results until
    // measuresChanged() clears them.
    return heights_.height(width, [this](int at) {
        const QStringList lines = visibleLines(at);
        int height = 0;
        for (const QString& line : lines) height += lineHeight(line);
        // The font's room below the last line for what it draws past its
        // descent (an underscore, a mark below).
        if (!lines.isEmpty()) height += inkRoomBelowLaidOut(font());
        return height;
    });
}

QSize AuthorLine::sizeHint() const {
    // The text's width on one line, rounded up with a pixel to spare, then capped at 380: an
    // advance of 251.3 gives 253, while 500 gives 380 and the height of the wrapped text.
    const int natural =
        heights_.idealWidth([this] { return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + 1; });
    const int width = std::min(natural, 380);
    return {width, heightForWidth(width)};
}

// A width of 0 lets a row shrink the text and elide it instead of being widened by it.
QSize AuthorLine::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void AuthorLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    const QColor ink3 = Theme::ink3().resolve(appearance);
    const QColor detailColor = resolveInk(detailInk_, appearance);
    const QStringList lines = visibleLines(width());
    const QString full = text();
    const std::vector<Run> colours = runs();
    // Each shown line is painted run by run; a line's characters map back to
    // the full text by where the line starts in it.
    int offset = 0;
    int y = 0;
    for (const QString& line : lines) {
        // An ellipsis at the end may belong to the text itself, so the line also has to differ
        // from the text at that place.
        const bool elided = line.endsWith(QChar(0x2026)) && !full.mid(offset).startsWith(line);
        QTextLayout layout(line, font());
        QList<QTextLayout::FormatRange> formats;
        for (const Run& run : colours) {
            // Moves the run from positions in the full text to positions in this line and clips
            // it. With the line starting at 10 and 12 long, a run from 5 to 25 becomes 0 to 12; a
            // run that lies outside the line is skipped.
            const int start = std::max(run.start - offset, 0);
            const int end = std::min(run.start + run.length - offset, int(line.size()));
            if (end <= start) continue;
            QTextLayout::FormatRange range;
            range.start = start;
            range.length = end - start;
            range.format.setForeground(run.detail ? detailColor : ink3);
            formats << range;
        }
        // Stretches the last run to the line's end, so the ellipsis has that run's colour.
        if (elided && !formats.isEmpty()) formats.last().length = int(line.size()) - formats.last().start;
        layout.setFormats(formats);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        // Wide enough that the line, already broken by visibleLines(), is not broken again.
        textLine.setLineWidth(1e6);
        layout.endLayout();
        layout.draw(&painter, QPointF(0, y));
        // Right for every line that another follows, as those are unshortened slices; an elided
        // line is the last.
        offset += int(line.size());
        y += lineHeight(line);
    }
}

// ---- RowIconButton ----

RowIconButton::RowIconButton(const QString& symbol, const QString& help, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    // The same 22 px that placeAccessories() gives a button in the header.
    setFixedSize(22, 22);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::ArrowCursor);
    setHelp(help);
    dimWhenDisabled(this);
}

void RowIconButton::setSymbol(const QString& symbol) {
    if (symbol == symbol_) return;
    symbol_ = symbol;
    update();
}

void RowIconButton::setHelp(const QString& help) {
    setPlainHelp(this, help);
    // The button shows a symbol and no text, so its help also serves as its name for assistive
    // technology.
    setAccessibleNameOf(this, help);
}

void RowIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 31));
        painter.drawPath(surfacePath(QRectF(rect()), 6));
    }
    // A 14 px symbol with 4 px on each side fills the fixed 22 px.
    const QRectF glyph(4, 4, 14, 14);
    paintSymbol(painter, glyph, symbol_, Theme::ink3().resolve(currentAppearance()));
}

} // namespace tessaline
