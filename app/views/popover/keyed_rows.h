// Keeps a run of row widgets in a box layout in step with a list of values,
// by key: a row whose key stays is updated in place (its focus, typed text
// and toggles survive), rows of new keys are made, rows of keys gone are
// removed, and a change of order moves the existing widgets.
//
//     KeyedRows<std::string, JobRow> rows(layout);          // rows from index 0
//     rows.apply(jobs,
//                [](const Job& job) { return job.key; },        // the key of a value
//                [&](const Job& job) { return new JobRow(model); }, // a new row (no parent)
//                [](JobRow& row, const Job& job) { row.display(job); }); // in place
//
// The rows occupy the layout from `firstIndex` on; other items before them
// (a section label) are left alone, and nothing should be added after them.
// A value whose key came earlier in the same list is skipped.
//
// A long list can be made lazily (`makeLazy`): its rows then live in one
// LazyColumn at `firstIndex`, and a row is made only when it comes near
// sight, from the last value its key was given; rows made are updated in
// place as before. A short list is still made whole at once.
#pragma once

#include "views/kit/lazy_column.h"

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tessaline {

template <class Key, class Row>
class KeyedRows {
public:
    explicit KeyedRows(QBoxLayout* layout, int firstIndex = 0) : layout_(layout), firstIndex_(firstIndex) {}
    KeyedRows(const KeyedRows&) = delete;
    KeyedRows& operator=(const KeyedRows&) = delete;

    // Brings the rows in step with `items`. `keyOf(item)` gives the key,
    // `make(item)` a new row widget (owned by the layout's widget from then
    // on), `update(row, item)` shows the item in a row, new or kept.
    // From now on, a list of more than `eagerLimit` values makes its rows as
    // they come near sight, `spacing` apart; until a row of the list is made,
    // it is taken to be `fallbackHeight` tall (after that, as tall as the
    // first row made).
    void makeLazy(int spacing, std::size_t eagerLimit, int fallbackHeight) {
        if (lazy_) return;
        lazy_ = std::make_unique<Lazy>();
        lazy_->eagerLimit = eagerLimit;
        lazy_->estimate = std::make_shared<Estimate>();
        lazy_->estimate->fallback = fallbackHeight;
        lazy_->column = new LazyColumn(spacing);
        // Rows of a list are alike and quick to make: a few beyond the sight do.
        lazy_->column->setReach(300);
        layout_->insertWidget(firstIndex_, lazy_->column);
    }

    template <class Items, class KeyOf, class Make, class Update>
    void apply(const Items& items, KeyOf&& keyOf, Make&& make, Update&& update) {
        if (lazy_) {
            applyLazily(items, keyOf, make, update);
            return;
        }
        std::vector<std::pair<Key, Row*>> next;
        std::unordered_map<Key, Row*> kept;
        std::vector<Row*> fresh;
        for (const auto& item : items) {
            Key key = keyOf(item);
            if (kept.count(key)) continue;
            Row* row = nullptr;
            if (auto found = byKey_.find(key); found != byKey_.end() && found->second) {
                row = found->second.data();
            } else {
                row = make(item);
                fresh.push_back(row);
                ++made_;
            }
            update(*row, item);
            kept.emplace(key, row);
            next.emplace_back(std::move(key), row);
        }
        // Rows whose key is gone leave.
        for (auto& [key, row] : byKey_) {
            if (!row || kept.count(key)) continue;
            keepFocusFrom(row.data());
            layout_->removeWidget(row.data());
            row->hide();
            row->deleteLater();
            ++removed_;
        }
        // Place the rows in order, moving only those out of place.
        for (std::size_t i = 0; i < next.size(); ++i) {
            Row* row = next[i].second;
            const int at = firstIndex_ + int(i);
            QLayoutItem* item = at < layout_->count() ? layout_->itemAt(at) : nullptr;
            if (item && item->widget() == row) continue;
            if (layout_->indexOf(row) >= 0) layout_->removeWidget(row);
            layout_->insertWidget(at, row);
        }
        for (Row* row : fresh) row->show();
        byKey_.clear();
        order_.clear();
        for (auto& [key, row] : next) {
            byKey_.emplace(key, QPointer<Row>(row));
            order_.push_back(row);
        }
    }

    // The row of a key, or null (also while a lazy row is not made).
    Row* row(const Key& key) const {
        auto found = byKey_.find(key);
        return found == byKey_.end() ? nullptr : found->second.data();
    }
    // The rows made, in their order.
    const std::vector<Row*>& rows() const {
        if (lazy_) {
            order_.clear();
            for (int i = 0; i < lazy_->column->rowCount(); ++i)
                if (auto* row = static_cast<Row*>(lazy_->column->rowWidget(i))) order_.push_back(row);
        }
        return order_;
    }
    // How many values the rows show, made or not.
    std::size_t size() const { return lazy_ ? std::size_t(lazy_->column->rowCount()) : order_.size(); }
    bool empty() const { return size() == 0; }
    // The column of a lazy list, else null.
    LazyColumn* column() const { return lazy_ ? lazy_->column : nullptr; }
    // How many rows were made and removed so far (tests, benchmarks).
    std::size_t madeCount() const { return made_; }
    std::size_t removedCount() const { return removed_; }

private:
    // Focus inside a row about to go moves to the list's widget first, so the
    // keyboard does not fall out of the window.
    void keepFocusFrom(Row* row) {
        if (QWidget* focused = row->focusWidget(); focused && focused->hasFocus() && layout_->parentWidget())
            layout_->parentWidget()->setFocus(Qt::OtherFocusReason);
    }

    // The height of an unmade row: that of the first row made at the width
    // asked, remembered per width.
    struct Estimate {
        QPointer<Row> sample;
        int fallback = 0;
        int width = -1;
        int height = 0;
        int at(int width) {
            if (!sample) return fallback;
            if (width != this->width) {
                this->width = width;
                height =
                    sample->hasHeightForWidth() ? sample->heightForWidth(width) : sample->sizeHint().height();
            }
            return height;
        }
    };
    struct Lazy {
        LazyColumn* column = nullptr;
        std::size_t eagerLimit = 0;
        std::shared_ptr<Estimate> estimate;
        std::unordered_map<Key, std::shared_ptr<const void>> unmade;
    };

    template <class Items, class KeyOf, class Make, class Update>
    void applyLazily(const Items& items, KeyOf& keyOf, Make& make, Update& update) {
        using Item = std::decay_t<decltype(*std::begin(items))>;
        struct Makers {
            std::function<Row*(const Item&)> made;
            std::function<void(Row&, const Item&)> shown;
        };
        const auto makers = std::make_shared<const Makers>(Makers{make, update});
        std::vector<LazyColumn::Row> next;
        std::unordered_map<Key, QPointer<Row>> kept;
        // The values of rows not made yet; a value equal to the last one its
        // key was given is not copied again.
        std::unordered_map<Key, std::shared_ptr<const void>> unmade;
        for (const auto& item : items) {
            Key key = keyOf(item);
            if (kept.count(key)) continue;
            LazyColumn::Row slot;
            if (auto found = byKey_.find(key); found != byKey_.end() && found->second) {
                Row* row = found->second.data();
                update(*row, item);
                slot.widget = row;
                kept.emplace(key, row);
            } else {
                kept.emplace(key, nullptr);
                std::shared_ptr<const Item> value;
                if constexpr (std::equality_comparable<Item>) {
                    if (auto last = lazy_->unmade.find(key); last != lazy_->unmade.end()) {
                        auto lastValue = std::static_pointer_cast<const Item>(last->second);
                        if (*lastValue == item) value = std::move(lastValue);
                    }
                }
                if (!value) value = std::make_shared<const Item>(item);
                unmade.emplace(key, value);
                slot.estimate = [estimate = lazy_->estimate](int width) { return estimate->at(width); };
                slot.make = [this, key, value, makers]() -> QWidget* {
                    Row* row = makers->made(*value);
                    makers->shown(*row, *value);
                    byKey_[key] = row;
                    lazy_->unmade.erase(key);
                    if (!lazy_->estimate->sample) {
                        lazy_->estimate->sample = row;
                        lazy_->estimate->width = -1;
                    }
                    ++made_;
                    return row;
                };
            }
            next.push_back(std::move(slot));
        }
        // The column deletes the rows no key keeps.
        for (auto& [key, row] : byKey_) {
            if (!row) continue;
            if (const auto stays = kept.find(key); stays != kept.end() && stays->second) continue;
            keepFocusFrom(row.data());
            ++removed_;
        }
        byKey_ = std::move(kept);
        lazy_->unmade = std::move(unmade);
        const bool eager = next.size() <= lazy_->eagerLimit;
        // Rows not made are all estimated alike.
        lazy_->column->setRows(std::move(next), eager, true);
    }

    QBoxLayout* layout_;
    int firstIndex_;
    std::unordered_map<Key, QPointer<Row>> byKey_;
    mutable std::vector<Row*> order_;
    std::unique_ptr<Lazy> lazy_;
    std::size_t made_ = 0;
    std::size_t removed_ = 0;
};

} // namespace tessaline
