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
// Every function is called before apply() returns, so they may use what the
// caller has at hand. The rows occupy the layout from `firstIndex` on; other
// items before them (a section label) are left alone, and nothing should be
// added after them. A value whose key came earlier in the same list is
// skipped.
//
// A long list makes its rows lazily instead:
//
//     LazyKeyedRows<std::string, JobRow, Job> rows(layout, 0, {6, 12, 46},
//         [](const Job& job) { return job.key; },
//         [model = &model](const Job&) { return new JobRow(*model); }, // kept: by value
//         [](JobRow& row, const Job& job) { row.display(job); });
//     rows.apply(jobs);
//
// Its functions are taken once, by value, and kept: a row is made long after
// apply() has returned, when the reader scrolls near it. They hold what they
// use by value, or a pointer to what outlives the rows (the owner's `this`),
// never a reference to a local of the caller.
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

namespace keyed_rows_detail {

// Focus inside a row about to go moves to the list's widget first, so the
// keyboard does not fall out of the window.
inline void keepFocusFrom(QWidget* row, QWidget* list) {
    if (QWidget* focused = row->focusWidget(); focused && focused->hasFocus() && list)
        list->setFocus(Qt::OtherFocusReason);
}

} // namespace keyed_rows_detail

template <class Key, class Row>
class KeyedRows {
public:
    explicit KeyedRows(QBoxLayout* layout, int firstIndex = 0) : layout_(layout), firstIndex_(firstIndex) {}
    KeyedRows(const KeyedRows&) = delete;
    KeyedRows& operator=(const KeyedRows&) = delete;

    // Brings the rows in step with `items`. `keyOf(item)` gives the key,
    // `make(item)` a new row widget (owned by the layout's widget from then
    // on), `update(row, item)` shows the item in a row, new or kept.
    template <class Items, class KeyOf, class Make, class Update>
    void apply(const Items& items, KeyOf&& keyOf, Make&& make, Update&& update) {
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
            keyed_rows_detail::keepFocusFrom(row.data(), layout_->parentWidget());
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

    // The row of a key, or null.
    Row* row(const Key& key) const {
        auto found = byKey_.find(key);
        return found == byKey_.end() ? nullptr : found->second.data();
    }
    // The rows, in their order.
    const std::vector<Row*>& rows() const { return order_; }
    std::size_t size() const { return order_.size(); }
    bool empty() const { return size() == 0; }
    // How many rows were made and removed so far (tests, benchmarks).
    std::size_t madeCount() const { return made_; }
    std::size_t removedCount() const { return removed_; }

private:
    QBoxLayout* layout_;
    int firstIndex_;
    std::unordered_map<Key, QPointer<Row>> byKey_;
    std::vector<Row*> order_;
    std::size_t made_ = 0;
    std::size_t removed_ = 0;
};

// The rows of a long list, kept by key as KeyedRows keeps them, in one
// LazyColumn at `firstIndex` of the layout: a row is made only when it comes
// near sight, from the newest value its key was given. A list of at most
// `eagerLimit` values is made whole at once. While the keys stay as they
// were, apply() touches only the rows whose values changed: a made row is
// shown its new value and measured again, a row not made keeps the new value
// for when it is made, and the others are left alone.
template <class Key, class Row, class Item>
class LazyKeyedRows : private LazyColumn::Source {
public:
    struct Options {
        int spacing = 0;
        std::size_t eagerLimit = 0;
        // The height of a row until a row of the list is made (after that,
        // the first row made is the measure).
        int fallbackHeight = 0;
    };
    using KeyOf = std::function<Key(const Item&)>;
    using Make = std::function<Row*(const Item&)>;
    using Show = std::function<void(Row&, const Item&)>;

    // `keyOf(item)` gives the key, `make(item)` a new row widget (owned by
    // the column from then on), `show(row, item)` shows the item in a row,
    // new or kept. All three are kept and called later (see above).
    LazyKeyedRows(QBoxLayout* layout, int firstIndex, Options options, KeyOf keyOf, Make make, Show show)
        : column_(new LazyColumn(options.spacing)), eagerLimit_(options.eagerLimit),
          fallbackHeight_(options.fallbackHeight), keyOf_(std::move(keyOf)), make_(std::move(make)),
          show_(std::move(show)) {
        // Rows of a list are alike and quick to make: a few beyond the sight do.
        column_->setReach(300);
        layout->insertWidget(firstIndex, column_);
    }
    LazyKeyedRows(const LazyKeyedRows&) = delete;
    LazyKeyedRows& operator=(const LazyKeyedRows&) = delete;
    // The column asks nothing more once the values and functions it would
    // make its rows from are going.
    ~LazyKeyedRows() override { this->leaveColumns(); }

    // Brings the rows in step with `items`.
    template <class Items>
    void apply(const Items& items) {
        std::vector<Next> next;
        next.reserve(std::size(items));
        std::unordered_map<Key, std::size_t> at;
        at.reserve(std::size(items));
        bool sameKeys = true;
        for (const Item& item : items) {
            Key key = keyOf_(item);
            if (at.count(key)) continue;
            const std::size_t index = next.size();
            sameKeys = sameKeys && index < entries_.size() && entries_[index].key == key;
            at.emplace(key, index);
            next.push_back({std::move(key), &item});
        }
        if (sameKeys && next.size() == entries_.size())
            applyInPlace(next);
        else
            applyMoved(std::move(next), std::move(at));
    }

    // The row of a key, or null (also while it is not made).
    Row* row(const Key& key) const {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : entries_[found->second].row.data();
    }
    // The rows made, in their order.
    std::vector<Row*> rows() const {
        std::vector<Row*> made;
        for (const Entry& entry : entries_)
            if (entry.row) made.push_back(entry.row.data());
        return made;
    }
    // How many values the rows show, made or not.
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    LazyColumn* column() const { return column_; }
    // How many rows were made, removed, and shown a changed value in place
    // so far (tests, benchmarks).
    std::size_t madeCount() const { return made_; }
    std::size_t removedCount() const { return removed_; }
    std::size_t reshownCount() const { return reshown_; }

private:
    struct Entry {
        Key key;
        // The newest value (shared with the list before when it stayed).
        std::shared_ptr<const Item> value;
        QPointer<Row> row;
    };


    struct Next {
        Key key;
        const Item* item;
    };

    static bool same(const Item& a, const Item& b) {
        if constexpr (std::equality_comparable<Item>) return a == b;
        else return false;
    }

    // The keys are as they were: only changed values are shown and measured.
    void applyInPlace(const std::vector<Next>& next) {
        std::vector<int> changed;
        for (std::size_t i = 0; i < next.size(); ++i) {
            Entry& entry = entries_[i];
            if (same(*entry.value, *next[i].item)) continue;
            entry.value = std::make_shared<const Item>(*next[i].item);
            changed.push_back(int(i));
            if (!entry.row) continue;
            show_(*entry.row, *entry.value);
            ++reshown_;
        }
        if (!changed.empty()) column_->rowsChanged(changed);
    }

    // Keys came, went or moved: the column is given its rows anew, the
    // widgets of the keys that stay kept.
    void applyMoved(std::vector<Next> next, std::unordered_map<Key, std::size_t> at) {
        std::vector<Entry> entries;
        entries.reserve(next.size());
        std::vector<QWidget*> widgets;
        widgets.reserve(next.size());
        for (Next& coming : next) {
            const Item* item = coming.item;
            Entry entry;
            entry.key = std::move(coming.key);
            if (const auto before = index_.find(entry.key); before != index_.end()) {
                Entry& old = entries_[before->second];
                entry.row = old.row;
                if (same(*old.value, *item)) {
                    entry.value = old.value;
                } else {
                    entry.value = std::make_shared<const Item>(*item);
                    if (entry.row) {
                        show_(*entry.row, *entry.value);
                        ++reshown_;
                    }
                }
            } else {
                entry.value = std::make_shared<const Item>(*item);
            }
            widgets.push_back(entry.row.data());
            entries.push_back(std::move(entry));
        }
        // The column deletes the rows no key keeps.
        for (const Entry& entry : entries_) {
            if (!entry.row || at.count(entry.key)) continue;
            keyed_rows_detail::keepFocusFrom(entry.row.data(), column_->parentWidget());
            ++removed_;
        }
        entries_ = std::move(entries);
        index_ = std::move(at);
        column_->setRows(*this, widgets, entries_.size() <= eagerLimit_);
    }

    QWidget* makeRow(std::size_t index) override {
        Entry& entry = entries_.at(index);
        Row* row = make_(*entry.value);
        show_(*row, *entry.value);
        entry.row = row;
        if (!sample_) sample_ = row;
        ++made_;
        return row;
    }

    // A row not made is as tall as the first row made (as the column
    // measures it, at the width asked).
    int estimateRow(std::size_t, int width) const override {
        if (sample_) {
            if (const auto height = column_->heightOf(sample_.data(), width)) return *height;
        }
        return fallbackHeight_;
    }

    LazyColumn* column_;
    std::size_t eagerLimit_;
    int fallbackHeight_;
    // The row the others are estimated by.
    QPointer<Row> sample_;
    KeyOf keyOf_;
    Make make_;
    Show show_;
    std::vector<Entry> entries_;
    std::unordered_map<Key, std::size_t> index_;
    std::size_t made_ = 0;
    std::size_t removed_ = 0;
    std::size_t reshown_ = 0;
};

} // namespace tessaline
