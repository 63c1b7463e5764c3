/*
 * Draws a row of segments on a shared track and turns clicks and arrow keys into a selection.
 * Painting, hit testing and the accessible rectangles all take their geometry from segmentRect, so
 * the three agree. Input ends in setSelection, which repaints and emits selectionChanged when the
 * tab differs. Assistive technology gets a tree of its own, one interface for the bar and one per
 * segment, which reads the live segments by index and holds no copies.
 */
#include "views/kit/segmented_tabs.h"

#include "views/kit/fonts.h"
#include "views/kit/surface.h"
#include "views/kit/text_block.h"
#include "views/kit/theme.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace tessaline {

namespace {
// labelPadding is the room on each side of a label; inset is the track's margin around the
// segments.
constexpr double inset = 2, gap = 2, labelGap = 4, dotSide = 6, segmentHeight = 24, labelPadding = 8;
QFont segmentFont() { return kitFont(12, QFont::DemiBold); }
// One segment as assistive technology sees it: a page tab that is selected
// while its tab is the selection.
class SegmentAccessible : public QAccessibleInterface {
public:
    SegmentAccessible(SegmentedTabs* tabs, int index) : tabs_(tabs), index_(index) {}

    // The bar can go, or setSegments can shorten the list, while a client still holds this
    // interface. With index 2 and two segments left it is false.
    bool isValid() const override { return tabs_ && index_ < tabs_->segments().size(); }
    // A segment has no QObject of its own, so the bar registers it by hand and finds it again by
    // its id.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        if (!tabs_) return nullptr;
        const QWidget* top = tabs_->window();
        return top ? top->windowHandle() : nullptr;
    }
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(QAccessible::Relation) const override {
        return {};
    }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(tabs_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (kind != QAccessible::Name || !isValid()) return {};
        return SegmentedTabs::accessibleText(tabs_->segments()[index_]);
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = tabs_->segmentRect(index_).toAlignedRect();
        return QRect(tabs_->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.selected = tabs_->segments()[index_].tab == tabs_->selection();
        state.disabled = !tabs_->isEnabled();
        state.invisible = !tabs_->isVisible();
        return state;
    }

private:
    QPointer<SegmentedTabs> tabs_;
    int index_;
};

// The tab bar with one child per segment; the children are made on demand
// and go with the bar's interface.
class SegmentedTabsAccessible : public QAccessibleWidget {
public:
    explicit SegmentedTabsAccessible(SegmentedTabs* tabs) : QAccessibleWidget(tabs, QAccessible::PageTabList) {}
    ~SegmentedTabsAccessible() override {
        // Interfaces registered by hand are not tied to an object's life; without this they would
        // stay in Qt's registry after the bar's interface is gone.
        for (const QAccessible::Id id : children_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(tabs()->segments().size()); }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        // Fills the list up to the index asked for, so that a position in children_ is the
        // segment's index: a first call for 2 makes 0, 1 and 2. Entries whose segments are removed
        // stay, out of reach behind childCount.
        while (children_.size() <= index) {
            auto* segment = new SegmentAccessible(tabs(), int(children_.size()));
            children_.push_back(QAccessible::registerAccessibleInterface(segment));
        }
        return QAccessible::accessibleInterface(children_[index]);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (int i = 0; i < children_.size(); ++i)
            if (QAccessible::accessibleInterface(children_[i]) == child) return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Clients ask in screen coordinates; a point in a gap or on the track's margin hits no
        // child.
        const QPoint local = tabs()->mapFromGlobal(QPoint(x, y));
        for (int i = 0; i < childCount(); ++i)
            if (tabs()->segmentRect(i).contains(local)) return child(i);
        return nullptr;
    }

private:
    SegmentedTabs* tabs() const { return static_cast<SegmentedTabs*>(widget()); }
    mutable QList<QAccessible::Id> children_;
};

// Qt asks installed factories about other objects too; null leaves those to the rest.
QAccessibleInterface* segmentedTabsAccessible(const QString&, QObject* object) {
    if (auto* tabs = qobject_cast<SegmentedTabs*>(object)) return new SegmentedTabsAccessible(tabs);
    return nullptr;
}

} // namespace

SegmentedTabs::SegmentedTabs(const QVector<Segment>& segments, const QVariant& selection, QWidget* parent)
    : QWidget(parent), segments_(segments), selection_(selection) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    // A static initialiser runs once per process, so the factory is installed with the first bar
    // and not again with each one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(segmentedTabsAccessible);
        return true;
    }();
    (void)factoryInstalled;
}

void SegmentedTabs::setSelection(const QVariant& tab) {
    // Setting the same tab again emits nothing, which ends loops between the bar and whoever
    // listens. The new value is stored before the signal, so a slot that reads selection() sees
    // it.
    if (tab == selection_) return;
    selection_ = tab;
    update();
    emit selectionChanged(tab);
}

// The selection stays and no signal is sent, even when its tab is gone from the segments; then
// none is painted as selected.
void SegmentedTabs::setSegments(const QVector<Segment>& segments) {
    segments_ = segments;
    updateGeometry();
    update();
}

QString SegmentedTabs::countText(const Segment& segment) {
    return segment.count ? QString::number(qlonglong(*segment.count)) : QString();
}

QString SegmentedTabs::accessibleText(const Segment& segment) {
    QStringList parts{segment.title};
    if (segment.count) parts.append(countText(segment));
    if (segment.dot) parts.append(QStringLiteral("něco selhalo"));
    return parts.join(QStringLiteral(", "));
}

// Must add up exactly what paintEvent draws, or labels sit off centre. A title 40 wide with a
// count 7 wide and a dot gives 40 + 4 + 7 + 4 + 6 = 61.
double SegmentedTabs::labelWidth(const Segment& segment) const {
    const QFontMetricsF metrics(segmentFont());
    double width = metrics.horizontalAdvance(segment.title);
    if (segment.count) width += labelGap + metrics.horizontalAdvance(countText(segment));
    if (segment.dot) width += labelGap + dotSide;
    return width;
}

QSize SegmentedTabs::sizeHint() const {
    double total = 0;
    for (const Segment& segment : segments_) total += labelWidth(segment) + 2 * labelPadding;
    const double n = segments_.size();
    // Padded labels of 50 and 30 give 4 + 80 + 2 = 86; the max keeps an empty bar from counting a
    // negative gap.
    const double width = 2 * inset + total + std::max(0.0, n - 1) * gap;
    return {int(std::ceil(width)), int(segmentHeight + 2 * inset)};
}

QSize SegmentedTabs::minimumSizeHint() const { return sizeHint(); }

QRectF SegmentedTabs::segmentRect(int index) const {
    const double n = segments_.size();
    if (n == 0 || index < 0 || index >= n) return {};
    const double room = width() - 2 * inset - (n - 1) * gap;
    // Equal shares while every label fits in one; otherwise each label gets
    // its own width and the rest is shared equally.
    double widest = 0, total = 0;
    for (const Segment& segment : segments_) {
        const double natural = labelWidth(segment) + 2 * labelPadding;
        widest = std::max(widest, natural);
        total += natural;
    }
    auto widthOf = [&](int i) {
        // With padded labels of 30 and 70 in a bar 126 wide, room is 126 - 4 - 2 = 120. A share of
        // 60 is too narrow for the second, so both get their own width plus (120 - 100) / 2, which
        // makes 40 and 80. When room is less than total the difference is negative and each
        // segment gives up the same amount.
        if (room / n >= widest) return room / n;
        return labelWidth(segments_[i]) + 2 * labelPadding + (room - total) / n;
    };
    double x = inset;
    for (int i = 0; i < index; ++i) x += widthOf(i) + gap;
    return QRectF(x, inset, widthOf(index), height() - 2 * inset);
}

int SegmentedTabs::selectedIndex() const {
    for (int i = 0; i < segments_.size(); ++i)
        if (segments_[i].tab == selection_) return i;
    return -1;
}

void SegmentedTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(dimmedOpacity(isEnabled()));
    const Appearance appearance = currentAppearance();
    paintSurface(painter, QRectF(rect()), Theme::fill().resolve(appearance), std::nullopt, 8, false, appearance);
    const QFont font = segmentFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    for (int i = 0; i < segments_.size(); ++i) {
        const Segment& segment = segments_[i];
        const QRectF box = segmentRect(i);
        const bool selected = segment.tab == selection_;
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::segment().resolve(appearance));
            painter.drawRoundedRect(box, 6, 6);
        }
        const QColor ink = (selected ? Theme::ink() : Theme::ink3()).resolve(appearance);
        // A label 61 wide in a segment 50 wide would start 5.5 before its left edge; the max moves
        // it to 4 inside, and the clip cuts its end.
        double x = box.center().x() - labelWidth(segment) / 2;
        // Keep a long label inside its segment.
        x = std::max(x, box.left() + 4);
        // The clip holds for one segment; without the restore the next one, which lies outside it,
        // would not be painted.
        painter.save();
        painter.setClipRect(box);
        painter.setPen(ink);
        const double titleWidth = metrics.horizontalAdvance(segment.title);
        drawTextLine(painter, QRectF(x, box.top(), titleWidth + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, segment.title);
        x += titleWidth;
        if (segment.count) {
            const QString count = countText(segment);
            x += labelGap;
            const double w = metrics.horizontalAdvance(count);
            drawTextLine(painter, QRectF(x, box.top(), w + 1, box.height()), Qt::AlignVCenter | Qt::AlignLeft, count);
            x += w;
        }
        if (segment.dot) {
            x += labelGap;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Theme::bad().resolve(appearance));
            painter.drawEllipse(QRectF(x, box.center().y() - dotSide / 2, dotSide, dotSide));
        }
        painter.restore();
    }
}

void SegmentedTabs::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    for (int i = 0; i < segments_.size(); ++i)
        if (segmentRect(i).contains(event->position())) {
            setSelection(segments_[i].tab);
            return;
        }
}

void SegmentedTabs::keyPressEvent(QKeyEvent* event) {
    // The arrows stop at the ends without wrapping. With nothing selected current is -1 and both
    // lead to the first segment, since max(0, -2) and min(last, 0) are 0.
    const int current = selectedIndex();
    int next = current;
    if (event->key() == Qt::Key_Left) next = std::max(0, current - 1);
    else if (event->key() == Qt::Key_Right) next = std::min(int(segments_.size()) - 1, current + 1);
    else return QWidget::keyPressEvent(event);
    // With no segments Left gives 0 and Right -1, and this test rejects both.
    if (next >= 0 && next < segments_.size()) setSelection(segments_[next].tab);
}

} // namespace tessaline
