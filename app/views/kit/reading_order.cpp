#include "views/kit/reading_order.h"

#include "views/kit/lazy_column.h"

#include <QBoxLayout>
#include <QFormLayout>
#include <QGridLayout>
#include <QLayout>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace tessaline {

namespace {

bool isTabStop(const QWidget* widget) { return widget->focusPolicy() & Qt::TabFocus; }

// A widget that hands its focus to a widget inside it (a field's frame to
// its editor) moves with what it holds as one stop.
bool holdsItsFocus(const QWidget* widget) {
    const QWidget* proxy = widget->focusProxy();
    while (proxy && proxy->focusProxy()) proxy = proxy->focusProxy();
    return proxy && widget->isAncestorOf(proxy);
}

// The widgets a layout places, in its order, nested layouts walked in place.
void placedBy(QLayout* layout, std::vector<QWidget*>& out) {
    struct Item {
        int row = 0;
        int column = 0;
        int index = 0;
        QLayoutItem* item = nullptr;
    };
    std::vector<Item> items;
    for (int i = 0; i < layout->count(); ++i) {
        Item item{0, i, i, layout->itemAt(i)};
        if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
            int rowSpan = 0, columnSpan = 0;
            grid->getItemPosition(i, &item.row, &item.column, &rowSpan, &columnSpan);
        } else if (auto* form = qobject_cast<QFormLayout*>(layout)) {
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(i, &item.row, &role);
            item.column = int(role);
        }
        items.push_back(item);
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.row, a.column, a.index) < std::tie(b.row, b.column, b.index);
    });
    if (auto* box = qobject_cast<QBoxLayout*>(layout);
        box && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop))
        std::reverse(items.begin(), items.end());
    for (const Item& item : items) {
        if (!item.item) continue;
        if (QWidget* widget = item.item->widget()) out.push_back(widget);
        else if (QLayout* nested = item.item->layout()) placedBy(nested, out);
    }
}

// The child widgets of `widget` in reading order.
std::vector<QWidget*> childrenInOrder(QWidget* widget) {
    std::vector<QWidget*> ordered;
    if (const auto* column = dynamic_cast<const LazyColumn*>(widget)) {
        for (int row = 0; row < column->rowCount(); ++row)
            if (QWidget* made = column->rowWidget(row)) ordered.push_back(made);
    } else if (QLayout* layout = widget->layout()) {
        placedBy(layout, ordered);
    }
    std::unordered_set<QWidget*> placed(ordered.begin(), ordered.end());
    std::vector<QWidget*> loose;
    for (QObject* object : widget->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || placed.count(child)) continue;
        loose.push_back(child);
    }
    std::stable_sort(loose.begin(), loose.end(), [](const QWidget* a, const QWidget* b) {
        return std::make_pair(a->y(), a->x()) < std::make_pair(b->y(), b->x());
    });
    // A layout may hold a widget of another parent; only children count.
    std::erase_if(ordered, [widget](const QWidget* child) { return child->parentWidget() != widget; });
    ordered.insert(ordered.end(), loose.begin(), loose.end());
    return ordered;
}

void collect(QWidget* widget, std::vector<QWidget*>& out) {
    if (isTabStop(widget)) out.push_back(widget);
    if (holdsItsFocus(widget)) return;
    for (QWidget* child : childrenInOrder(widget)) collect(child, out);
}

} // namespace

std::vector<QWidget*> tabStopsInReadingOrder(QWidget* root) {
    std::vector<QWidget*> stops;
    if (root) collect(root, stops);
    return stops;
}

void orderTabStops(QWidget* root) {
    const std::vector<QWidget*> stops = tabStopsInReadingOrder(root);
    if (stops.size() < 2) return;
    // The stops as the chain holds them now: nothing to do when that is the
    // reading order already.
    std::unordered_map<const QWidget*, std::size_t> wanted;
    for (std::size_t i = 0; i < stops.size(); ++i) wanted.emplace(stops[i], i);
    std::vector<QWidget*> chained;
    chained.reserve(stops.size());
    QWidget* start = stops.front();
    QWidget* widget = start;
    do {
        if (wanted.count(widget)) chained.push_back(widget);
        widget = widget->nextInFocusChain();
    } while (widget && widget != start && chained.size() <= stops.size());
    if (chained == stops) return;
    for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

} // namespace tessaline
