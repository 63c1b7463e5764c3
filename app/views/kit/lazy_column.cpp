#include "views/kit/lazy_column.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QFocusEvent>
#include <QLayout>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <optional>
#include <unordered_set>
#include <utility>

namespace tessaline {

LazyColumn::LazyColumn(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void LazyColumn::setRows(std::vector<Row> rows, bool eager, bool sameEstimates) {
    bool samePlaces = sameEstimates && rows.size() == rows_.size();
    for (std::size_t i = 0; samePlaces && i < rows.size(); ++i)
        samePlaces = rows[i].widget == rows_[i].widget;
    std::unordered_set<QWidget*> kept;
    for (const Row& row : rows)
        if (row.widget) kept.insert(row.widget);
    for (Slot& slot : rows_) {
        if (!slot.widget || kept.count(slot.widget)) continue;
        slot.widget->hide();
        slot.widget->deleteLater();
    }
    rows_.clear();
    rows_.reserve(rows.size());
    for (Row& row : rows) {
        QWidget* widget = std::exchange(row.widget, nullptr);
        if (widget) {
            row = {};
            if (widget->parentWidget() != this) widget->setParent(this);
            widget->show();
        }
        rows_.push_back(Slot{std::move(row), widget});
    }
    if (eager)
        for (std::size_t i = 0; i < rows_.size(); ++i) make(i);
    if (!samePlaces || eager) heightsChanged();
    makeShownRows();
}

QWidget* LazyColumn::rowWidget(int row) const {
    return row >= 0 && row < rowCount() ? rows_[std::size_t(row)].widget : nullptr;
}

int LazyColumn::rowHeight(const Slot& slot, int width) const {
    if (!slot.widget) return std::max(0, slot.row.estimate ? slot.row.estimate(width) : 0);
    const QWidget* widget = slot.widget;
    int height = 0;
    if (widget->hasHeightForWidth()) {
        height = widget->heightForWidth(width);
    } else {
        height = std::max(widget->sizeHint().height(), widget->minimumSizeHint().height());
    }
    return std::clamp(height, widget->minimumHeight(), widget->maximumHeight());
}

const std::vector<int>& LazyColumn::tops(int width) const {
    width = std::max(1, width);
    if (const auto found = tops_.find(width); found != tops_.end()) return found->second;
    std::vector<int> tops;
    tops.reserve(rows_.size() + 1);
    long long y = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        tops.push_back(int(y));
        y += rowHeight(rows_[i], width);
        if (i + 1 < rows_.size()) y += spacing_;
        // A widget's height is an int: the column stops growing well before.
        y = std::min<long long>(y, 16'000'000);
    }
    tops.push_back(int(y));
    if (tops_.size() > 8) tops_.clear();
    return tops_.emplace(width, std::move(tops)).first->second;
}

int LazyColumn::heightForWidth(int width) const { return tops(width).back(); }

QSize LazyColumn::sizeHint() const {
    int width = 0;
    for (const Slot& slot : rows_)
        if (slot.widget) width = std::max(width, slot.widget->sizeHint().width());
    if (width == 0) width = 480;
    return {width, heightForWidth(width)};
}

QSize LazyColumn::minimumSizeHint() const {
    int width = 0;
    for (const Slot& slot : rows_)
        if (slot.widget) width = std::max(width, slot.widget->minimumSizeHint().width());
    return {width, 0};
}

namespace {

// The widgets Tab stops at, the given one and those inside it, in order.
std::vector<QWidget*> tabStops(QWidget* root) {
    std::vector<QWidget*> stops;
    if (root->focusPolicy() & Qt::TabFocus) stops.push_back(root);
    for (QWidget* child : root->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus) stops.push_back(child);
    return stops;
}

} // namespace

void LazyColumn::make(std::size_t index) {
    Slot& slot = rows_[index];
    if (slot.widget || !slot.row.make) return;
    slot.widget = slot.row.make();
    // What made the widget is not needed any more.
    slot.row = {};
    if (!slot.widget) return;
    slot.widget->setParent(this);
    slot.widget->show();
    // Tab reaches the row in its place: after the rows above it, not after
    // everything made before it.
    QWidget* before = nullptr;
    for (std::size_t above = index; above-- > 0 && !before;) {
        if (!rows_[above].widget) continue;
        if (const auto stops = tabStops(rows_[above].widget); !stops.empty()) before = stops.back();
    }
    // Above the first row: the stop before the column.
    for (QWidget* widget = previousInFocusChain(); !before && widget && widget != this;
         widget = widget->previousInFocusChain()) {
        if ((widget->focusPolicy() & Qt::TabFocus) && !isAncestorOf(widget)) before = widget;
    }
    const std::vector<QWidget*> stops = tabStops(slot.widget);
    // Shift+Tab from below lands on the last row made; the watch sends it on
    // to the column's last row.
    for (QWidget* stop : stops)
        stop->installEventFilter(this);
    if (!before) return;
    for (QWidget* stop : stops) {
        QWidget::setTabOrder(before, stop);
        before = stop;
    }
}

bool LazyColumn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::BacktabFocusReason && !rows_.empty() &&
        !rows_.back().widget && rows_.back().row.make) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Focus came backwards into a row whose next row is not made: from
        // below the column, past the rows not made yet.
        for (std::size_t i = 0; widget && i + 1 < rows_.size(); ++i) {
            QWidget* row = rows_[i].widget;
            if (!row || (row != widget && !row->isAncestorOf(widget))) continue;
            if (!rows_[i + 1].widget)
                QMetaObject::invokeMethod(
                    this, [this] { focusLastRow(); }, Qt::QueuedConnection);
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LazyColumn::focusLastRow() {
    if (rows_.empty()) return;
    make(rows_.size() - 1);
    heightsChanged();
    place();
    QWidget* last = rows_.back().widget;
    if (!last) return;
    const std::vector<QWidget*> stops = tabStops(last);
    if (stops.empty()) return;
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(widget)) {
            // Laid out first, so that the row has its place in the area.
            if (area->widget() && area->widget()->layout()) area->widget()->layout()->activate();
            area->ensureWidgetVisible(stops.back());
            break;
        }
    }
    stops.back()->setFocus(Qt::BacktabFocusReason);
}

QRect LazyColumn::shownRect() const {
    QRect shown = rect();
    QPoint origin; // of the widget below, in the column's coordinates
    for (const QWidget* widget = this; widget->parentWidget() && !widget->isWindow();
         widget = widget->parentWidget()) {
        origin -= widget->pos();
        shown &= QRect(origin, widget->parentWidget()->size());
    }
    return shown;
}

void LazyColumn::makeShownRows() {
    if (rows_.empty()) return;
    const int width = this->width() > 0 ? this->width() : sizeHint().width();
    // The first row in sight stays where it is while rows above it are made.
    std::optional<std::pair<std::size_t, int>> anchor;
    if (const QRect shown = shownRect(); !shown.isEmpty()) {
        const std::vector<int>& at = tops(width);
        const auto below = std::upper_bound(at.begin() + 1, at.end(), shown.top());
        if (below != at.end()) {
            const std::size_t row = std::size_t(below - at.begin()) - 1;
            anchor = std::pair(row, at[row]);
        }
    }
    // Making rows changes their heights and so what can be seen; a few
    // rounds settle it.
    for (int round = 0; round < 8; ++round) {
        const QRect shown = shownRect();
        if (shown.isEmpty()) break;
        // Rows more on either side, so that scrolling finds them made.
        const int margin = reach_ ? *reach_ : std::max(300, shown.height());
        const int top = shown.top() - margin;
        const int bottom = shown.bottom() + margin;
        const std::vector<int>& at = tops(width);
        auto first = std::upper_bound(at.begin(), at.end() - 1, top);
        std::size_t index = first == at.begin() ? 0 : std::size_t(first - at.begin()) - 1;
        bool made = false;
        for (; index < rows_.size() && at[index] <= bottom; ++index) {
            if (rows_[index].widget || !rows_[index].row.make) continue;
            make(index);
            made = true;
        }
        if (!made) break;
        heightsChanged();
    }
    place();
    if (anchor) scrollBy(tops(width)[anchor->first] - anchor->second);
}

void LazyColumn::scrollBy(int distance) {
    if (distance == 0 || followed_.empty() || !followed_.front()) return;
    pendingScroll_ += distance;
    // Scrolled now when the scroll bar reaches that far already, else as
    // soon as its range has grown.
    QScrollBar* bar = followed_.front();
    const int target = bar->value() + pendingScroll_;
    if (target < bar->minimum() || target > bar->maximum()) return;
    pendingScroll_ = 0;
    bar->setValue(target);
}

void LazyColumn::heightsChanged() {
    tops_.clear();
    updateGeometry();
}

void LazyColumn::place() {
    if (placing_ || width() <= 0) return;
    placing_ = true;
    const int width = this->width();
    // Copied: placing a widget may ask for heights again.
    const std::vector<int> at = tops(width);
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        QWidget* widget = rows_[i].widget;
        if (!widget) continue;
        const QRect geometry(0, at[i], width, std::max(0, at[i + 1] - at[i] - (i + 1 < rows_.size() ? spacing_ : 0)));
        if (widget->geometry() != geometry) widget->setGeometry(geometry);
    }
    placing_ = false;
}

void LazyColumn::followScrolling() {
    for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(widget);
        if (!area) continue;
        QScrollBar* bar = area->verticalScrollBar();
        if (std::find(followed_.begin(), followed_.end(), bar) != followed_.end()) continue;
        followed_.emplace_back(bar);
        connect(bar, &QScrollBar::valueChanged, this, [this] { makeShownRows(); });
        connect(bar, &QScrollBar::rangeChanged, this, [this, bar] {
            if (pendingScroll_ == 0 || bar != followed_.front()) return;
            const int target = std::clamp(bar->value() + std::exchange(pendingScroll_, 0), bar->minimum(), bar->maximum());
            bar->setValue(target);
        });
    }
}

bool LazyColumn::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // A row's widget changed its hints.
        heightsChanged();
        place();
    }
    return QWidget::event(event);
}

void LazyColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    makeShownRows();
}

void LazyColumn::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    makeShownRows();
}

void LazyColumn::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    followScrolling();
    // Rows changed while hidden could not say so: their heights are asked again.
    heightsChanged();
    makeShownRows();
}

void LazyColumn::paintEvent(QPaintEvent* event) {
    // Rows come into sight without the column being told (a row above it
    // grew): they are made right after this frame.
    const std::vector<int>& at = tops(width());
    const QRect exposed = event->rect();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        if (at[i] > exposed.bottom()) break;
        if (rows_[i].widget || !rows_[i].row.make || at[i + 1] < exposed.top()) continue;
        QMetaObject::invokeMethod(this, [this] { makeShownRows(); }, Qt::QueuedConnection);
        break;
    }
}

} // namespace tessaline
