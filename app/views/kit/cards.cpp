/*
 * Builds the settings cards and the rows inside them. The rows nest: a CardRow gives the dividing
 * line and minimum height, a LabeledRow inside it puts the title on the left and the control on
 * the right, and a PickerRow adds a menu or segmented tabs to that same line. Surfaces and
 * dividers look up their colours at paint time, so a repaint is enough to follow a change of
 * appearance. In PickerRow, selection_ is the value that counts, and whichever control exists is
 * brought into line with it.
 */
#include "views/kit/cards.h"

#include "views/kit/control_size.h"
#include "views/kit/fonts.h"
#include "views/kit/marks.h"
#include "views/kit/outside_text.h"
#include "views/kit/segmented_tabs.h"
#include "views/kit/surface.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace tessaline {

SettingsCard::SettingsCard(const QString& title, const QString& symbol, QWidget* parent) : QWidget(parent) {
    auto* stack = new QVBoxLayout(this);
    // One extra pixel below holds the lip.
    stack->setContentsMargins(16, 2, 16, 4 + 1);
    stack->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 12, 0, 10);
    header->setSpacing(10);
    header->addWidget(new IconTile(symbol, this), 0, Qt::AlignVCenter);
    title_ = new TextBlock(title, this);
    title_->setWrapping(false);
    title_->setTextFont(kitFont(13.5, QFont::DemiBold, FontDesign::regular, -0.1));
    title_->setInk(Theme::ink());
    setAccessibleNameOf(title_, title);
    header->addWidget(title_, 1, Qt::AlignVCenter);
    stack->addLayout(header);
    // Left empty here: what is added to this layout later appears under the header.
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    stack->addLayout(content_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void SettingsCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const Appearance appearance = currentAppearance();
    // The surface ends one pixel above the widget's bottom edge, in step with the extra pixel in
    // the bottom margin. Change the two together, or the lip is cut off.
    paintSurface(painter, QRectF(rect()).adjusted(0, 0, 0, -1), Theme::raised().resolve(appearance),
                 Theme::line().resolve(appearance), 14, true, appearance);
}

CardRow::CardRow(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 6, 0, 6);
    outer->setSpacing(0);
    auto* holder = new QWidget(this);
    // With the margins of 6 above and below, a row is at least 40 pixels high.
    holder->setMinimumHeight(28);
    content_ = new QHBoxLayout(holder);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(12);
    outer->addWidget(holder);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CardRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The divider lies in the top margin, clear of the content. Each row draws its own, so the
    // first one is set off from the card's header too.
    painter.fillRect(QRect(0, 0, width(), 1), Theme::line().resolve(currentAppearance()));
}

LabeledRow::LabeledRow(const QString& title, double minLineHeight, QWidget* control, QWidget* footer, QWidget* parent)
    : QWidget(parent), control_(control) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(3);
    auto* lineHolder = new QWidget(this);
    // Rounded up so that a fractional height is not cut: 27.2 becomes 28.
    lineHolder->setMinimumHeight(int(std::ceil(minLineHeight)));
    auto* line = new QHBoxLayout(lineHolder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    title_ = new TextBlock(title, lineHolder);
    title_->setInk(Theme::ink());
    setAccessibleNameOf(title_, title);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The title takes the width the control leaves, and a long one wraps; this flag lets the
    // layout give it the height of all its lines.
    policy.setHeightForWidth(true);
    title_->setSizePolicy(policy);
    dimWhenDisabled(title_);
    line->addWidget(title_, 1, Qt::AlignVCenter);
    if (control) line->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
    stack->addWidget(lineHolder);
    if (footer) stack->addWidget(footer);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    updateTitleFont();
}

void LabeledRow::updateTitleFont() {
    // 12 for small controls, 13 for every other size.
    title_->setTextFont(kitFont(controlSize(this) == ControlSize::small ? 12 : 13));
}

bool LabeledRow::event(QEvent* event) {
    // The constructor may run before the row stands in its final place, so the size is read again
    // when the row is polished, gets a new parent or is told of a new control size.
    if (event->type() == QEvent::Polish || event->type() == QEvent::ParentChange || isControlSizeChange(event))
        updateTitleFont();
    return QWidget::event(event);
}

LabeledCardRow::LabeledCardRow(const QString& title, bool switchColumn, QWidget* control, QWidget* accessory,
                               QWidget* footer, QWidget* parent)
    : CardRow(parent) {
    QWidget* shownControl = control;
    // The column is made even without an accessory, so that controls in rows with and without a
    // switch line up at the same distance from the right edge.
    if (switchColumn) {
        shownControl = new QWidget(this);
        auto* pair = new QHBoxLayout(shownControl);
        pair->setContentsMargins(0, 0, 0, 0);
        pair->setSpacing(8);
        if (control) pair->addWidget(control, 0, Qt::AlignVCenter);
        column_ = new QWidget(shownControl);
        column_->setFixedWidth(int(std::lround(Theme::switchColumn())));
        auto* columnLayout = new QHBoxLayout(column_);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->addStretch(1);
        if (accessory) columnLayout->addWidget(accessory, 0, Qt::AlignVCenter | Qt::AlignRight);
        pair->addWidget(column_, 0, Qt::AlignVCenter);
    } else if (accessory) {
        // Without the column the accessory has no place in the row. It is kept hidden as a child,
        // so it is deleted along with the row.
        accessory->hide();
        accessory->setParent(this);
    }
    row_ = new LabeledRow(title, 28, shownControl, footer, this);
    contentLayout()->addWidget(row_, 1);
}

PickerRow::PickerRow(const QString& title, const QVector<Option>& options, const QVariant& selection, bool segmented,
                     QWidget* footer, QWidget* parent)
    : LabeledCardRow(title, false, nullptr, nullptr, footer, parent), options_(options), selection_(selection) {
    QWidget* control = nullptr;
    if (segmented) {
        QVector<SegmentedTabs::Segment> segments;
        for (const Option& option : options) segments.append({option.value, option.title, std::nullopt, false});
        segments_ = new SegmentedTabs(segments, selection, this);
        connect(segments_, &SegmentedTabs::selectionChanged, this, &PickerRow::setSelection);
        control = segments_;
    } else {
        menu_ = new QComboBox(this);
        for (const Option& option : options) menu_->addItem(option.title, option.value);
        // findData gives −1 for a selection that is not among the options, and the menu then shows
        // no choice.
        menu_->setCurrentIndex(menu_->findData(selection));
        menu_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // Qt emits activated only for a choice made by the user, so the setCurrentIndex call in
        // setSelection does not come back through here.
        connect(menu_, &QComboBox::activated, this, [this](int index) { setSelection(menu_->itemData(index)); });
        control = menu_;
    }
    setAccessibleNameOf(control, title);
    control->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Reaches the line through the title's parent. The cast below relies on LabeledRow placing its
    // title in a widget laid out by a QHBoxLayout; a change there must be matched here.
    auto* line = labeledRow()->titleBlock()->parentWidget()->layout();
    static_cast<QHBoxLayout*>(line)->addWidget(control, 0, Qt::AlignVCenter | Qt::AlignRight);
}

void PickerRow::setSelection(const QVariant& value) {
    // Also ends the round trip through the tabs: selection_ is assigned before they are updated,
    // so if they report the same value back, it stops here and selectionChanged is emitted once.
    if (value == selection_) return;
    selection_ = value;
    if (menu_) menu_->setCurrentIndex(menu_->findData(value));
    if (segments_) segments_->setSelection(value);
    emit selectionChanged(value);
}

} // namespace tessaline
