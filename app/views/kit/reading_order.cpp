#include "views/kit/reading_order.h"

#include "views/kit/lazy_column.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLayout>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>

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
    // Most widgets hold none.
    if (widget->children().isEmpty()) return ordered;
    if (const auto* column = dynamic_cast<const LazyColumn*>(widget)) {
        for (int row = 0; row < column->rowCount(); ++row)
            if (QWidget* made = column->rowWidget(row)) ordered.push_back(made);
    } else if (QLayout* layout = widget->layout()) {
        placedBy(layout, ordered);
    }
    // The placed ones looked up sorted: a few comparisons, no table to build.
    std::vector<QWidget*> placed(ordered.begin(), ordered.end());
    std::sort(placed.begin(), placed.end());
    std::vector<QWidget*> loose;
    for (QObject* object : widget->children()) {
        if (!object->isWidgetType()) continue;
        auto* child = static_cast<QWidget*>(object);
        if (child->isWindow() || std::binary_search(placed.begin(), placed.end(), child)) continue;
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

namespace {

// One root whose way is kept: a pass is due once widgets below it changed.
class Keeper final : public QObject {
public:
    explicit Keeper(QWidget* root);
    ~Keeper() override;

    QWidget* root() const { return root_; }
    void orderNow() {
        due_ = false;
        orderTabStops(root_);
        if (startsAtFirstStop && !userWorked_) focusFirstStop();
    }
    // Once, on the next turn of the event loop, however many changes come
    // before it.
    void orderSoon() {
        if (std::exchange(due_, true)) return;
        QMetaObject::invokeMethod(
            this, [this] {
                if (due_) orderNow();
            },
            Qt::QueuedConnection);
    }

    // The root shows: the first focus to come is brought into sight, and
    // the window starts anew.
    void shown() {
        firstFocusDue_ = true;
        userWorked_ = false;
    }
    // The user clicked, scrolled or typed in the window.
    void userWorked() {
        userWorked_ = true;
        firstFocusDue_ = false;
    }
    // The focus came to `widget` below the root. Once it goes elsewhere
    // than the first stop while that stop can still take it, someone chose
    // the new focus (a program, an assistive technology, the stop itself
    // handing it on): the window no longer follows its first stop.
    void focusCame(const QWidget* widget) {
        if (startsAtFirstStop && !userWorked_ && firstStop_ && widget != firstStop_ && firstStop_->isVisible() &&
            firstStop_->isEnabled())
            userWorked_ = true;
    }
    // Whether the focus coming now is the first since the root showed.
    bool takeFirstFocus() { return std::exchange(firstFocusDue_, false); }

    bool startsAtFirstStop = false;
    // Whether `widget` has the focus as the first stop the window started on.
    bool holdsFirstStop(const QWidget* widget) const;
    void showFromTop(QWidget* target) const;

private:
    void focusFirstStop();

    QWidget* root_;
    bool due_ = false;
    bool firstFocusDue_ = false;
    bool userWorked_ = false;
    QPointer<QWidget> firstStop_;
};

// The application's one watch over the events of every kept root: an
// event filter on the application, since the events that matter go to the
// widgets below a root (the focused one, the one that got a child), not to
// the root.
class Watch final : public QObject {
public:
    static Watch& instance() {
        QPointer<Watch>& watch = current();
        if (!watch) {
            watch = new Watch(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(watch);
        }
        return *watch;
    }
    // The watch, when there is one (it goes with the application).
    static QPointer<Watch>& current() {
        static QPointer<Watch> watch;
        return watch;
    }

    std::vector<Keeper*> keepers;

    Keeper* keeperOf(const QObject* root) const {
        for (Keeper* keeper : keepers)
            if (keeper->root() == root) return keeper;
        return nullptr;
    }

    // Brings the widget into sight on the next turn of the event loop, once
    // what the focus coming to it sets off is done (a lazy column making the
    // rows that Shift+Tab came back over), if it still has the focus then;
    // and again whenever it or what holds it moves or changes its size,
    // until the focus leaves it or the user works in the window.
    void showSoon(QWidget* widget) {
        shown_ = widget;
        followed_ = widget;
        if (std::exchange(showDue_, true)) return;
        QMetaObject::invokeMethod(
            this, [this] {
                showDue_ = false;
                QWidget* widget = std::exchange(shown_, nullptr);
                if (!widget || !widget->hasFocus()) return;
                // The first stop of a window that starts there keeps the page at its
                // top while the window's content comes in and the window grows.
                forEachKeeperAbove(widget, [&](Keeper& keeper) {
                    if (keeper.holdsFirstStop(widget)) keeper.showFromTop(widget);
                });
                bringIntoSight(widget);
            },
            Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->spontaneous() && isUserInput(event->type()) && watched->isWidgetType()) {
            // From now on the user decides what is in sight.
            followed_ = nullptr;
            forEachKeeperAbove(watched, [](Keeper& keeper) { keeper.userWorked(); });
        }
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
            if (followed_ && watched->isWidgetType()) follow(static_cast<QWidget*>(watched));
            break;
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // What QWidget takes for a step along the Tab chain.
            if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                forEachKeeperAbove(watched, [](Keeper& keeper) { keeper.orderNow(); });
            break;
        }
        case QEvent::Hide: {
            // Qt moves the focus on along the chain once the focused widget
            // or one holding it is hidden (not what hides with its parent or
            // its window, nor what the window being minimised hides).
            const QWidget* focused = QApplication::focusWidget();
            if (!watched->isWidgetType() || !focused || event->spontaneous()) break;
            const auto* hidden = static_cast<QWidget*>(watched);
            if (hidden->isWindow() || !hidden->parentWidget() || !hidden->parentWidget()->isVisible()) break;
            if (hidden == focused || hidden->isAncestorOf(focused))
                forEachKeeperAbove(watched, [](Keeper& keeper) { keeper.orderNow(); });
            break;
        }
        case QEvent::Show:
            if (Keeper* keeper = keeperOf(watched)) {
                // A window restored from being minimised goes on as it was.
                if (!event->spontaneous()) keeper->shown();
                keeper->orderNow();
            }
            break;
        case QEvent::ChildAdded:
            if (static_cast<QChildEvent*>(event)->child()->isWidgetType())
                forEachKeeperAbove(watched, [](Keeper& keeper) { keeper.orderSoon(); });
            break;
        case QEvent::LayoutRequest:
            forEachKeeperAbove(watched, [](Keeper& keeper) { keeper.orderSoon(); });
            break;
        case QEvent::EnabledChange:
            // A stop disabled or enabled again: the first stop may be another.
            forEachKeeperAbove(watched, [](Keeper& keeper) {
                if (keeper.startsAtFirstStop) keeper.orderSoon();
            });
            break;
        case QEvent::FocusIn: {
            if (!watched->isWidgetType() || keepers.empty()) break;
            bool first = false;
            forEachKeeperAbove(watched, [&](Keeper& keeper) {
                first = keeper.takeFirstFocus() || first;
                keeper.focusCame(static_cast<QWidget*>(watched));
            });
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::ShortcutFocusReason:
                first = first || insideKeptRoot(watched);
                break;
            default: break;
            }
            if (first) showSoon(static_cast<QWidget*>(watched));
            break;
        }
        case QEvent::FocusOut:
            if (watched == followed_) followed_ = nullptr;
            break;
        default: break;
        }
        return false;
    }

private:
    using QObject::QObject;

    QPointer<QWidget> shown_;
    bool showDue_ = false;
    // The widget kept in sight while it has the focus.
    QPointer<QWidget> followed_;

    static bool isUserInput(QEvent::Type type) {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            return true;
        default:
            return false;
        }
    }

    // `moved` moved or took another size: when it is the followed widget or
    // holds it, the widget is brought into sight again.
    void follow(QWidget* moved) {
        QWidget* widget = followed_;
        if (moved != widget && !moved->isAncestorOf(widget)) return;
        if (!widget->hasFocus()) {
            followed_ = nullptr;
            return;
        }
        showSoon(widget);
    }

    // The keepers of the roots that hold `object`, the nearest first, up to
    // its window.
    template <typename Visit> void forEachKeeperAbove(QObject* object, Visit visit) const {
        if (keepers.empty() || !object->isWidgetType()) return;
        for (auto* widget = static_cast<QWidget*>(object); widget; widget = widget->parentWidget()) {
            if (Keeper* keeper = keeperOf(widget)) visit(*keeper);
            if (widget->isWindow()) break;
        }
    }
    bool insideKeptRoot(QObject* object) const {
        bool inside = false;
        forEachKeeperAbove(object, [&](Keeper&) { inside = true; });
        return inside;
    }

    // Scrolls every scrolling area around the widget, the nearest first, so
    // that the widget can be seen: where its cursor is with some room around
    // it, and the whole of it where it fits.
    static void bringIntoSight(QWidget* widget) {
        for (QWidget* above = widget->parentWidget(); above; above = above->parentWidget()) {
            auto* area = qobject_cast<QScrollArea*>(above);
            if (area && area->widget() && area->widget()->isAncestorOf(widget)) {
                area->ensureWidgetVisible(widget);
                showWhole(*area, *widget);
            }
            if (above->isWindow()) break;
        }
    }
    static void showWhole(QScrollArea& area, const QWidget& widget) {
        const QRect shown(widget.mapTo(area.viewport(), QPoint(0, 0)), widget.size());
        const int room = area.viewport()->height();
        // Taller than the room: where ensureWidgetVisible put its cursor.
        if (shown.height() > room) return;
        int by = 0;
        if (shown.bottom() >= room) by = shown.bottom() - room + 1;
        if (shown.top() - by < 0) by = shown.top();
        if (by != 0) area.verticalScrollBar()->setValue(area.verticalScrollBar()->value() + by);
    }
};

Keeper::Keeper(QWidget* root) : QObject(root), root_(root) { Watch::instance().keepers.push_back(this); }

bool Keeper::holdsFirstStop(const QWidget* widget) const {
    return startsAtFirstStop && !userWorked_ && widget && widget == firstStop_;
}

void Keeper::showFromTop(QWidget* target) const {
    // Nothing before the first stop takes the focus: the page shows from
    // its top where the stop can be seen there.
    for (QWidget* above = target->parentWidget(); above && above != root_->window(); above = above->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(above);
        if (!area || !area->widget() || !area->widget()->isAncestorOf(target)) continue;
        const int bottom = target->mapTo(area->widget(), QPoint(0, target->height())).y();
        if (bottom <= area->viewport()->height()) area->verticalScrollBar()->setValue(0);
    }
}

void Keeper::focusFirstStop() {
    if (!root_->isVisible()) return;
    for (QWidget* stop : tabStopsInReadingOrder(root_)) {
        if (!stop->isVisible() || !stop->isEnabled()) continue;
        QWidget* target = stop;
        while (target->focusProxy()) target = target->focusProxy();
        // Also where Qt moved the focus to it (the stop before went or was disabled).
        firstStop_ = target;
        if (root_->window()->focusWidget() == target) return;
        // In a window not active yet, the stop takes the focus once it is.
        stop->setFocus(Qt::OtherFocusReason);
        showFromTop(target);
        if (target->hasFocus()) Watch::instance().showSoon(target);
        return;
    }
}

Keeper::~Keeper() {
    if (Watch* watch = Watch::current()) std::erase(watch->keepers, this);
}

} // namespace

void keepReadingOrder(QWidget* root) {
    if (!root || keepsReadingOrder(root)) return;
    (new Keeper(root))->orderSoon();
}

void startAtFirstStop(QWidget* root) {
    Watch* watch = Watch::current();
    Keeper* keeper = watch ? watch->keeperOf(root) : nullptr;
    if (!keeper) return;
    keeper->startsAtFirstStop = true;
    keeper->orderSoon();
}

bool keepsReadingOrder(const QWidget* root) {
    const Watch* watch = Watch::current();
    return root && watch && watch->keeperOf(root);
}

} // namespace tessaline
