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

// The rows given as a list of their own: each made by its function, which
// is let go once it has made its widget.
class LazyColumn::OwnRows : public LazyColumn::Source {
public:
    explicit OwnRows(std::vector<Row> rows) : rows_(std::move(rows)) {}
    QWidget* makeRow(std::size_t index) override {
        const auto make = std::exchange(rows_[index], {}).make;
        return make ? make() : nullptr;
    }
    int estimateRow(std::size_t index, int width) const override {
        return rows_[index].estimate ? rows_[index].estimate(width) : 0;
    }

private:
    std::vector<Row> rows_;
};

LazyColumn::Source::~Source() { leaveColumns(); }

void LazyColumn::Source::leaveColumns() {
    for (const QPointer<LazyColumn>& column : std::exchange(columns_, {}))
        if (column && column->source_ == this) {
            column->source_ = nullptr;
            column->sourceRows_ = 0;
            column->tops_.clear();
            column->updateGeometry();
        }
}

LazyColumn::LazyColumn(int spacing, QWidget* parent) : QWidget(parent), spacing_(spacing) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

LazyColumn::~LazyColumn() = default;

void LazyColumn::setRows(std::vector<Row> rows, bool eager) {
    std::vector<QWidget*> widgets;
    widgets.reserve(rows.size());
    for (Row& row : rows) {
        widgets.push_back(std::exchange(row.widget, nullptr));
        if (widgets.back()) row = {};
    }
    auto own = std::make_unique<OwnRows>(std::move(rows));
    source_ = own.get();
    sourceRows_ = widgets.size();
    replaceSlots(std::move(widgets), eager);
    // The rows of the list before are gone: what made them goes too.
    ownRows_ = std::move(own);
}

void LazyColumn::setRows(Source& source, const std::vector<QWidget*>& widgets, bool eager) {
    // The source knows where it serves, to leave when it goes.
    std::erase_if(source.columns_, [](const QPointer<LazyColumn>& column) { return column.isNull(); });
    if (std::find(source.columns_.begin(), source.columns_.end(), this) == source.columns_.end())
        source.columns_.emplace_back(this);
    source_ = &source;
    sourceRows_ = widgets.size();
    replaceSlots(widgets, eager);
    ownRows_.reset();
}

void LazyColumn::replaceSlots(std::vector<QWidget*> widgets, bool eager) {
    std::unordered_set<QWidget*> kept;
    for (QWidget* widget : widgets)
        if (widget) kept.insert(widget);
    for (Slot& slot : rows_) {
        if (!slot.widget || kept.count(slot.widget)) continue;
        measures_.erase(slot.widget);
        slot.widget->hide();
        slot.widget->deleteLater();
    }
    rows_.clear();
    rows_.reserve(widgets.size());
    for (QWidget* widget : widgets) {
        Slot slot;
        if (widget) {
            slot.widget = widget;
            slot.made = true;
            if (widget->parentWidget() != this) widget->setParent(this);
            // What a kept widget measured stays.
            if (!measures_.count(widget)) measures_.emplace(widget, std::make_unique<QWidgetItemV2>(widget));
            widget->show();
        }
        rows_.push_back(slot);
    }
    if (eager)
        for (std::size_t i = 0; i < rows_.size(); ++i) make(i);
    heightsMayHaveChanged();
    makeShownRows();
}

void LazyColumn::rowsChanged(const std::vector<int>& indexes) {
    for (const int index : indexes) {
        if (index >= 0 && index < rowCount() && !rows_[std::size_t(index)].widget) {
            heightsMayHaveChanged();
            return;
        }
    }
}

std::optional<int> LazyColumn::heightOf(const QWidget* row, int width) const {
    if (!row || !measures_.count(row)) return std::nullopt;
    return measure(row, width);
}

QWidget* LazyColumn::rowWidget(int row) const {
    return row >= 0 && row < rowCount() ? rows_[std::size_t(row)].widget : nullptr;
}

int LazyColumn::rowHeight(const Slot& slot, std::size_t index, int width) const {
    if (slot.widget) return measure(slot.widget, width);
    if (slot.made || !source_ || index >= sourceRows_) return 0;
    return std::max(0, source_->estimateRow(index, width));
}

int LazyColumn::measure(const QWidget* widget, int width) const {
    const auto found = measures_.find(widget);
    int height = 0;
    if (found != measures_.end() && found->second->hasHeightForWidth()) {
        // Kept for the last few widths until the row's hints change.
        height = found->second->heightForWidth(width);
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
        y += rowHeight(rows_[i], i, width);
        if (i + 1 < rows_.size()) y += spacing_;
        // A widget's height is an int: the column stops growing well before.
        y = std::min<long long>(y, 16'000'000);
    }
    tops.push_back(int(y));
    if (tops_.size() > 8) tops_.clear();
    return tops_.emplace(width, std::move(tops)).first->second;
}

int LazyColumn::heightForWidth(int width) const { return tops(width).back(); }

std::pair<int, int> LazyColumn::hintWidths() const {
    int width = 0;
    int minimum = 0;
    for (const Slot& slot : rows_) {
        if (!slot.widget) continue;
        const auto found = measures_.find(slot.widget);
        if (found == measures_.end()) continue;
        width = std::max(width, found->second->sizeHint().width());
        minimum = std::max(minimum, found->second->minimumSize().width());
    }
    return {width == 0 ? 480 : width, minimum};
}

QSize LazyColumn::sizeHint() const {
    // Once laid out, the width it has: the layouts above, which ask for
    // heights at their hints' widths, do not have the rows measured at a
    // width the column never takes.
    const int width = this->width() > 0 ? this->width() : hintWidths().first;
    return {width, heightForWidth(width)};
}

QSize LazyColumn::minimumSizeHint() const { return {hintWidths().second, 0}; }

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
    if (!canMake(index)) return;
    // Marked first: the source may ask for the column's heights meanwhile.
    rows_[index].made = true;
    QWidget* made = source_->makeRow(index);
    rows_[index].widget = made;
    if (!made) return;
    made->setParent(this);
    measures_[made] = std::make_unique<QWidgetItemV2>(made);
    made->show();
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
    const std::vector<QWidget*> stops = tabStops(made);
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
        canMake(rows_.size() - 1)) {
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
            if (!canMake(index)) continue;
            make(index);
            made = true;
        }
        if (!made) break;
        heightsMayHaveChanged();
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

void LazyColumn::heightsMayHaveChanged() {
    const auto before = std::exchange(tops_, {});
    const std::pair<int, int> widths = hintWidths();
    bool moved = before.empty() || widths != lastHintWidths_;
    for (auto known = before.begin(); !moved && known != before.end(); ++known)
        moved = tops(known->first) != known->second;
    if (!moved) return;
    lastHintWidths_ = widths;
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
        // A row's widget changed its hints: the column's change only when a
        // row's height did.
        heightsMayHaveChanged();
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
    for (auto& [widget, measures] : measures_) {
        // Forgotten first: a widget has one item that keeps its sizes.
        measures.reset();
        measures = std::make_unique<QWidgetItemV2>(const_cast<QWidget*>(widget));
    }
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
        if (!canMake(i) || at[i + 1] < exposed.top()) continue;
        QMetaObject::invokeMethod(this, [this] { makeShownRows(); }, Qt::QueuedConnection);
        break;
    }
}

} // namespace tessaline
